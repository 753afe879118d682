#pragma once

// A fixture library in a test folder and a server over it, for tests that call tools the way
// the client does and read back the JSON of the tool result.

#include "TestFolder.h"

#include "Brenwick/SelfTest/FixtureLibrary.h"
#include "Brenwick/Server/Server.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

struct ToolOutcome
{
    bool isError = true;
    std::string text;
    nlohmann::json json; // The text parsed, when it is JSON.
};

class ToolHarness
{
public:
    // 2025-03-31 12:00:00 UTC: a fixed "now" so that dates in the tests are plain texts.
    static std::chrono::system_clock::time_point fixedNow();

    explicit ToolHarness(Brenwick::FixtureLibrary::Schema schema = Brenwick::FixtureLibrary::Schema::Current);

    Brenwick::FixtureLibrary &library() { return *m_library; }
    const std::string &libraryPath() const { return m_libraryPath; }

    ToolOutcome call(const std::string &tool, const nlohmann::json &arguments = nlohmann::json::object());
    // Fails the test when the tool reports an error; gives the result's JSON.
    nlohmann::json result(
        const std::string &tool, const nlohmann::json &arguments = nlohmann::json::object());
    // Fails the test unless the tool reports an error; gives its message.
    std::string error(const std::string &tool, const nlohmann::json &arguments = nlohmann::json::object());

private:
    TestFolder m_folder;
    std::string m_libraryPath;
    std::unique_ptr<Brenwick::FixtureLibrary> m_library;
    std::unique_ptr<Brenwick::Server> m_server;
};

// A document as most tests need it: a file in /Users/test/Documents with facts.
Brenwick::FixtureFile documentFile(
    const std::string &fileName, const std::string &docKind, const std::string &text = {});
