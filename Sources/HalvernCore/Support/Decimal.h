#pragma once

// An exact decimal number for money: an integer mantissa and a base-10 scale, so 0.1 + 0.2
// is 0.3 and "1500.00" equals "1500". Amounts never pass through a double until the
// library stores them (and then through their text, to the nearest double).

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

class Decimal
{
public:
    // How a value that lies exactly halfway between two printable values is printed.
    enum class Rounding {
        halfAwayFromZero, // 2.345 gives 2.35
        halfToEven,       // 2.345 gives 2.34, 2.355 gives 2.36: a number formatter's default
    };

    // At most this many digits after the point; more would not fit the mantissa.
    static constexpr int maximumScale = 18;

    constexpr Decimal() = default;
    // mantissa × 10^-scale; scale from 0 to maximumScale.
    Decimal(qint64 mantissa, int scale);
    static Decimal fromInteger(qint64 value) { return Decimal(value, 0); }

    // Plain decimal text: an optional sign, ASCII digits, an optional "." with digits after
    // it ("12.", ".5" and "1e3" are not read). None when the text is anything else or the
    // value does not fit.
    static std::optional<Decimal> fromString(QStringView text);

    qint64 mantissa() const { return m_mantissa; }
    int scale() const { return m_scale; }
    bool isZero() const { return m_mantissa == 0; }
    bool isNegative() const { return m_mantissa < 0; }

    // The same value with no trailing zeros after the point.
    Decimal normalized() const;
    // Shortest text of the value: "1500", "12.5", "-0.25".
    QString toString() const;
    // The value with exactly this many digits after the point.
    QString toString(int fractionDigits, Rounding rounding = Rounding::halfAwayFromZero) const;
    // The nearest double, reached through the text so that 12.34 gives the double 12.34.
    double toDouble() const;

    // Exact arithmetic; throws std::overflow_error when the result does not fit.
    Decimal operator+(const Decimal &other) const;
    Decimal operator-(const Decimal &other) const;
    Decimal operator-() const;

    friend bool operator==(const Decimal &a, const Decimal &b) { return (a <=> b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b);

private:
    qint64 m_mantissa = 0;
    int m_scale = 0;
};

size_t qHash(const Decimal &value, size_t seed = 0) noexcept;
