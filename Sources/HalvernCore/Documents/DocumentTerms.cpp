#include "HalvernCore/Documents/DocumentTerms.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtGlobal>

#include <algorithm>

namespace DocumentUnderstanding {

namespace {

constexpr int longestPaymentTerm = 120;             // days

bool withinWindow(const QDateTime &candidate, const QDateTime &now)
{
    const qint64 moment = candidate.toMSecsSinceEpoch();
    return moment > now.toMSecsSinceEpoch() - 40 * yearMilliseconds
        && moment < now.toMSecsSinceEpoch() + 15 * yearMilliseconds;
}

bool before(const QDateTime &candidate, const std::optional<QDateTime> &documentDate)
{
    return documentDate && candidate.date() < documentDate->date();
}

// Kinds whose own periods (a bill's, a payslip's, a statement's) are no cover or term.
bool hasOwnPeriods(DocKind kind)
{
    return kind == DocKind::bill || kind == DocKind::invoice || kind == DocKind::receipt || kind == DocKind::payslip
        || kind == DocKind::bankStatement || kind == DocKind::taxForm;
}

bool hasCover(DocKind kind)
{
    return kind == DocKind::insurance || kind == DocKind::warranty || kind == DocKind::contract;
}

// Kinds that may set a day for a payment. A problem set "due in class" or a payslip's period
// is no payment due; a policy's premium or a lease's deposit may be, where a label says so.
bool hasDueDate(DocKind kind)
{
    switch (kind) {
    case DocKind::warranty:
    case DocKind::study:
    case DocKind::resume:
    case DocKind::manual:
    case DocKind::medical:
    case DocKind::identity:
    case DocKind::payslip:
        return false;
    default:
        return true;
    }
}

// "Due for renewal", "due to expire": the word speaks of something else than a payment.
bool dueForSomethingElse(const QList<DatedLine> &dated, const QDateTime &day)
{
    static const QRegularExpression elsewhere = compiledDatePattern(QStringLiteral(
        R"(\bdue\s+(?:for\s+(?:renewal|review|service|inspection|replacement)|to\s+(?:expire|end|start|begin|renew)))"));
    return std::any_of(dated.begin(), dated.end(), [&](const DatedLine &datedLine) {
        return datedLine.dates.contains(day) && DocumentText::lowerCase(datedLine.line).contains(elsewhere);
    });
}

// Whether the date that starts at a column of a line is written without its year ("on or
// just after 20 February.", "due Mar 3"); numeric dates always carry one.
bool writtenWithoutYear(const QString &line, qsizetype column)
{
    static const QRegularExpression dayAndMonth = compiledDatePattern(QStringLiteral(
        R"(^(?:\d{1,2}(?:st|nd|rd|th)?\s+(?:of\s+)?\p{L}{3,}\.?|\p{L}{3,}\.?\s+\d{1,2}(?:st|nd|rd|th)?\b))"));
    static const QRegularExpression year
        = compiledDatePattern(QStringLiteral(R"(^[\s,]*(?:['’]\d{2}\b|\d{2,4}\b))"));
    const QString rest = line.mid(column);
    const QRegularExpressionMatch date = dayAndMonth.match(rest);
    return date.hasMatch() && !rest.mid(date.capturedEnd()).contains(year);
}

// A day written without its year is read as the one nearest to now; the one it means is the
// first such day from the document's own date.
QDateTime fromDocumentDate(const QList<DatedLine> &dated, const QDateTime &day,
                           const std::optional<QDateTime> &documentDate)
{
    if (!documentDate)
        return day;
    const bool yearless = std::any_of(dated.begin(), dated.end(), [&](const DatedLine &datedLine) {
        if (datedLine.columns.size() != datedLine.dates.size())
            return false;
        for (qsizetype at = 0; at < datedLine.dates.size(); ++at) {
            if (datedLine.dates[at] == day && datedLine.columns[at] < datedLine.line.size()
                && writtenWithoutYear(datedLine.line, datedLine.columns[at]))
                return true;
        }
        return false;
    });
    if (!yearless)
        return day;
    QDate meant(documentDate->date().year(), day.date().month(), day.date().day());
    if (!meant.isValid())
        return day;
    if (meant < documentDate->date())
        meant = meant.addYears(1);
    return QDateTime(meant, day.time(), day.timeZone());
}

// Kinds that ask for payment in a sentence; a paid receipt's "next payment will be taken"
// is the next charge, not this document's due day. a cover, a lease or a booking speaks of its
// instalments and deposits in the same words without being a bill.
bool asksForPayment(DocKind kind)
{
    return kind == DocKind::bill || kind == DocKind::invoice || kind == DocKind::bankStatement
        || kind == DocKind::taxForm || kind == DocKind::letter || kind == DocKind::other;
}

// "Pay $88.14 by 3 February", "payment must reach us on or before 5 February", "we'll take it by
// Direct Debit on or just after 20 February", "will be debited from your account on 22/01/2026":
// a payment word, then a day given by a word that sets a limit, or by "on" where the sentence
// speaks of what will happen. A payment already made names no due day.
std::optional<QDateTime> paymentSentenceDate(const QList<DatedLine> &dated, const QDateTime &now)
{
    static const QRegularExpression payment = compiledDatePattern(QStringLiteral(
        R"(\b(?:pay|pays|paying|payment|payments|payable|debit|debited|collect|collected|collection|settle|settled|remit|remittance)\b)"));
    static const QRegularExpression limit = compiledDatePattern(QStringLiteral(
        R"(\b(?:by|before|no later than|not later than|on or before|on or after|on or about|on or around|on or just after|scheduled for|scheduled on)\s*[:,]?\s*(?:the\s+)?$)"));
    static const QRegularExpression on
        = compiledDatePattern(QStringLiteral(R"(\bon\s*[:,]?\s*(?:the\s+)?$)"));
    static const QRegularExpression future = compiledDatePattern(
        QStringLiteral(R"(\b(?:will|we'll|we’ll|shall|to be|is due|are due|falls due)\b)"));
    static const QRegularExpression done = compiledDatePattern(QStringLiteral(
        R"(\b(?:thank you|thanks|received on|received with|was received|we received|has been received|paid on|was paid|been paid|last payment|previous payment|payment received)\b)"));
    for (const DatedLine &datedLine : dated) {
        if (datedLine.columns.size() != datedLine.dates.size())
            continue;
        const QString lower = DocumentText::lowerCase(datedLine.line);
        if (lower.contains(done))
            continue;
        for (qsizetype at = 0; at < datedLine.dates.size(); ++at) {
            const QString ahead = lower.left(datedLine.columns[at]);
            const QRegularExpressionMatch word = payment.match(ahead);
            if (!word.hasMatch() || ahead.size() - word.capturedEnd() > 80)
                continue;
            const bool limited = ahead.contains(limit) || (ahead.contains(on) && ahead.contains(future));
            if (limited && withinWindow(datedLine.dates[at], now))
                return datedLine.dates[at];
        }
    }
    return std::nullopt;
}

// A schedule of instalments under a heading of its own ("Instalments", "Payment schedule"), a
// day and an amount to each row: the first instalment is the one due. Two rows at least, each
// opening with its day.
std::optional<QDateTime> firstInstalment(const QList<DatedLine> &dated, const QStringList &lines,
                                         const QDateTime &now)
{
    static const QRegularExpression heading = compiledDatePattern(QStringLiteral(
        R"(^(?:your\s+)?(?:instal{1,2}ments?(?:\s+(?:schedule|plan|dates?))?|payment\s+(?:schedule|plan|dates)|schedule\s+of\s+(?:payments|instal{1,2}ments))\s*:?$)"));
    static const QRegularExpression amount
        = compiledDatePattern(QStringLiteral(R"(\d[\d,. ]*[.,]\d{2}(?!\d))"));
    QHash<qsizetype, const DatedLine *> datedAt;
    for (const DatedLine &datedLine : dated)
        datedAt.insert(datedLine.index, &datedLine);
    const auto opensARow = [&](qsizetype index) -> const DatedLine * {
        const DatedLine *row = datedAt.value(index);
        if (!row || row->columns.size() != row->dates.size() || row->ends.size() != row->dates.size()
            || row->columns.first() > 2
            || row->columns.first() >= row->line.size() || !row->line.mid(row->ends.first()).contains(amount))
            return nullptr;
        return row;
    };
    for (qsizetype index = 0; index + 2 < std::min<qsizetype>(lines.size(), 400); ++index) {
        if (!DocumentText::lowerCase(lines[index]).trimmed().contains(heading))
            continue;
        const DatedLine *first = opensARow(index + 1);
        if (first && opensARow(index + 2) && withinWindow(first->dates.first(), now))
            return first->dates.first();
    }
    return std::nullopt;
}

int numberWord(const QString &word)
{
    static const QStringList words{"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                                   "eleven", "twelve"};
    bool isNumber = false;
    const int value = word.toInt(&isNumber);
    if (isNumber)
        return value;
    if (word == QLatin1StringView("eighteen"))
        return 18;
    if (word == QLatin1StringView("twenty-four") || word == QLatin1StringView("twenty four"))
        return 24;
    if (word == QLatin1StringView("thirty-six") || word == QLatin1StringView("thirty six"))
        return 36;
    return static_cast<int>(words.indexOf(word)) + 1;
}

}

std::optional<QDateTime> dueByTerms(const QStringList &lines, const std::optional<QDateTime> &documentDate)
{
    if (!documentDate)
        return std::nullopt;
    static const QRegularExpression onReceipt = compiledDatePattern(QStringLiteral(
        R"(\b(?:due|payable|payment)\s+(?:on|upon)\s+(?:receipt|presentation)\b|\b(?:due|payable)\s+immediately\b)"));
    static const QRegularExpression net
        = compiledDatePattern(QStringLiteral(R"(\bnet\s*(\d{1,3})(?![\d.,])(?:\s*days?\b)?)"));
    static const QRegularExpression days = compiledDatePattern(QStringLiteral(
        R"(\b(?:within\s+)?(\d{1,3})\s+days\s+(?:of|from|after)\s+(?:the\s+)?(?:date\s+of\s+)?(?:invoice|billing|bill|statement|issue|receipt of)\b|\bwithin\s+(\d{1,3})\s+days\b)"));
    static const QRegularExpression termsWord
        = compiledDatePattern(QStringLiteral(R"(\b(?:terms?|payment|pay|payable|due)\b)"));
    for (const QString &line : lines) {
        const QString lower = DocumentText::lowerCase(line);
        if (!lower.contains(termsWord))
            continue;
        if (lower.contains(onReceipt))
            return documentDate;
        int count = 0;
        if (const QRegularExpressionMatch found = days.match(lower); found.hasMatch())
            count = (found.captured(1).isEmpty() ? found.captured(2) : found.captured(1)).toInt();
        else if (const QRegularExpressionMatch found = net.match(lower); found.hasMatch())
            count = found.captured(1).toInt();
        if (count > 0 && count <= longestPaymentTerm)
            return documentDate->addDays(count);
    }
    return std::nullopt;
}

std::optional<QDateTime> dateAtHeadingEdge(const QList<DatedLine> &dated, const QStringList &lines,
                                           const QStringList &nearWords, const QDateTime &now)
{
    QHash<qsizetype, const DatedLine *> datedAt;
    for (const DatedLine &datedLine : dated)
        datedAt.insert(datedLine.index, &datedLine);
    static const QRegularExpression trailing = compiledDatePattern(QStringLiteral(R"([\s:.]*$)"));
    for (qsizetype heading = 0; heading + 1 < std::min<qsizetype>(lines.size(), 400); ++heading) {
        const DatedLine *row = datedAt.value(heading + 1);
        if (datedAt.contains(heading) || !row || row->columns.size() != row->dates.size() || row->dates.size() < 2)
            continue;
        const QString lower = DocumentText::lowerCase(lines[heading]);
        const QString trimmed = lower.left(lower.indexOf(trailing));
        // A row of several values under a heading of several labels: the last label names the
        // row's last value, where that value is a date ending the row.
        const QString &rowText = lines[heading + 1];
        static const QRegularExpression lastValue = compiledDatePattern(QStringLiteral(R"(\S+\s*$)"));
        const QRegularExpressionMatch last = lastValue.match(rowText);
        if (!last.hasMatch() || row->columns.last() != last.capturedStart())
            continue;
        for (const QString &nearWord : nearWords) {
            if (!trimmed.endsWith(nearWord) || trimmed.size() == nearWord.size())
                continue;
            const qsizetype at = trimmed.size() - nearWord.size();
            if (at > 0 && trimmed[at - 1].isLetterOrNumber())
                continue;
            if (withinWindow(row->dates.last(), now))
                return row->dates.last();
        }
    }
    return std::nullopt;
}

QList<DatedLine> alignedToCells(const QList<DatedLine> &dated, const QStringList &lines)
{
    QHash<qsizetype, const DatedLine *> datedAt;
    for (const DatedLine &datedLine : dated)
        datedAt.insert(datedLine.index, &datedLine);
    QList<DatedLine> aligned = dated;
    for (DatedLine &labelRow : aligned) {
        const QString &label = lines[labelRow.index];
        if (!label.contains(u'\t') || labelRow.columns.size() != labelRow.dates.size()
            || std::any_of(labelRow.columns.begin(), labelRow.columns.end(),
                           [&](qsizetype column) { return column != label.size(); }))
            continue;
        const QStringList labelCells = label.split(u'\t');
        for (qsizetype below = labelRow.index + 1; below <= labelRow.index + 3; ++below) {
            const DatedLine *row = datedAt.value(below);
            if (!row || row->dates != labelRow.dates)
                continue;
            if (row->columns.size() != row->dates.size() || row->line.count(u'\t') != labelCells.size() - 1)
                break;
            // The end of each label cell, and where each cell of the row starts.
            QList<qsizetype> labelEnds;
            qsizetype at = 0;
            for (const QString &cell : labelCells) {
                at += cell.size();
                labelEnds.append(at);
                ++at;
            }
            QList<qsizetype> rowStarts{0};
            for (qsizetype tab = row->line.indexOf(u'\t'); tab >= 0; tab = row->line.indexOf(u'\t', tab + 1))
                rowStarts.append(tab + 1);
            for (qsizetype date = 0; date < row->dates.size(); ++date) {
                const qsizetype cell = std::upper_bound(rowStarts.begin(), rowStarts.end(), row->columns[date])
                    - rowStarts.begin() - 1;
                labelRow.columns[date] = labelEnds[std::clamp<qsizetype>(cell, 0, labelEnds.size() - 1)];
            }
            break;
        }
    }
    return aligned;
}

std::optional<QDateTime> dueDate(const QList<DatedLine> &borrowed, const QStringList &lines, DocKind kind,
                                 const std::optional<QDateTime> &documentDate, const QDateTime &now)
{
    if (!hasDueDate(kind))
        return std::nullopt;
    const QList<DatedLine> dated = alignedToCells(borrowed, lines);
    const DateLabels &labels = dueDateLabels();
    // The bare word comes last, after the column headings: a short heading cell ("Due") would
    // otherwise take the first date of the row below.
    QStringList named = labels.nearWords;
    named.removeAll(QStringLiteral("due"));
    std::optional<QDateTime> labelled = date(dated, named, now, labels.avoidWords);
    if (!labelled)
        labelled = dateBelowHeading(dated, lines, labels.nearWords, now);
    if (!labelled)
        labelled = dateAtHeadingEdge(dated, lines, labels.nearWords, now);
    if (!labelled && asksForPayment(kind))
        labelled = firstInstalment(dated, lines, now);
    if (!labelled) {
        labelled = date(dated, {QStringLiteral("due")}, now, labels.avoidWords);
        // "Statement date 16/01/2026 · Amount due": the day beside the bare word is the issue's.
        if (labelled && ((documentDate && labelled->date() == documentDate->date())
                         || dueForSomethingElse(dated, *labelled)))
            labelled.reset();
    }
    if (labelled)
        labelled = fromDocumentDate(dated, *labelled, documentDate);
    if (labelled && before(*labelled, documentDate))
        labelled.reset();

    std::optional<QDateTime> asked;
    if (asksForPayment(kind))
        asked = paymentSentenceDate(dated, now);
    if (asked)
        asked = fromDocumentDate(dated, *asked, documentDate);
    if (asked && before(*asked, documentDate))
        asked.reset();

    // A due date and a day the payment is asked for that differ: which is meant is not clear.
    if (labelled && asked)
        return labelled->date() == asked->date() ? labelled : std::nullopt;
    if (labelled || asked)
        return labelled ? labelled : asked;
    if (kind == DocKind::invoice || kind == DocKind::bill)
        return dueByTerms(lines, documentDate);
    return std::nullopt;
}

std::optional<QDateTime> termEnd(const QList<DatedLine> &dated, const QStringList &lines,
                                 const std::optional<QDateTime> &documentDate, const QDateTime &now)
{
    static const QRegularExpression length = compiledDatePattern(QStringLiteral(
        R"(\b(\d{1,2}|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|eighteen|twenty[- ]four|thirty[- ]six)(?:\s*\(\d{1,2}\))?[\s-]*(month|year|yr)s?\b)"));
    static const QRegularExpression counted
        = compiledDatePattern(QStringLiteral(R"(\b(?:from|commenc\w*|start\w*|begin\w*|effective)\b)"));
    static const QRegularExpression termWord = compiledDatePattern(QStringLiteral(
        R"(\b(?:term|warranty|warranted|guarantee|guaranteed|cover|covered|valid|tenancy|lease|agreement|contract|membership|subscription|period)\b)"));
    static const QRegularExpression purchase
        = compiledDatePattern(QStringLiteral(R"(\b(?:purchase|purchased|bought|sale|delivery|delivered)\b)"));
    static const QRegularExpression issue
        = compiledDatePattern(QStringLiteral(R"(\b(?:issue|issued|invoice|receipt)\b)"));
    static const QRegularExpression signing
        = compiledDatePattern(QStringLiteral(R"(\b(?:this agreement|signing|signature|the date hereof)\b)"));
    static const QRegularExpression commencement
        = compiledDatePattern(QStringLiteral(R"(\b(?:commence\w*|start\w*|effective|inception)\b)"));
    static const QRegularExpression warranty
        = compiledDatePattern(QStringLiteral(R"(\b(?:warrant\w*|guarantee\w*)\b)"));
    static const QStringList purchaseLabels{"date of purchase", "purchase date", "purchased", "date purchased",
                                            "bought", "date of sale", "sale date", "delivery date", "delivered"};
    static const QStringList startLabels{"commencement date", "start date", "date of commencement",
                                         "commencing", "starting", "starts", "begins", "effective date",
                                         "inception date"};

    QHash<qsizetype, const DatedLine *> datedAt;
    for (const DatedLine &datedLine : dated)
        datedAt.insert(datedLine.index, &datedLine);

    for (qsizetype index = 0; index < std::min<qsizetype>(lines.size(), 400); ++index) {
        const QString lower = DocumentText::lowerCase(lines[index]);
        const QRegularExpressionMatch term = length.match(lower);
        if (!term.hasMatch() || !lower.contains(termWord))
            continue;
        const int count = numberWord(term.captured(1));
        const int months = term.captured(2) == QLatin1StringView("month") ? count : 12 * count;
        if (months <= 0 || months > 120)
            continue;
        // The start may stand before the length ("commences on 1 April 2026 and runs for twelve
        // months") or after it.
        QRegularExpressionMatch from = counted.match(lower, term.capturedEnd());
        if (!from.hasMatch())
            from = counted.match(lower);

        std::optional<QDateTime> start;
        const DatedLine *own = datedAt.value(index);
        if (from.hasMatch() && own && own->columns.size() == own->dates.size()) {
            for (qsizetype at = 0; at < own->dates.size() && !start; ++at) {
                if (own->columns[at] >= from.capturedEnd() && own->columns[at] < lines[index].size())
                    start = own->dates[at];
            }
        }
        // Else the day it counts from, named elsewhere: the purchase, the issue or the signing
        // (the document's own date), the commencement; a warranty that names none runs from
        // the purchase.
        QString counting = from.hasMatch() ? lower.mid(from.capturedEnd()) : QString();
        // A sentence may run on to the next line ("… from the date / of this agreement.").
        if (from.hasMatch() && !lower.endsWith(u'.') && index + 1 < lines.size())
            counting += u' ' + DocumentText::lowerCase(lines[index + 1]);
        if (!start && counting.contains(purchase))
            start = date(dated, purchaseLabels, now);
        else if (!start && (counting.contains(issue) || counting.contains(signing)))
            start = documentDate;
        else if (!start && (!from.hasMatch() || counting.contains(commencement))) {
            start = date(dated, startLabels, now);
            if (!start && lower.contains(warranty))
                start = date(dated, purchaseLabels, now);
        }
        if (start)
            return start->addMonths(months).addDays(-1);
    }
    return std::nullopt;
}

namespace {

// "Period of insurance: from 1 April 2026" over "to 31 March 2027": a range whose two ends
// stand on two lines is read as one line's.
QList<DatedLine> withRangesJoined(const QList<DatedLine> &dated)
{
    static const QRegularExpression opens = compiledDatePattern(QStringLiteral(R"(\bfrom\b)"));
    // The joint, then at most a time of day and "on" before the day: "to 4.00pm on".
    static const QRegularExpression closes = compiledDatePattern(QStringLiteral(
        R"(^(?:to|until|till|through|thru|ending|[–—-])\s+(?:(?:\d{1,2}(?:[.:]\d{2})?\s*(?:am|pm|hrs|hours)?|midnight|midday|noon)\s+)?(?:on\s+)?(?:the\s+)?$)"));
    QList<DatedLine> joined;
    for (qsizetype index = 0; index < dated.size(); ++index) {
        const DatedLine &first = dated[index];
        const bool placed = first.columns.size() == 1 && first.ends.size() == 1;
        if (placed && first.dates.size() == 1 && index + 1 < dated.size()) {
            const DatedLine &second = dated[index + 1];
            const QString lower = DocumentText::lowerCase(first.line);
            const QRegularExpressionMatch from = opens.match(lower);
            if (second.index == first.index + 1 && second.dates.size() == 1 && second.columns.size() == 1
                && second.ends.size() == 1 && from.hasMatch() && from.capturedEnd() <= first.columns.first()
                && second.dates.first() > first.dates.first()
                && DocumentText::lowerCase(second.line.left(second.columns.first())).contains(closes)) {
                const qsizetype shift = first.line.size() + 1;
                joined.append({first.line + u' ' + second.line,
                               {first.dates.first(), second.dates.first()},
                               first.index,
                               {first.columns.first(), second.columns.first() + shift},
                               {first.ends.first(), second.ends.first() + shift}});
                ++index;
                continue;
            }
        }
        joined.append(first);
    }
    return joined;
}

// The end of a cover's period. A renewal shows the period running out beside the one that
// follows it ("Your current period of cover 15/05/2025 to 14/05/2026", "Your new period …"):
// the one running out is no end of the cover it offers.
std::optional<QDateTime> coverPeriodEnd(const QList<DatedLine> &dated, const QStringList &lines,
                                        const QStringList &periodWords, const QDateTime &now)
{
    static const QRegularExpression runningOut = compiledDatePattern(
        QStringLiteral(R"(\b(?:current|existing|previous|expiring|old|last year'?s?|this year'?s?)\b)"));
    const QList<DatedLine> joined = withRangesJoined(dated);
    std::optional<QDateTime> first;
    for (const DatedLine &datedLine : joined) {
        const std::optional<QDateTime> end = periodEnd({datedLine}, lines, periodWords, 0, now);
        if (!end)
            continue;
        if (!DocumentText::lowerCase(datedLine.line).contains(runningOut))
            return end;
        if (!first)
            first = end;
    }
    return first;
}

}

std::optional<QDateTime> expiryDate(const QList<DatedLine> &borrowed, const QStringList &lines, DocKind kind,
                                    const std::optional<QDateTime> &documentDate, const QDateTime &now)
{
    const QList<DatedLine> dated = alignedToCells(borrowed, lines);
    // The days of birth it gives: an expiry is never one.
    static const QRegularExpression birth
        = compiledDatePattern(QStringLiteral(R"(\b(?:birth|born|dob|d\.o\.b)\b)"));
    QSet<QDate> births;
    for (const DatedLine &datedLine : dated) {
        const QString lower = DocumentText::lowerCase(datedLine.line);
        const QRegularExpressionMatch found = birth.match(lower);
        if (!found.hasMatch())
            continue;
        for (qsizetype at = 0; at < datedLine.dates.size(); ++at) {
            if (datedLine.columns.size() != datedLine.dates.size() || datedLine.columns[at] >= found.capturedStart()) {
                births.insert(datedLine.dates[at].date());
                break;
            }
        }
    }
    const auto fits = [&](const std::optional<QDateTime> &candidate) {
        return candidate && !before(*candidate, documentDate) && !births.contains(candidate->date());
    };

    // A cover or a term states its end as the end of its period; a membership or a
    // subscription says it is valid from one day to another.
    static const QStringList validWords{"valid", "membership", "subscription", "cover", "licence", "license"};
    static const QRegularExpression holder = compiledDatePattern(
        QStringLiteral(R"(\b(?:membership|subscription|licen[cs]e|cover|plan|pass|card)\b)"));
    QList<std::optional<QDateTime>> candidates;
    if (hasCover(kind))
        candidates.append(coverPeriodEnd(dated, lines, coverPeriodWords(), now));
    candidates.append(date(dated, expiryLabels().nearWords, now, expiryLabels().avoidWords));
    if (hasCover(kind))
        candidates.append(date(dated, coverEndLabels().nearWords, now, coverEndLabels().avoidWords));
    else if (!hasOwnPeriods(kind) && kind != DocKind::ticket && kind != DocKind::booking) {
        // A ticket's or a booking's days are its journey's or its stay's, and its "valid for
        // travel until" no expiry of its own.
        candidates.append(coverPeriodEnd(dated, lines, validWords, now));
        // "Your membership will end on 30/06/2027": a cover's end words, on a line that names
        // what ends.
        QList<DatedLine> valid;
        for (const DatedLine &datedLine : dated) {
            if (DocumentText::lowerCase(datedLine.line).contains(holder))
                valid.append(datedLine);
        }
        candidates.append(date(valid, coverEndLabels().nearWords, now, coverEndLabels().avoidWords));
    }
    // A term counted from a day: a cover's, a tenancy's, a voucher's; a prescription's months
    // of validity are no date it states.
    if (hasCover(kind) || kind == DocKind::other)
        candidates.append(termEnd(dated, lines, documentDate, now));
    for (const std::optional<QDateTime> &candidate : candidates) {
        if (fits(candidate))
            return candidate;
    }
    return std::nullopt;
}

}
