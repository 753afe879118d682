/*
 * Checks the JSON that the "upcoming" tool returns for documents whose due and expiry dates are
 * placed around a fixed today. The fixture fills a library in SetUp, and its tests call the tool
 * through the harness with different day counts. The later tests build a harness of their own,
 * because they drop columns or need a single odd record, and they make those changes before
 * calling the tool.
 */
#include "ToolHarness.h"

#include <gtest/gtest.h>

using namespace Brenwick;

// The harness's today is 2025-03-31.
namespace {

FixtureFile dated(const std::string &name, const std::string &kind, std::optional<std::string> due,
    std::optional<std::string> expires)
{
    FixtureFile file = documentFile(name, kind);
    file.facts->dueDate = std::move(due);
    file.facts->expiresAt = std::move(expires);
    return file;
}

// Gives strings such as "policy.pdf due", so one comparison checks membership, order and which of
// a file's two dates made the entry.
std::vector<std::string> namesWithType(const nlohmann::json &list)
{
    std::vector<std::string> found;
    for (const auto &item : list)
        found.push_back(item["name"].get<std::string>() + " " + item["type"].get<std::string>());
    return found;
}

class UpcomingTool : public testing::Test
{
protected:
    void SetUp() override
    {
        FixtureFile deleted = dated("deleted.pdf", "bill", "2025-04-02 00:00:00.000", std::nullopt);
        deleted.isDeleted = true;
        // Added out of date order, so a sorted answer can't be mere insertion order. ancient.pdf
        // lies 366 days back and year-ago.pdf 365, on either side of the overdue limit; far.pdf
        // lies 3650 days ahead, at the end of the longest window.
        harness.library().add({
            dated("passport.pdf", "identity", std::nullopt, "2025-04-30 08:00:00.000"),
            dated("power.pdf", "bill", "2025-03-26 00:00:00.000", std::nullopt),
            dated("today.pdf", "bill", "2025-03-31 23:00:00.000", std::nullopt),
            dated("policy.pdf", "insurance", "2025-04-10 00:00:00.000", "2025-04-05 00:00:00.000"),
            dated("ancient.pdf", "bill", "2024-03-30 00:00:00.000", std::nullopt),
            dated("year-ago.pdf", "bill", "2024-03-31 00:00:00.000", std::nullopt),
            dated("far.pdf", "warranty", std::nullopt, "2035-03-29 00:00:00.000"),
            deleted,
        });
    }

    ToolHarness harness;
};

} // namespace

TEST_F(UpcomingTool, listsWhatFallsDueOrExpiresSoonestFirst)
{
    const nlohmann::json result = harness.result("upcoming");
    EXPECT_EQ(result["today"], "2025-03-31");
    EXPECT_EQ(result["days"], 60);
    EXPECT_FALSE(result.contains("note"));
    // policy.pdf appears twice, once per date, with its expiry on 5 April before its due date on
    // 10 April. far.pdf lies beyond the 60 days.
    EXPECT_EQ(namesWithType(result["upcoming"]),
        (std::vector<std::string>{
            "today.pdf due", "policy.pdf expires", "policy.pdf due", "passport.pdf expires" }));
    const nlohmann::json &passport = result["upcoming"][3];
    EXPECT_EQ(passport["kind"], "identity");
    EXPECT_EQ(passport["when"], "2025-04-30");
    EXPECT_EQ(passport["expiresAt"], "2025-04-30");
    EXPECT_EQ(passport["daysLeft"], 30);
    EXPECT_EQ(result["upcoming"][0]["daysLeft"], 0);
}

TEST_F(UpcomingTool, listsWhatIsOverdueWithinAYearApartMostRecentFirst)
{
    const nlohmann::json result = harness.result("upcoming");
    EXPECT_EQ(
        namesWithType(result["overdue"]), (std::vector<std::string>{ "power.pdf due", "year-ago.pdf due" }));
    EXPECT_EQ(result["overdue"][0]["daysAgo"], 5);
    EXPECT_EQ(result["overdue"][0]["kind"], "bill");
    EXPECT_EQ(result["overdue"][1]["daysAgo"], 365);
    EXPECT_FALSE(result["overdue"][0].contains("daysLeft"));
}

TEST_F(UpcomingTool, looksAsFarAheadAsAsked)
{
    const nlohmann::json tenDays = harness.result("upcoming", { { "days", 10 } });
    EXPECT_EQ(namesWithType(tenDays["upcoming"]),
        (std::vector<std::string>{ "today.pdf due", "policy.pdf expires", "policy.pdf due" }));
    // The day count limits only the view ahead: with 10 days asked for, the bill 365 days overdue
    // stays listed.
    EXPECT_EQ(tenDays["overdue"].size(), 2u);
    EXPECT_TRUE(harness.result("upcoming", { { "days", 1 } })["upcoming"].size() == 1);

    const nlohmann::json longest = harness.result("upcoming", { { "days", 5000 } });
    // Too large a count is cut to 3650 rather than refused, and the answer reports the count
    // really used.
    EXPECT_EQ(longest["days"], 3650);
    EXPECT_EQ(longest["upcoming"].back()["name"], "far.pdf");
    EXPECT_EQ(longest["upcoming"].back()["daysLeft"], 3650);
    EXPECT_EQ(harness.result("upcoming", { { "days", 1e9 } })["days"], 3650);

    EXPECT_EQ(harness.error("upcoming", { { "days", 0 } }), "\"days\" must be 1 or more.");
    EXPECT_EQ(harness.error("upcoming", { { "days", "soon" } }), "\"days\" must be a whole number.");
}

TEST(UpcomingToolLibrary, notesThatNoDatesAreReadWithoutTheirColumns)
{
    // The whole object is compared, so an extra key fails as well. The empty lists need
    // json::array(), since empty braces would make null.
    const nlohmann::json note = { { "today", "2025-03-31" }, { "days", 60 },
        { "upcoming", nlohmann::json::array() }, { "overdue", nlohmann::json::array() },
        { "note", "The app has not read any due or expiry dates yet." } };
    ToolHarness withoutFacts(FixtureLibrary::Schema::WithoutFacts);
    EXPECT_EQ(withoutFacts.result("upcoming"), note);

    ToolHarness withoutDates;
    // The indexes go first, so that none still refers to a column when it is dropped.
    withoutDates.library().connection().executeScript(
        "DROP INDEX idx_file_facts_dueDate; DROP INDEX idx_file_facts_expiresAt;"
        "ALTER TABLE file_facts DROP COLUMN dueDate; ALTER TABLE file_facts DROP COLUMN expiresAt");
    EXPECT_EQ(withoutDates.result("upcoming"), note);
}

TEST(UpcomingToolLibrary, readsOnlyTheDateColumnThatExists)
{
    ToolHarness harness;
    harness.library().add(
        { dated("policy.pdf", "insurance", "2025-04-10 00:00:00.000", "2025-04-05 00:00:00.000") });
    harness.library().connection().executeScript(
        "DROP INDEX idx_file_facts_dueDate; ALTER TABLE file_facts DROP COLUMN dueDate");
    EXPECT_EQ(namesWithType(harness.result("upcoming")["upcoming"]),
        (std::vector<std::string>{ "policy.pdf expires" }));
}

TEST(UpcomingToolLibrary, countsADateThatIsNoDayAsZeroDays)
{
    ToolHarness harness;
    harness.library().add({ dated("odd.pdf", "bill", "2025-04-3x", std::nullopt) });
    const nlohmann::json result = harness.result("upcoming");
    ASSERT_EQ(result["upcoming"].size(), 1u);
    // The unreadable day still falls inside the window and is handed back as stored; only its
    // distance from today falls back to 0.
    EXPECT_EQ(result["upcoming"][0]["when"], "2025-04-3x");
    EXPECT_EQ(result["upcoming"][0]["daysLeft"], 0);
}
