/*
 * Checks how money is read from text, from single figures up to whole documents. parseNumber turns
 * the text of one figure into a Decimal, money lists the marked amounts of a line in printed
 * order, and total picks one amount for a document from its lines, its DocKind and, where given,
 * its TextSource. The first tests fix the lookup tables and the reading of single lines; the
 * MoneyTotal tests then rest on those rules to decide between labels, columns, payments and
 * misread figures.
 */
#include "HalvernCore/Documents/Money.h"

#include "HalvernCore/Documents/DocKind.h"
#include "MoneyValues.h"

#include <gtest/gtest.h>

#include <ostream>

using DocumentUnderstanding::Money;
using DocumentUnderstanding::money;
using DocumentUnderstanding::parseNumber;
using DocumentUnderstanding::total;

// The order of rows carries meaning. "US$", "CA$", "A$" and "NZ$" stand before the "$" they end
// in, and "Rs." before "Rs", so a search that takes the rows in turn meets the longer mark first.
// A new mark that contains another belongs above it.
TEST(Money, tablesKeepTheirRowsInOrder)
{
    const auto &symbols = DocumentUnderstanding::currencySymbols();
    // Must stop the test on failure, because the lines below index up to row 16. Adding a currency
    // means changing this count and perhaps the indices.
    ASSERT_EQ(symbols.size(), 29);
    EXPECT_EQ(symbols.first().symbol, "US$");
    EXPECT_EQ(symbols[1].symbol, "CA$");
    EXPECT_EQ(symbols[3].symbol, "A$");
    EXPECT_EQ(symbols[8].symbol, "NZ$");
    EXPECT_EQ(symbols[9].symbol, "$");
    EXPECT_EQ(symbols[15].symbol, "Rs.");
    EXPECT_EQ(symbols[16].symbol, "Rs");
    EXPECT_EQ(symbols.last().code, "ZAR");

    const auto &phrases = DocumentUnderstanding::totalPhrases();
    ASSERT_EQ(phrases.size(), 24);
    EXPECT_EQ(phrases.first().phrase, "grand total");
    EXPECT_EQ(phrases.first().priority, 10);
    EXPECT_EQ(phrases.last().phrase, "fare");
    // With a strict comparison, phrases of equal priority may stand side by side, but none may
    // follow a weaker one. The 10 of "grand total" in the first row is therefore the highest
    // priority there is.
    EXPECT_TRUE(std::is_sorted(phrases.begin(), phrases.end(),
                               [](const auto &a, const auto &b) { return a.priority > b.priority; }));
    EXPECT_EQ(DocumentUnderstanding::neverTotalTexts().size(), 24);
}

TEST(Money, readsFiguresWithTheirSymbolOrCode)
{
    const struct {
        const char *line;
        Money expected;
    } cases[] = {
        {"$1500.00", amount("1500.00", "USD")},
        {"\u20B91500", amount("1500", "INR")},
        {"12,50 \u20AC", amount("12.50", "EUR")},
        {"1.234,56 EUR", amount("1234.56", "EUR")},
        {"\u20AC1.234", amount("1234", "EUR")},
        {"Rs. 450", amount("450", "INR")},
        {"Rs.450", amount("450", "INR")},
        {"\u00A39.99", amount("9.99", "GBP")},
        {"US$ 20", amount("20", "USD")},
        {"$1,234.56", amount("1234.56", "USD")},
        {"HK$88", amount("88", "HKD")},
        {"\u00A51500", amount("1500", "JPY")},
        {"CHF 12.5", amount("12.5", "CHF")},
        {"1\u00A0234,00 EUR", amount("1234.00", "EUR")},
        {"Total: 99 AED.", amount("99", "AED")},
        // "Rs" does not close the year before it: with its stop it opens the figure after.
        {"Amount payable after 16/03/2026 Rs. 1,250.00", amount("1250.00", "INR")},
    };
    for (const auto &testCase : cases) {
        const QList<Money> found = money(QString::fromUtf8(testCase.line));
        ASSERT_EQ(found.size(), 1) << testCase.line;
        EXPECT_EQ(found.first(), testCase.expected) << testCase.line;
    }
}

// Indian grouping takes three digits at the end and pairs before them: 12,34,567.89 is 1234567.89.
// A reader that knows only groups of three would split or cut such a figure; the count of one
// catches a split and the value catches a cut. Western grouping stays in the table to show that
// both work side by side.
TEST(Money, readsIndianGroupingWhole)
{
    const struct {
        const char *line;
        Money expected;
    } cases[] = {
        {"\u20B91,50,000", amount("150000", "INR")},
        {"1,50,000 INR", amount("150000", "INR")},
        {"Rs. 12,34,567.89", amount("1234567.89", "INR")},
        {"Rs.1,50,000.00", amount("150000.00", "INR")},
        {"\u20B9 1,00,00,000", amount("10000000", "INR")},
        {"INR 99,999.50", amount("99999.50", "INR")},
        {"\u20B91,50,000.5", amount("150000.5", "INR")},
        {"$1,234,567.89", amount("1234567.89", "USD")},
        {"1,234,567 EUR", amount("1234567", "EUR")},
    };
    for (const auto &testCase : cases) {
        const QList<Money> found = money(QString::fromUtf8(testCase.line));
        ASSERT_EQ(found.size(), 1) << testCase.line;
        EXPECT_EQ(found.first(), testCase.expected) << testCase.line;
    }
    // The same grouping has to hold through total: 1,27,118.64 + 22,881.36 = 1,50,000.00, and the
    // "Subtotal" line must not be taken for the total.
    EXPECT_EQ(DocumentUnderstanding::total({"Subtotal \u20B91,27,118.64", "GST \u20B922,881.36", "Total \u20B91,50,000.00"},
                  DocKind::invoice),
        amount("150000.00", "INR"));
}

// New Zealand dollars and South African rand, whose marks a document of those countries prints.
TEST(Money, readsTheMarksOfNewZealandAndSouthAfrica)
{
    // What spoils a rand figure differs from line to line: "R 204551" has no cents, in "IR 12.50"
    // the letter ends a longer word, and in "R2.50x" a letter follows the cents. The minus in "-R
    // 880,00" is not carried over, so the amount is a positive 880.00.
    const struct {
        const char *line;
        std::optional<Money> expected; // nullopt: no money in the line
    } cases[] = {
        {"Order total NZ$96.50", amount("96.50", "NZD")},
        {"Total incl. GST 586.50 NZD", amount("586.50", "NZD")},
        {"Amount due R 2 345,60", amount("2345.60", "ZAR")},
        {"Geyser service R1 450,00", amount("1450.00", "ZAR")},
        {"Airtime R49.99", amount("49.99", "ZAR")},
        {"Levy ZAR 1,212.00", amount("1212.00", "ZAR")},
        {"Paid -R 880,00", amount("880.00", "ZAR")},
        // The lone letter also opens postcodes, references and numbers: only a figure with cents counts.
        {"Kilmore Road, Co. Meath R32 K7Y2", std::nullopt},
        {"Erf number R 204551", std::nullopt},
        {"Booking ref R7Q-40018", std::nullopt},
        {"Form IR 12.50 kept", std::nullopt},
        {"Plan R2.50x", std::nullopt},
    };
    for (const auto &testCase : cases) {
        const QList<Money> found = money(QString::fromUtf8(testCase.line));
        // Lines without money leave the loop here, before the count of one is asserted and the
        // empty optional would be dereferenced.
        if (!testCase.expected) {
            EXPECT_TRUE(found.isEmpty()) << testCase.line;
            continue;
        }
        ASSERT_EQ(found.size(), 1) << testCase.line;
        EXPECT_EQ(found.first(), *testCase.expected) << testCase.line;
    }
    // The tax and the call-out add up to the total, 350,00 + 52,50 = 402,50, and "Total Due" is
    // found despite its capitals.
    EXPECT_EQ(total({"Call-out\tR 350,00", "VAT 15%\tR 52,50", "Total Due\tR 402,50"}, DocKind::invoice),
              amount("402.50", "ZAR"));
}

TEST(Money, symbolsAndCodesMustStandApart)
{
    // A letter or a figure right after a trailing code means it is no currency code.
    EXPECT_TRUE(money("10 EURO").isEmpty());
    // Unlike the labels of a total, currency codes count only in capitals.
    EXPECT_TRUE(money("usd 10").isEmpty());
    // A figure with no mark or code is no amount for money, however clear it looks. Only total,
    // which sees the whole document, can give a bare figure a currency.
    EXPECT_TRUE(money("Order 12345 from our shop").isEmpty());
    EXPECT_TRUE(money("").isEmpty());
}

// Each mark goes to its own figure: the sign opens 3,50, and "EUR" closes 4,00 because a word, not
// a figure, comes next. The lists are compared position by position, so the printed order counts
// too.
TEST(Money, readsEveryAmountOfALineInOrder)
{
    const QList<Money> found = money(QString::fromUtf8("Coffee \u20AC3,50 Cake 4,00 EUR Tip $1"));
    const QList<Money> expected{amount("3.50", "EUR"), amount("4.00", "EUR"), amount("1", "USD")};
    EXPECT_EQ(found, expected);
}

// Pairing from the left would give 10 EUR and 20 USD, two amounts where the line supports one. The
// "10" is dropped without a currency, not given the next one along.
TEST(Money, aCodeFollowedByAFigureBelongsToThatFigure)
{
    // "EUR" cannot close "10" since a figure follows it; it opens "20", and "USD" is left alone.
    const QList<Money> expected{amount("20", "EUR")};
    EXPECT_EQ(money("10 EUR 20 USD"), expected);
}

// The escapes are the Arabic-Indic digits one, two and three. QChar::isDigit accepts them, so a
// reader built on it would find an amount here; only 0 to 9 may count.
TEST(Money, figuresInOtherScriptsAreNotRead)
{
    EXPECT_TRUE(money(QString::fromUtf8("$\u0661\u0662\u0663")).isEmpty());
}

// Trailing zeros do not matter, but the currency does. The tables in this file rely on it when
// they expect 1234 or 12.5 without caring how many decimals the reader keeps.
TEST(Money, amountsCompareByValue)
{
    EXPECT_EQ(amount("1500.00", "USD"), amount("1500", "USD"));
    EXPECT_NE(amount("1500", "USD"), amount("1500", "EUR"));
}

// A lone comma is a decimal sign only before two digits: "12,50" is 12.50, but "12,5" is 125 and
// "1 234,5" is 12345. A point also counts before one digit, so "12.5" stays 12.5. Before three
// digits either one is grouping, and where both occur the later one is the decimal sign.
// "1,234,56" fits no reading and gives no number.
TEST(Money, parseNumberTellsGroupingFromTheDecimalPoint)
{
    const struct {
        const char *text;
        const char *expected; // nullptr: no number
    } cases[] = {
        {"12,5", "125"},          {"1 234,5", "12345"},    {"12,50", "12.50"},     {"1.234,56", "1234.56"},
        {"1,234", "1234"},        {"1.234", "1234"},       {"1.234.567", "1234567"}, {"1,234.56", "1234.56"},
        {"12.5", "12.5"},         {"1500.00", "1500.00"},  {"7", "7"},             {"1\u00A0500", "1500"},
        {"1,234,567", "1234567"}, {"", nullptr},           {"abc", nullptr},       {"1,234,56", nullptr},
    };
    for (const auto &testCase : cases) {
        const std::optional<Decimal> parsed = parseNumber(QString::fromUtf8(testCase.text));
        // An expected null has to be handled first, since QString::fromString further down needs
        // real text. Comparing with nullopt also keeps "no number" apart from a value of zero.
        if (!testCase.expected) {
            EXPECT_EQ(parsed, std::nullopt) << testCase.text;
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << testCase.text;
        // The expected text is dereferenced unchecked, so whatever is entered in the table must be
        // a number Decimal::fromString accepts.
        EXPECT_EQ(*parsed, *Decimal::fromString(QString::fromLatin1(testCase.expected))) << testCase.text;
    }
}

// Priority decides first and position second. "Amount due" with 50,00 holds against a later
// "Total" with 45,00, while of two plain "Total" lines the later 12.00 wins. A label without a
// figure looks to the next line, so "Grand Total" finds $120.00 there and beats "Total $118.00".
TEST(MoneyTotal, picksTheLineThatMarksTheTotal)
{
    const struct {
        const char *name;
        QStringList lines;
        // The kind matters most where no label helps. "Totalled $99.00" is tried as a payslip
        // because a receipt would fall back on its largest amount, and 99.00 would come out
        // whether or not the word had matched. The receipt whose "Total" is followed by "thank
        // you" does fall back, to 9.00.
        DocKind kind;
        std::optional<Money> expected;
    } cases[] = {
        {"the subtotal is skipped and tax has no total phrase",
         {"Subtotal $40.00", "Tax $3.20", "Total $43.20"},
         DocKind::receipt,
         amount("43.20", "USD")},
        {"a figure on the line below its label beats a weaker phrase",
         {"Grand Total", "$120.00", "Total $118.00"},
         DocKind::invoice,
         amount("120.00", "USD")},
        {"a later line wins a tie",
         {"Total $10.00", "Shipping $2.00", "Total $12.00"},
         DocKind::bill,
         amount("12.00", "USD")},
        {"an earlier line of higher priority is kept",
         {"Amount due 50,00 EUR", "Total 45,00 EUR"},
         DocKind::bill,
         amount("50.00", "EUR")},
        {"the last amount of the total line is taken",
         {"Total 2 items $5.00 $7.50"},
         DocKind::receipt,
         amount("7.50", "USD")},
        {"a payslip's net pay",
         {"Gross pay \u00A33,000.00", "Net pay \u00A32,412.50"},
         DocKind::payslip,
         amount("2412.50", "GBP")},
        {"whole words only: a totalled line has no total phrase",
         {"Totalled $99.00", "Coffee $3.00"},
         DocKind::payslip,
         std::nullopt},
        {"a phrase without money on either line gives no candidate",
         {"Total", "thank you", "Coffee $3.00", "Cake $9.00"},
         DocKind::receipt,
         amount("9.00", "USD")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(total(testCase.lines, testCase.kind), testCase.expected) << testCase.name;
}

TEST(MoneyTotal, spendingWithoutATotalLineTakesTheLargestAmount)
{
    const QStringList lines{QString::fromUtf8("Coffee \u20AC3,50"), QString::fromUtf8("Cake \u20AC4,00")};

    EXPECT_EQ(total(lines, DocKind::receipt), amount("4.00", "EUR"));
    // A payslip has no such fallback: without a net pay line its largest amount could be gross
    // pay, so it gives nothing.
    EXPECT_EQ(total(lines, DocKind::payslip), std::nullopt);
    // The words "to pay" alone make no total; with no figure anywhere there is nothing to fall
    // back on either.
    EXPECT_EQ(total({"Nothing to pay"}, DocKind::receipt), std::nullopt);
    EXPECT_EQ(total({}, DocKind::invoice), std::nullopt);
}

TEST(MoneyTotal, largestAmountIgnoresCurrencyAndKeepsTheFirstOfEqualOnes)
{
    // Only a strictly larger figure replaces the one held, so 10 USD stays when 10 EUR follows.
    EXPECT_EQ(total({"Fee 10 USD", "Fee 10 EUR", "Fee 9 GBP"}, DocKind::invoice), amount("10", "USD"));
    // Figures are compared as bare numbers, with no exchange rate: 900 beats 20 whatever the
    // currencies.
    EXPECT_EQ(total({"Fee 900 JPY", "Fee 20 EUR"}, DocKind::invoice), amount("900", "JPY"));
}

TEST(MoneyTotal, savingsAreNeverTheTotalButStillCountAsAnAmount)
{
    // The savings line is refused as a total, yet its 5.00 is the only amount on the bill, so the
    // fallback to the largest amount returns it.
    EXPECT_EQ(total({"Total savings $5.00"}, DocKind::bill), amount("5.00", "USD"));
    // The smaller 2.00 wins, so it was chosen by its label and not by size.
    EXPECT_EQ(total({"Total savings $5.00", "Amount $2.00"}, DocKind::bill), amount("2.00", "USD"));
    // The same line on a payslip shows that the refusal holds, since no fallback hides it there.
    EXPECT_EQ(total({"Total savings $5.00"}, DocKind::payslip), std::nullopt);
    EXPECT_EQ(total({"TOTAL TAX $4.00", "Fare $30.00"}, DocKind::ticket), amount("30.00", "USD"));
}

// Lines as recognition read them from photographed till receipts: marks misread in front of
// figures that are not the total, and receipts whose total must survive the checks.
TEST(MoneyTotal, recognisedTextGivesOnlyAmountsThatReadAsItsMoney)
{
    using DocumentUnderstanding::TextSource;
    const struct {
        const char *name;
        QStringList lines;
        std::optional<Money> expected;
    } cases[] = {
        {"a document number after a misread mark",
         {"Ref C$00084215 on 03/11/2019", "Qty total 4 57.80", "CASH 60.00"},
         std::nullopt},
        {"a street number after a stray dollar",
         {"$2760, PENRITH NSW", "GST Summary Amount Tax", "TOTAL 19.60"},
         std::nullopt},
        {"a telephone number glued to a mark",
         {"Phone 09 $4471920 / 09 4471921", "Amount payable 23.85"},
         std::nullopt},
        {"a total whose decimal point was lost",
         {"SOUP 8.20", "Totl amt 3 \u00A36352", "CASH 70.00", "CHANGE 6.48"},
         std::nullopt},
        {"one decimal where the receipt prints two",
         {"GREEN TEA\t2.25 x2\t4.50", "BAGEL\t3.20 / S$ 3.2", "Amount due 17.65"},
         std::nullopt},
        {"a mark read into a quantity column",
         {"1 7.90 0.00 7.90", "3 1.50 0.00 50 S$", "Net payable 12.40"},
         std::nullopt},
        {"the largest amount larger than every total and cash figure",
         {"Item \u00A3413.25", "Total 13.25", "Cash 20.00"},
         std::nullopt},
        {"the largest amount that no total or cash line prints",
         {"Coffee $4.50", "Cake $6.50", "Total 11.00"},
         std::nullopt},
        {"a total with its mark, printed again beside cash",
         {"$4.20 1 $4.20", "$2.25 2 $4.50 |", "Amount due $8.70", ", Tax 6% incl $0.49", "To pay $8.70",
          "CASH $8.70", "Change $0.00 ."},
         amount("8.70", "USD")},
        {"a cash figure whose first digit was read as a mark",
         {"Items 5 \u00A36215 |", "Sub-tota1 before tax \u00B0 58.63", "Rounding 0.00",
          "Tax 3.52", "Amount with tax 62.15", "CASH $2.15", "Balance 0.00",
          "Net 58.63 \u00A7.52| /"},
         std::nullopt},
        {"a marked item figure that the total line prints bare",
         {"\u20AC 54.90 54.90", "Subtotal : 54.90", "Total incl GST 54.90", "Cash 60.00"},
         amount("54.90", "EUR")},
        {"a mark glued to a letter, a misread of the receipt's own code",
         {"k\u20AC 54.90 54.90 ZR", "Subtotal : 54.90", "Total incl GST 54.90", "Cash 60.00"},
         std::nullopt},
        {"a total after a voucher taken off",
         {"Subtotal \u00A318.50", "Voucher -\u00A310.00", "Total \u00A38.50", "Card \u00A38.50"},
         amount("8.50", "GBP")},
        {"cash handed over that ends with the total's figure",
         {"Coffee $5.00", "Total $5.00", "Cash $25.00", "Change $20.00"},
         amount("5.00", "USD")},
        {"a receipt of whole amounts, none printed with decimals",
         {"Thali \u20B9250", "Lassi \u20B980", "Total \u20B9330"},
         amount("330", "INR")},
        {"a total with grouping and a comma for decimals",
         {"Menu 2 x 14,50", "TOTAL 1.234,50 EUR", "CB 1.234,50"},
         amount("1234.50", "EUR")},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(total(testCase.lines, DocKind::receipt, TextSource::recognised), testCase.expected)
            << testCase.name;
    }
    // Typed text is read as printed: a figure there is what its writer meant.
    EXPECT_EQ(total({"Coffee $4.50", "Cake $6.50", "Total 11.00"}, DocKind::receipt, TextSource::typed),
              amount("6.50", "USD"));
}

// Typed documents that print their total apart from its mark, without one, or under its label.
TEST(MoneyTotal, aTotalPrintedApartFromItsLabelOrMarkIsFound)
{
    const struct {
        const char *name;
        QStringList lines;
        DocKind kind;
        std::optional<Money> expected;
    } cases[] = {
        {"the mark between the label and the figure", {"Net € 563.53", "Total € Incl. VAT 681.87"}, DocKind::invoice,
         amount("681.87", "EUR")},
        {"Swiss grouping", {"Subtotal CHF 2'040.00", "Total amount CHF 1'983.90"}, DocKind::invoice,
         amount("1983.90", "CHF")},
        {"a sure label over a box a few lines down",
         {"Gross pay to date\t30,000.00\tNet pay", "Tax to date\t4,000.00", "NI to date\t1,200.00\t\u00A32,410.50"},
         DocKind::payslip, amount("2410.50", "GBP")},
        {"a column heading over the items",
         {"Description\tQty\tAmount", "Desk lamp\t1\t$24.00", "Cable\t2\t$60.00"}, DocKind::bill, amount("60.00", "USD")},
        {"a bare sure figure in a one-currency document, outranked by a later marked total",
         {"Dinner\t$150.00", "Amount due\t163.31", "Tip\t$30.00", "TOTAL\t$193.31"}, DocKind::receipt,
         amount("193.31", "USD")},
        {"a bare sure figure in a one-currency document", {"Line rental\t\u00A312.00", "Total amount due\t76.40"},
         DocKind::bill, amount("76.40", "GBP")},
        {"a row that runs on into a second table beside it",
         {"Annual charge\t\u00A32,400.00", "Amount payable for the year\t\u00A31,800.00\t1 May 2026\t\u00A3180.00"},
         DocKind::bill, amount("1800.00", "GBP")},
        {"a row of one table's figures keeps its last", {"Total\t2\t\u00A35.00\t\u00A310.00"}, DocKind::bill,
         amount("10.00", "GBP")},
        {"no bare figure where the document prints two currencies",
         {"Fee \u00A312.00", "Fee $4.00", "Total amount due\t76.40"}, DocKind::invoice, amount("12.00", "GBP")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(total(testCase.lines, testCase.kind), testCase.expected) << testCase.name;
}

// A document that prints a total other than nothing has that total: a balance of nothing
// after payment, a figure printed bare, a row that runs on into another table, an item line.
TEST(MoneyTotal, theTotalIsTheFigureTheDocumentPrintsAsItsTotal)
{
    using DocumentUnderstanding::TextSource;
    // A zero is passed over when another figure tells the total: 295.00 + 23.75 = 318.75 was paid,
    // so the balance of 0.00 is not the answer. The last figure of a line loses its claim when it
    // is named as tax, as in 360.00 incl. VAT 60.00, or when it follows a date. Headings parted by
    // dots or spaces must be known as headings just as those parted by tabs are.
    const struct {
        const char *name;
        QStringList lines;
        DocKind kind;
        TextSource source;
        // A bare total borrows its currency from a marked copy, as "CARD\t$35.00" does for 35.00,
        // or from a place, as "Austin, TX 78701" does for 41.60. With neither, the result is empty
        // even though 11.50 is plainly labelled.
        std::optional<Money> expected;
    } cases[] = {
        {"nothing left to pay after payment",
         {"Windscreen\t$295.00", "Sales tax\t$23.75", "Payment received\t$318.75", "Balance due\t$0.00"},
         DocKind::receipt, TextSource::typed, amount("318.75", "USD")},
        {"nothing paid yet, above the balance",
         {"Total (incl. VAT)\t\u20AC845.00", "Amount paid\t\u20AC0.00", "Balance due\t\u20AC845.00"}, DocKind::invoice,
         TextSource::typed, amount("845.00", "EUR")},
        {"a till that prints no mark, in a US town",
         {"Austin, TX 78701", "Coffee beans\t18.40", "Grinder brush\t23.20", "TOTAL\t41.60", "CARD\t41.60"},
         DocKind::receipt, TextSource::typed, amount("41.60", "USD")},
        {"a till that prints no mark, with an Australian business number",
         {"ABN 27 309 118 640", "Flat white\t4.80", "Banana bread\t5.70", "TOTAL\t10.50"}, DocKind::receipt,
         TextSource::recognised, amount("10.50", "AUD")},
        {"a bare total that the card line prints with its mark",
         {"Gift hamper\t$45.00", "Voucher\t-$10.00", "TOTAL\t35.00", "CARD\t$35.00"}, DocKind::receipt,
         TextSource::typed, amount("35.00", "USD")},
        {"a scan's row that runs on into a table of instalments",
         {"Annual charge \u00A32,210.00", "AMOUNT PAYABLE FOR THE YEAR \u00A32,004.10 1 March 2026 \u00A3200.41",
          "1 April 2026 \u00A3200.41"},
         DocKind::bill, TextSource::recognised, amount("2004.10", "GBP")},
        {"the tax named after the total on its line", {"Hedge cutting\t\u00A3300.00", "Total due \u00A3360.00 incl. VAT \u00A360.00"},
         DocKind::invoice, TextSource::typed, amount("360.00", "GBP")},
        {"column headings parted by dots, not tabs",
         {"Description \u00B7 Qty \u00B7 Amount", "Desk lamp \u00B7 1 \u00B7 $24.00", "Cable \u00B7 2 \u00B7 $60.00"},
         DocKind::bill, TextSource::typed, amount("60.00", "USD")},
        {"column headings parted by spaces",
         {"Description  Qty  Amount", "Desk lamp  1  $24.00", "Cable  2  $60.00"}, DocKind::bill, TextSource::typed,
         amount("60.00", "USD")},
        {"no mark and no place: no currency to read it in", {"Pie\t6.50", "TOTAL\t11.50"}, DocKind::receipt,
         TextSource::typed, std::nullopt},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(total(testCase.lines, testCase.kind, testCase.source), testCase.expected) << testCase.name;
}

// A payslip's total is what it pays this time: its net pay, however worded, and never the
// year-to-date figure printed beside it.
TEST(MoneyTotal, aPayslipsTotalIsThisPaysNetPay)
{
    using DocumentUnderstanding::TextSource;
    // The column headings decide which figure of the net pay row counts, not a fixed position.
    // With year to date last, 1,512.40 is taken before 13,611.60; with it first, the later
    // 1,422.05 is taken. Rows may be shorter than their headings: under "Hours, Rate, This pay,
    // YTD" the net pay row has a label and two figures, so counting cells from the left would
    // miss.
    const struct {
        const char *name;
        QStringList lines;
        TextSource source;
        // Deductions are labelled "Total" too and must lose to net pay: 2,000.00 - 410.00 =
        // 1,590.00. Where net pay is not printed the result is empty; it is not worked out from
        // gross pay and deductions.
        std::optional<Money> expected;
    } cases[] = {
        {"year to date in the last column",
         {"\tThis period\tYear to date", "Gross pay\t\u00A31,900.00\t\u00A317,100.00",
          "Net pay\t\u00A31,512.40\t\u00A313,611.60"},
         TextSource::typed, amount("1512.40", "GBP")},
        {"YTD in the last column, on a scan",
         {"Current YTD", "Gross earnings $2,480.00 $19,840.00", "Net pay $1,993.15 $15,945.20"},
         TextSource::recognised, amount("1993.15", "USD")},
        {"YTD after hours, rate and this pay",
         {"Hours\tRate\tThis pay\tYTD", "Ordinary\t38\t$31.20\t$1,185.60\t$9,484.80",
          "Net pay\t$968.32\t$7,746.56"},
         TextSource::typed, amount("968.32", "USD")},
        {"year to date before this period", {"Year to date\tCurrent", "Net pay\tC$14,220.50\tC$1,422.05"},
         TextSource::typed, amount("1422.05", "CAD")},
        {"net salary beside total earnings",
         {"Total Earnings\tRs. 64,000.00\tTotal Deductions\tRs. 7,300.00", "Net Salary: Rs. 56,700.00"},
         TextSource::typed, amount("56700.00", "INR")},
        {"net payment, with a YTD column", {"This pay\tYTD", "Gross\t$2,100.00\t$6,300.00", "Net payment\t$1,702.90\t$5,108.70"},
         TextSource::typed, amount("1702.90", "USD")},
        {"cumulative to date in the last column",
         {"\tThis week\tCumulative to date", "Gross pay\t\u20AC600.00\t\u20AC7,200.00",
          "Net pay\t\u20AC511.25\t\u20AC6,135.00"},
         TextSource::typed, amount("511.25", "EUR")},
        {"nett pay below total deductions",
         {"Gross pay \u00A32,000.00", "Total deductions \u00A3410.00", "Nett pay \u00A31,590.00"}, TextSource::typed,
         amount("1590.00", "GBP")},
        {"total deductions are never what is paid", {"Gross pay \u00A32,000.00", "Total deductions \u00A3410.00"},
         TextSource::typed, std::nullopt},
        {"take-home pay below gross", {"Gross wages \u20AC3,050.00", "Take-home pay \u20AC2,377.18"}, TextSource::typed,
         amount("2377.18", "EUR")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(total(testCase.lines, DocKind::payslip, testCase.source), testCase.expected) << testCase.name;
}

// On a scan, the lines that print a total or money handed over bound which figures read as its
// money. A row of column headings prints none of them, nor does a word that merely holds a
// label's letters ("due" inside "fondue").
TEST(MoneyTotal, onAScanOnlyTrueLabelsBoundTheLargestAmount)
{
    using DocumentUnderstanding::TextSource;
    // If the heading "Line total" counted as a label, the 180,00 below it would become the bound
    // and the true 180,00 + 1 450,00 = 1 630,00 would be refused as too large. The "due" in
    // "fondue" would do the same with 38.00 against 60.00.
    const struct {
        const char *name;
        QStringList lines;
        std::optional<Money> expected;
    } cases[] = {
        {"the first item below a heading row",
         {"Item\tQty\tLine total", "Oak shelf\t2\t\u20AC180,00", "Walnut desk\t1\t\u20AC1 450,00",
          "To pay \u20AC1 630,00"},
         amount("1630.00", "EUR")},
        {"a label's letters inside an item's words",
         {"Cheese fondue for two $38.00", "House red $22.00", "Settled by card $60.00"}, amount("60.00", "USD")},
    };
    for (const auto &testCase : cases) {
        // The recognised source is what brings the bound into play; as typed text these lines
        // would not be put to that check.
        EXPECT_EQ(total(testCase.lines, DocKind::invoice, TextSource::recognised), testCase.expected)
            << testCase.name;
    }
}

// What the document asks to be paid, not the cash handed over for it, the charges of one
// period beside the amount owed, a late payer's amount, the sum before tax, or an item under
// a sure heading.
TEST(MoneyTotal, theTotalIsWhatIsOwedNotCashHandedOverOrAnItem)
{
    // Change given back shows that a payment was cash handed over: 10.00 - 2.20 = 7.80, the total,
    // so 10.00 is not it. Money brought forward is added to the period's charges, 30.00 + 55.10 =
    // 85.10, and the larger sum is what is owed. The word "after" rules a line out before a date
    // or due date, but not in "Total after discount 10%", where 45.00 is right.
    const struct {
        const char *name;
        // Cells matter in the heading cases. "Total amount" over items must not take $27.00, since
        // 27.00 + 18.00 = 45.00 is printed below; but "Amount due" over a row of values owns the
        // AUD 980.00 in its column, even against a later "Total" of 800.00.
        QStringList lines;
        DocKind kind;
        // Sums before tax lose even when they stand last or are called a total: 110.00 - 10.00 =
        // 100.00 is the figure without GST, and a "Net total" of 200.00 gives way to 200.00 +
        // 40.00 = 240.00 beside "Please remit".
        std::optional<Money> expected;
    } cases[] = {
        {"cash handed over, change given back",
         {"Scones x2\t$7.80", "TOTAL\t$7.80", "AMOUNT PAID\t$10.00", "CHANGE\t$2.20"}, DocKind::receipt,
         amount("7.80", "USD")},
        {"paid with change due", {"Pasty \u00A33.85", "Total \u00A316.85", "You paid \u00A320.00", "Change due \u00A33.15"},
         DocKind::receipt, amount("16.85", "GBP")},
        {"paid exactly, no change", {"Total\t$31.00", "Amount paid\t$31.00", "Change\t$0.00"}, DocKind::receipt,
         amount("31.00", "USD")},
        {"the amount to pay adds what was brought forward",
         {"Left over from your previous statement\t\u00A330.00", "Total charges this period\t\u00A355.10", "Amount to pay\t\u00A385.10"},
         DocKind::bill, amount("85.10", "GBP")},
        {"the amount payable, not the amount after the due date",
         {"Total current charges\tRs. 900.00", "Arrears\tRs. 100.00", "Amount payable\tRs. 1,000.00",
          "Amount payable after due date\tRs. 1,020.00"},
         DocKind::bill, amount("1000.00", "INR")},
        {"the amount a late payer owes instead",
         {"Total amount due\t$96.00", "Total amount due if paid after 20 March\t$101.00"}, DocKind::bill,
         amount("96.00", "USD")},
        {"the amount owed after a date",
         {"Net amount payable\tRs. 840.00", "Amount payable after 16/04/2026\tRs. 860.00"}, DocKind::bill,
         amount("840.00", "INR")},
        {"the amount owed after a month's day", {"Amount due \u20AC61.00", "Amount due after 3rd May \u20AC66.00"},
         DocKind::bill, amount("61.00", "EUR")},
        {"a total after a discount is still the total",
         {"Total prior to discount\t$50.00", "Total after discount 10%\t$45.00"}, DocKind::receipt,
         amount("45.00", "USD")},
        {"what the shopper saved, below the total",
         {"Bananas\t$2.40", "TOTAL\t$18.60", "Total saved today\t$3.10"}, DocKind::receipt, amount("18.60", "USD")},
        {"the sum before tax printed after the total",
         {"Total, GST inclusive\t$110.00", "GST\t$10.00", "Total excl. GST\t$100.00"}, DocKind::receipt,
         amount("110.00", "USD")},
        {"a net total is the sum before tax",
         {"Net total\t\u00A3200.00", "VAT 20%\t\u00A340.00", "Please remit\t\u00A3240.00"}, DocKind::invoice,
         amount("240.00", "GBP")},
        {"a tax line that names the total",
         {"TOTAL\t$25.30", "CASH\t$50.00", "CHANGE\t$24.70", "GST SHARE OF TOTAL $2.30"}, DocKind::receipt,
         amount("25.30", "USD")},
        {"a tax number's cell beside the total's",
         {"Repairs\t\u00A3300.00", "VAT Reg GB 123 4567 89\tTotal due \u00A3360.00"}, DocKind::invoice,
         amount("360.00", "GBP")},
        {"a sure heading over a column of items",
         {"Item\tQty\tTotal amount", "Tile spacers\t3\t$27.00", "Grout float\t2\t$18.00", "Total\t$45.00"},
         DocKind::invoice, amount("45.00", "USD")},
        {"a sure heading over a row of values",
         {"Invoice date\tAmount due\tDue date", "04/03/2026\tAUD 980.00\t18/03/2026", "Design work\tAUD 900.00",
          "Total\tAUD 800.00"},
         DocKind::invoice, amount("980.00", "AUD")},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(total(testCase.lines, testCase.kind), testCase.expected) << testCase.name;
}
