/*
 * Exact decimal arithmetic, text conversion and hashing on a 64-bit mantissa with a base-10 scale.
 * Sums, differences and comparisons first bring both operands to the larger scale in 128 bits.
 * Arithmetic results then pass through one narrowing step that strips trailing zeros and throws if
 * the mantissa still exceeds 64 bits. Normalising uses the same step, and the shortest text, the
 * double and the hash build on it.
 */
#include "HalvernCore/Support/Decimal.h"

#include <QHashFunctions>

#include <limits>
#include <stdexcept>

namespace {

__extension__ typedef __int128 Wide; // holds any two aligned mantissas

// The exponent stays within 0 to 18 here, because scales are checked on construction and toString
// clamps its digits.
constexpr Wide powerOfTen(int exponent)
{
    Wide power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

bool fits(Wide value)
{
    return value >= std::numeric_limits<qint64>::min() && value <= std::numeric_limits<qint64>::max();
}

// Both mantissas at the larger scale; 128 bits hold any such pair without overflow.
struct Aligned
{
    Wide a;
    Wide b;
    int scale;
};

Aligned align(const Decimal &a, const Decimal &b)
{
    const int scale = std::max(a.scale(), b.scale());
    return {Wide(a.mantissa()) * powerOfTen(scale - a.scale()), Wide(b.mantissa()) * powerOfTen(scale - b.scale()),
            scale};
}

// 1.50 + 1.50 arrives as 300 at scale 2 and leaves as 3 at scale 0; zero always ends at scale 0.
Decimal fromWide(Wide mantissa, int scale)
{
    // Drop trailing zeros first: a sum may fit once they are gone.
    while (scale > 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --scale;
    }
    if (!fits(mantissa))
        throw std::overflow_error("decimal result out of range");
    return Decimal(static_cast<qint64>(mantissa), scale);
}

}

Decimal::Decimal(qint64 mantissa, int scale)
    : m_mantissa(mantissa)
    , m_scale(scale)
{
    if (scale < 0 || scale > maximumScale)
        throw std::invalid_argument("decimal scale out of range");
}

std::optional<Decimal> Decimal::fromString(QStringView text)
{
    qsizetype position = 0;
    bool negative = false;
    if (position < text.size() && (text[position] == u'-' || text[position] == u'+')) {
        negative = text[position] == u'-';
        ++position;
    }
    Wide mantissa = 0;
    int scale = 0;
    int digits = 0;
    bool afterPoint = false;
    bool digitsAfterPoint = false;
    for (; position < text.size(); ++position) {
        const QChar character = text[position];
        // A point before any digit, or a second point, falls through to the digit check and is
        // refused.
        if (character == u'.' && !afterPoint && digits > 0) {
            afterPoint = true;
            continue;
        }
        if (character < u'0' || character > u'9')
            return std::nullopt;
        mantissa = mantissa * 10 + (character.unicode() - u'0');
        // Checked after each digit, so even a very long text cannot overflow the 128-bit value.
        if (mantissa > std::numeric_limits<qint64>::max())
            return std::nullopt;
        ++digits;
        if (afterPoint) {
            digitsAfterPoint = true;
            if (++scale > maximumScale)
                return std::nullopt;
        }
    }
    if (digits == 0 || (afterPoint && !digitsAfterPoint))
        return std::nullopt;
    return Decimal(static_cast<qint64>(negative ? -mantissa : mantissa), scale);
}

Decimal Decimal::normalized() const
{
    return fromWide(m_mantissa, m_scale);
}

QString Decimal::toString() const
{
    const Decimal shortest = normalized();
    // Printing at the value's own scale means nothing is rounded.
    return shortest.toString(shortest.m_scale);
}

QString Decimal::toString(int fractionDigits, Rounding rounding) const
{
    fractionDigits = std::clamp(fractionDigits, 0, maximumScale);
    Wide mantissa = m_mantissa;
    if (fractionDigits >= m_scale) {
        mantissa *= powerOfTen(fractionDigits - m_scale);
    } else {
        const Wide divisor = powerOfTen(m_scale - fractionDigits);
        const Wide remainder = mantissa % divisor;
        mantissa /= divisor;
        const Wide twiceRemainder = 2 * (remainder < 0 ? -remainder : remainder);
        // Division truncates toward zero, so the kept mantissa's parity settles a tie under
        // halfToEven: 2.345 to two digits keeps 234, which is even and stays, while 2.355 keeps
        // 235 and becomes 236.
        const bool awayFromZero = twiceRemainder > divisor
            || (twiceRemainder == divisor && (rounding == Rounding::halfAwayFromZero || mantissa % 2 != 0));
        // The remainder gives the sign when the kept part is zero: -0.05 to one digit leaves 0 and
        // remainder -5, and must become -0.1.
        if (awayFromZero)
            mantissa += mantissa < 0 || remainder < 0 ? -1 : 1;
    }
    // Read after rounding, so -0.04 to one digit prints "0.0" without a sign.
    const bool negative = mantissa < 0;
    Wide magnitude = negative ? -mantissa : mantissa;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    // Ensures a digit before the point: 5 at two digits becomes "005", then "0.05".
    while (digits.size() <= fractionDigits)
        digits.prepend(u'0');
    if (fractionDigits > 0)
        digits.insert(digits.size() - fractionDigits, u'.');
    if (negative)
        digits.prepend(u'-');
    return digits;
}

double Decimal::toDouble() const
{
    return toString().toDouble();
}

Decimal Decimal::operator+(const Decimal &other) const
{
    const Aligned aligned = align(*this, other);
    return fromWide(aligned.a + aligned.b, aligned.scale);
}

Decimal Decimal::operator-(const Decimal &other) const
{
    const Aligned aligned = align(*this, other);
    return fromWide(aligned.a - aligned.b, aligned.scale);
}

Decimal Decimal::operator-() const
{
    // Widened before negating, since the lowest qint64 has no positive counterpart; that case
    // throws.
    return fromWide(-Wide(m_mantissa), m_scale);
}

std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    const Aligned aligned = align(a, b);
    return aligned.a <=> aligned.b;
}

size_t qHash(const Decimal &value, size_t seed) noexcept
{
    // Equal values must hash alike, so 1500.00 and 1500 are reduced to one form. Normalising only
    // shrinks a mantissa that already fits, so it cannot raise the overflow error inside this
    // noexcept function.
    const Decimal shortest = value.normalized();
    return qHashMulti(seed, shortest.mantissa(), shortest.scale());
}
