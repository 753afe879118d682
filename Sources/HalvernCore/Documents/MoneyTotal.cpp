#include "HalvernCore/Documents/Money.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/MoneyPrinted.h"
#include "HalvernCore/Documents/WholeWords.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>

namespace DocumentUnderstanding {

using namespace MoneyReading;

namespace {

char16_t asciiLower(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit;
}

// Which runs of three UTF-16 units begin a total phrase, hashed into a small bit set. A
// composed lower-case line holding a phrase holds its first three units, so a line none of
// whose runs is in the set holds no phrase; most lines of a long document end there.
class PhraseStarts
{
public:
    explicit PhraseStarts(const QList<TotalPhrase> &phrases)
    {
        for (const TotalPhrase &row : phrases) {
            // Composed as the whole-word search composes it.
            const QString phrase = DocumentText::canonical(row.phrase);
            if (phrase.size() < 3)
                m_everyLine = true;
            else
                m_starts.set(hash(phrase[0].unicode(), phrase[1].unicode(), phrase[2].unicode()));
        }
    }

    // The line lower-cased and composed.
    bool mayHoldAPhrase(QStringView lowerLine) const
    {
        return holdsAStart(lowerLine, [](char16_t unit) { return unit; });
    }

    // A line of ASCII as it is written, which lower-casing only changes from A to Z and
    // composing not at all: judged without making the lower-case copy.
    bool mayHoldAPhraseInAscii(QStringView asciiLine) const { return holdsAStart(asciiLine, asciiLower); }

private:
    static constexpr std::size_t bitCount = 4096;

    static std::size_t hash(char16_t first, char16_t second, char16_t third)
    {
        return (std::size_t(first) * 1021 + std::size_t(second) * 31 + std::size_t(third)) & (bitCount - 1);
    }

    template <typename Lower>
    bool holdsAStart(QStringView line, Lower lower) const
    {
        if (m_everyLine)
            return true;
        for (qsizetype position = 0; position + 3 <= line.size(); ++position) {
            if (m_starts.test(hash(lower(line[position].unicode()), lower(line[position + 1].unicode()),
                                   lower(line[position + 2].unicode()))))
                return true;
        }
        return false;
    }

    std::bitset<bitCount> m_starts;
    bool m_everyLine = false;
};

const PhraseStarts &totalPhraseStarts()
{
    static const PhraseStarts starts(totalPhrases());
    return starts;
}

// The first total phrase the lower-cased line holds as a whole word. "Nett" is the same word
// as "net" where it is spelled so ("nett salary", "nett wages").
const TotalPhrase *totalPhraseIn(const WordSearch &lowerLine)
{
    for (const TotalPhrase &row : totalPhrases()) {
        if (lowerLine.contains(row.phrase))
            return &row;
        if (row.phrase.startsWith(u"net ") && lowerLine.contains(QStringLiteral("nett ") + row.phrase.sliced(4)))
            return &row;
    }
    return nullptr;
}

// Phrases that name what was handed over. Where change was given back, that was more than
// the total: cash, which ranks below every total line.
bool namesAPayment(const QString &phrase)
{
    return phrase == u"amount paid" || phrase == u"you paid" || phrase == u"total paid";
}

constexpr int cashPriority = 5;

bool givesChange(const QStringList &lines)
{
    static const QRegularExpression change(QStringLiteral(R"(^change\b|\bchange (?:due|given)\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        if (!line.contains(change))
            return false;
        const QList<Money> found = money(line);
        return std::any_of(found.begin(), found.end(), [](const Money &one) { return !one.amount.isZero(); });
    });
}

// Phrases this sure of a total ("amount due", "net pay") also read a figure printed apart from
// it or without a mark; "total" or "amount" alone heads too many columns for that.
constexpr int surePriority = 8;

// A cell that opens with a tax's name speaks of the tax ("GST share of the total $1.10"); a
// row that runs on from a tax number into the total's own cell still holds the total.
bool isTaxLine(const QString &lowerLine)
{
    static const QRegularExpression taxFirst(
        QStringLiteral(R"(^(?:gst|vat|hst|pst|qst|sst|cgst|sgst|igst|utgst|tax|sales tax)\b)"));
    const QString firstCell = lowerLine.section(u'\t', 0, 0);
    return firstCell.contains(taxFirst) && (firstCell.contains(u"total") || firstCell.contains(u"amount"));
}

// What is owed after a date ("Amount payable after 16/03/2026"): a late payer's amount. A
// total after a discount is still the total.
bool isLateAmount(const QString &lowerLine)
{
    static const QRegularExpression afterADate(QStringLiteral(
        R"(\bafter (?:the )?(?:\d{1,2}[/.-]\d{1,2}\b|(?:\d{1,2}(?:st|nd|rd|th)? )?(?:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*\b))"));
    return lowerLine.contains(afterADate);
}

bool isNeverTotal(const QString &lowerLine)
{
    const QStringList &texts = neverTotalTexts();
    return std::any_of(texts.begin(), texts.end(), [&](const QString &text) { return lowerLine.contains(text); })
        || isTaxLine(lowerLine) || isLateAmount(lowerLine);
}

// A figure printed with two decimals, with or without a mark ("148.00", "1 300,00").
const QRegularExpression &decimalFigure()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral(R"((?<![\d.,])(?:\d{1,3}(?:[,. '’]\d{3})+|\d+)[.,]\d{2}(?![\d]))"));
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

// Words of a line that prints the total again, or the money handed over for it.
constexpr std::array secondReadingWords{"total", "amount", "cash", "paid", "payable", "tender", "nett", "incl",
    "rounded", "rounding", "due", "balance"};

// A word counts where it starts one of the line's words ("incl." and "inclusive" alike), not
// inside another ("due" of "fondue").
bool isSecondReadingLine(const QString &lowerLine)
{
    return std::any_of(secondReadingWords.begin(), secondReadingWords.end(), [&](const char *word) {
        for (qsizetype at = lowerLine.indexOf(QLatin1StringView(word)); at >= 0;
             at = lowerLine.indexOf(QLatin1StringView(word), at + 1)) {
            if (at == 0 || !lowerLine[at - 1].isLetter())
                return true;
        }
        return false;
    });
}

QList<Decimal> decimalFigures(const QString &line)
{
    QList<Decimal> figures;
    QRegularExpressionMatchIterator matches = decimalFigure().globalMatch(line);
    while (matches.hasNext()) {
        if (const std::optional<Decimal> value = parseNumber(matches.next().captured()))
            figures.append(*value);
    }
    return figures;
}

// A row of column headings: cells of words and not one figure ("Description  Qty  Amount").
bool isHeadingRow(const QString &line)
{
    if (std::any_of(line.begin(), line.end(), [](QChar unit) { return unit.isDigit(); }))
        return false;
    // Cells parted by tabs, or words that head columns, parted by spaces or dots.
    static const QRegularExpression parting(QStringLiteral(R"([\s·•|]+)"));
    return line.contains(u'\t') || DocumentText::isColumnHeadings(line.split(parting, Qt::SkipEmptyParts));
}

// Whether a row opens with words, as an item's description does, rather than with a figure
// or an amount.
bool opensWithWords(const QString &line)
{
    const QList<Printed> found = printedMoney(line);
    if (!found.isEmpty() && found.first().start == 0)
        return false;
    return !line.isEmpty() && line.front().isLetter();
}

// What recognised text shows of the way its document prints money.
class PrintedFigures
{
public:
    explicit PrintedFigures(const QStringList &lines)
    {
        qsizetype decimals = 0;
        for (qsizetype index = 0; index < lines.size(); ++index) {
            const QList<Decimal> figures = decimalFigures(lines[index]);
            decimals += figures.size();
            if (!isSecondReadingLine(DocumentText::lowerCase(lines[index])))
                continue;
            // The label on one line, the figure on the line below; below a row of column
            // headings stand the items' figures.
            if (figures.isEmpty() && isHeadingRow(lines[index]))
                continue;
            const QString &figureLine = figures.isEmpty() && index + 1 < lines.size() ? lines[index + 1] : lines[index];
            const QList<Decimal> labelled = figures.isEmpty() ? decimalFigures(figureLine) : figures;
            m_labelled += labelled;
            const QList<Money> marked = amountsOf(printedMoney(figureLine));
            for (const Decimal &figure : labelled) {
                if (std::none_of(marked.begin(), marked.end(), [&](const Money &one) { return one.amount == figure; }))
                    m_labelledBare.append(figure);
            }
        }
        m_printsDecimals = decimals >= 2;
    }

    // Whether the amount as printed in the line reads as this document's money.
    bool plausible(const Printed &found, const QString &line) const
    {
        if (found.number.size() > 1 && found.number[0] == u'0' && found.number[1].isDigit())
            return false;
        if (m_printsDecimals && !decimalFigure().match(found.number).hasMatch())
            return false;
        // A digit glued to the figure, or a letter to its mark ("t¥ 148.00"): a misread, not money.
        const bool gluedBefore = found.start > 0 && line[found.start - 1].isLetterOrNumber();
        const bool gluedAfter = found.end < line.size() && line[found.end].isDigit();
        if (gluedBefore || gluedAfter)
            return false;
        if (lostItsFirstDigit(found.money.amount))
            return false;
        return m_labelled.isEmpty() || found.money.amount <= *std::max_element(m_labelled.begin(), m_labelled.end());
    }

    // Whether a line beside a total or cash label prints the amount too, where any does.
    bool agrees(const Money &money) const { return m_labelled.isEmpty() || m_labelled.contains(money.amount); }

private:
    // "CASH : $4.87" beside "Total (Inclusive of GST) : 94.87": the mark is the total's first
    // digit misread, and what follows it only the total's tail. A figure printed with its own
    // mark ("Cash $25.00" beside "Total $5.00") lost nothing.
    bool lostItsFirstDigit(const Decimal &amount) const
    {
        const QString tail = amount.toString(2);
        return std::any_of(m_labelledBare.begin(), m_labelledBare.end(), [&](const Decimal &figure) {
            const QString whole = figure.toString(2);
            return whole.size() == tail.size() + 1 && whole.endsWith(tail) && whole.front().isDigit();
        });
    }

    QList<Decimal> m_labelled;
    QList<Decimal> m_labelledBare;
    bool m_printsDecimals = false;
};

// The last figure with two decimals that a line prints from a position on, outside the
// amounts printed with their mark.
std::optional<Decimal> lastBareFigure(const QString &line, qsizetype from, const QList<Printed> &marked)
{
    std::optional<Decimal> last;
    QRegularExpressionMatchIterator matches = decimalFigure().globalMatch(line, from);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const bool insideAMark = std::any_of(marked.begin(), marked.end(), [&](const Printed &one) {
            return match.capturedStart() < one.end && match.capturedEnd() > one.start;
        });
        if (!insideAMark)
            last = parseNumber(match.captured());
    }
    return last;
}

// A figure printed after a currency mark that stands apart from it: "Total € incl. VAT 681.87".
// A line holding lone marks of two currencies gives none.
std::optional<Money> figureAfterALoneMark(const QString &line)
{
    static const QRegularExpression loneMark = [] {
        QRegularExpression compiled(QStringLiteral(R"((?<![\p{L}\d])(%1)(?![\p{L}\d]))").arg(symbolAlternatives()),
                                    QRegularExpression::UseUnicodePropertiesOption);
        compiled.optimize();
        return compiled;
    }();
    if (cannotHoldMoney(line))
        return std::nullopt;
    const QList<Printed> marked = printedMoney(line);
    QString currency;
    qsizetype after = -1;
    QRegularExpressionMatchIterator matches = loneMark.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const bool partOfAnAmount = std::any_of(marked.begin(), marked.end(), [&](const Printed &one) {
            return match.capturedStart() >= one.start && match.capturedEnd() <= one.end;
        });
        const CurrencySymbol *row = symbolRow(match.captured(1));
        if (partOfAnAmount || !row)
            continue;
        if (!currency.isEmpty() && currency != row->code)
            return std::nullopt;
        currency = row->code;
        if (after < 0)
            after = match.capturedEnd();
    }
    if (currency.isEmpty())
        return std::nullopt;
    if (const std::optional<Decimal> figure = lastBareFigure(line, after, marked))
        return Money{*figure, currency};
    return std::nullopt;
}

bool printsNoMark(const QStringList &lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const QString &line) { return printedMoney(line).isEmpty(); });
}

// The one currency every amount printed with a mark is in, if there is one.
std::optional<QString> soleCurrency(const QStringList &lines)
{
    std::optional<QString> currency;
    for (const QString &line : lines) {
        for (const Printed &one : printedMoney(line)) {
            if (currency && *currency != one.money.currency)
                return std::nullopt;
            currency = one.money.currency;
        }
    }
    return currency;
}

// Whether the total's label stands after every figure of its line, so its figure may stand below.
bool labelEndsTheLine(const QString &lowerLine, const QString &phrase)
{
    const auto lastDigit = std::find_if(lowerLine.rbegin(), lowerLine.rend(), [](QChar unit) { return unit.isDigit(); });
    const qsizetype tailStart = lastDigit == lowerLine.rend() ? 0 : lowerLine.rend() - lastDigit;
    return lowerLine.indexOf(phrase, tailStart) >= 0;
}

// Where a column of running sums ("YTD", "year to date") stands among a row's figures, as the
// document's column headings show it. Its figures add up the year so far; the row's own
// amount is the one in the column of this period.
enum class RunningSums { none, last, first };

RunningSums runningSumColumn(const QStringList &lines)
{
    static const QRegularExpression runningSum(QStringLiteral(R"(\b(?:ytd|year[ -]to[ -]date|cumulative|to date)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression thisPeriod(
        QStringLiteral(R"(\b(?:current|this (?:period|pay|month|week)|amount|period)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : lines) {
        const QRegularExpressionMatch sum = runningSum.match(line);
        // A row of headings: a few words and no money.
        if (!sum.hasMatch() || line.split(u' ', Qt::SkipEmptyParts).size() > 8 || !printedMoney(line).isEmpty())
            continue;
        return thisPeriod.match(line, sum.capturedEnd()).hasMatch() ? RunningSums::first : RunningSums::last;
    }
    return RunningSums::none;
}

// The line's own amount among those after its label: the last, unless words stand between
// two of them, where the row runs on into another table's figures ("Amount payable  £1,984.56
// 1 October 2026  £198.45") and the first after the label is the label's. Where the last
// column holds running sums, the figure before it is the row's own.
std::optional<Money> ownAmount(const QString &line, const QList<Printed> &found, qsizetype labelAt,
                               RunningSums runningSums)
{
    QList<Printed> after;
    for (const Printed &one : found) {
        if (one.start >= labelAt)
            after.append(one);
    }
    if (after.isEmpty())
        return found.isEmpty() ? std::nullopt : std::optional<Money>(found.last().money);
    static const QRegularExpression word(QStringLiteral(R"(\p{L}{3,})"), QRegularExpression::UseUnicodePropertiesOption);
    for (qsizetype index = 1; index < after.size(); ++index) {
        const QStringView between = QStringView(line).sliced(after[index - 1].end, after[index].start - after[index - 1].end);
        if (between.contains(word))
            return after.first().money;
    }
    if (runningSums == RunningSums::last && after.size() >= 2)
        return after[after.size() - 2].money;
    return after.last().money;
}

// The one currency the document's place shows: a US state and ZIP code, a UK postcode, a
// Canadian province and postal code, an Australian business number or bank branch, an Indian
// tax number, a New Zealand GST number, a Singapore postal code. None where it shows no place
// or places of more than one currency.
std::optional<QString> currencyOfPlace(const QStringList &lines)
{
    struct Place
    {
        const char *pattern;
        const char *currency;
    };
    static const std::array places{
        Place{R"(\b(?:A[KLRZ]|C[AOT]|D[CE]|FL|GA|HI|I[ADLN]|K[SY]|LA|M[ADEINOST]|N[CDEHJMVY]|O[HKR]|PA|RI|S[CD]|T[NX]|UT|V[AT]|W[AIVY])\s+\d{5}(?:-\d{4})?\b)", "USD"},
        Place{R"(\b[A-Z]{1,2}\d[A-Z\d]?\s\d[A-Z]{2}\b|\bVAT\b.{0,12}\bGB\s?\d)", "GBP"},
        Place{R"(\b(?:AB|BC|MB|NB|NL|NS|NT|NU|ON|PE|QC|SK|YT)\s+[A-Z]\d[A-Z]\s?\d[A-Z]\d\b)", "CAD"},
        Place{R"(\bABN:?\s*\d{2}\s?\d{3}\s?\d{3}\s?\d{3}\b|\bBSB:?\s*\d{3}-?\d{3}\b)", "AUD"},
        Place{R"(\bGSTIN\b)", "INR"},
        // A New Zealand GST number ("GST No. 92-118-440"), a Canadian business number's tax
        // account ("77140 2218 RT0001"), a Singapore postal code.
        Place{R"(\bGST\s*(?:No|Number|Reg)\.?:?\s*\d{2,3}-\d{3}-\d{3}\b|\bNZBN\b)", "NZD"},
        Place{R"(\b\d{5}\s?\d{4}\s?RT\s?\d{4}\b)", "CAD"},
        Place{R"(\bSingapore\s+\d{6}\b)", "SGD"},
    };
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> compiled;
        for (const Place &place : places) {
            compiled.append(QRegularExpression(QString::fromLatin1(place.pattern)));
            compiled.last().optimize();
        }
        return compiled;
    }();
    std::optional<QString> found;
    for (qsizetype place = 0; place < patterns.size(); ++place) {
        const bool shown = std::any_of(lines.begin(), lines.end(),
                                       [&](const QString &line) { return line.contains(patterns[place]); });
        if (!shown)
            continue;
        const QString currency = QString::fromLatin1(places[place].currency);
        if (found && *found != currency)
            return std::nullopt;
        found = currency;
    }
    return found;
}

// The balance left after a part payment ("Invoice total £350.00 / Amount paid £200.00 /
// Balance £150.00") is what is still owed: its figure and the payments, credits and
// adjustments printed just above it add up to a total printed above them. A till's "balance"
// after cash is the change, and fails that sum.
std::optional<Money> balanceLeftAfterPayment(const QStringList &lines,
                                             const std::function<QList<Money>(const QString &)> &amountsIn)
{
    static const QRegularExpression balanceLabel(QStringLiteral(
        R"(^(?:[\p{L}']+ ){0,2}balance(?: (?:owing|owed|remaining|outstanding|to pay|payable|left))?\s*:?$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression deductionLabel(QStringLiteral(
        R"(\b(?:paid|payments?|deposit|received|less|credits?|credited|adjustments?|discount|write[- ]?off)\b)"));
    constexpr qsizetype deductionReach = 4;
    const auto labelOf = [](const QString &line) {
        const QList<Printed> found = printedMoney(line);
        const QString label = found.isEmpty() ? line : line.first(found.first().start);
        return DocumentText::lowerCase(label.section(u'\t', 0, 0).trimmed());
    };
    std::optional<Money> left;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        if (!lines[index].contains(u"alance", Qt::CaseInsensitive) || !labelOf(lines[index]).contains(balanceLabel))
            continue;
        const QList<Money> balance = amountsIn(lines[index]);
        if (balance.isEmpty() || balance.last().amount.isZero())
            continue;
        const Money owed = balance.last();
        Decimal deducted;
        for (qsizetype above = index - 1; above >= std::max<qsizetype>(1, index - deductionReach); --above) {
            const QList<Money> amounts = amountsIn(lines[above]);
            if (amounts.isEmpty() || !labelOf(lines[above]).contains(deductionLabel))
                break;
            deducted = deducted + amounts.last().amount;
            const Decimal owedBefore = owed.amount + deducted;
            const bool sumHolds = std::any_of(lines.begin(), lines.begin() + above, [&](const QString &line) {
                const QList<Money> earlier = amountsIn(line);
                return std::any_of(earlier.begin(), earlier.end(), [&](const Money &one) {
                    return one.amount == owedBefore && one.currency == owed.currency;
                });
            });
            if (sumHolds) {
                left = owed;
                break;
            }
        }
    }
    return left;
}

// Which dollar a bare "$" is: the one of the document's place where that is not the US, and
// the document writes no US mark of its own.
std::optional<QString> dollarOfPlace(const QStringList &lines)
{
    static const QRegularExpression usMark(QStringLiteral(R"(US\$|\bUSD\b|\bUS dollars?\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (std::any_of(lines.begin(), lines.end(), [](const QString &line) { return line.contains(usMark); }))
        return std::nullopt;
    const std::optional<QString> place = currencyOfPlace(lines);
    static const QStringList otherDollars{"AUD", "CAD", "NZD", "SGD"};
    if (place && otherDollars.contains(*place))
        return place;
    return std::nullopt;
}

std::optional<Money> chosenTotal(const QStringList &lines, DocKind kind, TextSource source)
{
    const std::optional<PrintedFigures> figures
        = source == TextSource::recognised ? std::optional<PrintedFigures>(lines) : std::nullopt;
    // The amounts of a line, those of recognised text only where they read as its money.
    const auto printedIn = [&](const QString &line) {
        QList<Printed> found = printedMoney(line);
        if (figures)
            found.removeIf([&](const Printed &one) { return !figures->plausible(one, line); });
        return found;
    };
    const auto amountsIn = [&](const QString &line) { return amountsOf(printedIn(line)); };

    std::optional<Money> best;
    std::optional<Money> zeroSeen; // a total line that prints nothing due
    int bestPriority = 0;
    std::optional<QString> documentCurrency; // found once, when a bare figure needs it
    std::optional<bool> noMark; // the document prints no currency mark at all
    std::optional<RunningSums> runningSums; // found once, when a total line is met
    std::optional<bool> changeGiven; // found once, when a payment line is met
    const PhraseStarts &starts = totalPhraseStarts();
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (isAscii(lines[index]) && !starts.mayHoldAPhraseInAscii(lines[index]))
            continue;
        const QString lowerLine = DocumentText::lowerCase(lines[index]);
        const WordSearch searchedLine(lowerLine);
        if (!starts.mayHoldAPhrase(searchedLine.composedText()) || isNeverTotal(lowerLine))
            continue;
        const TotalPhrase *phrase = totalPhraseIn(searchedLine);
        if (!phrase)
            continue;
        int priority = phrase->priority;
        if (namesAPayment(phrase->phrase)) {
            if (!changeGiven)
                changeGiven = givesChange(lines);
            if (*changeGiven)
                priority = cashPriority;
        }
        const QString &line = lines[index];
        QList<Money> found;
        const qsizetype labelAt = std::max<qsizetype>(0, lowerLine.indexOf(phrase->phrase));
        if (!runningSums)
            runningSums = runningSumColumn(lines);
        if (const std::optional<Money> own = ownAmount(line, printedIn(line), labelAt, *runningSums))
            found = {*own};
        if (found.isEmpty()) {
            if (const std::optional<Money> apart = figureAfterALoneMark(line))
                found = {*apart};
        }
        // A typed document in one currency may print its total bare beside a sure label;
        // a figure printed with its mark elsewhere outranks it.
        // A figure printed bare after its label: beside a sure label in typed text, or
        // wherever the document prints no mark at all or prints the same figure with its mark
        // elsewhere ("TOTAL 35.00" above "CARD $35.00"). On a scan a bare figure may be a misread.
        if (!noMark)
            noMark = printsNoMark(lines);
        if (found.isEmpty()) {
            const std::optional<Decimal> bare = lastBareFigure(line, labelAt, printedMoney(line));
            if (bare && !documentCurrency) {
                const std::optional<QString> marked = soleCurrency(lines);
                // Without a mark, the document is in its place's currency.
                documentCurrency = marked ? *marked : *noMark ? currencyOfPlace(lines).value_or(QString()) : QString();
            }
            const bool printedElsewhere = bare && !documentCurrency->isEmpty()
                && std::any_of(lines.begin(), lines.end(), [&](const QString &other) {
                       return amountsIn(other).contains(Money{*bare, *documentCurrency});
                   });
            const bool sure = priority >= surePriority;
            if (bare && !documentCurrency->isEmpty() && ((sure && !figures) || *noMark || printedElsewhere)) {
                found = {Money{*bare, *documentCurrency}};
                priority -= 2;
            }
        }
        // The label on one line, the figure below it: on the next line, or for a sure label
        // printed over a box a few lines down. A column heading's figures are the items';
        // under a sure one a row of values may hold the total, but not a column of items.
        const auto itemRow = [&](qsizetype at) {
            return at < lines.size() && opensWithWords(lines[at]) && !amountsIn(lines[at]).isEmpty();
        };
        const bool headingRow = isHeadingRow(line);
        if (found.isEmpty() && labelEndsTheLine(lowerLine, phrase->phrase)
            && (priority >= surePriority || !headingRow) && !(headingRow && itemRow(index + 1) && itemRow(index + 2))) {
            const qsizetype reach = priority >= surePriority ? 3 : 1;
            for (qsizetype below = 1; below <= reach && index + below < lines.size() && found.isEmpty(); ++below) {
                found = amountsIn(lines[index + below]);
                if (!found.isEmpty())
                    priority -= below == 1 ? 1 : 2;
            }
        }
        if (found.isEmpty())
            continue;
        // A balance of nothing after payment is no total where the document prints one.
        if (found.last().amount.isZero()) {
            if (!zeroSeen)
                zeroSeen = found.last();
            continue;
        }
        if (!best || priority >= bestPriority) {
            best = found.last();
            bestPriority = priority;
        }
    }
    // Sure of what is owed, as sure as a payment: a later line wins a tie. A receipt's amount
    // is what was paid, a deposit's too, whatever is left to pay.
    constexpr int balancePriority = 9;
    const bool asksForPayment = kind == DocKind::invoice || kind == DocKind::bill;
    if (asksForPayment && (!best || bestPriority <= balancePriority)) {
        if (const std::optional<Money> left = balanceLeftAfterPayment(lines, amountsIn))
            return left;
    }
    if (best)
        return best;
    if (!isSpending(kind))
        return zeroSeen;

    std::optional<Money> largest;
    for (const QString &line : lines) {
        for (const Money &candidate : amountsIn(line)) {
            if (!largest || candidate.amount > largest->amount)
                largest = candidate;
        }
    }
    // On a scan, the largest figure is the total only when a total or cash line prints it too.
    if (largest && figures && !figures->agrees(*largest))
        return std::nullopt;
    // What was paid, where the balance left is nothing.
    if (largest && !largest->amount.isZero())
        return largest;
    return zeroSeen ? zeroSeen : largest;
}

}

std::optional<Money> total(const QStringList &lines, DocKind kind, TextSource source)
{
    std::optional<Money> found = chosenTotal(lines, kind, source);
    if (found && found->currency == u"USD") {
        if (const std::optional<QString> dollar = dollarOfPlace(lines))
            found->currency = *dollar;
    }
    return found;
}

}
