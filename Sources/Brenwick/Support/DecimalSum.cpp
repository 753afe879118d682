/*
 * Keeps a running sum twice: exactly, as a 128-bit integer over a power of ten, and roughly, as a
 * double. add() takes each amount apart at its shortest decimal text, raises the shared scale when
 * the amount has more decimals, and adds whole numbers. Once a step overflows or needs too many
 * decimals, m_isExact turns false for good and the results come from the double.
 */
#include "Brenwick/Support/DecimalSum.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace Brenwick {

namespace {

__extension__ typedef __int128 Units;

// Ten to this power still fits Units, which end near 1.7 * 10^38.
constexpr int maximumScale = 30;

// On overflow value is left holding a wrapped number, so a caller that gets false must not use it.
bool multiplyByPowerOfTen(Units &value, int exponent)
{
    for (int step = 0; step < exponent; ++step)
        if (__builtin_mul_overflow(value, static_cast<Units>(10), &value))
            return false;
    return true;
}

std::string unitsText(Units value)
{
    if (value == 0)
        return "0";
    const bool negative = value < 0;
    std::string digits;
    while (value != 0) {
        // The remainder takes the sign of value, so each digit is negated by itself; negating
        // value as a whole would overflow for the lowest Units.
        const int digit = static_cast<int>(value % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
        value /= 10;
    }
    return negative ? "-" + digits : digits;
}

// units / 10^scale, correctly rounded: strtod reads "123e-2" the same in every locale.
double toDouble(Units units, int scale)
{
    const std::string text = unitsText(units) + "e-" + std::to_string(scale);
    return std::strtod(text.c_str(), nullptr);
}

struct Decimal
{
    Units digits = 0; // value = digits * 10^exponent
    int exponent = 0;
};

// The amount's shortest decimal text, read back digit by digit.
std::optional<Decimal> shortestDecimal(double amount)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount);
    if (result.ec != std::errc())
        return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    Decimal decimal;
    bool negative = false;
    bool afterPoint = false;
    std::size_t index = 0;
    if (index < text.size() && text[index] == '-') {
        negative = true;
        ++index;
    }
    for (; index < text.size(); ++index) {
        const char c = text[index];
        if (c == '.') {
            afterPoint = true;
        } else if (c >= '0' && c <= '9') {
            if (__builtin_mul_overflow(decimal.digits, static_cast<Units>(10), &decimal.digits))
                return std::nullopt;
            decimal.digits += c - '0';
            if (afterPoint)
                --decimal.exponent;
        } else if (c == 'e') {
            int exponent = 0;
            // from_chars refuses a leading '+', so the one in "1e+300" is stepped over.
            const auto parsed = std::from_chars(text.data() + index + 1 + (text[index + 1] == '+' ? 1 : 0),
                text.data() + text.size(), exponent);
            if (parsed.ec != std::errc())
                return std::nullopt;
            // Decimals already counted stay in: "1.5e-07" gives -1 and then -8, so 15 * 10^-8.
            decimal.exponent += exponent;
            break;
        } else {
            // The texts of infinities and NaN end up here.
            return std::nullopt;
        }
    }
    if (negative)
        decimal.digits = -decimal.digits;
    return decimal;
}

} // namespace

void DecimalSum::add(double amount)
{
    // Kept up even while the sum is exact, because it could not be rebuilt after m_units
    // overflows.
    m_approximate += amount;
    if (!m_isExact)
        return;
    const auto decimal = shortestDecimal(amount);
    if (!decimal || -decimal->exponent > maximumScale) {
        m_isExact = false;
        return;
    }
    // Adding 0.25 to 1.5 turns 15 at scale 1 into 150 at scale 2, ready for the 25.
    if (-decimal->exponent > m_scale) {
        if (!multiplyByPowerOfTen(m_units, -decimal->exponent - m_scale)) {
            m_isExact = false;
            return;
        }
        m_scale = -decimal->exponent;
    }
    Units addend = decimal->digits;
    // The exponent plus m_scale cannot be negative after the step above.
    if (!multiplyByPowerOfTen(addend, decimal->exponent + m_scale)
        || __builtin_add_overflow(m_units, addend, &m_units)) {
        m_isExact = false;
    }
}

double DecimalSum::value() const
{
    return m_isExact ? toDouble(m_units, m_scale) : m_approximate;
}

double DecimalSum::roundedToCents() const
{
    if (!m_isExact)
        return std::round(m_approximate * 100) / 100;
    Units cents = m_units;
    if (m_scale <= 2) {
        if (!multiplyByPowerOfTen(cents, 2 - m_scale))
            return std::round(m_approximate * 100) / 100;
    } else {
        // 1005 at scale 3 gives divisor 10, cents 100 and remainder 5; twice 5 reaches 10, so
        // cents become 101. The divisor is at most 10^28 and cannot overflow.
        Units divisor = 1;
        multiplyByPowerOfTen(divisor, m_scale - 2);
        const Units remainder = cents % divisor;
        cents /= divisor;
        const Units twiceRemainder = (remainder < 0 ? -remainder : remainder) * 2;
        // The sign comes from m_units because cents may already be 0: -0.005 has to become -1
        // cent.
        if (twiceRemainder >= divisor)
            cents += m_units < 0 ? -1 : 1;
    }
    return toDouble(cents, 2);
}

double DecimalSum::roundToCents(double amount)
{
    DecimalSum sum;
    sum.add(amount);
    return sum.roundedToCents();
}

} // namespace Brenwick
