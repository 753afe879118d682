// The self test's checks, in the order they run. Every check reads replies through
// field()/element(), so a reply missing a member fails its check instead of ending the run.

#include "Brenwick/SelfTest/SelfTest.h"

#include "Brenwick/SelfTest/FixtureLibrary.h"
#include "Brenwick/Library/Library.h"
#include "Brenwick/Server/Server.h"
#include "Brenwick/Support/Dates.h"
#include "Brenwick/Support/Json.h"
#include "Brenwick/Support/Text.h"

#include <algorithm>
#include <memory>

namespace Brenwick {

namespace {

using std::chrono::system_clock;

// The reference points into value, so a reply must be held in a variable for as long as its fields
// are used; a temporary lasts only to the end of its statement. Something missing gives a shared
// null, which can be passed to field or element again, so chains need no tests in between.
const nlohmann::json &field(const nlohmann::json &value, const char *key)
{
    static const nlohmann::json missing;
    if (!value.is_object())
        return missing;
    const auto found = value.find(key);
    return found == value.end() ? missing : *found;
}

// Lets the result of send be used directly; an absent reply reads as null.
const nlohmann::json &field(const std::optional<nlohmann::json> &value, const char *key)
{
    static const nlohmann::json missing;
    return value ? field(*value, key) : missing;
}

// The bounds test matters because operator[] on a const array does not check the index.
const nlohmann::json &element(const nlohmann::json &value, std::size_t index)
{
    static const nlohmann::json missing;
    return value.is_array() && index < value.size() ? value[index] : missing;
}

// The type is tested first because get throws on a value that is not a string.
bool isText(const nlohmann::json &value, const std::string &expected)
{
    return value.is_string() && value.get<std::string>() == expected;
}

// Compares exactly. That works for the amounts used here: 23.5, 99 and 13 add up to 135.5 without
// rounding, and 12.4 is a single amount, not a sum.
bool isNumber(const nlohmann::json &value, double expected)
{
    return value.is_number() && value.get<double>() == expected;
}

// Case matters here, so a caller that does not care lowercases the text first.
bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Counts arrays only, because size() on a string or number is 1 and would pass for a list with one
// entry.
std::size_t sizeOf(const nlohmann::json &value)
{
    return value.is_array() ? value.size() : 0;
}

// Finds the entry by its currency, so the checks do not depend on the order of the totals. The
// result points into totals.
const nlohmann::json &withCurrency(const nlohmann::json &totals, const std::string &currency)
{
    static const nlohmann::json missing;
    if (!totals.is_array())
        return missing;
    for (const auto &total : totals)
        if (isText(field(total, "currency"), currency))
            return total;
    return missing;
}

// id is put in as raw JSON, so 1 makes a number and "a" with its quotes makes a string. version is
// placed between quotes here and must come without them.
std::string initializeLine(const std::string &id, const std::string &version)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"initialize","params":{"protocolVersion":")"
        + version + R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
}

} // namespace

void SelfTest::runProtocolChecks()
{
    const auto initialized = send(initializeLine("1", "2025-03-26"));
    const nlohmann::json &result = field(initialized, "result");
    check(isText(field(result, "protocolVersion"), "2025-03-26"), "initialize echoes a supported version");
    check(isText(field(field(result, "serverInfo"), "name"), "tallowin"), "initialize serverInfo");
    check(field(result, "capabilities").is_object() && field(result, "capabilities").contains("tools"),
        "initialize capabilities.tools");
    check(field(result, "instructions").is_string(), "initialize instructions");

    // A version the server does not support is answered with the first one it lists. The id is a
    // string this time, to see that its type survives.
    const auto fallback = send(initializeLine(R"("a")", "1999-01-01"));
    check(isText(field(field(fallback, "result"), "protocolVersion"), "2025-06-18"),
        "initialize falls back to 2025-06-18");
    check(isText(field(fallback, "id"), "a"), "string id echoed");

    // Uses reply, not send: send also gives nothing for a malformed reply, which would let an
    // unwanted answer pass as silence.
    check(!reply(*m_server, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
        "notification gets no reply");
    check(!reply(*m_server, R"({"jsonrpc":"2.0","method":"no/such/thing"})"),
        "unknown notification gets no reply");
    check(field(send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"), "result").is_object(), "ping");
    check(field(field(send(R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})"), "error"), "code")
            == -32601,
        "unknown method is -32601");
    // -32700 is JSON-RPC's code for text that cannot be parsed, and the server must still answer
    // it.
    check(field(field(send("{not json"), "error"), "code") == -32700, "parse error is -32700");

    const auto listed = send(R"({"jsonrpc":"2.0","id":4,"method":"tools/list"})");
    const nlohmann::json &tools = field(field(listed, "result"), "tools");
    std::vector<std::string> names;
    // Starts out false for a missing or empty list, since the loop would then find nothing wrong.
    bool everySchemaIsAnObject = tools.is_array() && !tools.empty();
    for (std::size_t index = 0; index < sizeOf(tools); ++index) {
        const nlohmann::json &tool = element(tools, index);
        // A tool without a name adds an empty entry, so the comparison below fails instead of
        // skipping it.
        names.push_back(field(tool, "name").is_string() ? field(tool, "name").get<std::string>() : "");
        everySchemaIsAnObject
            = everySchemaIsAnObject && isText(field(field(tool, "inputSchema"), "type"), "object");
    }
    // Compares the whole list, so an extra tool or a different order fails too.
    check(names
            == std::vector<std::string>{ "search_files", "read_file", "list_documents", "spending_summary",
                "upcoming" },
        "tools/list has the five tools");
    check(everySchemaIsAnObject, "every tool has an object inputSchema");
}

// Ids differ only to tell the requests apart, as call does not compare them with the reply. The
// expected hits come from the texts in makeFixture.
void SelfTest::runSearchAndReadChecks()
{
    const ToolCall uber = call(10, "search_files", R"({"query":"uber"})");
    const nlohmann::json &hit = element(field(uber.json, "results"), 0);
    check(!uber.isError && sizeOf(field(uber.json, "results")) == 1 && isText(field(hit, "sender"), "Uber"),
        "search_files finds the Uber receipt");
    // Lowercased because the snippet may carry the word as the file spells it, with a capital.
    check(field(hit, "snippet").is_string()
            && contains(Text::lowercased(field(hit, "snippet").get<std::string>()), "uber"),
        "search_files snippet around the hit");
    check(isText(field(hit, "currency"), "USD") && isNumber(field(hit, "amount"), 23.5),
        "search_files amount + currency");

    // No text holds "recei" as a whole word, so hits can come only from matching the start of one.
    // Three live files have a word that begins so, hence at least 3.
    const ToolCall prefix = call(11, "search_files", R"({"query":"recei"})");
    check(field(prefix.json, "count").is_number_integer() && field(prefix.json, "count").get<int>() >= 3,
        "search_files prefix-matches the last word");
    // Quotes, brackets, AND, OR, NEAR and * have a meaning in an FTS5 query, and passed on raw
    // this text would be a syntax error. Only the absence of an error is checked, not what is
    // found.
    check(!call(12, "search_files", R"({"query":"\"AND ( OR * NEAR"})").isError,
        "search_files survives FTS syntax characters");
    // The word stands in the deleted file's full-text row, so a count of 0 shows that the search
    // filters on isDeleted.
    const ToolCall deleted = call(13, "search_files", R"({"query":"deleted"})");
    check(!deleted.isError && field(deleted.json, "count") == 0, "search_files skips deleted files");
    // Three live receipts match, so a count of 1 shows the limit at work. The kind is given as
    // "receipts" while the library stores "receipt", so the plural has to be accepted.
    const ToolCall limited = call(14, "search_files", R"({"query":"receipt","kind":"receipts","limit":1})");
    check(!limited.isError && field(limited.json, "count") == 1, "search_files kind + limit");
    check(call(15, "search_files", "{}").isError, "search_files without query is a tool error");

    const ToolCall read = call(20, "read_file", R"({"path":"/Users/test/Documents/uber-receipt.pdf"})");
    check(!read.isError && field(read.json, "text").is_string()
            && contains(field(read.json, "text").get<std::string>(), "Uber"),
        "read_file returns stored text");
    // Tags are stored as JSON text, and the tool must return them as an array, not as a string.
    check(isText(field(read.json, "sender"), "Uber")
            && field(read.json, "tags") == nlohmann::json::array({ "travel" }),
        "read_file returns facts + tags");
    // The message is checked as well, so an error for some other reason does not pass as a
    // refusal.
    const ToolCall outside = call(21, "read_file", R"({"path":"/etc/passwd"})");
    check(outside.isError && contains(outside.text, "not in the library"),
        "read_file refuses a path not in the library");
    // This file does have a row in the library, so the refusal must come from its deleted mark.
    check(call(22, "read_file", R"({"path":"/Users/test/Documents/old-deleted.pdf"})").isError,
        "read_file refuses a deleted file");
}

void SelfTest::runDocumentChecks(system_clock::time_point now)
{
    // The fixture has four receipts, one of them deleted.
    const ToolCall receipts = call(30, "list_documents", R"({"kind":"receipt"})");
    const nlohmann::json &documents = field(receipts.json, "documents");
    check(!receipts.isError && sizeOf(documents) == 3, "list_documents kind=receipt gives 3");
    std::vector<std::string> dates;
    // An entry without a date becomes an empty text, which keeps the number of entries and sorts
    // last.
    for (std::size_t index = 0; index < sizeOf(documents); ++index)
        dates.push_back(field(element(documents, index), "date").is_string()
                ? field(element(documents, index), "date").get<std::string>()
                : "");
    // Compares the order received with a sorted copy. Dates written year first sort as text in the
    // order of time, and entries with equal dates pass.
    std::vector<std::string> newestFirst = dates;
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
    // An empty list equals its sorted copy, so it has to be ruled out first.
    check(!dates.empty() && dates == newestFirst, "list_documents newest first");
    // Twelve days back falls between the receipts of 10 and 20 days ago, so those of 3 and 10 days
    // remain. The gap of two days or more on either side keeps the rounding to a whole day from
    // changing the count.
    const std::string since = Dates::dayText(now - std::chrono::hours(24 * 12));
    check(field(call(31, "list_documents", R"({"kind":"receipt","since":")" + since + R"("})").json, "count")
            == 2,
        "list_documents since filter");
    check(call(32, "list_documents", R"({"since":"March 3"})").isError, "list_documents rejects a bad date");

    const ToolCall spending = call(40, "spending_summary", "{}");
    const nlohmann::json &byCurrency = field(spending.json, "byCurrency");
    check(!spending.isError && sizeOf(byCurrency) == 2, "spending_summary keeps currencies apart");
    const nlohmann::json &dollars = withCurrency(byCurrency, "USD");
    // 23.5 + 99 + 13 = 135.5 over three files. Counting the deleted receipt would give 635.5 over
    // four.
    check(isNumber(field(dollars, "total"), 135.5) && field(dollars, "count") == 3,
        "spending_summary USD total (2 receipts + bill)");
    check(isNumber(field(withCurrency(byCurrency, "EUR"), "total"), 12.4), "spending_summary EUR total");
    // Three files in USD and one in EUR; the passport has no amount and does not count.
    check(field(spending.json, "count") == 4, "spending_summary count");
    check(sizeOf(field(spending.json, "topSenders")) > 0, "spending_summary top senders");
    // Leaves out the bill: two receipts in USD and one in EUR.
    check(field(call(41, "spending_summary", R"({"kind":"receipt"})").json, "count") == 3,
        "spending_summary kind filter");

    // Sent without days, so the default window has to reach the passport's expiry 30 days ahead.
    const ToolCall upcoming = call(50, "upcoming", "{}");
    const nlohmann::json &ahead = field(upcoming.json, "upcoming");
    check(!upcoming.isError && sizeOf(ahead) == 1 && isText(field(element(ahead, 0), "kind"), "identity")
            && field(element(ahead, 0), "daysLeft") == 30,
        "upcoming lists the passport in 30 days");
    // The bill was due 5 days before now. The check above allows one upcoming entry, so the bill
    // may not appear in both lists.
    const nlohmann::json &overdue = field(upcoming.json, "overdue");
    check(sizeOf(overdue) == 1 && isText(field(element(overdue, 0), "kind"), "bill")
            && field(element(overdue, 0), "daysAgo") == 5,
        "upcoming lists the overdue bill separately");
    // Ten days stop short of the passport's 30, so nothing is left.
    const ToolCall tenDays = call(51, "upcoming", R"({"days":10})");
    const nlohmann::json &window = field(tenDays.json, "upcoming");
    // empty() is true for null as well, so the list must be there as an array before its being
    // empty counts.
    check(window.is_array() && window.empty(), "upcoming respects the window");

    // Uses send, because call keeps only the tool result and drops the code of a JSON-RPC error.
    const auto unknown = send(
        R"({"jsonrpc":"2.0","id":60,"method":"tools/call","params":{"name":"delete_everything","arguments":{}}})");
    check(field(field(unknown, "error"), "code") == -32602, "unknown tool is -32602");
}

// Opens servers of its own over other libraries, so it goes through reply and leaves m_server
// alone.
void SelfTest::runLibraryChecks(const std::filesystem::path &folder, system_clock::time_point now)
{
    // Returns a copy, because field points into parsed, which ends with this call.
    const auto toolReply = [&](const Server &server, const std::string &line) -> nlohmann::json {
        const auto answer = reply(server, line);
        const auto parsed = answer ? Json::parse(*answer) : std::nullopt;
        return parsed ? field(*parsed, "result") : nlohmann::json();
    };

    // Nothing creates this file. Building the server must still work, and the problem is to
    // surface as a tool error when a request comes in.
    const Server missing(std::make_shared<Library>((folder / "nope.sqlite").string()), [now] { return now; });
    const nlohmann::json notFound = toolReply(missing,
        R"({"jsonrpc":"2.0","id":70,"method":"tools/call","params":{"name":"search_files","arguments":{"query":"x"}}})");
    check(field(notFound, "isError") == true
            && isText(field(element(field(notFound, "content"), 0), "text"),
                "Library not found. Open the app once so it can build its library."),
        "missing library is a clear tool error");

    const std::string barePath = (folder / "bare.sqlite").string();
    try {
        // Only the tables are needed, so no files are added. The object goes out of scope with the
        // try block, before the server below opens the same file.
        FixtureLibrary bare(barePath, FixtureLibrary::Schema::WithoutFacts);
    } catch (const std::exception &failure) {
        // Both remaining checks need this library, so one failure is recorded in their place.
        check(false, std::string("bare library: ") + failure.what());
        return;
    }
    const Server bare(std::make_shared<Library>(barePath), [now] { return now; });
    // The member has to be present and false; a missing one reads as null and fails.
    check(
        field(
            toolReply(bare,
                R"({"jsonrpc":"2.0","id":80,"method":"tools/call","params":{"name":"list_documents","arguments":{}}})"),
            "isError")
            == false,
        "works when file_facts is missing");
    // A search that joined file_facts without first seeing whether it exists would fail here.
    check(
        field(
            toolReply(bare,
                R"({"jsonrpc":"2.0","id":81,"method":"tools/call","params":{"name":"search_files","arguments":{"query":"x"}}})"),
            "isError")
            == false,
        "search works when file_facts is missing");
}

} // namespace Brenwick
