#pragma once

// The dates written in a document and the one a label names: when it was issued, when a
// payment is due, when it or its cover runs out. The recogniser finds the candidates, a
// plausibility test drops times and bare numbers, each date is tied to its line (or to the
// short label line above it), and a date is chosen by the words near it within a window of
// years around now. Points in time are UTC; a date written without a time is noon of that
// day in the recogniser's time zone (see DateRecognizer). The tables are built once per
// process and read-only afterwards, so every function here may be called from any thread.

#include "Platform/DateRecognizer.h"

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

    friend bool operator==(const DatedLine &, const DatedLine &) = default;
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

// The process's recogniser: the system's locale and time zone, built on first use.
const DateRecognizer &dateDetector();

// The dated lines among the first 400 of the document's lines (trimmed, none empty, in
// order). Only the first 401 lines are read: a short line without a date of its own borrows
// the dates of the line after it, so line 400 may take those of line 401. now resolves dates
// written without a year and times (see DateRecognizer::matches).
QList<DatedLine> datedLines(const QStringList &lines, const QDateTime &now,
                            const DateRecognizer &recognizer = dateDetector());

// Whether the text the recogniser matched reads as a calendar date rather than a time, a
// year or some other number.
bool looksLikeCalendarDate(const QString &matchedText);

// The first date, on a line holding a near word, that lies after now minus 40 years and
// before now plus 15 years (365-day years, both ends excluded). The first near word that
// finds a date wins, whatever the line order. A line holding an avoid word is passed over,
// unless the near word itself holds that avoid word ("due date" is not barred by "due").
std::optional<QDateTime> date(const QList<DatedLine> &lines, const QStringList &nearWords,
                              const QDateTime &now, const QStringList &avoidWords = {});

// The issue date when no label names one: the first date, on a line holding none of the
// fallback-unfit words, after now minus twenty 365-day years and at most two days ahead.
std::optional<QDateTime> firstPlausibleDate(const QList<DatedLine> &lines, const QDateTime &now);

}
