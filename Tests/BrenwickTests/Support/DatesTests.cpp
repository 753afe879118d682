/*
 * Pins down Dates on days written as year-month-day text: checking, moving, counting, and writing
 * an instant as UTC text. Text that is no real day yields nothing, except in addDays, which hands
 * it back unchanged.
 */
#include "Brenwick/Support/Dates.h"

#include <gtest/gtest.h>

using namespace Brenwick;
using namespace std::chrono;

TEST(BrenwickDates, acceptsOnlyRealDaysWrittenAsYearMonthDay)
{
    struct Case
    {
        const char *text;
        std::optional<std::string> expected;
    };
    // Spaces and tabs around the day are dropped but a newline is not, and both zeros of "03-01"
    // are required. 29 February passes for 2024 and fails for 2023.
    const Case cases[] = {
        { "2025-03-31", "2025-03-31" },
        { " 2025-03-01\t", "2025-03-01" },
        { "2024-02-29", "2024-02-29" },
        { "2023-02-29", std::nullopt },
        { "2025-02-30", std::nullopt },
        { "2025-3-1", std::nullopt },
        { "20250301", std::nullopt },
        { "March 3", std::nullopt },
        { "2025-13-01", std::nullopt },
        { "0000-01-01", std::nullopt },
        { "2025-03-01\n", std::nullopt },
        { "2025-03-01x", std::nullopt },
        { "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA5-03-01", std::nullopt }, // Arabic-Indic digits
        { "", std::nullopt },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(Dates::validDay(testCase.text), testCase.expected) << '"' << testCase.text << '"';
}

TEST(BrenwickDates, addsDaysAcrossLeapDaysAndYears)
{
    EXPECT_EQ(Dates::addDays(1, "2024-02-28"), "2024-02-29");
    EXPECT_EQ(Dates::addDays(1, "2024-02-29"), "2024-03-01");
    // The leap day of 2024 lies before 31 March, so 365 days back is exactly one year.
    EXPECT_EQ(Dates::addDays(-365, "2025-03-31"), "2024-03-31");
    // Ten years hold 3652 days here, with leap days in 2028 and 2032, so 3650 days end two days
    // short of 31 March.
    EXPECT_EQ(Dates::addDays(3650, "2025-03-31"), "2035-03-29");
    EXPECT_EQ(Dates::addDays(5, "not a day"), "not a day");
}

TEST(BrenwickDates, countsWholeDaysBetweenTwoDays)
{
    // The count runs from the first day to the second and is negative when the second is earlier.
    EXPECT_EQ(Dates::daysBetween("2025-03-31", "2025-03-26"), -5);
    EXPECT_EQ(Dates::daysBetween("2024-02-28", "2024-03-01"), 2);
    EXPECT_EQ(Dates::daysBetween("2025-03-31", "2025-03-31"), 0);
    EXPECT_EQ(Dates::daysBetween("2025-03-31", "2025-02-30"), std::nullopt);
}

TEST(BrenwickDates, writesTheUtcDayAndTheStoredForm)
{
    const auto instant
        = sys_days(year(2025) / March / 31) + hours(23) + minutes(5) + seconds(7) + milliseconds(250);
    EXPECT_EQ(Dates::dayText(instant), "2025-03-31");
    EXPECT_EQ(Dates::storedText(instant), "2025-03-31 23:05:07.250");
    // The milliseconds are written even when zero, so stored texts keep one width.
    EXPECT_EQ(Dates::storedText(sys_days(year(2025) / January / 1)), "2025-01-01 00:00:00.000");
}
