#pragma once

// Day texts ("yyyy-MM-dd", a calendar day in UTC) and the library's stored date form
// ("yyyy-MM-dd HH:mm:ss.SSS" in UTC), with the day arithmetic the tools share. Gregorian
// calendar throughout; nothing depends on the locale or the local time zone.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Brenwick::Dates {

// The UTC day of an instant, as a day text.
std::string dayText(std::chrono::system_clock::time_point instant);
// An instant in the library's stored form, to the millisecond.
std::string storedText(std::chrono::system_clock::time_point instant);

// The text trimmed of spaces and tabs when it names a real day as "yyyy-MM-dd".
std::optional<std::string> validDay(std::string_view text);
// The day n days after (n < 0: before) the given one; a text that is no day comes back as is.
std::string addDays(std::int64_t days, const std::string &day);
// Whole days from one day to another, negative when the second lies before the first.
std::optional<std::int64_t> daysBetween(const std::string &from, const std::string &to);

} // namespace Brenwick::Dates
