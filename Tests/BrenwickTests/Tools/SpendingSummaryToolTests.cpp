/*
 * Runs the spending_summary tool through ToolHarness on small libraries and compares its JSON with
 * totals worked out by hand. The helpers build one record with facts, and the currency and sender
 * entries expected back. The tests cover grouping, order, the cut to ten senders, date bounds,
 * rounding, and databases that lack the facts table or some of its columns. Most of them add the
 * records first and then call the tool, while some alter the database in between.
 */
#include "ToolHarness.h"

#include <gtest/gtest.h>

using namespace Brenwick;

namespace {

FixtureFile spending(const std::string &name, const std::string &kind, std::optional<std::string> sender,
    std::optional<double> amount, std::optional<std::string> currency,
    const std::string &docDate = "2025-03-20 10:00:00.000")
{
    // The facts are written through file.facts, so documentFile() has to return a record that has
    // them. A missing sender or currency stays missing and an empty one stays empty, a difference
    // the grouping test relies on.
    FixtureFile file = documentFile(name, kind);
    file.facts->sender = std::move(sender);
    file.facts->amount = amount;
    file.facts->currency = std::move(currency);
    file.facts->docDate = docDate;
    return file;
}

nlohmann::json currencyTotal(const std::string &currency, double total, int count)
{
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
    return { { "currency", currency }, { "total", total }, { "count", count } };
}

nlohmann::json senderTotal(const std::string &sender, const std::string &currency, double total, int count)
{
    return { { "sender", sender }, { "currency", currency }, { "total", total }, { "count", count } };
}

} // namespace

TEST(SpendingSummaryTool, addsUpEachCurrencyApartWithTheTopSenders)
{
    ToolHarness harness;
    // With 500.0 in USD, this record would change the USD total, the count and the top sender if
    // deleted files were included.
    FixtureFile deleted = spending("gone.pdf", "receipt", "Gone", 500.0, "USD");
    deleted.isDeleted = true;
    harness.library().add({ spending("uber.pdf", "receipt", "Uber", 23.5, "USD"),
        spending("apple.pdf", "receipt", "Apple", 99.0, "USD"),
        spending("cafe.jpg", "receipt", "Café de Flore", 12.4, "EUR"),
        spending("power.pdf", "bill", "City Power", 13.0, "USD"),
        spending("payslip.pdf", "payslip", "Employer", 3000.0, "USD"), deleted });

    const nlohmann::json result = harness.result("spending_summary");
    // Four of the six records count: the deleted one is left out, and so is the payslip, because a
    // call without a kind covers bills, invoices and receipts.
    EXPECT_EQ(result["count"], 4);
    EXPECT_EQ(result["kinds"], (nlohmann::json{ "bill", "invoice", "receipt" }));
    // USD is 23.5 + 99.0 + 13.0 = 135.5 over three records. EUR has one record and comes second.
    EXPECT_EQ(result["byCurrency"],
        (nlohmann::json{ currencyTotal("USD", 135.5, 3), currencyTotal("EUR", 12.4, 1) }));
    EXPECT_EQ(result["topSenders"],
        (nlohmann::json{ senderTotal("Apple", "USD", 99.0, 1), senderTotal("Uber", "USD", 23.5, 1),
            senderTotal("City Power", "USD", 13.0, 1), senderTotal("Café de Flore", "EUR", 12.4, 1) }));
    EXPECT_EQ(result["note"], "Totals are per currency and are never added across currencies.");
    EXPECT_FALSE(result.contains("since"));

    EXPECT_EQ(harness.result("spending_summary", { { "kind", "receipt" } })["count"], 3);
    // The plural "payslips" finds the stored kind "payslip", and naming it brings in a kind that
    // the default leaves out.
    EXPECT_EQ(harness.result("spending_summary", { { "kind", "payslips" } })["byCurrency"],
        (nlohmann::json{ currencyTotal("USD", 3000.0, 1) }));
}

TEST(SpendingSummaryTool, groupsCurrenciesAndSendersAsStoredOrMissing)
{
    ToolHarness harness;
    // The pairs differ in one respect each: "usd" against "USD", and a missing sender and currency
    // against empty ones.
    harness.library().add(
        { spending("a.pdf", "receipt", "Shop", 1.0, "usd"), spending("b.pdf", "receipt", "Shop", 2.0, "USD"),
            spending("c.pdf", "receipt", std::nullopt, 3.0, std::nullopt),
            spending("d.pdf", "receipt", "", 4.0, "") });

    const nlohmann::json result = harness.result("spending_summary");
    // Case is ignored, so 1.0 and 2.0 make USD 3.0. A missing and an empty currency share
    // "unknown", which gives 3.0 + 4.0 = 7.0.
    EXPECT_EQ(result["byCurrency"],
        (nlohmann::json{ currencyTotal("USD", 3.0, 2), currencyTotal("unknown", 7.0, 2) }));
    // Senders are not merged in that way: an empty name stays empty, while a missing one is shown
    // as "Unknown sender".
    EXPECT_EQ(result["topSenders"],
        (nlohmann::json{ senderTotal("Shop", "USD", 3.0, 2), senderTotal("", "unknown", 4.0, 1),
            senderTotal("Unknown sender", "unknown", 3.0, 1) }));
}

TEST(SpendingSummaryTool, ordersTiesByCodeAndKeepsTheTenLargestSenders)
{
    ToolHarness harness;
    std::vector<FixtureFile> files;
    // The twelve USD senders get 10.0 to 21.0. Zed gets twelve EUR invoices, 5.0 + 11 * 1.0 =
    // 16.0, so both currencies have twelve records and the code has to break the tie.
    for (int index = 0; index < 12; ++index)
        files.push_back(spending("usd-" + std::to_string(index) + ".pdf", "invoice",
            "Sender " + std::to_string(index), 10.0 + index, "USD"));
    files.push_back(spending("eur-1.pdf", "invoice", "Zed", 5.0, "EUR"));
    for (int index = 0; index < 11; ++index)
        files.push_back(spending("eur-more-" + std::to_string(index) + ".pdf", "invoice", "Zed", 1.0, "EUR"));
    harness.library().add(files);

    const nlohmann::json result = harness.result("spending_summary");
    EXPECT_EQ(result["byCurrency"][0]["currency"], "EUR");
    EXPECT_EQ(result["byCurrency"][1]["currency"], "USD");
    // There are 13 senders in all. Zed and Senders 11 down to 3 fill the ten places, and Senders
    // 2, 1 and 0 fall out.
    ASSERT_EQ(result["topSenders"].size(), 10u);
    // Zed's 16.0 comes before Sender 11's 21.0, so the size of the total alone does not set the
    // order.
    EXPECT_EQ(result["topSenders"][0], senderTotal("Zed", "EUR", 16.0, 12));
    EXPECT_EQ(result["topSenders"][1], senderTotal("Sender 11", "USD", 21.0, 1));
    EXPECT_EQ(result["topSenders"][9], senderTotal("Sender 3", "USD", 13.0, 1));
}

TEST(SpendingSummaryTool, ordersEqualCountsByCurrencyText)
{
    ToolHarness harness;
    // USD is added first, so insertion order would give the wrong answer here. Count, total and
    // sender are equal, which leaves only the currency text to decide.
    harness.library().add(
        { spending("u.pdf", "bill", "A", 1.0, "USD"), spending("e.pdf", "bill", "A", 1.0, "EUR") });
    const nlohmann::json result = harness.result("spending_summary");
    EXPECT_EQ(result["byCurrency"][0]["currency"], "EUR");
    EXPECT_EQ(result["topSenders"][0]["currency"], "EUR");
}

TEST(SpendingSummaryTool, countsRowsWhoseAmountIsNoNumberButAddsNothing)
{
    ToolHarness harness;
    harness.library().add({ spending("a.pdf", "receipt", "Shop", 10.0, "USD"),
        spending("b.pdf", "receipt", "Shop", 5.0, "USD") });
    // SQLite keeps text that is no number as text, even in a numeric column. The fixture only
    // takes doubles, so the value has to be put in with SQL.
    harness.library().connection().execute("UPDATE file_facts SET amount = 'about 5' WHERE amount = 5.0");

    const nlohmann::json result = harness.result("spending_summary");
    // The overall count includes the unreadable row, but the count inside the USD entry covers
    // only the row that was added up.
    EXPECT_EQ(result["count"], 2);
    EXPECT_EQ(result["byCurrency"], (nlohmann::json{ currencyTotal("USD", 10.0, 1) }));
}

TEST(SpendingSummaryTool, boundsTheDaysAndEchoesThem)
{
    ToolHarness harness;
    // The records stand on the first moment of the range, on its last millisecond and on the first
    // moment after it. Both days are inclusive, so 1.0 + 2.0 = 3.0.
    harness.library().add({ spending("a.pdf", "receipt", "Shop", 1.0, "USD", "2025-03-01 00:00:00.000"),
        spending("b.pdf", "receipt", "Shop", 2.0, "USD", "2025-03-31 23:59:59.999"),
        spending("c.pdf", "receipt", "Shop", 4.0, "USD", "2025-04-01 00:00:00.000") });
    const nlohmann::json result
        = harness.result("spending_summary", { { "since", "2025-03-01" }, { "until", "2025-03-31" } });
    EXPECT_EQ(result["byCurrency"], (nlohmann::json{ currencyTotal("USD", 3.0, 2) }));
    EXPECT_EQ(result["since"], "2025-03-01");
    EXPECT_EQ(result["until"], "2025-03-31");
    // A month or day of one digit is refused, not padded.
    EXPECT_EQ(harness.error("spending_summary", { { "since", "2025-3-1" } }),
        "\"since\" must be a date like 2025-03-31.");
}

TEST(SpendingSummaryTool, addsCentsWithoutDrift)
{
    ToolHarness harness;
    // 0.1 has no exact binary form, so adding it a thousand times as a double ends slightly beside
    // 100. The comparison below is exact and would fail on that.
    std::vector<FixtureFile> files;
    // GCC 12 sees an overlap in the inlined string concatenation that cannot happen
    // (-Wrestrict, a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    for (int index = 0; index < 1000; ++index)
        files.push_back(spending("c" + std::to_string(index) + ".pdf", "receipt", "Kiosk", 0.1, "EUR"));
#pragma GCC diagnostic pop
    // The double nearest to 1.005 lies just below it, so rounding its binary value would give 1.0.
    // The expected 1.01 follows the decimal digits.
    files.push_back(spending("odd.pdf", "receipt", "Other", 1.005, "USD"));
    harness.library().add(files);
    const nlohmann::json result = harness.result("spending_summary");
    EXPECT_EQ(result["byCurrency"],
        (nlohmann::json{ currencyTotal("EUR", 100.0, 1000), currencyTotal("USD", 1.01, 1) }));
}

TEST(SpendingSummaryToolLibrary, notesThatNoAmountsAreRead)
{
    // The whole object is compared, so the answer may not carry "kinds" or any other member in
    // this case.
    const nlohmann::json note = { { "count", 0 }, { "byCurrency", nlohmann::json::array() },
        { "topSenders", nlohmann::json::array() }, { "note", "The app has not read any amounts yet." } };
    ToolHarness withoutFacts(FixtureLibrary::Schema::WithoutFacts);
    EXPECT_EQ(withoutFacts.result("spending_summary"), note);

    // Here the facts table exists and lacks only the amount column, which has to lead to the same
    // note instead of an SQL error.
    ToolHarness withoutAmounts;
    withoutAmounts.library().connection().executeScript("ALTER TABLE file_facts DROP COLUMN amount");
    EXPECT_EQ(withoutAmounts.result("spending_summary"), note);
}

TEST(SpendingSummaryToolLibrary, appliesNoKindFilterWithoutTheKindColumn)
{
    ToolHarness harness;
    harness.library().add({ spending("p.pdf", "payslip", "Employer", 100.0, "USD") });
    // The index has to go first, because SQLite refuses to drop a column that an index uses.
    harness.library().connection().executeScript(
        "DROP INDEX idx_file_facts_docKind; ALTER TABLE file_facts DROP COLUMN docKind");
    // The payslip is counted although receipts were asked for: without the column the filter is
    // dropped, and the call does not fail.
    EXPECT_EQ(harness.result("spending_summary", { { "kind", "receipt" } })["count"], 1);
}
