#pragma once

// brenwick --selftest: builds a small library of its own in a temporary folder, drives a
// server over it exactly as an assistant would, prints one PASS or FAIL line per check and a
// summary, and removes the folder again. It reads no environment variable and never the
// person's library.

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace Brenwick {

class Server;

class SelfTest
{
public:
    // Sees every reply before the checks do; tests use it to break replies on purpose.
    using ReplyFilter = std::function<std::optional<std::string>(std::optional<std::string> reply)>;

    explicit SelfTest(std::ostream &output, ReplyFilter replyFilter = {});

    // True when the fixture could be made and every check passed.
    bool run();

    // The six files of the self test, dated from now. Throws DatabaseError.
    static void makeFixture(const std::string &path, std::chrono::system_clock::time_point now);

private:
    struct ToolCall
    {
        bool isError = true;
        std::string text;
        nlohmann::json json = nlohmann::json::object();
    };

    void runChecks(const std::filesystem::path &folder, std::chrono::system_clock::time_point now);
    void runProtocolChecks();
    void runSearchAndReadChecks();
    void runDocumentChecks(std::chrono::system_clock::time_point now);
    void runLibraryChecks(const std::filesystem::path &folder, std::chrono::system_clock::time_point now);

    void check(bool passed, const std::string &name);
    std::optional<std::string> reply(const Server &server, const std::string &line);
    std::optional<nlohmann::json> send(const std::string &line);
    ToolCall call(int id, const std::string &tool, const std::string &arguments);

    std::ostream &m_output;
    ReplyFilter m_replyFilter;
    const Server *m_server = nullptr;
    int m_passed = 0;
    int m_failed = 0;
};

} // namespace Brenwick
