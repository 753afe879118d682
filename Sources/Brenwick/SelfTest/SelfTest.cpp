/*
 * Runs the self test from fixture to summary and holds the helpers that its checks use to talk to
 * a server. run makes a temporary folder and a fixture library in it, then runChecks opens a
 * server over that library and goes through the groups of checks. A check sends a request through
 * call or send, both of which go through reply, where the filter can alter the answer, and hands
 * its verdict to check, which counts and prints it. One time point, taken once in run, dates the
 * fixture and serves as the server's clock, so day counts cannot shift during a run. send and call
 * work only while m_server is set, which is during runChecks.
 */
#include "Brenwick/SelfTest/SelfTest.h"

#include "Brenwick/SelfTest/FixtureLibrary.h"
#include "Brenwick/Library/Library.h"
#include "Brenwick/Server/Server.h"
#include "Brenwick/Support/Dates.h"
#include "Brenwick/Support/Json.h"
#include "Brenwick/Support/Uuid.h"

#include <memory>
#include <system_error>

namespace Brenwick {

namespace {

using std::chrono::system_clock;

// A fixed 24 hours, not a calendar day, so a change to or from summer time does not alter the
// distance from now.
constexpr auto day = std::chrono::hours(24);

// Removes the temporary folder on every way out of the run; a failed removal is ignored.
class FolderRemoval
{
public:
    explicit FolderRemoval(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }
    // A destructor that throws ends the program, so this uses the overload that reports failure
    // through an error code. A folder that was never created is no error to it.
    ~FolderRemoval()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::filesystem::path m_folder;
};

// Fills in what the fixture files have in common: created one day before now, facts updated at
// now, and a random uuid from the default. The path is only a stored value that the read_file
// checks ask for; no file is made there.
FixtureFile fixtureFile(const std::string &fileName, const std::string &text, const std::string &tags,
    bool isDeleted, system_clock::time_point now, FixtureFacts facts)
{
    FixtureFile file;
    file.fileName = fileName;
    file.filePath = "/Users/test/Documents/" + fileName;
    file.createdAt = Dates::storedText(now - day);
    file.ocrText = text;
    file.tags = tags;
    file.isDeleted = isDeleted;
    facts.updatedAt = Dates::storedText(now);
    file.facts = std::move(facts);
    return file;
}

// Leaves fileKind and status at their defaults, "pdf" and "filed". An argument given as {} ends up
// as NULL in the library.
FixtureFacts facts(const std::string &kind, std::optional<std::string> sender, std::optional<double> amount,
    std::optional<std::string> currency, std::optional<std::string> docDate,
    std::optional<std::string> dueDate = {}, std::optional<std::string> expiresAt = {})
{
    FixtureFacts result;
    result.docKind = kind;
    result.sender = std::move(sender);
    result.amount = amount;
    result.currency = std::move(currency);
    result.docDate = std::move(docDate);
    result.dueDate = std::move(dueDate);
    result.expiresAt = std::move(expiresAt);
    return result;
}

} // namespace

// Keeps a reference to the stream, which must outlive this object. An empty filter leaves replies
// as they are.
SelfTest::SelfTest(std::ostream &output, ReplyFilter replyFilter)
    : m_output(output)
    , m_replyFilter(std::move(replyFilter))
{
}

void SelfTest::makeFixture(const std::string &path, system_clock::time_point now)
{
    const auto daysAgo = [&](int count) { return Dates::storedText(now - count * day); };
    const auto daysAhead = [&](int count) { return Dates::storedText(now + count * day); };
    FixtureLibrary library(path);
    library.add({
        fixtureFile("uber-receipt.pdf",
            "Uber receipt. Trip to the airport. Total $23.50 USD. Thanks for riding with Uber.",
            R"(["travel"])", false, now, facts("receipt", "Uber", 23.5, "USD", daysAgo(3))),
        fixtureFile("apple-receipt.pdf", "Apple Store receipt. AirPods. Total $99.00", "[]", false, now,
            facts("receipt", "Apple", 99.0, "USD", daysAgo(20))),
        fixtureFile("cafe-receipt.jpg", "Café de Flore receipt 12,40 EUR", "[]", false, now,
            facts("receipt", "Café de Flore", 12.4, "EUR", daysAgo(10))),
        fixtureFile("passport.pdf", "Passport. Date of expiry.", "[]", false, now,
            facts("identity", {}, {}, {}, daysAgo(2000), {}, daysAhead(30))),
        fixtureFile("electric-bill.pdf", "Electricity bill. Amount due 13.00 USD.", "[]", false, now,
            facts("bill", "City Power", 13.0, "USD", daysAgo(35), daysAgo(5))),
        fixtureFile("old-deleted.pdf", "deleted receipt 500 USD", "[]", true, now,
            facts("receipt", "Gone", 500.0, "USD", daysAgo(1))),
    });
}

bool SelfTest::run()
{
    // Starting from zero lets run be called again on the same object.
    m_passed = 0;
    m_failed = 0;
    // The random part keeps runs at the same time out of each other's folders.
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("brenwick-selftest-" + Uuid::random().text());
    // Made before the folder, so that a fixture that fails halfway is cleared away too. The server
    // is local to runChecks and is gone by the time this removes the folder.
    const FolderRemoval removal(folder);
    const system_clock::time_point now = system_clock::now();
    try {
        std::filesystem::create_directories(folder);
        makeFixture((folder / "library.sqlite").string(), now);
    } catch (const std::exception &failure) {
        // Without a fixture no check can run, so this prints no summary and reports failure.
        m_output << "FAIL fixture: " << failure.what() << std::endl;
        return false;
    }

    runChecks(folder, now);
    m_output << m_passed << " passed, " << m_failed << " failed" << std::endl;
    return m_failed == 0;
}

// The groups share nothing but m_server and the two counters.
void SelfTest::runChecks(const std::filesystem::path &folder, system_clock::time_point now)
{
    const Server server(
        std::make_shared<Library>((folder / "library.sqlite").string()), [now] { return now; });
    m_server = &server;
    runProtocolChecks();
    runSearchAndReadChecks();
    runDocumentChecks(now);
    runLibraryChecks(folder, now);
    // The server is destroyed on return, so the pointer must not outlive this call.
    m_server = nullptr;
}

void SelfTest::check(bool passed, const std::string &name)
{
    // The conditional yields the counter itself, not a copy, so the increment lands on the chosen
    // one.
    ++(passed ? m_passed : m_failed);
    m_output << (passed ? "PASS " : "FAIL ") << name << '\n';
}

// Takes the server as a parameter because runLibraryChecks talks to servers other than m_server.
// The filter also sees an absent reply, so it can make one up where none is due.
std::optional<std::string> SelfTest::reply(const Server &server, const std::string &line)
{
    auto answer = server.handleLine(line);
    return m_replyFilter ? m_replyFilter(std::move(answer)) : answer;
}

// Gives nothing for an absent reply, for one that does not parse and for one that is not an
// object; field then turns that into a failed check.
std::optional<nlohmann::json> SelfTest::send(const std::string &line)
{
    const auto answer = reply(*m_server, line);
    if (!answer)
        return std::nullopt;
    // Messages are separated by line ends, so a reply that contains one would be read as two. This
    // counts as a failure of its own, and a reply without one adds nothing to the passed count.
    if (answer->find_first_of("\r\n") != std::string::npos) {
        m_output << "FAIL reply contains a newline\n";
        ++m_failed;
    }
    auto parsed = Json::parse(*answer);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

// arguments is JSON text and goes in as it stands, as does the tool name, so neither is escaped.
// With 10, search_files and {"query":"uber"} the params become
// {"name":"search_files","arguments":{"query":"uber"}}. Without a reply, or with a JSON-RPC error
// in place of a result, the returned value keeps its defaults: isError true, no text and an empty
// object.
SelfTest::ToolCall SelfTest::call(int id, const std::string &tool, const std::string &arguments)
{
    const std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(id)
        + R"(,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" + arguments + "}}";
    const auto answer = send(line);
    ToolCall result;
    if (!answer)
        return result;
    const auto resultMember = answer->find("result");
    if (resultMember == answer->end() || !resultMember->is_object())
        return result;
    const nlohmann::json &toolResult = *resultMember;
    if (const auto content = toolResult.find("content");
        content != toolResult.end() && content->is_array() && !content->empty()) {
        const nlohmann::json &first = content->front();
        if (first.is_object() && first.contains("text") && first["text"].is_string())
            result.text = first["text"].get<std::string>();
    }
    const auto isError = toolResult.find("isError");
    // Only an explicit false counts as success; a missing member or one of another type is taken
    // as an error.
    result.isError = isError == toolResult.end() || !isError->is_boolean() || isError->get<bool>();
    // Tools put their answer as JSON inside the text. Plain text, such as an error message, leaves
    // json an empty object, so lookups in it find nothing.
    if (auto parsed = Json::parse(result.text); parsed && parsed->is_object())
        result.json = std::move(*parsed);
    return result;
}

} // namespace Brenwick
