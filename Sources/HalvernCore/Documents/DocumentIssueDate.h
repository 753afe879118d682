#pragma once

// The document's own date among its dated lines. A row of a form or a table holds several
// labelled cells ("Arrival 04/06/2026  Date of booking 02/03/2026"), so each date is read
// with its own cell: the text between the date before it on the line and itself. A label
// names the dates whose cell holds it, and a word that names some other day bars only the
// date of its own cell.

#include "HalvernCore/Documents/DocumentDates.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace DocumentUnderstanding {

// The lower-case cell of each date of a line, in the order of its dates. A date borrowed
// from the line below, or one whose place in the line is not known, has the whole line.
QStringList dateCells(const DatedLine &datedLine);

// Whether a date's cell says the date is some other paper's or some other day's, not the
// document's own: "your letter dated", "Re: your request of", an arrival, a journey, an
// appointment.
bool cellNamesAnotherDay(const QString &lowerCell);

// The first date, in a cell holding a near word, that lies after now minus 40 years and
// before now plus 15 years (365-day years, both ends excluded); the first near word that
// finds a date wins, whatever the line order. A cell holding an avoid word that the near
// word does not hold is passed over, and so is a cell where the bare word for a date only
// says that another paper is dated. A label written after a line's dates takes them, nearest
// first; a label naming an end takes the last day of its range.
// Whether a date of the line ends a sentence that the line goes on with ("Work completed
// 19/07/2026. Certificate enclosed"): a day the text speaks of, not the one it is dated.
bool endsASentence(const DatedLine &datedLine, qsizetype at);

// Whether a date of the line is written as a month alone ("October 2026", "10/2026"): a
// period, not the day a document was drawn up.
bool namesAMonthOnly(const DatedLine &datedLine, qsizetype at);

// The day a term is counted from, where the due date's own line states the term beside it
// ("Payment due: 05/08/2026 (14 days)", "Due 30/09/2026 - net 30"): the due day less the
// term. Empty where no line holding that due day states one.
std::optional<QDateTime> dayTheTermRunsFrom(const QList<DatedLine> &lines, const QDateTime &due);

std::optional<QDateTime> issueDate(const QList<DatedLine> &lines, const QStringList &allLines,
                                   const QStringList &nearWords, const QDateTime &now, const QStringList &avoidWords);

// The label cell of each date of each dated line, as issueDate reads them: a row of dates under
// a line that heads several columns of dates ("Due date  Invoice date  Ref") gives each date
// its own column's heading (all the headings to each where headings and dates do not pair up).
// allLines are the lines given to datedLines.
QList<QStringList> labelCells(const QList<DatedLine> &lines, const QStringList &allLines);

}
