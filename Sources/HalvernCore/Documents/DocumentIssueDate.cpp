#include "HalvernCore/Documents/DocumentIssueDate.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace DocumentUnderstanding {

namespace {

bool hasLetter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar unit) { return unit.isLetter(); });
}

// A cell of no words but a range's joint: the second day of "04/15/25 - 05/14/25".
bool joinsARange(const QString &lowerCell)
{
    static const QRegularExpression joint
        = compiledDatePattern(QStringLiteral(R"(^\s*(?:[–—-]|to|through|thru|until|till|and)\s*$)"));
    return lowerCell.contains(joint);
}

// "Thank you for your email dated 2 April": the bare word for a date, written "dated" after
// other words, tells the date of what the words name. "Dated 12 March" opening its cell is
// the document's own.
// "This agreement is dated 3 June", "the notice was dated": the paper speaks of its own date.
bool datesItself(const QString &lowerCell)
{
    static const QRegularExpression own
        = compiledDatePattern(QStringLiteral(R"((?:^|\W)(?:this\b[^\n]*?|(?:is|was|be|been)\h+)dated\b)"));
    return lowerCell.contains(own);
}

bool datesAnotherPaper(const QString &lowerCell)
{
    // "Invoice No. KA/118 Dated 12-Mar-2026": the paper's own number, then its date.
    static const QRegularExpression numbered = compiledDatePattern(QStringLiteral(
        R"((?:\bno\b\.?|\bnumber\b|#)\h*[:.]?\h*[\p{L}\p{N}][\p{L}\p{N}/_.-]*\h*[,;\x{00B7}]?\h*dated\b)"));
    static const QRegularExpression dated = compiledDatePattern(QStringLiteral(R"(\p{L}[^\n]*?\bdated\b)"));
    return lowerCell.contains(dated) && !datesItself(lowerCell) && !lowerCell.contains(numbered);
}

bool labels(const QString &lowerCell, const QString &nearWord, const QRegularExpression &label,
            const QStringList &barring)
{
    if (!lowerCell.contains(nearWord) || !lowerCell.contains(label) || containsAny(lowerCell, barring))
        return false;
    if (namedInASentence(lowerCell, nearWord))
        return false;
    // A label ending in the word for a date, written "dated" after other words, dates what the
    // words name ("for our invoice dated 2 May"); it names this cell's date only used otherwise too.
    if (!nearWord.endsWith(QLatin1StringView("date")) || datesItself(lowerCell))
        return true;
    QRegularExpressionMatchIterator uses = label.globalMatch(lowerCell);
    while (uses.hasNext()) {
        const QRegularExpressionMatch use = uses.next();
        const bool dated = lowerCell.mid(use.capturedEnd(), 1) == QLatin1StringView("d");
        if (!dated || !datesAnotherPaper(lowerCell.left(use.capturedEnd() + 1)))
            return true;
    }
    return false;
}

// "Your statement dated 28 February 2026 is attached", "please find attached your bill dated
// …": a mail that carries the paper it names
// gives that paper's own date, the date of what was saved. A paper it only answers or
// speaks of ("your letter dated") stays another's.
QStringList carriedPapersOwn(const DatedLine &datedLine, QStringList cells)
{
    static const QRegularExpression carried = compiledDatePattern(QStringLiteral(
        R"(\b(?:your|the|this|latest|new)\s+(?:(?!previous|last|earlier|old|prior|original)\w+\s+)?(?:statement|bill|invoice|payslip|pay slip|policy|receipt|notice|schedule)\s+dated\s*$)"));
    static const QRegularExpression attached = compiledDatePattern(QStringLiteral(
        R"(^\W*(?:is|are|has been|have been)?\s*(?:attached|enclosed|now available|available|ready)\b)"));
    if (datedLine.ends.size() != datedLine.dates.size())
        return cells;
    const QString lower = DocumentText::lowerCase(datedLine.line);
    for (qsizetype at = 0; at < cells.size() && at < datedLine.ends.size(); ++at) {
        const QRegularExpressionMatch named = carried.match(cells[at]);
        static const QRegularExpression attachedBefore
            = compiledDatePattern(QStringLiteral(R"(\b(?:attached|enclosed|attach|enclose)\b)"));
        if (named.hasMatch()
            && (lower.mid(datedLine.ends[at]).contains(attached)
                || cells[at].left(named.capturedStart()).contains(attachedBefore)))
            cells[at] = QStringLiteral("dated ");
    }
    return cells;
}

// The words that head a column of dates in a table: every date label, and the usual headings
// of another day's column; one pattern, the longest heading first, so that each match is the
// longest heading at its place.
const QRegularExpression &columnHeadings()
{
    static const QRegularExpression headings = [] {
        QStringList words{"period", "collected", "received", "arrival", "arrive", "departure", "depart",
                          "check-in", "check-out", "delivery", "delivered", "shipped", "dispatched", "start",
                          "end", "ending", "birth", "dob",
                          // headings of two words that would otherwise read as two
                          "period start", "period end", "period beginning", "period ending", "start date",
                          "bill period", "billing period", "pay period", "payment due date"};
        for (const DateLabels *table :
             {&dueDateLabels(), &expiryLabels(), &documentDateLabels(), &coverEndLabels()})
            words += table->nearWords;
        for (const DocKind kind : {DocKind::medical, DocKind::warranty, DocKind::booking, DocKind::payslip,
                                   DocKind::bankStatement})
            words += issueLabelsOf(kind).nearWords;
        words.removeDuplicates();
        std::stable_sort(words.begin(), words.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        QStringList escaped;
        for (const QString &word : words)
            escaped.append(QRegularExpression::escape(word));
        return compiledDatePattern(QStringLiteral("\\b(?:") + escaped.join(u'|') + u')');
    }();
    return headings;
}

// A short line over a row of dates that heads several columns ("Due date  Invoice date  Invoice
// no."): its k-th heading of a date names the row's k-th date, a range counting as one. Each date
// gets the words of its heading, back to the heading before; the second day of a range gets its
// joint. Where the headings and the row's dates do not pair up, each date has all the headings.
// Empty for a line that heads one column or none.
std::optional<QStringList> headedCells(const QString &heading, const DatedLine &row)
{
    static const QRegularExpression money
        = compiledDatePattern(QStringLiteral(R"(\b(?:amount|balance|total|minimum|sum)\b)"));
    const QString lower = DocumentText::lowerCase(heading);
    QStringList segments;
    qsizetype taken = 0;
    QRegularExpressionMatchIterator matches = columnHeadings().globalMatch(lower);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const qsizetype end = match.capturedEnd();
        const QString segment = lower.mid(taken, end - taken);
        taken = end;
        // "Amount due" heads a column of money.
        if (segment.contains(money))
            continue;
        segments.append(segment);
    }
    if (segments.size() < 2)
        return std::nullopt;

    const QStringList rowCells = dateCells(row);
    QStringList cells;
    qsizetype values = 0;
    for (qsizetype at = 0; at < row.dates.size(); ++at) {
        if (at > 0 && joinsARange(rowCells[at])) {
            cells.append(QStringLiteral(" - "));
            continue;
        }
        cells.append(values < segments.size() ? segments[values] : QString());
        ++values;
    }
    if (values != segments.size())
        return QStringList(row.dates.size(), lower);
    return cells;
}

// A near word's pattern: those of the issue date's tables are compiled once, on first use.
QRegularExpression labelPattern(const QString &nearWord)
{
    static const QHash<QString, QRegularExpression> known = [] {
        QHash<QString, QRegularExpression> patterns;
        QStringList words = documentDateLabels().nearWords;
        for (const DocKind kind : {DocKind::medical, DocKind::warranty, DocKind::booking, DocKind::payslip,
                                   DocKind::bankStatement})
            words += issueLabelsOf(kind).nearWords;
        for (const QString &word : words)
            patterns.insert(
                word, compiledDatePattern(QStringLiteral("\\b") + QRegularExpression::escape(word)));
        return patterns;
    }();
    const auto found = known.constFind(nearWord);
    return found != known.constEnd()
        ? *found
        : compiledDatePattern(QStringLiteral("\\b") + QRegularExpression::escape(nearWord));
}

}

QStringList dateCells(const DatedLine &datedLine)
{
    const QString lower = DocumentText::lowerCase(datedLine.line);
    const bool placed = datedLine.columns.size() == datedLine.dates.size()
        && datedLine.ends.size() == datedLine.dates.size()
        && std::any_of(datedLine.columns.begin(), datedLine.columns.end(),
                       [&](qsizetype column) { return column < datedLine.line.size(); });
    if (!placed)
        return QStringList(datedLine.dates.size(), lower);
    QStringList cells;
    qsizetype from = 0;
    for (qsizetype at = 0; at < datedLine.dates.size(); ++at) {
        const qsizetype to = std::clamp<qsizetype>(datedLine.columns[at], from, lower.size());
        // Of tab-separated cells ("Period  Week 7  Date  16/05/2026"), the nearest one of words.
        const QStringList parts = lower.mid(from, to - from).split(u'\t');
        const auto worded
            = std::find_if(parts.rbegin(), parts.rend(), [](const QString &part) { return hasLetter(part); });
        cells.append(worded != parts.rend() ? *worded : parts.join(u'\t'));
        from = std::clamp<qsizetype>(datedLine.ends[at], to, lower.size());
    }
    return cells;
}

bool cellNamesAnotherDay(const QString &lowerCell)
{
    // "Your e-mail of 2 May", "Re:", "Our ref": a day another paper bears. "Your plan" or "your
    // order" is this paper's own business.
    static const QRegularExpression reference = compiledDatePattern(QStringLiteral(
        R"(\byour\s+(?:letter|e-?mail|message|request|enquiry|inquiry|application|call|complaint|correspondence|query)\b)"
        R"(|\bre\s*:|\bour\s+ref)"));
    static const QStringList otherDays{"arrival", "arrive", "departure", "depart", "check-in", "check in",
                                       "check-out", "check out", "checkout", "travel", "journey", "pick-up", "pickup", "drop-off", "appointment",
                                       "incident", "accident", "visited", "visit on", "effective",
                                       // a period's days
                                       "period", "start", "begin", "commenc"};
    return datesAnotherPaper(lowerCell) || lowerCell.contains(reference) || containsAny(lowerCell, otherDays);
}

bool endsASentence(const DatedLine &datedLine, qsizetype at)
{
    static const QRegularExpression goesOn = compiledDatePattern(QStringLiteral(R"(^\s*\.\s+\p{Lu})"));
    if (datedLine.ends.size() != datedLine.dates.size() || at >= datedLine.ends.size())
        return false;
    // The recogniser may take the full stop into the date.
    const qsizetype end = datedLine.ends[at];
    const qsizetype from = end > 0 && datedLine.line.at(end - 1) == u'.' ? end - 1 : end;
    return datedLine.line.mid(from).contains(goesOn);
}

bool namesAMonthOnly(const DatedLine &datedLine, qsizetype at)
{
    static const QRegularExpression monthOnly = compiledDatePattern(
        QStringLiteral(R"(^(?:\p{L}+\.?,?\s*'?\d{2}(?:\d{2})?|\d{1,2}\s*[/.-]\s*\d{4})$)"));
    if (datedLine.ends.size() != datedLine.dates.size() || datedLine.columns.size() != datedLine.dates.size()
        || at >= datedLine.dates.size() || datedLine.columns[at] >= datedLine.line.size())
        return false;
    const QString written
        = datedLine.line.mid(datedLine.columns[at], datedLine.ends[at] - datedLine.columns[at]).trimmed();
    return written.contains(monthOnly);
}

std::optional<QDateTime> dayTheTermRunsFrom(const QList<DatedLine> &lines, const QDateTime &due)
{
    // "(14 days)", "net 30"; a term counted from a month's end is no such term, and "within 30
    // days of 2 May" names the day it counts from, not the due day.
    static const QRegularExpression term
        = compiledDatePattern(QStringLiteral(R"(\(\s*(\d{1,3})\s*days?\s*\)|\bnet\s*(\d{1,3})\b)"));
    static const QRegularExpression monthEnd = compiledDatePattern(QStringLiteral(R"(\bmonth|\beom\b)"));
    for (const DatedLine &datedLine : lines) {
        if (datedLine.dates.size() != 1 || datedLine.dates.first() != due)
            continue;
        const QString lower = DocumentText::lowerCase(datedLine.line);
        const QRegularExpressionMatch stated = term.match(lower);
        if (!stated.hasMatch() || lower.contains(monthEnd))
            continue;
        for (int group = 1; group <= 2; ++group) {
            const int days = stated.captured(group).toInt();
            if (days > 0)
                return due.addDays(-days);
        }
    }
    return std::nullopt;
}

QList<QStringList> labelCells(const QList<DatedLine> &lines, const QStringList &allLines)
{
    QList<QStringList> result;
    result.reserve(lines.size());
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const DatedLine &datedLine = lines[index];
        QStringList cells = dateCells(datedLine);
        const bool borrows = std::all_of(datedLine.columns.begin(), datedLine.columns.end(),
                                         [&](qsizetype column) { return column >= datedLine.line.size(); });
        std::optional<QStringList> headed;
        if (borrows && index + 1 < lines.size() && lines[index + 1].dates == datedLine.dates
            && lines[index + 1].index <= datedLine.index + 3) {
            headed = headedCells(datedLine.line, lines[index + 1]);
        } else if (!borrows
                   && std::none_of(cells.begin(), cells.end(), [](const QString &cell) { return hasLetter(cell); })
                   && datedLine.index > 0 && datedLine.index - 1 < allLines.size()
                   && (index == 0 || lines[index - 1].index != datedLine.index - 1
                       || lines[index - 1].dates == datedLine.dates)) {
            // A row of values alone, under a line of no dates of its own: its headings.
            headed = headedCells(allLines[datedLine.index - 1], datedLine);
        }
        result.append(headed ? *headed : cells);
    }
    return result;
}

std::optional<QDateTime> issueDate(const QList<DatedLine> &lines, const QStringList &allLines,
                                   const QStringList &nearWords, const QDateTime &now, const QStringList &avoidWords)
{
    const qint64 earliest = now.toMSecsSinceEpoch() - 40 * yearMilliseconds;
    const qint64 latest = now.toMSecsSinceEpoch() + 15 * yearMilliseconds;
    const auto inWindow = [&](const QDateTime &candidate) {
        const qint64 moment = candidate.toMSecsSinceEpoch();
        return moment > earliest && moment < latest;
    };

    QList<QStringList> cellsOfLines;
    QStringList tails; // what a line says after its last date
    cellsOfLines.reserve(lines.size());
    const QList<QStringList> labelled = labelCells(lines, allLines);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const DatedLine &datedLine = lines[index];
        cellsOfLines.append(carriedPapersOwn(datedLine, labelled[index]));
        const QString lower = DocumentText::lowerCase(datedLine.line);
        const bool placed = datedLine.ends.size() == datedLine.dates.size();
        tails.append(placed && datedLine.ends.last() < lower.size() ? lower.mid(datedLine.ends.last()) : QString());
    }

    for (const QString &nearWord : nearWords) {
        const QRegularExpression label = labelPattern(nearWord);
        QStringList barring;
        for (const QString &avoidWord : avoidWords) {
            if (!nearWord.contains(avoidWord))
                barring.append(avoidWord);
        }
        const bool namesAnEnd
            = nearWord.contains(QLatin1StringView("closing")) || nearWord.contains(QLatin1StringView("end"));

        for (qsizetype index = 0; index < lines.size(); ++index) {
            const QList<QDateTime> &dates = lines[index].dates;
            const QStringList &cells = cellsOfLines[index];
            // A short label line's dates are written on the line below.
            const bool borrows = index + 1 < lines.size() && lines[index + 1].dates == dates
                && lines[index + 1].index <= lines[index].index + 3;
            const DatedLine &holder = borrows ? lines[index + 1] : lines[index];
            for (qsizetype at = 0; at < dates.size(); ++at) {
                if (!labels(cells[at], nearWord, label, barring))
                    continue;
                qsizetype chosen = at;
                if (namesAnEnd) {
                    while (chosen + 1 < dates.size() && joinsARange(cells[chosen + 1]))
                        ++chosen;
                }
                for (qsizetype next = chosen; next < dates.size(); ++next) {
                    if (next != chosen && hasLetter(cells[next]))
                        break;
                    // A month alone is a period, not the day the document was drawn up.
                    if (inWindow(dates[next]) && !namesAMonthOnly(holder, next))
                        return dates[next];
                }
            }
            // A label written after the dates it names.
            const QString &tail = tails[index];
            if (!tail.isEmpty() && labels(tail, nearWord, label, barring)) {
                for (qsizetype at = dates.size() - 1; at >= 0; --at) {
                    if (inWindow(dates[at]))
                        return dates[at];
                }
            }
        }
    }
    return std::nullopt;
}

}
