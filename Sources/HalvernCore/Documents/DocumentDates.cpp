#include "HalvernCore/Documents/DocumentDates.h"

#include "HalvernCore/Documents/DocumentDateOrder.h"
#include "HalvernCore/Documents/DocumentIssueDate.h"
#include "HalvernCore/Documents/DocumentText.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QtGlobal>

#include <algorithm>

namespace DocumentUnderstanding {

namespace {

constexpr qsizetype scannedLines = 401;
constexpr qsizetype reportedLines = 400;
constexpr qsizetype longestLabelLine = 39; // characters

constexpr qint64 fallbackPastMilliseconds = 630'720'000'000;
constexpr qint64 fallbackAheadMilliseconds = 172'800'000;

// Digits in user-perceived characters: a digit carrying a combining mark is still one.
qsizetype numberCount(const QString &text)
{
    qsizetype count = 0;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end != -1; end = clusters.toNextBoundary()) {
        const QStringView cluster = QStringView(text).sliced(start, end - start);
        if (!cluster.isEmpty() && QChar::isNumber(cluster.toUcs4().first()))
            ++count;
        start = end;
    }
    return count;
}

// The word must start a word; its end needs no boundary ("date" finds "dated").
QRegularExpression compiledLabel(const QString &nearWord)
{
    return compiledDatePattern(QStringLiteral("\\b") + QRegularExpression::escape(nearWord));
}

// A near word's pattern: those of the fixed label tables are compiled once, on first use.
QRegularExpression labelPattern(const QString &nearWord)
{
    static const QHash<QString, QRegularExpression> known = [] {
        QHash<QString, QRegularExpression> patterns;
        for (const DateLabels *labels : {&dueDateLabels(), &expiryLabels(), &documentDateLabels()}) {
            for (const QString &word : labels->nearWords)
                patterns.insert(word, compiledLabel(word));
        }
        return patterns;
    }();
    const auto found = known.constFind(nearWord);
    return found != known.constEnd() ? *found : compiledLabel(nearWord);
}
}

const DateLabels &dueDateLabels()
{
    static const DateLabels labels{
        {"due date", "payment due", "pay by", "due on", "due by", "amount due by",
         // French, German, Dutch, Spanish, Italian, Portuguese
         "date d'échéance", "date d’échéance", "échéance", "date limite de paiement", "à payer avant",
         "payer avant", "régler avant", "fällig am", "fälligkeitsdatum", "zahlbar bis", "vervaldatum",
         "te betalen vóór", "te betalen voor", "fecha de vencimiento", "vencimiento", "data di scadenza", "scadenza",
         "data de vencimento", "vencimento",
         "last date for payment", "last date of payment", "last day for payment", "payable by", "pay before",
         "direct debit date", "debit date", "collection date", "date of collection",
         "due"},
        {},
    };
    return labels;
}

const DateLabels &expiryLabels()
{
    static const DateLabels labels{
        {"date of expiry", "expiry", "expires", "expiration", "valid until", "valid thru", "valid through",
         "renewal date", "warranty ends", "coverage ends",
         "cover ends", "valid to", "valid till", "guaranteed until", "expire", "active until", "good until",
         "good through", "good thru", "redeem by", "membership ends", "subscription ends", "valid upto", "valid up to",
         "renews on", "exp date", "exp:", "exp.", "exp "},
        {},
    };
    return labels;
}

const DateLabels &coverEndLabels()
{
    // Words that end a cover or a term, too loose for a statement's or a payslip's period.
    static const DateLabels labels{
        {"term ends", "policy end", "end date", "cover end", "end of cover", "term end", "end of term", "ends",
         "ending", "end on", "through", "until"},
        {},
    };
    return labels;
}

const DateLabels &issueLabelsOf(DocKind kind)
{
    // The day a booking or a ticket was bought, not the day of the stay or the journey.
    static const DateLabels booked{
        {"order date", "booked", "booking date", "date of booking", "booking made", "date of reservation",
         "reservation made", "reservation date",
         "reserved on", "purchased", "purchase date", "date of purchase", "issued", "date of issue", "issue date",
         "transaction date"},
        {},
    };
    // The day the pay is paid, not the days of the period it pays.
    static const DateLabels paid{
        {"pay date", "payment date", "date paid", "paid on", "pay day", "payday", "check date", "cheque date",
         "credit"}, {}};
    // The day a statement is drawn up; its period's end serves where none is printed.
    static const DateLabels stated{
        {"statement date", "closing date", "date of statement", "date of issue", "issue date", "issued",
         "period end"},
        {}};
    // A warranty's registration is dated when it was registered, not when the goods were bought.
    static const DateLabels registered{
        {"registration date", "date of registration", "registered on", "registered", "date of issue", "issue date"},
        {}};
    // A test's report is dated when its results were reported, not when the sample was taken.
    static const DateLabels reported{{"report date", "date of report", "date reported", "reported"}, {}};
    static const DateLabels none{};
    switch (kind) {
    case DocKind::medical:
        return reported;
    case DocKind::warranty:
        return registered;
    case DocKind::ticket:
    case DocKind::booking:
        return booked;
    case DocKind::payslip:
        return paid;
    case DocKind::bankStatement:
        return stated;
    default:
        return none;
    }
}

namespace {

// What joins the two ends of a range of dates.
const QRegularExpression &dateRange()
{
    static const QRegularExpression range = compiledDatePattern(
        QStringLiteral(R"((?:\s(?:to|through|thru|until|till|and ending|ending|au|bis|tot)\s|\s?[–—-]\s?))"));
    return range;
}

// The same, where the joint cannot be part of a date: a word, or a dash with a space or an en dash.
const QRegularExpression &spacedRange()
{
    static const QRegularExpression range = compiledDatePattern(
        QStringLiteral(R"((?:\s(?:to|through|thru|until|till|au|bis|tot)\s|\s[–—-]\s|[–—]))"));
    return range;
}

}

std::optional<QDateTime> periodEnd(const QList<DatedLine> &lines, const QStringList &allLines,
                                   const QStringList &periodWords, qsizetype anyRangeBefore, const QDateTime &now)
{
    const QRegularExpression &range = dateRange();
    const qint64 earliest = now.toMSecsSinceEpoch() - 40 * yearMilliseconds;
    const qint64 latest = now.toMSecsSinceEpoch() + 15 * yearMilliseconds;
    for (const DatedLine &datedLine : lines) {
        if (datedLine.dates.size() < 2 || datedLine.dates.first() >= datedLine.dates.last())
            continue;
        const QString lower = DocumentText::lowerCase(datedLine.line);
        if (!lower.contains(range))
            continue;
        // The period's label may stand on its own line above the range.
        const QString above = datedLine.index > 0 && datedLine.index - 1 < allLines.size()
            ? DocumentText::lowerCase(allLines[datedLine.index - 1])
            : QString();
        const bool labelled = containsAny(lower, periodWords)
            || (DocumentText::characterCount(above) <= longestLabelLine && containsAny(above, periodWords));
        if (!labelled && datedLine.index >= anyRangeBefore)
            continue;
        const qint64 end = datedLine.dates.last().toMSecsSinceEpoch();
        if (end > earliest && end < latest)
            return datedLine.dates.last();
    }
    return std::nullopt;
}

const QStringList &coverPeriodWords()
{
    static const QStringList words{"period", "term", "cover", "coverage", "premium", "policy", "lease", "tenancy",
                                   "agreement", "contract", "insurance", "valid", "effective", "from", "warranty",
                                   "guarantee", "plan", "subscription", "trip", "travel"};
    return words;
}

const QStringList &statementPeriodWords()
{
    static const QStringList words{"period", "statement", "from", "opening", "closing", "cycle"};
    return words;
}

const DateLabels &documentDateLabels()
{
    // The issue date's own labels come first, then the bare word for a date in each language;
    // an order date is taken only where nothing else names one.
    static const DateLabels labels{
        {"invoice date", "statement date", "date of issue", "issue date", "issued", "date de facture",
         "date de la facture", "date facture", "date d'émission", "date d’émission", "rechnungsdatum",
         "belegdatum", "ausstellungsdatum", "factuurdatum", "fecha de factura", "fecha de emisión",
         "fecha factura", "data fattura", "data della fattura", "data di emissione", "data da fatura",
         "data de emissão", "facture du", "rechnung vom", "bill date", "receipt date", "closing date", "date:",
         "date", "datum",
         "fecha", "data",
         // a day something was bought or booked: a job's booking is not its receipt's date
         "booked", "reserved on", "purchased", "order date", "order placed", "placed on"},
        {"birth", "dob", "due", "expir", "valid", "renewal", "check-out", "check out",
         // a due, delivery, order or period date, in the same languages
         "échéance", "écheance", "echéance", "echeance", "limite", "avant", "prélèvement", "prélevé", "fällig",
         "zahlbar", "vervaldatum", "betalen", "vencimiento", "scadenza", "vencimento", "order date",
         "date of order", "commande", "bestelldatum", "besteldatum", "delivery", "livraison", "lieferdatum",
         "leverdatum", "leveringsdatum", "entrega", "consegna", "period", "période", "zeitraum", "periode",
         "periodo",
         // a day that is planned, or long past, rather than the document's own
         "scheduled", "joining", "of purchase", "next", "start", "begin", "commenc", "end date", "ending",
         // another event's day: a stay, a journey, an appointment, a loss
         "arrival", "departure", "check-in", "check in", "travel", "journey", "pick-up", "pickup", "appointment",
         "incident", "accident", "effective"},
    };
    return labels;
}

const QStringList &calendarMonthWords()
{
    static const QStringList words{"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    return words;
}

const QRegularExpression &calendarYearRegex()
{
    static const QRegularExpression pattern = compiledDatePattern(QStringLiteral(R"((19|20)\d{2})"));
    return pattern;
}

const QStringList &fallbackUnfitWords()
{
    static const QStringList words{"birth", "dob", "expir", "valid", "due",
                                   // a due date in French, German, Dutch, Spanish, Italian, Portuguese
                                   "échéance", "écheance", "echéance", "echeance", "avant", "fällig", "zahlbar",
                                   "vervaldatum", "vencimiento", "scadenza", "vencimento"};
    return words;
}

const DateRecognizer &dateDetector()
{
    static const DateRecognizer recognizer;
    return recognizer;
}

namespace {

// A line of at most three characters and no letter: a rule or a speck read as text.
bool isCrumb(const QString &line)
{
    return DocumentText::characterCount(line) <= 3
        && std::none_of(line.begin(), line.end(), [](QChar unit) { return unit.isLetter(); });
}

// The stamp a browser prints on each page: the moment of printing at the head, then the
// page's title ("3/9/26, 4:05 PM   Your basket"), or at the foot after the page's address.
// A till may print its moment the same way, so a stamp at the head counts only as the
// document's first line or repeated with the same title on a later page.
bool isPrintStamp(const QStringList &lines, qsizetype index)
{
    static const QRegularExpression stamp = compiledDatePattern(QStringLiteral(
        R"(^\d{1,4}[./-]\d{1,2}[./-]\d{1,4},\s*\d{1,2}:\d{2}(?::\d{2})?(?:\s?[AaPp]\.?[Mm]\.?)?(?:\s{2,}|\t|$))"));
    // At the foot the stamp follows the page's address or its count ("Page 1 of 2", "1/2"), or
    // comes before the count.
    static const QRegularExpression addressThenStamp = compiledDatePattern(QStringLiteral(
        R"((?:(?:://|\bwww\.)\S*.*\s|^(?:[Pp]age\s+)?\d{1,3}\s*(?:of|/)\s*\d{1,3}\s+))"
        R"(\d{1,4}[./-]\d{1,2}[./-]\d{1,4},\s*\d{1,2}:\d{2}(?::\d{2})?(?:\s?[AaPp]\.?[Mm]\.?)?$)"
        R"(|^\d{1,4}[./-]\d{1,2}[./-]\d{1,4},\s*\d{1,2}:\d{2}(?::\d{2})?(?:\s?[AaPp]\.?[Mm]\.?)?)"
        R"(\s+(?:[Pp]age\s+)?\d{1,3}\s*(?:of|/)\s*\d{1,3}$)"));
    const QString &line = lines[index];
    if (line.contains(addressThenStamp))
        return true;
    const QRegularExpressionMatch head = stamp.match(line);
    if (!head.hasMatch())
        return false;
    if (index == 0)
        return true;
    const QString title = line.mid(head.capturedEnd()).trimmed();
    if (title.isEmpty())
        return false;
    for (qsizetype other = 0; other < lines.size(); ++other) {
        if (other == index)
            continue;
        const QRegularExpressionMatch again = stamp.match(lines[other]);
        if (again.hasMatch() && lines[other].mid(again.capturedEnd()).trimmed() == title)
            return true;
    }
    return false;
}

// A mail printed from a web mail client keeps its header block: a "Sent:" or "Date:" line
// near a "From:" line that gives an address and a "To:" or "Subject:" line; or a sender's
// address beside the moment it was sent. That is the mail's date, not the date of what it
// carries. An invoice's own "From:" / "To:" / "Date:" block names no address.
bool isMailHeader(const QStringList &lines, qsizetype index)
{
    static const QRegularExpression dated
        = compiledDatePattern(QStringLiteral(R"(^(?:sent|date|received|envoyé|gesendet)\s*:)"));
    static const QRegularExpression from = compiledDatePattern(QStringLiteral(R"(^(?:from|de|von)\s*:.*@)"));
    static const QRegularExpression field
        = compiledDatePattern(QStringLiteral(R"(^(?:to|cc|subject|à|objet|an|betreff)\s*:)"));
    static const QRegularExpression addressAndTime
        = compiledDatePattern(QStringLiteral(R"(<[^<>\s@]+@[^<>\s]+>.*\d{1,2}:\d{2})"));
    // A web mail may print the moment alone under the sender's address ("Thu 16/04/2026 16:20").
    static const QRegularExpression dayAndTime = compiledDatePattern(QStringLiteral(
        R"(^(?:mon|tue|wed|thu|fri|sat|sun)[a-z]*\.?,?\s+\S.*\d{1,2}:\d{2}(?::\d{2})?(?:\s?[ap]\.?m\.?)?$)"));
    static const QRegularExpression addressOnly
        = compiledDatePattern(QStringLiteral(R"(<[^<>\s@]+@[^<>\s]+>\s*$)"));
    const QString lower = DocumentText::lowerCase(lines[index]);
    if (lower.contains(addressAndTime))
        return true;
    // Gmail names the addressee without a colon ("to me", "to aroha.t@…").
    static const QRegularExpression addressee = compiledDatePattern(QStringLiteral(R"(^to\h+(?:me\b|\S+@))"));
    if (lower.contains(dayAndTime) && index > 0 && DocumentText::lowerCase(lines[index - 1]).contains(addressOnly)
        && index + 1 < lines.size()) {
        const QString next = DocumentText::lowerCase(lines[index + 1]);
        if (next.contains(field) || next.contains(addressee))
            return true;
    }
    if (!lower.contains(dated))
        return false;
    bool hasFrom = false;
    bool hasField = false;
    for (qsizetype near = std::max<qsizetype>(0, index - 3); near <= index + 3 && near < lines.size(); ++near) {
        if (near == index)
            continue;
        const QString nearLower = DocumentText::lowerCase(lines[near]);
        hasFrom = hasFrom || nearLower.contains(from);
        hasField = hasField || nearLower.contains(field);
    }
    return hasFrom && hasField;
}

// "5th Mar '26": a day and a month the recogniser read without their year, followed by the
// year in two digits after an apostrophe. The day nearest to now would be a guess; the year is
// written. Gives the date and the length of its text.
std::pair<QDateTime, qsizetype> withShortYear(const QString &searched, const DateRecognizer::Match &match,
                                              const QDateTime &now)
{
    static const QRegularExpression shortYear
        = compiledDatePattern(QStringLiteral(R"(^,?\h*['’‘](\d{2})(?!\d))"));
    static const QRegularExpression writesYear = compiledDatePattern(QStringLiteral(R"(\d{3,4}|['’‘]\d{2})"));
    const QString written = searched.sliced(match.start, match.length);
    const bool hasMonthName = std::any_of(written.begin(), written.end(), [](QChar unit) { return unit.isLetter(); });
    if (written.contains(writesYear) || !hasMonthName)
        return {match.date, match.length};
    const QRegularExpressionMatch year
        = shortYear.match(QStringView(searched).sliced(match.start + match.length).left(8));
    if (!year.hasMatch())
        return {match.date, match.length};
    int full = 2000 + year.captured(1).toInt();
    if (full > now.date().year() + 20)
        full -= 100;
    const QDate day(full, match.date.date().month(), match.date.date().day());
    if (!day.isValid())
        return {match.date, match.length};
    return {QDateTime(day, match.date.time(), match.date.timeZone()), match.length + year.capturedEnd()};
}
}

QList<DatedLine> datedLines(const QStringList &lines, const QDateTime &now, const DateRecognizer &recognizer)
{
    const qsizetype scanned = std::min(lines.size(), scannedLines);

    // Only the lines that may hold a date are handed to the recogniser, one per line of its
    // text; the others could only cost it time.
    QList<qsizetype> searchedLines;
    QList<qsizetype> starts;
    QString searched;
    for (qsizetype index = 0; index < scanned; ++index) {
        if (!DateRecognizer::mayHoldDate(lines[index]) || isPrintStamp(lines, index) || isMailHeader(lines, index))
            continue;
        if (!starts.isEmpty())
            searched += u'\n';
        searchedLines.append(index);
        starts.append(searched.size());
        searched += lines[index];
    }

    // The document's own order for its ambiguous numeric dates, decided once for all of them:
    // from its written-out dates, else from the country it shows, else the recogniser's.
    const QList<DateRecognizer::Match> monthFirst = recognizer.inOrder(true).matches(searched, now);
    const QList<DateRecognizer::Match> dayFirst = recognizer.inOrder(false).matches(searched, now);
    std::optional<bool> readsMonthFirst = monthFirstByWrittenDates(searched, monthFirst, dayFirst);
    if (!readsMonthFirst)
        readsMonthFirst = monthFirstByCountry(lines.first(scanned));
    const QList<DateRecognizer::Match> &matches
        = readsMonthFirst.value_or(recognizer.readsMonthFirst()) ? monthFirst : dayFirst;

    QList<QList<QDateTime>> datesByLine(scanned);
    QList<QList<qsizetype>> columnsByLine(scanned);
    QList<QList<qsizetype>> endsByLine(scanned);
    for (const DateRecognizer::Match &match : matches) {
        if (!looksLikeCalendarDate(searched.sliced(match.start, match.length)))
            continue;
        const auto holder = std::upper_bound(starts.begin(), starts.end(), match.start) - 1;
        const qsizetype lineIndex = searchedLines[holder - starts.begin()];
        const auto [date, length] = withShortYear(searched, match, now);
        datesByLine[lineIndex].append(date);
        columnsByLine[lineIndex].append(match.start - *holder);
        endsByLine[lineIndex].append(match.start + length - *holder);
    }

    QList<DatedLine> result;
    for (qsizetype index = 0; index < std::min(scanned, reportedLines); ++index) {
        QList<QDateTime> dates = datesByLine[index];
        QList<qsizetype> columns = columnsByLine[index];
        QList<qsizetype> ends = endsByLine[index];
        // A label on its own short line, with its date on the line below; recognition may
        // put a crumb or two of a ruled box between them ("|", "1").
        if (dates.isEmpty() && DocumentText::characterCount(lines[index]) <= longestLabelLine) {
            qsizetype below = index + 1;
            while (below < scanned && below <= index + 3 && datesByLine[below].isEmpty() && isCrumb(lines[below]))
                ++below;
            if (below < scanned && below <= index + 3) {
                dates = datesByLine[below];
                columns = QList<qsizetype>(dates.size(), lines[index].size());
                ends = columns;
            }
        }
        if (!dates.isEmpty())
            result.append({lines[index], dates, index, columns, ends});
    }
    return result;
}

QRegularExpression compiledDatePattern(const QString &source)
{
    QRegularExpression pattern(source, QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid())
        qFatal("A date rule pattern does not compile: %s", qPrintable(pattern.errorString()));
    pattern.optimize();
    return pattern;
}

bool containsAny(const QString &text, const QStringList &words)
{
    return std::any_of(words.begin(), words.end(), [&](const QString &word) { return text.contains(word); });
}

bool namedInASentence(const QString &lowerText, const QString &nearWord)
{
    static const QRegularExpression determiner = compiledDatePattern(QStringLiteral(
        R"(\b(?:this|that|the|a|an|any|which|your|our|same|new|another|such|later|earlier|other)\s+$)"));
    if (nearWord.contains(u' '))
        return false;
    for (qsizetype at = lowerText.indexOf(nearWord); at >= 0; at = lowerText.indexOf(nearWord, at + 1)) {
        if (!lowerText.left(at).contains(determiner))
            return false;
    }
    return true;
}

bool looksLikeCalendarDate(const QString &matchedText)
{
    const qsizetype digits = numberCount(matchedText);
    // The month names of the other languages read count as well ("5. Mai 2014").
    const bool hasMonthWord
        = containsAny(matchedText.toLower(), calendarMonthWords()) || DateRecognizer::namesMonth(matchedText);
    const bool hasYear = matchedText.contains(calendarYearRegex());

    if (hasYear)
        return hasMonthWord || digits > 5;
    if (hasMonthWord && digits >= 1)
        return true;
    return digits > 5
        && (matchedText.contains(u'/') || matchedText.contains(u'-') || matchedText.contains(u'.'));
}

namespace {

// A row of labelled cells ("Joined 12/07/2021  Pay date 31/03/2025") gives each label the
// dates after it; the dates ahead of the label follow, nearest first, for a label written last.
// A label naming an end takes the last of the dates after it first.
QList<QDateTime> datesAfterLabel(const DatedLine &datedLine, const QString &lowerLine,
                                 const QRegularExpression &label, bool namesAnEnd)
{
    if (datedLine.columns.size() != datedLine.dates.size()) {
        QList<QDateTime> dates = datedLine.dates;
        if (namesAnEnd)
            std::reverse(dates.begin(), dates.end());
        return dates;
    }
    const QRegularExpressionMatch found = label.match(lowerLine);
    const qsizetype labelEnd = found.hasMatch() ? found.capturedEnd() : 0;
    QList<QDateTime> after;
    QList<QDateTime> before;
    for (qsizetype at = 0; at < datedLine.dates.size(); ++at) {
        if (datedLine.columns[at] >= labelEnd)
            after.append(datedLine.dates[at]);
        else
            before.prepend(datedLine.dates[at]);
    }
    if (namesAnEnd)
        std::reverse(after.begin(), after.end());
    return after + before;
}

}

std::optional<QDateTime> date(const QList<DatedLine> &lines, const QStringList &nearWords,
                              const QDateTime &now, const QStringList &avoidWords)
{
    const qint64 earliest = now.toMSecsSinceEpoch() - 40 * yearMilliseconds;
    const qint64 latest = now.toMSecsSinceEpoch() + 15 * yearMilliseconds;

    QStringList lowerLines;
    lowerLines.reserve(lines.size());
    for (const DatedLine &datedLine : lines)
        lowerLines.append(DocumentText::lowerCase(datedLine.line));

    for (const QString &nearWord : nearWords) {
        const QRegularExpression label = labelPattern(nearWord);
        QStringList barring;
        for (const QString &avoidWord : avoidWords) {
            if (!nearWord.contains(avoidWord))
                barring.append(avoidWord);
        }

        for (qsizetype index = 0; index < lines.size(); ++index) {
            const QString &line = lowerLines[index];
            // The pattern is the word itself after a boundary: a line without the word
            // needs no match.
            if (!line.contains(nearWord) || !line.contains(label) || containsAny(line, barring))
                continue;
            if (namedInASentence(line, nearWord))
                continue;
            // "Start/End Date 11/03/25 - 12/02/25": a label naming an end takes the last day.
            const bool namesAnEnd
                = nearWord.contains(QLatin1StringView("closing")) || nearWord.contains(QLatin1StringView("end"));
            const QList<QDateTime> candidates = datesAfterLabel(lines[index], line, label, namesAnEnd);
            for (const QDateTime &candidate : candidates) {
                const qint64 moment = candidate.toMSecsSinceEpoch();
                if (moment > earliest && moment < latest)
                    return candidate;
            }
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> dateBelowHeading(const QList<DatedLine> &lines, const QStringList &allLines,
                                          const QStringList &nearWords, const QDateTime &now)
{
    const qint64 earliest = now.toMSecsSinceEpoch() - 40 * yearMilliseconds;
    const qint64 latest = now.toMSecsSinceEpoch() + 15 * yearMilliseconds;
    QHash<qsizetype, const DatedLine *> datedAt;
    for (const DatedLine &datedLine : lines)
        datedAt.insert(datedLine.index, &datedLine);

    const qsizetype read = std::min(allLines.size(), reportedLines);
    for (qsizetype heading = 0; heading < read; ++heading) {
        if (datedAt.contains(heading) || !allLines[heading].contains(u'\t'))
            continue;
        const QStringList cells = allLines[heading].split(u'\t');
        qsizetype column = -1;
        for (qsizetype cell = 0; cell < cells.size() && column < 0; ++cell) {
            const QString lower = DocumentText::lowerCase(cells[cell]);
            for (const QString &nearWord : nearWords) {
                if (lower.contains(nearWord) && lower.contains(labelPattern(nearWord))) {
                    column = cell;
                    break;
                }
            }
        }
        if (column < 0)
            continue;
        for (qsizetype row = heading + 1; row <= heading + 3 && row < read; ++row) {
            const DatedLine *datedRow = datedAt.value(row);
            if (!datedRow || datedRow->columns.size() != datedRow->dates.size()
                || datedRow->line.count(u'\t') != cells.size() - 1)
                continue;
            // The cell's span in the row.
            qsizetype start = 0;
            for (qsizetype cell = 0; cell < column; ++cell)
                start = datedRow->line.indexOf(u'\t', start) + 1;
            qsizetype end = datedRow->line.indexOf(u'\t', start);
            if (end < 0)
                end = datedRow->line.size();
            for (qsizetype at = 0; at < datedRow->dates.size(); ++at) {
                const qint64 moment = datedRow->dates[at].toMSecsSinceEpoch();
                if (datedRow->columns[at] >= start && datedRow->columns[at] < end && moment > earliest
                    && moment < latest)
                    return datedRow->dates[at];
            }
        }
    }
    return std::nullopt;
}

bool labelsAnUnreadDate(const QList<DatedLine> &lines, const QStringList &allLines, const QStringList &nearWords)
{
    QSet<qsizetype> dated;
    for (const DatedLine &datedLine : lines)
        dated.insert(datedLine.index);
    const qsizetype read = std::min(allLines.size(), reportedLines);
    for (qsizetype index = 0; index < read; ++index) {
        if (dated.contains(index))
            continue;
        const QString lower = DocumentText::lowerCase(allLines[index]);
        for (const QString &nearWord : nearWords) {
            if (!lower.contains(nearWord))
                continue;
            // The label's value: the first word after it and its separators, digits and marks only.
            static const QRegularExpression value
                = compiledDatePattern(QStringLiteral(R"(^[\s:=|.#-]*([^\s\p{L}]+)(?:\s|$))"));
            const QRegularExpressionMatch label = labelPattern(nearWord).match(lower);
            if (!label.hasMatch())
                continue;
            const QRegularExpressionMatch written = value.match(lower.mid(label.capturedEnd()));
            if (written.hasMatch() && numberCount(written.captured(1)) >= 6)
                return true;
        }
    }
    return false;
}

std::optional<QDateTime> firstPlausibleDate(const QList<DatedLine> &lines, const QDateTime &now,
                                            const QStringList &allLines, SentenceDays sentenceDays)
{
    const QList<QStringList> labelled = labelCells(lines, allLines);
    const qint64 earliest = now.toMSecsSinceEpoch() - fallbackPastMilliseconds;
    const qint64 latest = now.toMSecsSinceEpoch() + fallbackAheadMilliseconds;

    // The first day of a period is not the day the document was drawn up, nor is it for a
    // short line above that borrows the period's dates.
    QList<QList<QDateTime>> periods;
    for (const DatedLine &datedLine : lines) {
        if (datedLine.dates.size() >= 2 && datedLine.dates.first() < datedLine.dates.last()
            && DocumentText::lowerCase(datedLine.line).contains(spacedRange()))
            periods.append(datedLine.dates);
    }
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const DatedLine &datedLine = lines[index];
        if (containsAny(datedLine.line.toLower(), fallbackUnfitWords()) || periods.contains(datedLine.dates))
            continue;
        // Nor is a day the line says is another paper's or another event's; a short line that
        // borrows the dates below reads with the cells of the line that holds them.
        QStringList cells = labelled[index];
        const DatedLine *holder = &datedLine;
        if (index + 1 < lines.size() && lines[index + 1].dates == datedLine.dates
            && lines[index + 1].index <= datedLine.index + 3) {
            holder = &lines[index + 1];
            if (containsAny(lines[index + 1].line.toLower(), fallbackUnfitWords()))
                continue;
            const QStringList lent = dateCells(lines[index + 1]);
            for (qsizetype at = 0; at < cells.size(); ++at)
                cells[at] += u'\n' + lent[at];
        }
        for (qsizetype at = 0; at < datedLine.dates.size(); ++at) {
            const qint64 moment = datedLine.dates[at].toMSecsSinceEpoch();
            if (moment > earliest && moment <= latest && !cellNamesAnotherDay(cells[at])
                && !containsAny(cells[at], fallbackUnfitWords())
                && !namesAMonthOnly(*holder, at)
                && !(sentenceDays == SentenceDays::passOver && endsASentence(*holder, at)))
                return datedLine.dates[at];
        }
    }
    return std::nullopt;
}

}
