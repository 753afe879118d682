/*
 * Tests how Tools::item() turns one database row into the JSON object for a file, and how
 * Tools::kindClause() builds a filter for a query. The item tests need no tables: itemOf() selects
 * literals under the column names that item() reads, in an in-memory database. Several start from
 * a row of NULLs and swap in a single value.
 */
#include "Brenwick/Tools/Tools.h"

#include "Brenwick/Database/SqliteConnection.h"

#include <gtest/gtest.h>

using namespace Brenwick;

namespace {

// The tests look for "NULL AS " plus a column name in this text and replace the NULL, so that
// spelling has to stay.
const char *const allNull
    = "NULL AS s_fileName, NULL AS s_filePath, NULL AS s_category, NULL AS s_createdAt, "
      "NULL AS f_docKind, NULL AS f_sender, NULL AS f_amount, NULL AS f_currency, "
      "NULL AS f_docDate, NULL AS f_dueDate, NULL AS f_expiresAt";

nlohmann::json itemOf(const std::string &select)
{
    SqliteConnection connection(":memory:", SqliteConnection::Access::ReadWriteCreate);
    // A SELECT without FROM gives exactly one row, so there is always a row to dereference.
    return Tools::item(*connection.fetchOne("SELECT " + select));
}

} // namespace

TEST(BrenwickToolItem, takesEveryMemberFromItsColumnAndCutsDatesToTheDay)
{
    // Both sources are filled with different values, which shows that docKind wins over category
    // and docDate over createdAt.
    const nlohmann::json item
        = itemOf("'a.pdf' AS s_fileName, '/Users/test/a.pdf' AS s_filePath, 'finance' AS s_category, "
                 "'2025-03-30 10:00:00.000' AS s_createdAt, 'receipt' AS f_docKind, 'Uber' AS f_sender, 23.5 "
                 "AS f_amount, "
                 "'USD' AS f_currency, '2025-03-28 23:59:59.999' AS f_docDate, '2025-04-02 00:00:00.000' AS "
                 "f_dueDate, "
                 "'2030-01-01 00:00:00.000' AS f_expiresAt");
    EXPECT_EQ(item,
        (nlohmann::json{ { "name", "a.pdf" }, { "path", "/Users/test/a.pdf" }, { "kind", "receipt" },
            { "sender", "Uber" }, { "amount", 23.5 }, { "currency", "USD" }, { "date", "2025-03-28" },
            { "dueDate", "2025-04-02" }, { "expiresAt", "2030-01-01" } }));
}

TEST(BrenwickToolItem, fallsBackToTheRecordsLabelAndDayAndLeavesAbsentFactsOut)
{
    const nlohmann::json item = itemOf(
        "'shot.png' AS s_fileName, '/x/shot.png' AS s_filePath, 'code' AS s_category, "
        "'2025-03-30 10:00:00.000' AS s_createdAt, NULL AS f_docKind, NULL AS f_sender, NULL AS f_amount, "
        "NULL AS f_currency, NULL AS f_docDate, NULL AS f_dueDate, NULL AS f_expiresAt");
    // With docKind and docDate NULL, the kind comes from category and the date from createdAt. The
    // other facts are left out, not written as null.
    EXPECT_EQ(item,
        (nlohmann::json{ { "name", "shot.png" }, { "path", "/x/shot.png" }, { "kind", "code" },
            { "date", "2025-03-30" } }));
    EXPECT_EQ(itemOf(allNull), nlohmann::json::object());
}

TEST(BrenwickToolItem, roundsAmountsToTheCentHalvesAwayFromZero)
{
    struct Case
    {
        const char *stored;
        std::optional<double> amount;
    };
    // 7.125 is exact in binary and so a true half: it goes to 7.13, where rounding halves to even
    // would give 7.12. Numeric text such as '12.50' is read, but a decimal comma is not. The blob
    // and 9e999, which SQLite reads as infinity, leave the amount out.
    const Case cases[] = {
        { "7.125", 7.13 },
        { "-7.125", -7.13 },
        { "'12.50'", 12.5 },
        { "'12,50'", std::nullopt },
        { "99", 99.0 },
        { "1.005", 1.01 },
        { "x'01'", std::nullopt },
        { "9e999", std::nullopt },
    };
    for (const Case &testCase : cases) {
        std::string select = allNull;
        // The 4 is the length of "NULL", so the alias after it stays in place.
        select.replace(select.find("NULL AS f_amount"), 4, testCase.stored);
        const nlohmann::json item = itemOf(select);
        if (testCase.amount)
            EXPECT_EQ(item["amount"], *testCase.amount) << testCase.stored;
        else
            EXPECT_FALSE(item.contains("amount")) << testCase.stored;
    }
}

TEST(BrenwickToolItem, keepsAPresentButEmptyTextAsAnEmptyMember)
{
    std::string select = allNull;
    // An empty string is a present value, unlike NULL, so the member is kept.
    select.replace(select.find("NULL AS f_sender"), 4, "''");
    EXPECT_EQ(itemOf(select), (nlohmann::json{ { "sender", "" } }));
}

TEST(BrenwickKindClause, filtersOnTheLowerCasedExpression)
{
    const auto [fragment, arguments]
        = Tools::kindClause({ "bill", "receipt" }, "coalesce(f.docKind, s.category)");
    // Only the column side is lower-cased, so the kinds must already be in lower case, as
    // Tools::kinds() returns them. The leading " AND" lets the fragment follow an existing
    // condition. The expression goes into the SQL as it is, while the kinds are bound, one
    // placeholder each and in the same order.
    EXPECT_EQ(fragment, " AND lower(coalesce(f.docKind, s.category)) IN (?, ?)");
    EXPECT_EQ(arguments, (std::vector<SqlValue>{ std::string("bill"), std::string("receipt") }));

    // No kinds means no filter: an empty IN list would match no row at all.
    const auto [none, noArguments] = Tools::kindClause({}, "s.category");
    EXPECT_EQ(none, "");
    EXPECT_TRUE(noArguments.empty());
}
