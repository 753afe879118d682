/*
 * Checks which dollar a "$" stands for and which figure counts as the amount owed once payments,
 * balances and net pay are printed. One test reads single lines with money; the others hand a
 * whole document's lines to total, with the DocKind that helps decide the answer. A tab inside a
 * line parts the cells of a row.
 */
#include "HalvernCore/Documents/Money.h"

#include "HalvernCore/Documents/DocKind.h"
#include "MoneyValues.h"

#include <gtest/gtest.h>

#include <ostream>

using DocumentUnderstanding::Money;
using DocumentUnderstanding::money;
using DocumentUnderstanding::total;

// The whole mark has to be taken: reading only the "$" of "CA$31.20" would give US dollars. A
// space may stand between mark and figure, so "CA$ 1,045.00" is 1045.00 CAD.
TEST(MoneyOwed, aDollarMarkThatNamesItsCountryIsThatCountrysDollar)
{
    const struct {
        const char *line;
        Money expected;
    } cases[] = {
        {"Trip total CA$31.20", amount("31.20", "CAD")},
        {"Charged AU$12.00 to your card", amount("12.00", "AUD")},
        {"Paid in full: CA$ 1,045.00", amount("1045.00", "CAD")},
    };
    for (const auto &testCase : cases) {
        const QList<Money> found = money(QString::fromUtf8(testCase.line));
        // Stops before first() is called on an empty list, and catches a mark that is read twice,
        // once as "CA$" and once as "$".
        ASSERT_EQ(found.size(), 1) << testCase.line;
        EXPECT_EQ(found.first(), testCase.expected) << testCase.line;
    }
}

// The clue stands on another line than the total, as with "ABN" or "Halifax NS B3H 2Y9". A "US$"
// printed anywhere outweighs the New Zealand GST number, and clues to two countries cancel out,
// which leaves USD.
TEST(MoneyOwed, aBareDollarIsTheDollarOfTheDocumentsPlace)
{
    const struct {
        const char *name;
        QStringList lines;
        const char *currency;
    } cases[] = {
        {"an Australian business number", {"Bramble Tiling ABN 12 345 678 901", "Total\t$440.00"}, "AUD"},
        {"an Australian bank branch", {"Pay period 01/05/2026 - 14/05/2026", "Net pay\t$2,030.15", "Paid to BSB 082-401"},
         "AUD"},
        {"a New Zealand GST number", {"Kereru Bakery", "GST No. 104-225-886", "TOTAL\t$18.20", "EFTPOS\t$18.20"}, "NZD"},
        {"a Canadian postal code", {"Larch Street Books", "Halifax NS B3H 2Y9", "Total\t$27.55"}, "CAD"},
        {"a Canadian business number's tax account", {"HST 81234 5678 RT0001", "Amount due\t$96.05"}, "CAD"},
        {"a Singapore postal code", {"12 Keong Saik Rd, Singapore 089130", "Grand total\t$64.20"}, "SGD"},
        {"a US place stays in dollars of the US", {"Bluff Road Feed, Macon, GA 31201", "Total\t$52.00"}, "USD"},
        {"a US mark of its own", {"Kereru Bakery", "GST No. 104-225-886", "Total due\t$80.00", "(US$ at today's rate)"},
         "USD"},
        {"places of two countries", {"Ships from Buffalo, NY 14202", "Ships to Toronto ON M4B 1B3", "Total\t$140.00"},
         "USD"},
    };
    for (const auto &testCase : cases) {
        const std::optional<Money> found = total(testCase.lines, DocKind::receipt);
        ASSERT_TRUE(found) << testCase.name;
        // Only the currency is compared, so a wrong figure would not show here; the figures are
        // left to the other tests.
        EXPECT_EQ(found->currency, QString::fromLatin1(testCase.currency)) << testCase.name;
    }
}

// A balance replaces the total when the printed figures lead to it: 480.00 - 300.00 = 180.00, or
// 520.00 - 310.00 - 60.00 = 150.00. Where 300.00 - 300.00 leaves nothing, a printed balance of
// 45.00 is passed over and 300.00 stays.
TEST(MoneyOwed, whatIsLeftToPayAfterAPartPaymentIsTheTotal)
{
    const struct {
        const char *name;
        QStringList lines;
        // The kind changes the answer. On a receipt the 900.00 deposit is the total, though
        // 3,000.00 - 900.00 = 2,100.00 is still open, and a till's 20.00 - 14.94 = 5.06 is change,
        // not a debt.
        DocKind kind;
        std::optional<Money> expected;
    } cases[] = {
        {"a balance after part of the invoice was paid",
         {"Kitchen survey\t\u00A3480.00", "Invoice total\t\u00A3480.00", "Amount paid\t\u00A3300.00",
          "Balance\t\u00A3180.00"},
         DocKind::invoice, amount("180.00", "GBP")},
        {"a deposit, then what remains",
         {"Total\t$2,400.00", "Deposit received 03/02/2026\t$600.00", "Balance remaining\t$1,800.00"},
         DocKind::invoice, amount("1800.00", "USD")},
        {"a payment on account, the balance owing on one cell",
         {"Total amount \u20AC950.00", "Paid on account \u20AC250.00", "Balance owing: \u20AC700.00"}, DocKind::invoice,
         amount("700.00", "EUR")},
        {"what the patient owes after the insurer and an adjustment",
         {"Total charges\t$520.00", "Insurance paid\t$310.00", "Contractual adjustment\t$60.00",
          "Patient balance\t$150.00"},
         DocKind::bill, amount("150.00", "USD")},
        {"a receipt for a deposit is what was paid",
         {"Holiday price\t\u20AC3,000.00", "Amount paid (deposit)\t\u20AC900.00", "Balance outstanding\t\u20AC2,100.00"},
         DocKind::receipt, amount("900.00", "EUR")},
        {"a till's balance after cash is the change",
         {"Bread\t$4.20", "TOTAL\t$14.94", "PAID\t$20.00", "BALANCE\t$5.06"}, DocKind::receipt, amount("14.94", "USD")},
        {"a balance that is no sum of what is printed",
         {"Invoice total\t$300.00", "Amount paid\t$300.00", "Balance\t$45.00"}, DocKind::invoice,
         amount("300.00", "USD")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(total(testCase.lines, testCase.kind), testCase.expected) << testCase.name;
}

// "Nett" has to work like "net": 30 000,00 - 7 100,00 = 22 900,00, read with spaces as grouping
// and a comma before the cents. A balance followed by "in credit" is skipped although it stands
// last and is worded as a total, so the bill's 71.30 is kept.
TEST(MoneyOwed, netPayAndWhatIsOwedBackReadAsTheyAreWorded)
{
    const struct {
        const char *name;
        QStringList lines;
        DocKind kind;
        std::optional<Money> expected;
    } cases[] = {
        {"nett salary", {"Gross remuneration\tR 30 000,00", "PAYE\tR 7 100,00", "Nett salary\tR 22 900,00"},
         DocKind::payslip, amount("22900.00", "ZAR")},
        {"nett wages", {"Gross wages \u00A3612.00", "Deductions \u00A381.20", "Nett wages \u00A3530.80"}, DocKind::payslip,
         amount("530.80", "GBP")},
        {"a balance in credit is owed to the customer",
         {"Total charges this period\t\u00A371.30", "Total balance\t\u00A345.10 in credit"}, DocKind::bill,
         amount("71.30", "GBP")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(total(testCase.lines, testCase.kind), testCase.expected) << testCase.name;
}
