/*
 * Feeds short sentences and whole texts to DateRecognizer and checks which stretch of text it
 * reports and which moment it reads there. The helpers cut the matched text out by its start and
 * length, so a wrong range shows up as wrong text. The clock is passed in with each call, which
 * keeps readings that depend on today the same on any day the tests run. Most tests share two
 * recognizers in UTC, one British and one American, and expect noon where the text gives no time.
 */
#include "HalvernCore/Platform/DateRecognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

// GoogleTest finds this printer through the namespace of its argument. QDateTime is in the global
// namespace, so the function must stay there too; inside the unnamed namespace below it would not
// be found and failures would print raw bytes.
void PrintTo(const QDateTime &value, std::ostream *out)
{
    *out << value.toString(Qt::ISODateWithMs).toStdString();
}

namespace {

// The clock for every call that passes no other. Expected values rest on it: a lone 10:30 falls on
// 15 March 2025, and a date without a year gets one from here. Changing it means working those
// rows out again.
const QDateTime now(QDate(2025, 3, 15), QTime(10, 0), QTimeZone::utc());

// The default hour is 12 because a date written without a time is expected at noon in the
// recognizer's zone, which is UTC for the shared recognizers.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

struct Found
{
    QString text;
    QDateTime date;
};

// The matches keep the order in which the recognizer returns them. sliced() requires a range that
// lies inside the text, so a start or length beyond its end breaks that precondition and does not
// just give a shorter string.
QList<Found> found(const DateRecognizer &recognizer, const QString &text, const QDateTime &when = now)
{
    QList<Found> result;
    for (const DateRecognizer::Match &match : recognizer.matches(text, when))
        result.append({text.sliced(match.start, match.length), match.date});
    return result;
}

// The date of the one match in the text.
QDateTime onlyDate(const DateRecognizer &recognizer, const QString &text, const QDateTime &when = now)
{
    const QList<Found> result = found(recognizer, text, when);
    // Taking first() of an empty list is not allowed, so any count but one is recorded as a
    // failure here and an invalid date is returned, which lets the calling test carry on with its
    // other checks.
    if (result.size() != 1) {
        ADD_FAILURE() << result.size() << " matches in " << text.toStdString();
        return {};
    }
    return result.first().date;
}

// Reads ambiguous numbers day first. It is built once, on first use, and then shared by the tests,
// so what one text shows about its day order must not affect the next call.
const DateRecognizer &british()
{
    static const DateRecognizer recognizer(QLocale(QLocale::English, QLocale::UnitedKingdom),
                                           QTimeZone::utc());
    return recognizer;
}

// The month-first counterpart: 05/06/2024 is 6 May here and 5 June for british().
const DateRecognizer &american()
{
    static const DateRecognizer recognizer(QLocale(QLocale::English, QLocale::UnitedStates),
                                           QTimeZone::utc());
    return recognizer;
}

}

// What a text leaves out is filled in: 05/2024 becomes 1 May, and a lone 2024 becomes 1 January.
// In the rows without a year, the expected one puts the day nearest the clock. From 15 March 2025,
// Dec 20 is 85 days back in 2024 but 280 ahead in 2025, so 2024 is expected, while May 5 is only
// 51 days ahead and stays in 2025.
TEST(DateRecognizer, findsEachWrittenFormWithItsRange)
{
    const struct {
        const char *sentence;
        // The exact stretch expected. Punctuation and words around it stay out: the full stop
        // after 05/31/2024 is not part of the match, nor is the UTC after a timestamp, but the
        // "at" that joins a date to its time is.
        const char *matched;
        QDateTime date;
    } cases[] = {
        {"Paid on 12/05/2024 in full", "12/05/2024", at(2024, 5, 12)},
        {"Issued 05/31/2024.", "05/31/2024", at(2024, 5, 31)},
        {"Ref 2024-05-12 ok", "2024-05-12", at(2024, 5, 12)},
        {"Delivered 12.05.24, thanks", "12.05.24", at(2024, 5, 12)},
        {"Due 17-01-2024 latest", "17-01-2024", at(2024, 1, 17)},
        {"Signed 5 May 2024 by both", "5 May 2024", at(2024, 5, 5)},
        {"Signed May 5, 2024 by both", "May 5, 2024", at(2024, 5, 5)},
        {"Cover until 31 Dec 2027.", "31 Dec 2027", at(2027, 12, 31)},
        {"On the 5th of May 2024 we met", "5th of May 2024", at(2024, 5, 5)},
        {"Dated Sept. 3, 2023 here", "Sept. 3, 2023", at(2023, 9, 3)},
        {"EXP 12-MAR-2018 stamp", "12-MAR-2018", at(2018, 3, 12)},
        {"Flight 14/Jun/17 LHR", "14/Jun/17", at(2017, 6, 14)},
        {"thirty september 30 2024 days", "september 30 2024", at(2024, 9, 30)},
        {"Posted 30 SEPTEMBER 2024", "30 SEPTEMBER 2024", at(2024, 9, 30)},
        {"Posted 2 february.2024", "2 february.2024", at(2024, 2, 2)},
        {"Period 05/2024 only", "05/2024", at(2024, 5, 1)},
        {"Statement May 2024 enclosed", "May 2024", at(2024, 5, 1)},
        {"Meet 5 May 2024 at 10:30 sharp", "5 May 2024 at 10:30", at(2024, 5, 5, 10, 30)},
        {"Sent 12/05/2024, 3:15 pm", "12/05/2024, 3:15 pm", at(2024, 5, 12, 15, 15)},
        {"Stamp 2024-05-12T08:15:00 UTC", "2024-05-12T08:15:00", at(2024, 5, 12, 8, 15)},
        {"Arrive May 5 by car", "May 5", at(2025, 5, 5)},
        {"Back on Dec 20", "Dec 20", at(2024, 12, 20)},
        {"Copyright 2024 Acme", "2024", at(2024, 1, 1)},
        {"Opens 10:30 daily", "10:30", at(2025, 3, 15, 10, 30)},
        {"Call at 3 pm please", "3 pm", at(2025, 3, 15, 15, 0)},
        {"Invoice 150324 paid", "150324", at(2024, 3, 15)},
    };
    for (const auto &testCase : cases) {
        const QList<Found> result = found(british(), QString::fromUtf8(testCase.sentence));
        // This must be an ASSERT, since first() below needs an element. It ends the whole test, so
        // rows after the first one with a wrong count are not checked in that run.
        ASSERT_EQ(result.size(), 1) << testCase.sentence;
        EXPECT_EQ(result.first().text, QString::fromUtf8(testCase.matched)) << testCase.sentence;
        EXPECT_EQ(result.first().date, testCase.date) << testCase.sentence;
    }
}

// Every sentence goes to the British recognizer, so month names of other languages must be known
// whatever the locale. Accents may be missing, as in fev and aout, and capitals may carry them. A
// two-digit figure after the month is not always a year: 12 JUN 24 Cashier takes the 24, but 5 May
// 12 parcels leaves the 12 out and gets its year from the clock.
TEST(DateRecognizer, readsTheFormsOfReceiptsAndOfOtherLanguages)
{
    const struct {
        const char *sentence;
        const char *matched;
        QDateTime date;
    } cases[] = {
        {"DATE 05 AUG 17 10:30", "05 AUG 17 10:30", at(2017, 8, 5, 10, 30)},
        {"Date: 12 JUN 24 Cashier", "12 JUN 24", at(2024, 6, 12)},
        {"Jun 12 24", "Jun 12 24", at(2024, 6, 12)},
        {"DATE:05AUG17", "05AUG17", at(2017, 8, 5)},
        {"Signed 5 May 12 parcels", "5 May", at(2025, 5, 5)},
        {"Date : 25 - 12 - 2018", "25 - 12 - 2018", at(2018, 12, 25)},
        {"Date : 25 / 12 / 2018", "25 / 12 / 2018", at(2018, 12, 25)},
        {"Date 25 /12/ 18", "25 /12/ 18", at(2018, 12, 25)},
        {"Le 2018 - 12 - 25", "2018 - 12 - 25", at(2018, 12, 25)},
        {"Date : 02 f\u00E9v 2015", "02 f\u00E9v 2015", at(2015, 2, 2)},
        {"Date : 02 fev 2015", "02 fev 2015", at(2015, 2, 2)},
        {"le 2 F\u00C9VRIER 2015", "2 F\u00C9VRIER 2015", at(2015, 2, 2)},
        {"du 3 f\u00E9vr. 2015", "3 f\u00E9vr. 2015", at(2015, 2, 3)},
        {"le 3 mai 2016", "3 mai 2016", at(2016, 5, 3)},
        {"le 10 avr. 2015", "10 avr. 2015", at(2015, 4, 10)},
        {"le 14 juil. 2015", "14 juil. 2015", at(2015, 7, 14)},
        {"le 15 ao\u00FBt 2015", "15 ao\u00FBt 2015", at(2015, 8, 15)},
        {"le 15 aout 2015", "15 aout 2015", at(2015, 8, 15)},
        {"le 1 d\u00E9c 2015", "1 d\u00E9c 2015", at(2015, 12, 1)},
        {"Mars 2024", "Mars 2024", at(2024, 3, 1)},
        {"am 3. M\u00E4rz 2024", "3. M\u00E4rz 2024", at(2024, 3, 3)},
        {"am 3 Mrz 2024", "3 Mrz 2024", at(2024, 3, 3)},
        {"am 12 okt 2023", "12 okt 2023", at(2023, 10, 12)},
        {"am 24. Dezember 2023", "24. Dezember 2023", at(2023, 12, 24)},
        {"el 5 de enero de 2024", "5 de enero de 2024", at(2024, 1, 5)},
        {"el 5 dic 2023", "5 dic 2023", at(2023, 12, 5)},
        {"il 5 set 2024", "5 set 2024", at(2024, 9, 5)},
        {"il 7 giu 2022", "7 giu 2022", at(2022, 6, 7)},
        {"em 5 out 2024", "5 out 2024", at(2024, 10, 5)},
        {"em 1 mar\u00E7o 2024", "1 mar\u00E7o 2024", at(2024, 3, 1)},
        {"op 3 mei 2024", "3 mei 2024", at(2024, 5, 3)},
        {"op 4 mrt 2024", "4 mrt 2024", at(2024, 3, 4)},
    };
    for (const auto &testCase : cases) {
        const QList<Found> result = found(british(), QString::fromUtf8(testCase.sentence));
        ASSERT_EQ(result.size(), 1) << testCase.sentence;
        EXPECT_EQ(result.first().text, QString::fromUtf8(testCase.matched)) << testCase.sentence;
        EXPECT_EQ(result.first().date, testCase.date) << testCase.sentence;
    }
    // Other languages' names that are English words need the year.
    for (const char *text : {"Game 5 set", "Sold 3 out", "Table 2 mag", "5 mai"})
        EXPECT_TRUE(found(british(), QString::fromUtf8(text)).isEmpty()) << text;
}

TEST(DateRecognizer, reportsRangesInUtf16UnitsAndInOrder)
{
    // The calendar sign lies outside the basic plane and takes two UTF-16 units, so the first date
    // starts at 13. Counting code points would give 12, and counting UTF-8 bytes 16. Callers index
    // a QString with these numbers, so only the first count fits.
    const QString text = QStringLiteral("\U0001F4C5 Caf\u00E9 from 01/03/2024 to 15/03/2024");
    const QList<DateRecognizer::Match> matches = british().matches(text, now);

    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].start, text.indexOf(u"01/03"));
    EXPECT_EQ(matches[0].length, 10);
    EXPECT_EQ(matches[0].date, at(2024, 3, 1));
    EXPECT_EQ(matches[1].start, text.indexOf(u"15/03"));
    EXPECT_EQ(matches[1].date, at(2024, 3, 15));
}

TEST(DateRecognizer, ordersAmbiguousDaysByTheLocaleAndFallsBackToTheOtherOrder)
{
    const DateRecognizer german(QLocale(QLocale::German, QLocale::Germany), QTimeZone::utc());
    const DateRecognizer swedish(QLocale(QLocale::Swedish, QLocale::Sweden), QTimeZone::utc());
    EXPECT_TRUE(american().readsMonthFirst());
    EXPECT_FALSE(british().readsMonthFirst());
    EXPECT_FALSE(german.readsMonthFirst());
    // Swedish short dates put the year first and the month before the day, yet this must not count
    // as month first, which is about dates that begin with the day or the month.
    EXPECT_FALSE(swedish.readsMonthFirst());

    const struct {
        // Points at the shared recognizers or at the local german one, which is declared before
        // the table and so outlives it.
        const DateRecognizer *recognizer;
        const char *text;
        QDateTime date;
    } cases[] = {
        {&american(), "05/06/2024", at(2024, 5, 6)},
        {&british(), "05/06/2024", at(2024, 6, 5)},
        {&german, "05.06.2024", at(2024, 6, 5)},
        {&american(), "13/05/2024", at(2024, 5, 13)},
        {&british(), "05/13/2024", at(2024, 5, 13)},
        {&american(), "050624", at(2024, 5, 6)},
        {&british(), "310415", at(2031, 4, 15)},
        {&american(), "2024-06-05", at(2024, 6, 5)},
    };
    // The locale only decides where both orders give a real day. 13/05/2024 is 13 May even for the
    // American recognizer, as there is no month 13. For 310415 the day-first reading would be 31
    // April, which does not exist, so the digits are read as year, month, day: 15 April 2031.
    for (const auto &testCase : cases) {
        const QList<Found> result = found(*testCase.recognizer, QString::fromUtf8(testCase.text));
        ASSERT_EQ(result.size(), 1) << testCase.text;
        EXPECT_EQ(result.first().date, testCase.date) << testCase.text;
    }
}

// Each text comes close to a date but fails in some way: a day the month lacks (29 February 2023
// is not in a leap year), a month of 0 or 13, a year glued to letters, a month name that is only
// the start of a word, or a blank line between the day and the month. In 123456 the middle pair,
// 34, can be neither month nor day.
TEST(DateRecognizer, findsNothingWhereNoReadingIsARealDay)
{
    for (const char *text : {"31/04/2024", "29/02/2023", "13/13/2024", "2024-02-30", "123456", "00/2024",
                             "INV2024-0012", "192.168.1.10", "5 Mayor Street", "25:61", "Total 5\n\nMay"}) {
        EXPECT_TRUE(found(british(), QString::fromUtf8(text)).isEmpty()) << text;
    }
}

TEST(DateRecognizer, keepsADateOnItsOwnLine)
{
    // Were the line break treated as a plain space, this would read as 5 May 2024 and take the 5
    // from the total. The month and year alone must match instead.
    const QList<Found> result = found(british(), "Total 5\nMay 2024");

    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result.first().text, "May 2024");
}

// With the clock in 2025, 44 gives 2044 and 45 gives 1945, so the hundred possible years run from
// 1945 to 2044. The first two lines hold the two ends of that window and must move if the clock's
// year does.
TEST(DateRecognizer, readsTwoDigitYearsWithinEightyYearsBackAndTwentyAhead)
{
    EXPECT_EQ(onlyDate(british(), "01/02/44"), at(2044, 2, 1));
    EXPECT_EQ(onlyDate(british(), "01/02/45"), at(1945, 2, 1));
    EXPECT_EQ(onlyDate(british(), "01/02/99"), at(1999, 2, 1));
}

TEST(DateRecognizer, resolvesMissingYearsAndTimesFromTheClockItIsGiven)
{
    // Late in the year, so that the nearest 3 January lies in the next one: 14 days ahead in 2026.
    // With the March clock the same words mean the January just past.
    const QDateTime december(QDate(2025, 12, 20), QTime(9, 0), QTimeZone::utc());

    EXPECT_EQ(onlyDate(british(), "Pay by 3 Jan", december), at(2026, 1, 3));
    EXPECT_EQ(onlyDate(british(), "Pay by 3 Jan", now), at(2025, 1, 3));
    EXPECT_EQ(onlyDate(british(), "Open 17:45", december), at(2025, 12, 20, 17, 45));
}

// Times are read on the clock of the recognizer's zone and returned in UTC. Noon at ten hours
// ahead is 02:00 UTC. In January, Sydney is on summer time, eleven hours ahead, so 9:00 on the 5th
// is 22:00 UTC on the 4th. A time without a date takes the day it is in that zone: 20:00 UTC on
// the 15th is already the 16th there, and 10:30 becomes 00:30 UTC.
TEST(DateRecognizer, takesDatesAsWallClockTimesInItsTimeZone)
{
    const DateRecognizer sydney(QLocale(QLocale::English, QLocale::Australia), QTimeZone("Australia/Sydney"));
    const DateRecognizer fixed(QLocale(QLocale::English, QLocale::UnitedKingdom), QTimeZone(10 * 3600));
    const QDateTime evening(QDate(2025, 3, 15), QTime(20, 0), QTimeZone::utc()); // 16 March there

    EXPECT_EQ(onlyDate(fixed, "5 May 2024"), at(2024, 5, 5, 2, 0));
    EXPECT_EQ(onlyDate(fixed, "10:30", evening), at(2025, 3, 16, 0, 30));
    EXPECT_EQ(onlyDate(sydney, "5 January 2024 at 9:00"), at(2024, 1, 4, 22, 0));
    // Comparing two QDateTime values compares the moments only, so the checks above would pass for
    // a result in local time. This one makes sure that the result itself is in UTC.
    EXPECT_EQ(onlyDate(sydney, "5 July 2024").timeSpec(), Qt::UTC);
}

// mayHoldDate may say yes too often but must not say no to a line that holds a date. The first
// list therefore checks both that it says no and that matches finds nothing. The second checks
// only the yes, which Café menu gets without holding a date. A pound sign or a dash alone is not
// enough for a yes.
TEST(DateRecognizer, aLineWithoutTheMakingsOfADateHoldsNone)
{
    for (const char *text : {"Monday the fifth of May", "Due on receipt", "noon, March", "Sept. at pm", "",
                             "2 x Milk 1L   1.89", "Total \u00A3 12.50 \u2014 thank you", "Ref 123/45", "Mayday 5"}) {
        EXPECT_FALSE(DateRecognizer::mayHoldDate(QString::fromUtf8(text))) << text;
        EXPECT_TRUE(found(british(), QString::fromUtf8(text)).isEmpty()) << text;
    }
    // A digit of any script might be one; other scripts are not looked into.
    for (const char *text : {"5 May", "10:30", "Caf\u00e9 menu", "\u0661\u0662/\u0660\u0665/\u0662\u0660\u0662\u0664"})
        EXPECT_TRUE(DateRecognizer::mayHoldDate(QString::fromUtf8(text))) << text;
}

// The added last line is a bare month name right after the time, and the line before ends in a
// word. Neither may widen the match or alter the moment read.
TEST(DateRecognizer, linesAroundADateDoNotChangeIt)
{
    const QList<Found> alone = found(british(), "Paid 5 May 2024, 10:30");
    const QList<Found> among = found(british(), "Thank you\nPaid 5 May 2024, 10:30\nMay");

    ASSERT_EQ(alone.size(), 1);
    ASSERT_EQ(among.size(), 1);
    EXPECT_EQ(among.first().text, alone.first().text);
    EXPECT_EQ(among.first().date, alone.first().date);
}

// Whole texts and single lines must give equal matches. The rows also have to agree on day order,
// because a text's clear dates can decide its ambiguous ones: 25 /12/ 18 is day first, as the
// British locale is, so 12/05/2024 reads the same alone and among the others.
TEST(DateRecognizer, findsInAWholeTextWhatItFindsInEachOfItsLines)
{
    // Each line hands the forms something different: month names and few digits, names of
    // other languages, times without a colon, spaces and digits beyond ASCII, currency signs
    // and stray marks beside a date, a time that takes the place of the date it touches.
    const struct {
        const char *line;
        const char *matched; // empty: no date
    } cases[] = {
        {"Signed 5 May", "5 May"},
        {"Arrive May 5 by car", "May 5"},
        {"Statement May 2024 enclosed", "May 2024"},
        {"DATE:05AUG17", "05AUG17"},
        {"Dated Sept. 3, 2023 here", "Sept. 3, 2023"},
        {"le 2 F\u00C9VRIER 2015", "2 F\u00C9VRIER 2015"},
        {"Date : 02 fevrier 2015", "02 fevrier 2015"},
        {"Mars 2024", "Mars 2024"},
        {"am 3. M\u00E4rz 2024", "3. M\u00E4rz 2024"},
        {"el 5 de enero de 2024", "5 de enero de 2024"},
        {"Call at 3 pm please", "3 pm"},
        {"Open till 10 p.m. daily", "10 p.m."},
        {"Signed 5\u00A0May\u00A02024", "5\u00A0May\u00A02024"},
        {"\u2014 Paid \u00A3 12.50 on 12/05/2024 \u00BB", "12/05/2024"},
        {"Total \u20AC 1.234,56", ""},
        {"Check-in 10:30.05.2024", "10:30"},
        {"Ref 2024-05-12 ok", "2024-05-12"},
        {"Le 2018 - 5 - 25", "2018 - 5 - 25"},
        {"Paid 1/2/24 cash", "1/2/24"},
        {"Date 25 /12/ 18", "25 /12/ 18"},
        {"Period 5-2024 only", "5-2024"},
        {"Item 12.345.67 and 1.234,56", ""},
        {"Invoice 150324 paid", "150324"},
        {"Copyright 2024 Acme", "2024"},
        {"Thank you for shopping with us", ""},
        {"2 x Milk 1L   1.89", ""},
    };

    QStringList lines;
    for (const auto &testCase : cases)
        lines.append(QString::fromUtf8(testCase.line));
    // The second text holds the lines in reverse with blank lines between them, so each line also
    // meets its neighbours from the other side.
    for (const QString &text : {lines.join(u'\n'), QStringList(lines.rbegin(), lines.rend()).join(u"\n\n")}) {
        const QList<DateRecognizer::Match> whole = british().matches(text, now);
        QList<DateRecognizer::Match> lineByLine;
        for (const auto &testCase : cases) {
            const QString line = QString::fromUtf8(testCase.line);
            const QList<Found> alone = found(british(), line);
            if (*testCase.matched == '\0') {
                EXPECT_TRUE(alone.isEmpty()) << testCase.line;
                continue;
            }
            ASSERT_EQ(alone.size(), 1) << testCase.line;
            EXPECT_EQ(alone.first().text, QString::fromUtf8(testCase.matched)) << testCase.line;
            for (DateRecognizer::Match match : british().matches(line, now)) {
                // Moves the match from its place in the line to its place in the whole text.
                // indexOf returns the first occurrence, so a row added to the table must not also
                // appear inside a line that comes earlier in either text.
                match.start += text.indexOf(line);
                lineByLine.append(match);
            }
        }
        // The loop follows the table, which for the reversed text runs from back to front. Without
        // sorting by start, the comparison with the matches of the whole text would fail on order
        // alone.
        std::sort(lineByLine.begin(), lineByLine.end(),
                  [](const DateRecognizer::Match &a, const DateRecognizer::Match &b) { return a.start < b.start; });
        EXPECT_EQ(whole, lineByLine);
    }
}

// Ordinal endings such as 1er, 1re, 1º and 2nd belong to the matched text, as does the "of" or
// "de" after them. A day glued to its month is accepted in aug03,2016, where a year follows.
TEST(DateRecognizer, readsOrdinalDaysAndDaysGluedOrRunIntoByScans)
{
    const struct {
        const char *sentence;
        const char *matched;
        QDateTime date;
    } cases[] = {
        {"Berlin, den 7. Mai 2014", "7. Mai 2014", at(2014, 5, 7)},
        {"Paris, le 1er janvier 2024", "1er janvier 2024", at(2024, 1, 1)},
        {"le 1re f\u00E9vrier 2024", "1re f\u00E9vrier 2024", at(2024, 2, 1)},
        {"Madrid, 1\u00BA de marzo de 2024", "1\u00BA de marzo de 2024", at(2024, 3, 1)},
        {"Issued on the 2nd of June 2024", "2nd of June 2024", at(2024, 6, 2)},
        {"Steel Desk aug03,2016 FA07", "aug03,2016", at(2016, 8, 3)},
        // A stray figure before a month-day-year date is no day of its own.
        {"2 . sep 14, 2017 BC04127", "sep 14, 2017", at(2017, 9, 14)},
    };
    for (const auto &testCase : cases) {
        const QList<Found> result = found(british(), QString::fromUtf8(testCase.sentence));
        ASSERT_EQ(result.size(), 1) << testCase.sentence;
        EXPECT_EQ(result.first().text, QString::fromUtf8(testCase.matched)) << testCase.sentence;
        EXPECT_EQ(result.first().date, testCase.date) << testCase.sentence;
    }
    // A month glued to a figure without a year after it is a code, not a date.
    EXPECT_TRUE(found(british(), "Part DEC12 in stock").isEmpty());
}

// A date with only one possible reading sets the order for the others in its text, even against
// the locale. In 01/31/2015 the 31 can only be a day, so 02/05/2015 beside it is 5 February for
// the British recognizer too. The same holds with the year in front: 2017-23-08 has no month 23
// and is read as year, day, month.
TEST(DateRecognizer, readsADocumentsDatesInTheOrderItsUnambiguousOnesShow)
{
    const struct {
        const DateRecognizer *recognizer;
        const char *text;
        QList<QDateTime> dates;
    } cases[] = {
        {&british(), "Issued 2017-23-08\nPay before: 2017-22-09", {at(2017, 8, 23), at(2017, 9, 22)}},
        {&british(), "Date 2015-12-06\nDue 2015-12-31", {at(2015, 12, 6), at(2015, 12, 31)}},
        {&american(), "Issued 31/01/2015\nDue 05/02/2015", {at(2015, 1, 31), at(2015, 2, 5)}},
        {&british(), "Issued 01/31/2015\nDue 02/05/2015", {at(2015, 1, 31), at(2015, 2, 5)}},
        // Evidence both ways leaves each ambiguous date to the locale.
        {&british(), "31/01/2015 01/31/2015 02/05/2015", {at(2015, 1, 31), at(2015, 1, 31), at(2015, 5, 2)}},
    };
    for (const auto &testCase : cases) {
        QList<QDateTime> dates;
        for (const Found &one : found(*testCase.recognizer, QString::fromUtf8(testCase.text)))
            dates.append(one.date);
        // Comparing whole lists checks the number of dates and their order as well, and needs no
        // guard for a text in which too few are found.
        EXPECT_EQ(dates, testCase.dates) << testCase.text;
    }
}
