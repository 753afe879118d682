/*
 * Makes a fixture library in a test folder, starts a server over the same file and turns raw tool
 * replies into values a test can compare. Calls pass through call(), which unpacks the reply;
 * result() and error() add the expectation of success or failure on top.
 */
#include "ToolHarness.h"

#include "Brenwick/Library/Library.h"
#include "Brenwick/Support/Json.h"

#include <gtest/gtest.h>

using namespace Brenwick;

std::chrono::system_clock::time_point ToolHarness::fixedNow()
{
    using namespace std::chrono;
    return sys_days(year(2025) / March / 31) + hours(12);
}

// The members are initialized in the order the header declares them: the folder gives the path,
// the fixture creates the library there, and only then does the server get a Library for that
// path.
ToolHarness::ToolHarness(FixtureLibrary::Schema schema)
    : m_libraryPath(m_folder.file("library.sqlite"))
    , m_library(std::make_unique<FixtureLibrary>(m_libraryPath, schema))
    , m_server(std::make_unique<Server>(std::make_shared<Library>(m_libraryPath), [] { return fixedNow(); }))
{
}

ToolOutcome ToolHarness::call(const std::string &tool, const nlohmann::json &arguments)
{
    const nlohmann::json reply = m_server->callTool(tool, arguments);
    ToolOutcome outcome;
    outcome.isError = reply.at("isError").get<bool>();
    outcome.text = reply.at("content").at(0).at("text").get<std::string>();
    // Text that does not parse, such as a plain error message, leaves a JSON null here.
    outcome.json = Json::parse(outcome.text).value_or(nlohmann::json());
    return outcome;
}

nlohmann::json ToolHarness::result(const std::string &tool, const nlohmann::json &arguments)
{
    const ToolOutcome outcome = call(tool, arguments);
    // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
    EXPECT_FALSE(outcome.isError) << tool << " " << arguments.dump() << ": " << outcome.text;
    return outcome.json;
}

std::string ToolHarness::error(const std::string &tool, const nlohmann::json &arguments)
{
    const ToolOutcome outcome = call(tool, arguments);
    EXPECT_TRUE(outcome.isError) << tool << " " << arguments.dump() << ": " << outcome.text;
    return outcome.text;
}

FixtureFile documentFile(const std::string &fileName, const std::string &docKind, const std::string &text)
{
    FixtureFile file;
    file.fileName = fileName;
    file.filePath = "/Users/test/Documents/" + fileName;
    // An empty text becomes no text at all, so the record has no ocrText value.
    file.ocrText = text.empty() ? std::optional<std::string>() : text;
    file.subcategory = docKind;
    FixtureFacts facts;
    facts.docKind = docKind;
    file.facts = facts;
    return file;
}
