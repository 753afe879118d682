/*
 * Pins the text, order, arithmetic and rounding of Decimal by passing short literals through the
 * decimal helper and comparing what comes out. Text is the way in and mostly the way out, so a
 * case can fail in parsing as well as in the operation it names. The tests share no state and can
 * run in any order.
 */
#include "HalvernCore/Support/Decimal.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A refused text records a failure but does not stop the test: the helper then hands on a default
// Decimal, so the later assertions still run.
Decimal decimal(const char *text)
{
    const auto value = Decimal::fromString(QString::fromLatin1(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Decimal());
}

}

TEST(Decimal, readsPlainDecimalTextOnly)
{
    EXPECT_EQ(decimal("1500.00").toString(), "1500");
    EXPECT_EQ(decimal("-12.50").toString(), "-12.5");
    EXPECT_EQ(decimal("+0.250").toString(), "0.25");
    EXPECT_EQ(decimal("007").toString(), "7");
    // The last two are well formed but too big: twenty digits exceed qint64, and nineteen decimals
    // are refused too, not rounded to fit.
    for (const char *text : {"", "-", "12.", ".5", "1e3", "1,500", " 12", "12 ", "1.2.3", "99999999999999999999",
                             "0.1234567890123456789"})
        EXPECT_EQ(Decimal::fromString(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(Decimal, comparesByValueNotByForm)
{
    EXPECT_EQ(decimal("1500.00"), decimal("1500"));
    EXPECT_LT(decimal("12.4"), decimal("12.40001"));
    EXPECT_GT(decimal("-1"), decimal("-1.5"));
    // Equal values must hash alike, or a QHash would keep 2.50 and 2.5 as two keys.
    EXPECT_EQ(qHash(decimal("2.50")), qHash(decimal("2.5")));
}

TEST(Decimal, addsExactly)
{
    EXPECT_EQ(decimal("0.1") + decimal("0.2"), decimal("0.3"));
    EXPECT_EQ((decimal("100.25") + decimal("35.25") + decimal("-0.5")).toString(), "135");
    EXPECT_EQ((decimal("12.4") - decimal("12.40")).toString(), "0");
    EXPECT_THROW(Decimal::fromInteger(std::numeric_limits<qint64>::max()) + decimal("1"), std::overflow_error);
}

TEST(Decimal, printsWithFixedDigitsRoundingHalfAwayFromZero)
{
    EXPECT_EQ(decimal("7.125").toString(2), "7.13");
    EXPECT_EQ(decimal("-7.125").toString(2), "-7.13");
    EXPECT_EQ(decimal("0.004").toString(2), "0.00");
    EXPECT_EQ(decimal("-0.5").toString(0), "-1");
    EXPECT_EQ(decimal("12").toString(2), "12.00");
}

TEST(Decimal, printsWithFixedDigitsRoundingHalfToEven)
{
    // Ties go to the even last digit: 2.345 lies midway between 2.34 and 2.35 and becomes 2.34,
    // while 2.355 becomes 2.36. 2.3451 is past the midpoint, so it rounds up to 2.35. A result of
    // zero loses its sign, so -0.5 prints as 0.
    const struct {
        const char *value;
        int digits;
        const char *printed;
    } cases[] = {
        {"2.345", 2, "2.34"}, {"2.355", 2, "2.36"},   {"2.3451", 2, "2.35"}, {"-2.345", 2, "-2.34"},
        {"-2.355", 2, "-2.36"}, {"0.5", 0, "0"},      {"1.5", 0, "2"},       {"2.5", 0, "2"},
        {"-0.5", 0, "0"},      {"1199.5", 0, "1200"}, {"0.004", 2, "0.00"},  {"12", 2, "12.00"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(decimal(testCase.value).toString(testCase.digits, Decimal::Rounding::halfToEven), testCase.printed)
            << testCase.value;
}

TEST(Decimal, reachesTheNearestDoubleThroughItsText)
{
    EXPECT_EQ(decimal("12.34").toDouble(), 12.34);
    EXPECT_EQ(decimal("0.3").toDouble(), 0.3);
    EXPECT_EQ(decimal("1500.00").toDouble(), 1500.0);
}
