#include "HalvernCore/Documents/DocumentDateOrder.h"

#include "HalvernCore/Documents/DocumentDates.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace DocumentUnderstanding {

namespace {

bool anyLineMatches(const QStringList &lines, const QRegularExpression &pattern)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(pattern); });
}

// The countries that write the day first, by what their documents print.
const QRegularExpression &dayFirstCountry()
{
    static const QRegularExpression pattern = compiledDatePattern(QStringLiteral(
        // dollars of Australia, New Zealand and Singapore; pounds, euros, rupees, rand
        R"((?<![\p{L}])(?:A|AU|NZ|S|SG)\$|[£€₹]|\bRs\.?\s?\d|(?<![\p{L}\p{N}$])R\s?\d{1,3}(?:[ ,]\d{3})*[.,]\d{2}(?!\d))"
        R"(|\b(?:AUD|NZD|GBP|EUR|INR|SGD|ZAR)\b)"
        // business, company and tax numbers
        R"(|\b(?:ABN|ACN|NZBN|UEN|CIN|GSTIN|VAT)\b)"
        // a British postcode, an Australian state with its postcode
        R"(|\b[A-Z]{1,2}\d[A-Z\d]? \d[ABD-HJLNP-UW-Z]{2}\b|\b(?:NSW|VIC|QLD|WA|SA|TAS|ACT|NT)\s+\d{4}\b)"
        // telephone codes: UK, Australia, New Zealand, Singapore, India, Ireland, South Africa
        R"(|\+\s?(?:44|61|64|65|91|353|27)\b)"));
    return pattern;
}

// The United States: a state with its ZIP code, an employer identification number.
const QRegularExpression &monthFirstCountry()
{
    static const QRegularExpression pattern = compiledDatePattern(QStringLiteral(
        R"(\b(?<state>AL|AK|AZ|AR|CA|CO|CT|DE|DC|FL|GA|HI|ID|IL|IN|IA|KS|KY|LA|ME|MD|MA|MI|MN|MS|MO|MT|NE|NV|NH|NJ)"
        R"(|NM|NY|NC|ND|OH|OK|OR|PA|RI|SC|SD|TN|TX|UT|VT|VA|WA|WV|WI|WY)\s+(?<zip>\d{5})(?:-\d{4})?\b|\bEIN\b)"));
    return pattern;
}

// A ZIP code's first digit is the region of its state: "DE 80333" is a German postcode after
// the country's letters, not an address in Delaware.
bool zipFitsState(QStringView state, QChar firstDigit)
{
    static const std::array<const char *, 10> regions{
        "CT MA ME NH NJ RI VT", "DE NY PA",          "DC MD NC SC VA WV", "AL FL GA MS TN", "IN KY MI OH",
        "IA MN MT ND SD WI",    "IL KS MO NE",       "AR LA OK TX",       "AZ CO ID NM NV UT WY",
        "AK CA HI OR WA"};
    const int region = firstDigit.digitValue();
    return region >= 0 && region <= 9 && QLatin1StringView(regions[region]).contains(state);
}

bool showsTheUnitedStates(const QStringList &lines)
{
    for (const QString &line : lines) {
        QRegularExpressionMatchIterator found = monthFirstCountry().globalMatch(line);
        while (found.hasNext()) {
            const QRegularExpressionMatch match = found.next();
            if (match.capturedView(u"state").isEmpty()
                || zipFitsState(match.capturedView(u"state"), match.capturedView(u"zip").front()))
                return true;
        }
    }
    return false;
}

// Canada writes numeric dates either way (and year first), so a Canadian document tells nothing.
const QRegularExpression &unsettledCountry()
{
    static const QRegularExpression pattern = compiledDatePattern(
        QStringLiteral(R"(\bGST/HST\b|\bHST\b|(?<![\p{L}])(?:C|CA)\$|\bCAD\b)"
                       R"(|\b(?:AB|BC|MB|NB|NL|NS|NT|NU|ON|PE|QC|SK|YT)\s+[A-Z]\d[A-Z]\s?\d[A-Z]\d\b)"));
    return pattern;
}

}

std::optional<bool> monthFirstByWrittenDates(const QString &text, const QList<DateRecognizer::Match> &monthFirst,
                                             const QList<DateRecognizer::Match> &dayFirst)
{
    QHash<qsizetype, QDate> dayFirstAt;
    for (const DateRecognizer::Match &match : dayFirst)
        dayFirstAt.insert(match.start, match.date.date());

    // A date written with its month in words reads the same in either order.
    QList<QDate> writtenOut;
    QList<std::pair<QDate, QDate>> ambiguous; // month first, day first
    for (const DateRecognizer::Match &match : monthFirst) {
        const auto other = dayFirstAt.constFind(match.start);
        if (other == dayFirstAt.constEnd())
            continue;
        const QDate date = match.date.date();
        if (*other != date) {
            ambiguous.append({date, *other});
            continue;
        }
        const QStringView written = QStringView(text).sliced(match.start, match.length);
        if (std::any_of(written.begin(), written.end(), [](QChar unit) { return unit.isLetter(); })
            && DateRecognizer::namesMonth(written))
            writtenOut.append(date);
    }

    // The day and the month only: a date written out without its year takes the nearest one.
    const auto isWrittenOut = [&writtenOut](QDate date) {
        return std::any_of(writtenOut.begin(), writtenOut.end(), [date](QDate written) {
            return written.month() == date.month() && written.day() == date.day();
        });
    };
    int monthFirstVotes = 0;
    int dayFirstVotes = 0;
    for (const auto &[monthFirstDate, dayFirstDate] : ambiguous) {
        monthFirstVotes += isWrittenOut(monthFirstDate);
        dayFirstVotes += isWrittenOut(dayFirstDate);
    }
    if (monthFirstVotes > 0 && dayFirstVotes == 0)
        return true;
    if (dayFirstVotes > 0 && monthFirstVotes == 0)
        return false;
    return std::nullopt;
}

std::optional<bool> monthFirstByCountry(const QStringList &lines)
{
    if (anyLineMatches(lines, unsettledCountry()))
        return std::nullopt;
    const bool dayFirst = anyLineMatches(lines, dayFirstCountry());
    const bool monthFirst = showsTheUnitedStates(lines);
    if (dayFirst == monthFirst)
        return std::nullopt;
    return monthFirst;
}

}
