#pragma once

// Finds the dates written in a text, in the manner of the date data detector other desktops
// offer: numeric dates (spaces around their separators allowed), month-name dates in
// English, French, German, Spanish, Italian, Portuguese and Dutch (any case, accents
// optional, the usual abbreviations), month-and-year forms, a date followed by its time, and
// also a time alone, a bare year and a run of six digits, which a detector reports too and
// which the document rules then drop by their own plausibility test. Month names of the other
// languages count only in a date that writes its year, since several are English words.
//
// Time zone: every date is read as a wall-clock time in the recogniser's zone (the system's
// by default); a date written without a time stands for noon of that day there, so the
// day survives being shown in any nearby zone. The point in time comes back in UTC.
//
// The patterns are compiled once per process and only read afterwards; a recogniser never
// changes once built, so one instance may be used from any thread.

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTimeZone>

class DateRecognizer
{
public:
    struct Match
    {
        qsizetype start = 0;  // UTF-16 position of the matched text
        qsizetype length = 0; // UTF-16 code units
        QDateTime date;       // UTC

        friend bool operator==(const Match &, const Match &) = default;
    };

    // The locale decides the order of an ambiguous numeric date such as 05/06/2024: day
    // first, unless the locale writes its short dates month first (en_US does).
    explicit DateRecognizer(const QLocale &locale = QLocale::system(),
                            const QTimeZone &zone = QTimeZone::systemTimeZone());

    // Every date in the text, by position, none overlapping another; where two readings
    // start together the longer wins ("5 May 2024" over "5 May"). now gives the century of
    // a two-digit year (the 100 years from 80 back to 20 ahead), the year of a date written
    // without one (the such day nearest to now) and the day of a time written alone.
    QList<Match> matches(const QString &text, const QDateTime &now) const;

    // Every date found lies within one line, and nothing beyond the line breaks around it
    // plays a part; each written form needs digits and more (a month name, separators, a
    // colon). So a line for which this is false holds no date, and leaving such lines out of
    // a text changes nothing else that is found in it.
    static bool mayHoldDate(QStringView line);

    // Whether a word of the text is a month name of one of the languages read ("Mai", "déc").
    static bool namesMonth(QStringView text);

    bool readsMonthFirst() const { return m_monthFirst; }
    // The same recogniser, reading an ambiguous numeric date month first or day first where
    // the text's own dates leave the order open.
    DateRecognizer inOrder(bool monthFirst) const;
    QTimeZone timeZone() const { return m_zone; }

private:
    QTimeZone m_zone;
    bool m_monthFirst = false;
};
