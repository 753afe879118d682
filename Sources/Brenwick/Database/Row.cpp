/*
 * Converts stored SQLite values into the types callers ask for. A typed reader finds the column
 * through value(), tries the wanted type first, then converts the others, and falls through to
 * nothing for NULL and blobs. Texts go to the free functions at the end, which must use up the
 * whole text, so "12 kg" gives nothing rather than 12.
 */
#include "Brenwick/Database/Row.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Brenwick {

Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values)
    : m_names(std::move(names))
    , m_values(std::move(values))
{
}

const SqlValue &Row::value(const std::string &column) const
{
    // Names and values run in parallel, so one index serves both. When two columns share a name,
    // the first wins.
    for (std::size_t index = 0; index < m_names->size(); ++index)
        if ((*m_names)[index] == column)
            return m_values[index];
    throw std::logic_error("the query selects no column " + column);
}

std::optional<std::string> Row::string(const std::string &column) const
{
    const SqlValue &stored = value(column);
    if (const auto *text = std::get_if<std::string>(&stored))
        return *text;
    if (const auto *integer = std::get_if<std::int64_t>(&stored))
        return std::to_string(*integer);
    if (const auto *real = std::get_if<double>(&stored))
        return textOfReal(*real);
    return std::nullopt;
}

std::optional<double> Row::real(const std::string &column) const
{
    const SqlValue &stored = value(column);
    if (const auto *real = std::get_if<double>(&stored))
        return *real;
    if (const auto *integer = std::get_if<std::int64_t>(&stored))
        return static_cast<double>(*integer);
    if (const auto *text = std::get_if<std::string>(&stored))
        return numberFromText(*text);
    return std::nullopt;
}

std::optional<std::int64_t> Row::integer(const std::string &column) const
{
    const SqlValue &stored = value(column);
    if (const auto *integer = std::get_if<std::int64_t>(&stored))
        return *integer;
    if (const auto *real = std::get_if<double>(&stored)) {
        // 2^63 is the first real past the range; anything at or beyond it has no integer.
        constexpr double limit = 9223372036854775808.0;
        // The check comes before the cast because casting a real outside the integer range is
        // undefined. NaN passes both comparisons, so isfinite has to catch it. Exactly -2^63 is
        // allowed, since it fits.
        if (!std::isfinite(*real) || *real >= limit || *real < -limit)
            return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(*real));
    }
    if (const auto *text = std::get_if<std::string>(&stored))
        return integerFromText(*text);
    return std::nullopt;
}

std::optional<double> numberFromText(const std::string &text)
{
    std::string_view rest = text;
    // from_chars takes no "+", which the usual text-to-number conversions allow.
    if (!rest.empty() && rest.front() == '+') {
        // With the plus gone, a minus next must be refused here, or "+-5" would read as -5.
        rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == '-')
            return std::nullopt;
    }
    if (rest.empty())
        return std::nullopt;
    double value = 0;
    // from_chars ignores the locale and skips no spaces, so " 5" fails. "1e999" is out of range
    // and gives nothing, but "inf" and "nan" are accepted, so the result need not be finite.
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (result.ec != std::errc() || result.ptr != rest.data() + rest.size())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> integerFromText(const std::string &text)
{
    std::string_view rest = text;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty())
        return std::nullopt;
    // Rejects "5.0", "1e3" and a second sign before any conversion.
    for (const char c : rest)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Read with the sign in place so that the most negative integer fits. GCC 12 sees an
    // overlap in the inlined concatenation that cannot happen (-Wrestrict, a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    const std::string digits = (negative ? "-" : "") + std::string(rest);
#pragma GCC diagnostic pop
    std::int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits alone can still overflow: "9223372036854775808" gives nothing, while the same digits
    // after a minus fit.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::string textOfReal(double value)
{
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // The suffix keeps a whole real distinct from an integer: 3 becomes "3.0". 1e20 is already
    // "1e+20" and stays, as do infinities and NaN.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace Brenwick
