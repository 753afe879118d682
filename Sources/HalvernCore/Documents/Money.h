#pragma once

// Amounts of money written in a document and the one amount that is its total. Figures
// are read with a currency symbol or code on either side and in the grouping and decimal
// conventions of several countries; Money.cpp reads the amounts of a line, MoneyTotal.cpp
// chooses the total. The tables and the pattern are built once per process and shared
// read-only, so every function here may be called from any thread.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/TextSource.h"
#include "HalvernCore/Support/Decimal.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace DocumentUnderstanding {

// An amount with its ISO 4217 currency code; the amount is never negative.
struct Money
{
    Decimal amount;
    QString currency;

    friend bool operator==(const Money &, const Money &) = default;
};

struct CurrencySymbol
{
    QString symbol;
    QString code;
};

struct TotalPhrase
{
    QString phrase; // lower case, matched as a whole word
    int priority;
};

// The symbols and codes money is written with. Their order is the order the pattern tries
// them in ("US$" before "$", "Rs." before "Rs"), and a symbol takes the code of its first row.
// The rand's lone "R" is read apart, only before a figure with cents.
const QList<CurrencySymbol> &currencySymbols();
// Wordings that mark a total, highest priority first.
const QList<TotalPhrase> &totalPhrases();
// Texts that make a line no total wherever they stand in it ("subtotal", "total savings").
const QStringList &neverTotalTexts();

// The money pattern: groups 1 and 2 are the symbol and number of the symbol-first form,
// groups 3 and 4 the number and symbol of the number-first form.
const QRegularExpression &moneyRegex();

// Every amount written in one line, in order of appearance.
QList<Money> money(const QString &line);
// The number text of a match read as a decimal: commas and full stops are told apart as
// grouping or decimal point by where they stand ("1.234,56" is 1234.56, "12,5" is 125).
std::optional<Decimal> parseNumber(const QString &text);

// The document's total, from its lines (trimmed, none empty, in order, a row's cells parted
// by tabs): the last amount on the line whose wording most clearly marks a total (a later
// line wins a tie), or for a spending kind without such a line the largest amount anywhere.
// A total line's amount may be printed after a lone currency mark, in the label's own cell
// where the row runs on into another table, or below the label; beside a sure label a typed
// document in one currency may print it bare, which ranks below a marked figure. Where the
// column headings put a year-to-date column last, a row's own figure is the one before it. A
// payslip without a total line has none.
//
// On recognised text an amount counts only when it reads as money the way the document
// prints its figures: no leading zero ("C$00031768" is a document number), its decimals as
// the document prints them, no digit glued to it, not larger than the largest figure beside a
// total or cash label (a row of column headings labels nothing), and, for the largest-amount
// rule, printed again on such a line. A wrong total names a file and feeds the spending
// figures, so none is better.
//
// What was handed over is no total where change was given back, and a column heading's
// figures are the items' unless a single row of values stands below it. On an invoice or a
// bill, a balance that the payments and credits above it add up to a printed total is what is
// owed. A bare "$" is the dollar of the document's place where that is not the US.
std::optional<Money> total(const QStringList &lines, DocKind kind, TextSource source = TextSource::typed);

}
