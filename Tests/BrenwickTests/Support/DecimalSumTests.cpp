/*
 * Checks that DecimalSum adds and rounds amounts as the decimals a person wrote, not as their
 * binary approximations.
 */
#include "Brenwick/Support/DecimalSum.h"

#include <gtest/gtest.h>

using namespace Brenwick;

TEST(BrenwickDecimalSum, roundsHalvesAwayFromZeroAtTheCent)
{
    EXPECT_EQ(DecimalSum::roundToCents(7.125), 7.13);
    EXPECT_EQ(DecimalSum::roundToCents(-7.125), -7.13);
    // The double nearest 1.005 lies slightly below it, so rounding its binary value would give
    // 1.0; 7.125 above is an exact half.
    EXPECT_EQ(DecimalSum::roundToCents(1.005), 1.01);
    EXPECT_EQ(DecimalSum::roundToCents(12.4), 12.4);
    EXPECT_EQ(DecimalSum::roundToCents(99.0), 99.0);
    EXPECT_EQ(DecimalSum::roundToCents(-0.004), 0.0);
    EXPECT_EQ(DecimalSum::roundToCents(1e20), 1e20);
}

TEST(BrenwickDecimalSum, addsAmountsAsTheDecimalsTheyWereWritten)
{
    DecimalSum sum;
    for (int index = 0; index < 1000; ++index)
        sum.add(0.1);
    // Adding 0.1 a thousand times in plain doubles misses 100 by a little.
    EXPECT_EQ(sum.value(), 100.0);

    DecimalSum receipts;
    for (const double amount : { 23.5, 99.0, 13.0 })
        receipts.add(amount);
    EXPECT_EQ(receipts.roundedToCents(), 135.5);

    DecimalSum thirds;
    thirds.add(0.1);
    thirds.add(0.2);
    EXPECT_EQ(thirds.value(), 0.3);
}

TEST(BrenwickDecimalSum, carriesOnBeyondTheExactRange)
{
    DecimalSum sum;
    sum.add(1e300);
    sum.add(1.5);
    // A double near 1e300 has no room for 1.5, so the sum stays as it was.
    EXPECT_EQ(sum.value(), 1e300);
    sum.add(1e-40);
    EXPECT_EQ(sum.value(), 1e300);
}
