/*
 * Runs list_documents through the harness and checks order, date bounds, kind filter, limit and
 * error messages. The fixture adds seven records of which five count as documents, and the tests
 * compare the names in the order returned. The last two tests build their own libraries, one
 * without the facts table and one whose facts lack the kind and date columns, to pin down what the
 * tool falls back on.
 */
#include "ToolHarness.h"

#include <gtest/gtest.h>

using namespace Brenwick;

namespace {

// Gives a document whose fact date and added date are set apart, so a test can tell which of the
// two the tool used. Pass nullopt as docDate for a document that only has its added date.
FixtureFile datedDocument(const std::string &name, const std::string &kind,
    std::optional<std::string> docDate, const std::string &createdAt = "2025-01-01 00:00:00.000")
{
    FixtureFile file = documentFile(name, kind);
    file.createdAt = createdAt;
    // facts can be dereferenced here because documentFile always fills it in.
    file.facts->docDate = std::move(docDate);
    return file;
}

// Keeps the order of the result, since the tests check the sorting too.
std::vector<std::string> names(const nlohmann::json &result)
{
    std::vector<std::string> found;
    for (const auto &document : result["documents"])
        found.push_back(document["name"]);
    return found;
}

class ListDocumentsTool : public testing::Test
{
protected:
    void SetUp() override
    {
        // Dated within the ranges the tests ask for, so it would show up if deleted records were
        // not left out.
        FixtureFile deleted = datedDocument("deleted.pdf", "receipt", "2025-03-30 08:00:00.000");
        deleted.isDeleted = true;
        // A record without facts. It is in the library but is no document, so list_documents must
        // not count it, even when its category is asked for as a kind.
        FixtureFile screenshot;
        screenshot.fileName = "shot.png";
        screenshot.filePath = "/Users/test/Desktop/shot.png";
        screenshot.category = "code";
        harness.library().add({
            datedDocument("march-late.pdf", "receipt", "2025-03-31 23:59:59.999"),
            datedDocument("march-early.pdf", "receipt", "2025-03-31 00:00:00.000"),
            datedDocument("undated.pdf", "bill", std::nullopt, "2025-03-15 10:00:00.000"),
            datedDocument("statement.pdf", "bankStatement", "2025-02-01 09:00:00.000"),
            datedDocument("old.pdf", "receipt", "2024-12-24 09:00:00.000"),
            deleted,
            screenshot,
        });
    }

    ToolHarness harness;
};

} // namespace

TEST_F(ListDocumentsTool, listsDocumentsNewestFirstDatedByTheAddedDayWhenUndated)
{
    // Seven records less the deleted one and the screenshot make five.
    const nlohmann::json result = harness.result("list_documents");
    EXPECT_EQ(result["count"], 5);
    EXPECT_FALSE(result.contains("note"));
    EXPECT_EQ(names(result),
        (std::vector<std::string>{
            "march-late.pdf", "march-early.pdf", "undated.pdf", "statement.pdf", "old.pdf" }));
    // undated.pdf has no docDate, so its added day, 2025-03-15, dates it and places it between the
    // files of 2025-03-31 and 2025-02-01.
    EXPECT_EQ(result["documents"][2]["date"], "2025-03-15");
    EXPECT_EQ(result["documents"][0]["kind"], "receipt");
}

TEST_F(ListDocumentsTool, boundsTheDaysInclusivelyOnTheUtcDay)
{
    // The two files sit at the first and the last millisecond of 2025-03-31. Both must be found
    // when that day is both bounds, so "until" has to cover the whole day and not stop at its
    // midnight.
    EXPECT_EQ(
        names(harness.result("list_documents", { { "since", "2025-03-31" }, { "until", "2025-03-31" } })),
        (std::vector<std::string>{ "march-late.pdf", "march-early.pdf" }));
    // The range ends the day before the two March receipts and takes in undated.pdf by its added
    // day. The deleted receipt of 2025-03-30 lies in it too and stays out.
    EXPECT_EQ(
        names(harness.result("list_documents", { { "since", "2025-03-15" }, { "until", "2025-03-30" } })),
        (std::vector<std::string>{ "undated.pdf" }));
    // Spaces around a date are ignored.
    EXPECT_EQ(names(harness.result("list_documents", { { "until", " 2024-12-24 " } })),
        (std::vector<std::string>{ "old.pdf" }));
    // A range that ends before it starts is no error, it just holds nothing.
    EXPECT_EQ(
        harness.result("list_documents", { { "since", "2025-04-01" }, { "until", "2025-03-01" } })["count"],
        0);
}

TEST_F(ListDocumentsTool, filtersByKindInAnyCaseAndLimits)
{
    // "Receipts" finds the kind "receipt". Three receipts qualify, so the limit of 2 drops the
    // oldest, old.pdf.
    EXPECT_EQ(names(harness.result("list_documents", { { "kind", "Receipts" }, { "limit", 2 } })),
        (std::vector<std::string>{ "march-late.pdf", "march-early.pdf" }));
    EXPECT_EQ(names(harness.result("list_documents", { { "kind", "bankstatement" } })),
        (std::vector<std::string>{ "statement.pdf" }));
    EXPECT_EQ(harness.result("list_documents", { { "kind", "code" } })["count"], 0);
    // A limit far above the number of documents is accepted.
    EXPECT_EQ(harness.result("list_documents", { { "limit", 5000 } })["count"], 5);
}

TEST_F(ListDocumentsTool, saysWhatIsWrongWithTheArguments)
{
    EXPECT_EQ(harness.error("list_documents", { { "since", "March 3" } }),
        "\"since\" must be a date like 2025-03-31.");
    // Well formed, but February has no 30th day, so the calendar is checked as well as the
    // pattern.
    EXPECT_EQ(harness.error("list_documents", { { "until", "2025-02-30" } }),
        "\"until\" must be a date like 2025-03-31.");
    EXPECT_EQ(harness.error("list_documents", { { "limit", 0 } }), "\"limit\" must be 1 or more.");
    EXPECT_EQ(harness.error("list_documents", { { "kind", false } }), "\"kind\" must be a string.");
}

TEST(ListDocumentsToolLibrary, notesThatNoDocumentsAreSortedWithoutTheFactsTable)
{
    ToolHarness harness(FixtureLibrary::Schema::WithoutFacts);
    EXPECT_EQ(harness.result("list_documents"),
        (nlohmann::json{ { "count", 0 }, { "documents", nlohmann::json::array() },
            { "note", "The app has not sorted any documents yet." } }));
}

TEST(ListDocumentsToolLibrary, filtersOnTheRecordsLabelWhenFactsHaveNoKindColumn)
{
    ToolHarness harness;
    FixtureFile finance = datedDocument("a.pdf", "receipt", "2025-03-01 00:00:00.000");
    finance.category = "finance";
    FixtureFile travel = datedDocument("b.pdf", "ticket", "2025-03-02 00:00:00.000");
    travel.category = "travel";
    harness.library().add({ finance, travel });
    // SQLite won't drop a column while an index uses it, so the index on docKind goes before the
    // column does.
    harness.library().connection().executeScript(
        "DROP INDEX idx_file_facts_docKind; ALTER TABLE file_facts DROP COLUMN docKind;"
        "DROP INDEX idx_screenshots_createdAt; ALTER TABLE file_facts DROP COLUMN docDate;");

    const nlohmann::json result = harness.result("list_documents", { { "kind", "finance" } });
    EXPECT_EQ(names(result), (std::vector<std::string>{ "a.pdf" }));
    // Without docKind the record's category serves as the kind, both for the filter and in the
    // result. Without docDate the date is the added day, here the default createdAt of
    // datedDocument.
    EXPECT_EQ(result["documents"][0]["kind"], "finance");
    EXPECT_EQ(result["documents"][0]["date"], "2025-01-01");
}
