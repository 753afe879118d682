#pragma once

// The dates written in a document and the one a label names: when it was issued, when a
// payment is due, when it or its cover runs out. The recogniser finds the candidates, a
// plausibility test drops times and bare numbers, each date is tied to its line (or to the
// short label line above it), and a date is chosen by the words near it within a window of
// years around now. Points in time are UTC; a date written without a time is noon of that
// day in the recogniser's time zone (see DateRecognizer). The tables are built once per
// process and read-only afterwards, so every function here may be called from any thread.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Platform/DateRecognizer.h"

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace DocumentUnderstanding {

// One line of a document that carries dates.
struct DatedLine
{
    QString line;           // trimmed, never empty
    QList<QDateTime> dates; // in the order they were found; never empty
    qsizetype index = 0;    // position in the lines given to datedLines
    // Where each date starts in the line (UTF-16 units); the line's length for dates
    // borrowed from the line below. Left empty, every date counts as standing after a label.
    QList<qsizetype> columns;
    // Where each date's text ends, beside columns.
    QList<qsizetype> ends;

    // Two dated lines are the same by what they say, wherever their dates stand.
    friend bool operator==(const DatedLine &a, const DatedLine &b)
    {
        return a.line == b.line && a.dates == b.dates && a.index == b.index;
    }
};

// The words that name one kind of date, lower case, in the order they are tried.
struct DateLabels
{
    QStringList nearWords;
    QStringList avoidWords;
};

const DateLabels &dueDateLabels();
const DateLabels &expiryLabels();
const DateLabels &documentDateLabels();

// The plausibility test's month words ("jan" .. "dec") and year pattern ("(19|20)\d{2}").
const QStringList &calendarMonthWords();
const QRegularExpression &calendarYearRegex();
// Words that keep a line from giving the fallback issue date (lower-case substrings).
const QStringList &fallbackUnfitWords();

// The labels that name the issue date of a kind before the labels every document uses: a
// ticket's or a booking's purchase, a payslip's pay date, a statement's own date. Empty for
// the other kinds.
const DateLabels &issueLabelsOf(DocKind kind);
// The labels of a cover's or a term's end, read only for the kinds that have one.
const DateLabels &coverEndLabels();
// The words that mark a line's range of dates as a cover or a term, and as a statement's period.
const QStringList &coverPeriodWords();
const QStringList &statementPeriodWords();

// The end of the first period written as a range of two dates ("1 March 2026 to 28 February
// 2027", "from 01/04 – 30/06/2025"), on a line that, or whose short label line above, holds
// a period word; a range among the lines before anyRangeBefore counts without one. allLines
// are the lines given to datedLines.
std::optional<QDateTime> periodEnd(const QList<DatedLine> &lines, const QStringList &allLines,
                                   const QStringList &periodWords, qsizetype anyRangeBefore, const QDateTime &now);

// The process's recogniser: the system's locale and time zone, built on first use.
const DateRecognizer &dateDetector();

// The dated lines among the first 400 of the document's lines (trimmed, none empty, in
// order). Only the first 401 lines are read: a short line without a date of its own borrows
// the dates of the line after it, so line 400 may take those of line 401. now resolves dates
// written without a year and times (see DateRecognizer::matches). A numeric date that reads
// both ways is read in the order the document shows (DocumentDateOrder.h), the recogniser's
// only where it shows none; the stamp a browser prints on a page and a printed mail's header
// lines give no dates.
QList<DatedLine> datedLines(const QStringList &lines, const QDateTime &now,
                            const DateRecognizer &recognizer = dateDetector());

// Whether the text the recogniser matched reads as a calendar date rather than a time, a
// year or some other number.
bool looksLikeCalendarDate(const QString &matchedText);

// A pattern of the date rules, compiled for Unicode text; one that does not compile is a fault
// of this program, which stops.
QRegularExpression compiledDatePattern(const QString &source);

// Whether the text holds any of the words.
bool containsAny(const QString &text, const QStringList &words);

// "Should that date be awkward, call us": a bare word for a date that a sentence speaks of, not a label.
bool namedInASentence(const QString &lowerText, const QString &nearWord);

// The year the windows for dates are measured in: 365 days.
inline constexpr qint64 yearMilliseconds = 31'536'000'000;

// The first date, on a line holding a near word, that lies after now minus 40 years and
// before now plus 15 years (365-day years, both ends excluded); on a row of several labelled
// cells, the dates after the near word come before those ahead of it. The first near word that
// finds a date wins, whatever the line order. A line holding an avoid word is passed over,
// unless the near word itself holds that avoid word ("due date" is not barred by "due").
std::optional<QDateTime> date(const QList<DatedLine> &lines, const QStringList &nearWords,
                              const QDateTime &now, const QStringList &avoidWords = {});

// The first date standing below a table's column heading that holds a near word ("Instalment
// due on" over a column of days): in the same tab-separated cell of one of the three rows
// below the heading, within the window of date. allLines are the lines given to datedLines.
std::optional<QDateTime> dateBelowHeading(const QList<DatedLine> &lines, const QStringList &allLines,
                                          const QStringList &nearWords, const QDateTime &now);

// Whether a line of the first 400 holds a near word whose value, the word after it, is six
// digits or more and no letter that the recogniser did not read as a date ("Issued
// 1510312025", a date misread in a scan): the document names its date there, and any other
// date would be a guess.
bool labelsAnUnreadDate(const QList<DatedLine> &lines, const QStringList &allLines, const QStringList &nearWords);

// The issue date when no label names one: the first date, on a line holding none of the
// fallback-unfit words, after now minus twenty 365-day years and at most two days ahead. A date
// whose cell says it is another paper's or another event's is passed over (cellNamesAnotherDay),
// as is one under a column heading holding a fallback-unfit word (allLines are the lines given
// to datedLines), and, when asked, one that ends a sentence the line goes on with (endsASentence).
enum class SentenceDays { keep, passOver };
std::optional<QDateTime> firstPlausibleDate(const QList<DatedLine> &lines, const QDateTime &now,
                                            const QStringList &allLines = {},
                                            SentenceDays sentenceDays = SentenceDays::keep);

}
