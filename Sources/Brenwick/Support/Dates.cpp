/*
 * Converts between instants, day texts and day counts. Texts are read by parseDay(), which demands
 * the exact ten-character form, and days are written by formatDay(); in between, the arithmetic
 * runs on sys_days, a plain count of days. Input that is no day gives an empty result or comes
 * back unchanged.
 */
#include "Brenwick/Support/Dates.h"

#include <cstdio>

namespace Brenwick::Dates {

namespace {

using namespace std::chrono;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The caller must have checked that these are digits. "2025" builds up as 2, 20, 202, 2025.
int digitsValue(std::string_view digits)
{
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

std::string formatDay(const year_month_day &day)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
        static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return buffer;
}

// "yyyy-MM-dd" with ASCII digits and a real calendar day of the years 1 to 9999.
std::optional<sys_days> parseDay(std::string_view text)
{
    // The size test comes first, so that the fixed indexes here and below stay inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (const std::size_t index : { 0, 1, 2, 3, 5, 6, 8, 9 })
        if (!isDigit(text[index]))
            return std::nullopt;
    const year_month_day day{ year(digitsValue(text.substr(0, 4))),
        month(static_cast<unsigned>(digitsValue(text.substr(5, 2)))),
        std::chrono::day(static_cast<unsigned>(digitsValue(text.substr(8, 2)))) };
    // ok() refuses 2025-02-30 but accepts 2024-02-29. Year 0 is valid to chrono, so it needs its
    // own test.
    if (!day.ok() || day.year() < year(1))
        return std::nullopt;
    return sys_days(day);
}

} // namespace

std::string dayText(system_clock::time_point instant)
{
    return formatDay(year_month_day(floor<days>(instant)));
}

std::string storedText(system_clock::time_point instant)
{
    const auto day = floor<days>(instant);
    // floor rounds towards the past, so the time of day is never negative: one millisecond before
    // 1970 is 1969-12-31 23:59:59.999.
    const hh_mm_ss time(floor<milliseconds>(instant - day));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d.%03d", static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
        static_cast<int>(time.subseconds().count()));
    return formatDay(year_month_day(day)) + buffer;
}

std::optional<std::string> validDay(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (!parseDay(text))
        return std::nullopt;
    return std::string(text);
}

std::string addDays(std::int64_t count, const std::string &day)
{
    const auto parsed = parseDay(day);
    // Beyond a few million years the calendar types overflow; such a day stays as it was.
    constexpr std::int64_t limit = 3'000'000;
    if (!parsed || count > limit || count < -limit)
        return day;
    // One day after "2024-02-28" is "2024-02-29".
    return formatDay(year_month_day(*parsed + days(count)));
}

std::optional<std::int64_t> daysBetween(const std::string &from, const std::string &to)
{
    const auto first = parseDay(from);
    const auto second = parseDay(to);
    if (!first || !second)
        return std::nullopt;
    // From "2024-02-28" to "2024-03-01" is 2, since the leap day counts.
    return (*second - *first).count();
}

} // namespace Brenwick::Dates
