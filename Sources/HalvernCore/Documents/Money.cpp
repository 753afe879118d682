#include "HalvernCore/Documents/Money.h"

#include "HalvernCore/Documents/MoneyPrinted.h"

#include <QtGlobal>

#include <algorithm>

namespace DocumentUnderstanding::MoneyReading {

// The symbols and codes as alternatives of a pattern, in the table's order.
QString symbolAlternatives()
{
    QStringList escapedSymbols;
    for (const CurrencySymbol &row : currencySymbols())
        escapedSymbols.append(QRegularExpression::escape(row.symbol));
    return escapedSymbols.join(u'|');
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x80; });
}

// No money pattern can match a line of ASCII without a digit; most lines are such.
bool cannotHoldMoney(QStringView line)
{
    return isAscii(line) && std::none_of(line.begin(), line.end(), [](QChar unit) { return unit.isDigit(); });
}

const CurrencySymbol *symbolRow(const QString &symbol)
{
    const auto &table = currencySymbols();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const CurrencySymbol &candidate) { return candidate.symbol == symbol; });
    return row == table.end() ? nullptr : &*row;
}

// The rand's lone-letter mark, read by a pattern of its own rather than among the symbols.
const CurrencySymbol &randRow()
{
    static const CurrencySymbol row{"R", "ZAR"};
    return row;
}

QList<Printed> printedMoney(const QString &line)
{
    if (cannotHoldMoney(line))
        return {};
    const QRegularExpression pattern = moneyRegex();
    QList<Printed> found;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const bool rand = match.hasCaptured(5);
        const QString symbol = match.hasCaptured(1) ? match.captured(1) : match.captured(4);
        const QString number = match.hasCaptured(2) ? match.captured(2) : rand ? match.captured(6) : match.captured(3);
        if ((symbol.isEmpty() && !rand) || number.isEmpty())
            continue;
        const CurrencySymbol *row = rand ? &randRow() : symbolRow(symbol);
        if (!row)
            continue;
        const std::optional<Decimal> amount = parseNumber(number);
        if (!amount)
            continue;
        found.append({Money{*amount, row->code}, number, match.capturedStart(), match.capturedEnd()});
    }
    return found;
}

QList<Money> amountsOf(const QList<Printed> &found)
{
    QList<Money> amounts;
    amounts.reserve(found.size());
    for (const Printed &one : found)
        amounts.append(one.money);
    return amounts;
}

}

namespace DocumentUnderstanding {

using namespace MoneyReading;

const QList<CurrencySymbol> &currencySymbols()
{
    // clang-format off
    static const QList<CurrencySymbol> table{
        {"US$", "USD"}, {"CA$", "CAD"}, {"AU$", "AUD"}, {"A$", "AUD"}, {"C$", "CAD"}, {"S$", "SGD"},
        {"HK$", "HKD"}, {"R$", "BRL"}, {"NZ$", "NZD"}, {"$", "USD"}, {"€", "EUR"}, {"£", "GBP"}, {"₹", "INR"},
        {"¥", "JPY"}, {"₩", "KRW"}, {"Rs.", "INR"}, {"Rs", "INR"}, {"INR", "INR"}, {"USD", "USD"}, {"EUR", "EUR"},
        {"GBP", "GBP"}, {"JPY", "JPY"}, {"AUD", "AUD"}, {"CAD", "CAD"}, {"CHF", "CHF"}, {"SGD", "SGD"},
        {"AED", "AED"}, {"NZD", "NZD"}, {"ZAR", "ZAR"},
    };
    // clang-format on
    return table;
}

const QList<TotalPhrase> &totalPhrases()
{
    static const QList<TotalPhrase> table{
        {"grand total", 10},    {"total amount", 9},    {"amount paid", 9},     {"you paid", 9},
        {"total paid", 9},      {"total due", 9},       {"amount due", 8},      {"balance due", 8},
        {"net pay", 8},         {"nett pay", 8},        {"net salary", 8},      {"net wages", 8},
        {"net payment", 8},     {"net earnings", 8},    {"take home pay", 8},   {"take-home pay", 8},
        {"amount payable", 8},  {"amount to pay", 8},   {"order total", 8},     {"total charged", 8},
        {"invoice total", 8},   {"total", 6},           {"amount", 3},          {"fare", 3},
    };
    return table;
}

const QStringList &neverTotalTexts()
{
    static const QStringList texts{"subtotal",       "sub-total",     "sub total",
                                   "total tax",      "tax total",     "vat total",
                                   "total discount", "total savings", "total items", "total deduction",
                                   // What a late payer owes instead, and what a shopper saved.
                                   "after due date", "after the due date", "if paid after", "total saved",
                                   "you saved",
                                   // What the customer is owed back, not what they owe.
                                   "in credit",
                                   // The sum before tax.
                                   "net total", "total net", "total excl", "total (excl", "total ex ",
                                   "total (ex ", "total before", "total (before"};
    return texts;
}

const QRegularExpression &moneyRegex()
{
    static const QRegularExpression pattern = [] {
        const QString symbol = symbolAlternatives();
        // Indian grouping (lakh and crore: "1,50,000", "12,34,567.89") comes first, or the
        // Western forms would read only its front ("1,50" of "1,50,000").
        const QString number = QStringLiteral(
            R"(\d{1,2}(?:,\d{2})+,\d{3}(?:\.\d{1,2})?|\d{1,3}(?:[,.\s'’]\d{3})*(?:[.,]\d{1,2})?|\d+(?:[.,]\d{1,2})?)");
        // The symbol-first form must read the figure whole: without the (?!\d) the grouped
        // alternative would stop at "150" of "$1500.00". \d and \s follow Unicode, so a
        // no-break space inside a figure is grouping as it is in print.
        // The rand's mark is a lone letter, which also opens references, postcodes and
        // property numbers ("R32 K7Y2", "R 118832"): it counts only apart from other letters
        // and figures and before a figure with cents ("R 1 234,50", "R450.00").
        const QString rand = QStringLiteral(R"((?<![\p{L}\d])(R)\s?(\d{1,3}(?:[,.\s]\d{3})*[.,]\d{2}|\d+[.,]\d{2})(?![\p{L}\d]))");
        // A mark after a figure that a full stop and another figure follow opens that figure
        // ("2026 Rs. 1,250.00"): "Rs" without its stop does not close the first.
        const QString text = QStringLiteral(R"((?:(%1)\s?(%2)(?!\d))|(?:(%2)\s?(%1)(?![A-Za-z])(?!\s?\d)(?!\.\s?\d))|(?:%3))")
                                 .arg(symbol, number, rand);
        QRegularExpression compiled(text, QRegularExpression::UseUnicodePropertiesOption);
        if (!compiled.isValid())
            qFatal("The money pattern does not compile: %s", qPrintable(compiled.errorString()));
        // Compiled now, while only this thread sees it; matching afterwards only reads it.
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

QList<Money> money(const QString &line)
{
    return amountsOf(printedMoney(line));
}

std::optional<Decimal> parseNumber(const QString &text)
{
    QString number = text;
    number.remove(u' ');
    number.remove(QChar(0x00A0));
    // Swiss grouping: "11'585.56"
    number.remove(u'\'');
    number.remove(QChar(0x2019));

    const qsizetype lastComma = number.lastIndexOf(u',');
    const qsizetype lastStop = number.lastIndexOf(u'.');
    if (lastComma < 0 || lastStop > lastComma) {
        number.remove(u',');
        const qsizetype stops = number.count(u'.');
        const qsizetype stop = number.lastIndexOf(u'.');
        if (stops > 1 || (stops == 1 && number.size() - stop - 1 == 3))
            number.remove(u'.');
    } else if (number.size() - lastComma - 1 == 2) {
        number.remove(u'.');
        number.replace(u',', u'.');
    } else {
        number.remove(u',');
    }
    return Decimal::fromString(number);
}

}
