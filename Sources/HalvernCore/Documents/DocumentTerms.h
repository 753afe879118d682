#pragma once
// The two dates a document sets for later: when its payment is due and when it, or its cover,
// runs out. Each is chosen from the candidates the document gives (a labelled date, a column
// under a due heading, a sentence that asks for payment by a day, payment terms counted from
// the document's own date; an end of cover or term, a term counted from its start) and
// refused where it cannot be what it claims: before the document's own date, a date of birth,
// or where two candidates of the same standing disagree.
#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/DocumentDates.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

namespace DocumentUnderstanding {

// The dated lines with the dates a row of label cells borrows from the row of value cells
// below it placed at the end of their own label's cell ("Invoice date\tDue date" over
// "01/03/2026\t15/03/2026": the second date stands after "Due date", not after both).
QList<DatedLine> alignedToCells(const QList<DatedLine> &dated, const QStringList &lines);

// The day a payment is due. lines are the ones given to datedLines; documentDate is the
// document's own date, when it has one.
std::optional<QDateTime> dueDate(const QList<DatedLine> &dated, const QStringList &lines, DocKind kind,
                                 const std::optional<QDateTime> &documentDate, const QDateTime &now);

// The day the document or its cover expires.
std::optional<QDateTime> expiryDate(const QList<DatedLine> &dated, const QStringList &lines, DocKind kind,
                                    const std::optional<QDateTime> &documentDate, const QDateTime &now);

// Where a line counts a span of months or years from a day ("18 months, starting 4 May
// 2026", "guaranteed 3 years after purchase"), the span's last day:
// the day before the same day that many months later. The start is the line's own date, else
// the date of the purchase or issue it names (purchased, else documentDate).
std::optional<QDateTime> termEnd(const QList<DatedLine> &dated, const QStringList &lines,
                                 const std::optional<QDateTime> &documentDate, const QDateTime &now);

// The day that payment terms counted from the document's own date make due ("Net 30",
// "settle within 21 days of billing", "due on receipt").
std::optional<QDateTime> dueByTerms(const QStringList &lines, const std::optional<QDateTime> &documentDate);

}
