/*
 * Tests the steps that lead from lines of text to a date. datedLines ties each recognised date to
 * its line, then date picks one by label words, or firstPlausibleDate takes the first fitting one
 * without a label. The helpers dated, labelled and fallback chain these steps with a British
 * recogniser in UTC and a fixed present moment, which a test can replace. Where a limit has to be
 * hit to the millisecond, the dated lines are built by hand and the recogniser is left out. The
 * label tables are tested as well, since the order of their words decides which date wins.
 */
#include "HalvernCore/Documents/DocumentDates.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using DocumentUnderstanding::DatedLine;
using DocumentUnderstanding::DateLabels;

// Stands in the global namespace because QDateTime does, which is where GoogleTest looks for it.
// Milliseconds are printed because some limits below are tested one millisecond apart.
void PrintTo(const QDateTime &value, std::ostream *out)
{
    *out << value.toString(Qt::ISODateWithMs).toStdString();
}

namespace DocumentUnderstanding {
// Has to be in the namespace of DatedLine to be found; it prints the index, the text and then each
// date, so a failed list comparison shows which line differs.
void PrintTo(const DatedLine &value, std::ostream *out)
{
    *out << value.index << ' ' << value.line.toStdString() << ':';
    for (const QDateTime &date : value.dates)
        *out << ' ' << date.toString(Qt::ISODate).toStdString();
}
}

namespace {

// 365 × 86,400,000 ms, without leap days. Forty of these before 20 March 2024 reach 30 March 1984,
// ten days short of forty calendar years, so limits must be built from this constant and not from
// calendar years.
constexpr qint64 year = 31'536'000'000; // milliseconds in a 365-day year

const QDateTime now(QDate(2024, 3, 20), QTime(9, 0), QTimeZone::utc());

// A date printed without a time is recognised as 12:00 in the recogniser's zone, so expected
// values have to be noon, not midnight.
QDateTime noon(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0), QTimeZone::utc());
}

// Reads 03/01/2024 as 3 January. Fixing locale and zone keeps the results the same on every
// machine; the object is built once and shared.
const DateRecognizer &british()
{
    static const DateRecognizer recognizer(QLocale(QLocale::English, QLocale::UnitedKingdom),
                                           QTimeZone::utc());
    return recognizer;
}

QList<DatedLine> dated(const QStringList &lines, const QDateTime &when = now)
{
    return DocumentUnderstanding::datedLines(lines, when, british());
}

// Uses the same moment for recognising and for choosing, so a date without a year and the
// permitted range both relate to it.
std::optional<QDateTime> labelled(const QStringList &lines, const DateLabels &labels,
                                  const QDateTime &when = now)
{
    return DocumentUnderstanding::date(dated(lines, when), labels.nearWords, when, labels.avoidWords);
}

// Goes without label words: the first line that is not ruled out and has a date in the narrower
// range wins.
std::optional<QDateTime> fallback(const QStringList &lines, const QDateTime &when = now)
{
    return DocumentUnderstanding::firstPlausibleDate(dated(lines, when), when);
}

// Skips the recogniser, so a date can lie on an exact millisecond. Every line gets index 0, which
// leaves the order in the list as the only thing that says which comes first.
DatedLine line(const char *text, const QDateTime &date)
{
    return DatedLine{QString::fromUtf8(text), {date}, 0};
}

}

TEST(DocumentDates, labelTablesKeepTheirOrder)
{
    const DateLabels &due = DocumentUnderstanding::dueDateLabels();
    // Order is part of the table's meaning: date tries the words from the front, so moving one can
    // change which line of a document wins.
    EXPECT_EQ(due.nearWords.first(6),
              (QStringList{"due date", "payment due", "pay by", "due on", "due by", "amount due by"}));
    EXPECT_TRUE(due.avoidWords.isEmpty());

    const DateLabels &expiry = DocumentUnderstanding::expiryLabels();
    EXPECT_EQ(expiry.nearWords.at(9), "coverage ends");
    EXPECT_EQ(expiry.nearWords.first(), "date of expiry");
    EXPECT_TRUE(expiry.avoidWords.isEmpty());

    // The issue date's own labels before the bare word, an order date after it.
    const DateLabels &document = DocumentUnderstanding::documentDateLabels();
    EXPECT_EQ(document.nearWords.first(3), (QStringList{"invoice date", "statement date", "date of issue"}));
    // "date" also matches a line with "Date:", so the form with the colon has to come first to get
    // its chance before the looser word.
    EXPECT_EQ(document.nearWords.indexOf("date:"), document.nearWords.indexOf("date") - 1);
    EXPECT_LT(document.nearWords.indexOf("rechnungsdatum"), document.nearWords.indexOf("date:"));
    EXPECT_GT(document.nearWords.indexOf("order date"), document.nearWords.indexOf("date"));
    // Some entries are stems: "expir" covers expiry, expires and expired alike.
    EXPECT_EQ(document.avoidWords.first(8),
              (QStringList{"birth", "dob", "due", "expir", "valid", "renewal", "check-out", "check out"}));

    EXPECT_EQ(DocumentUnderstanding::calendarMonthWords().size(), 12);
    EXPECT_EQ(DocumentUnderstanding::fallbackUnfitWords().first(5),
              (QStringList{"birth", "dob", "expir", "valid", "due"}));
}

// Invoices that print their issue date beside a due, delivery, order or period date.
TEST(DocumentDates, theIssueDateOutranksTheOtherDatesInEveryLanguage)
{
    // In nearly every case the rival date stands above the issue date, so taking the first line
    // would fail. Numeric dates are read day first: 04/01/2025 is 4 January. An empty due date
    // means that a delivery or order date must not be taken for one.
    const struct {
        const char *language;
        QStringList lines;
        std::optional<QDateTime> issued;
        std::optional<QDateTime> due;
    } cases[] = {
        {"English", {"Due date: 04/01/2025", "Invoice date: 05/12/2024"}, noon(2024, 12, 5), noon(2025, 1, 4)},
        {"English, order", {"Order date 28/11/2024", "Date: 05/12/2024"}, noon(2024, 12, 5), std::nullopt},
        {"English, delivery", {"Delivery date 09/12/2024", "Date 05/12/2024"}, noon(2024, 12, 5), std::nullopt},
        {"French", {"Date d'échéance : 04/01/2025", "Date de facture : 05/12/2024"}, noon(2024, 12, 5),
         noon(2025, 1, 4)},
        {"French, the bare word", {"Date d'échéance 05/07/2024", "Date 02/07/2024"}, noon(2024, 7, 2),
         noon(2024, 7, 5)},
        {"French, pay before", {"Date de la facture: 09.02.2015", "A payer avant: 26.03.2015"}, noon(2015, 2, 9),
         noon(2015, 3, 26)},
        {"French, direct debit", {"Date limite de paiement 05/07/2024", "Prélèvement le 06/07/2024",
                                  "Facture du 02/07/2024"},
         noon(2024, 7, 2), noon(2024, 7, 5)},
        {"German", {"Fällig am 4. Januar 2025", "Rechnungsdatum: 5. Dezember 2024"}, noon(2024, 12, 5),
         noon(2025, 1, 4)},
        {"German, delivery", {"Lieferdatum 03.12.2024", "Datum 05.12.2024"}, noon(2024, 12, 5), std::nullopt},
        {"Dutch", {"Vervaldatum 04-01-2025", "Factuurdatum 05-12-2024"}, noon(2024, 12, 5), noon(2025, 1, 4)},
        {"Spanish", {"Fecha de vencimiento: 04/01/2025", "Fecha: 05/12/2024"}, noon(2024, 12, 5),
         noon(2025, 1, 4)},
        {"Italian", {"Data di scadenza 04/01/2025", "Data 05/12/2024"}, noon(2024, 12, 5), noon(2025, 1, 4)},
        {"Portuguese", {"Data de vencimento 04/01/2025", "Data de emissão 05/12/2024"}, noon(2024, 12, 5),
         noon(2025, 1, 4)},
    };
    for (const auto &testCase : cases) {
        // The same lines are searched with both tables, so each label has to find its own date and
        // leave the other alone.
        EXPECT_EQ(labelled(testCase.lines, DocumentUnderstanding::documentDateLabels()), testCase.issued)
            << testCase.language;
        EXPECT_EQ(labelled(testCase.lines, DocumentUnderstanding::dueDateLabels()), testCase.due)
            << testCase.language;
    }
    // With no other date named, an order date is still the document's.
    EXPECT_EQ(labelled({"Order date 28/11/2024"}, DocumentUnderstanding::documentDateLabels()), noon(2024, 11, 28));
    // A due date in another language never stands in for the issue date.
    EXPECT_EQ(fallback({"Échéance 04/01/2025"}, QDateTime(QDate(2025, 1, 5), QTime(9, 0), QTimeZone::utc())),
              std::nullopt);
}

TEST(DocumentDates, tellsCalendarDatesFromTimesAndNumbers)
{
    // A match counts when it has a year with a month, or a month name with a day or year. "May 5"
    // therefore passes while "12/05" does not, since two bare numbers could as well be a fraction
    // or a reference. Digits of other scripts count like Western ones.
    const struct {
        const char *matched;
        bool isDate;
    } cases[] = {
        {"05/2024", true},
        {"12.05.24", true},
        {"12-05-24", true},
        {"May 5", true},
        {"5 May 2024", true},
        {"May 2024", true},
        {"Sept. 3, 2023", true},
        {"2024-05-12", true},
        {"\u0661\u0662.\u0660\u0665.\u0662\u0664", true}, // 12.05.24 in Arabic-Indic digits
        {"2024", false},
        {"10:30", false},
        {"10:30:45", false},
        {"150324", false},
        {"3 pm", false},
        {"May", false},
        {"12/05", false},
        {"1.2.3", false},
    };
    for (const auto &testCase : cases) {
        const QString matched = QString::fromUtf8(testCase.matched);
        EXPECT_EQ(DocumentUnderstanding::looksLikeCalendarDate(matched), testCase.isDate) << testCase.matched;
    }
}

TEST(DocumentDates, dropsTimesYearsAndBareNumbersTheRecogniserReports)
{
    const QStringList lines{"Printed in 2024 by Acme Print Services Ltd",
                            "Open daily from 10:30 until late evening",
                            "Customer reference number 150324 for you"};

    // Proves that the recogniser does report the year, the time and the number. Without this check
    // the empty result below could simply mean that nothing had been found.
    ASSERT_EQ(british().matches(lines.join(u'\n'), now).size(), 3);
    EXPECT_TRUE(dated(lines).isEmpty());
}

TEST(DocumentDates, billGivesItsInvoiceDateAndItsDueDate)
{
    const QStringList bill{"ACME Utilities", "Invoice date 03/01/2024", "Due date 17/01/2024",
                           "Total due 40.00"};

    // The heading borrows from the next line only, so it gets 3 January and not 17 January as
    // well. "Total due 40.00" has no date and no line below it, so it is left out of the list.
    const QList<DatedLine> expected{
        {"ACME Utilities", {noon(2024, 1, 3)}, 0}, // a short line takes the dates below it
        {"Invoice date 03/01/2024", {noon(2024, 1, 3)}, 1},
        {"Due date 17/01/2024", {noon(2024, 1, 17)}, 2},
    };
    EXPECT_EQ(dated(bill), expected);
    EXPECT_EQ(labelled(bill, DocumentUnderstanding::documentDateLabels()), noon(2024, 1, 3));
    EXPECT_EQ(labelled(bill, DocumentUnderstanding::dueDateLabels()), noon(2024, 1, 17));
    EXPECT_EQ(labelled(bill, DocumentUnderstanding::expiryLabels()), std::nullopt);
}

TEST(DocumentDates, aLineNamingADueDateGivesNoDocumentDate)
{
    const QStringList lines{"Date: 01/03/2024 Due: 15/03/2024"};

    // The line does yield dates, so the two empty results that follow come from the word "Due" on
    // it. Even the date right after "Date:" is given up, as the words bar the whole line.
    ASSERT_EQ(dated(lines).size(), 1);
    EXPECT_EQ(labelled(lines, DocumentUnderstanding::documentDateLabels()), std::nullopt);
    EXPECT_EQ(fallback(lines), std::nullopt);
}

TEST(DocumentDates, aDateOfBirthIsNeverADocumentDate)
{
    // In 2000 a date in 1980 lies inside every window, so only the words can keep it out.
    const QDateTime millennium(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc());
    // Both texts carry the same day and differ only in their words. Seen from 2000 that day is
    // under 20 years back, so even the narrower range of the fallback would accept it.
    const QStringList birth{"Date of birth 12 May 1980"};
    const QStringList issue{"Issued 12 May 1980"};

    EXPECT_EQ(labelled(birth, DocumentUnderstanding::documentDateLabels(), millennium), std::nullopt);
    EXPECT_EQ(fallback(birth, millennium), std::nullopt);
    EXPECT_EQ(labelled(issue, DocumentUnderstanding::documentDateLabels(), millennium), noon(1980, 5, 12));
    EXPECT_EQ(fallback(issue, millennium), noon(1980, 5, 12));
}

TEST(DocumentDates, aShortLabelLineBorrowsTheDateBelowIt)
{
    // 39 characters, though the accent written as a combining mark makes it 40 UTF-16 units.
    const QString longest = QStringLiteral("Valid until the end of the te\u0301rms shown:");
    // Makes sure the accent stays two code points; as a single one the text would have 39 units,
    // and the test could no longer tell characters from units.
    ASSERT_EQ(longest.size(), 40);
    // Exactly 40 characters, one more than the line above, and so already too long to borrow a
    // date.
    const QString tooLong = QStringLiteral("Valid until the end of the term shown by");

    const DateLabels &expiry = DocumentUnderstanding::expiryLabels();

    EXPECT_EQ(labelled({"Valid until", "31 Dec 2027"}, expiry), noon(2027, 12, 31));
    EXPECT_EQ(labelled({longest, "31 Dec 2027"}, expiry), noon(2027, 12, 31));
    EXPECT_EQ(labelled({tooLong, "31 Dec 2027"}, expiry), std::nullopt);
    // A label on the last line has nothing below it to borrow from and gives no date.
    EXPECT_EQ(labelled({"Valid until"}, expiry), std::nullopt);
}

TEST(DocumentDates, takesLabelledDatesFromFortyYearsBackToFifteenAhead)
{
    EXPECT_EQ(labelled({"Date 01/03/1983"}, DocumentUnderstanding::documentDateLabels()), std::nullopt);
    EXPECT_EQ(labelled({"Date 01/03/1985"}, DocumentUnderstanding::documentDateLabels()), noon(1985, 3, 1));

    // Both limits are exclusive: a date exactly 40 years back or 15 years ahead is refused, and
    // one millisecond closer is taken. The dates come from the year constant, so they meet the
    // limits exactly.
    const struct {
        const char *name;
        QDateTime date;
        bool taken;
    } cases[] = {
        {"41 years back", now.addMSecs(-41 * year), false},
        {"exactly 40 years back", now.addMSecs(-40 * year), false},
        {"just inside 40 years back", now.addMSecs(-40 * year + 1), true},
        {"39 years back", now.addMSecs(-39 * year), true},
        {"just inside 15 years ahead", now.addMSecs(15 * year - 1), true},
        {"exactly 15 years ahead", now.addMSecs(15 * year), false},
    };
    for (const auto &testCase : cases) {
        const std::optional<QDateTime> found
            = DocumentUnderstanding::date({line("Date", testCase.date)}, {"date"}, now, {});
        EXPECT_EQ(found.has_value(), testCase.taken) << testCase.name;
    }
}

TEST(DocumentDates, theNearWordDecidesBeforeTheLine)
{
    // "invoice date" comes before "date" in the table, so the second line wins although the first
    // one matches "date". Each word is tried on all lines before the next word is tried.
    const QStringList lines{"Date 01/02/2024", "Invoice date 05/02/2024"};
    EXPECT_EQ(labelled(lines, DocumentUnderstanding::documentDateLabels()), noon(2024, 2, 5));

    const QList<DatedLine> twoDates = dated({"Date 01/01/1900 and 02/02/2024"});
    // A date outside the range is skipped without giving up its line: 1900 is refused and 2
    // February 2024 behind it is taken.
    EXPECT_EQ(DocumentUnderstanding::date(twoDates, {"date"}, now, {}), noon(2024, 2, 2));
    // Without near words nothing can match; date does not fall back to just any date.
    EXPECT_EQ(DocumentUnderstanding::date(twoDates, {}, now, {}), std::nullopt);
}

TEST(DocumentDates, nearWordsStartAWordAndAvoidWordsBarTheirLines)
{
    // A near word must begin a word but may run on, so "date" matches "Dated" and not "Updated".
    // An avoid word that is part of the near word does not bar the line: "due date" is found
    // despite "due", whereas plain "date" is not. Dots and brackets are compared literally, not as
    // a pattern.
    const struct {
        const char *line;
        QStringList nearWords;
        QStringList avoidWords;
        bool found;
    } cases[] = {
        {"Dated 01/02/2024", {"date"}, {}, true},
        {"Updated 01/02/2024", {"date"}, {}, false},
        {"DUE DATE 01/02/2024", {"due date"}, {"due"}, true},
        {"Due date 01/02/2024", {"date"}, {"due"}, false},
        {"Check-out date 01/02/2024", {"date"}, {"check-out"}, false},
        {"Date (a.k.a. when) 01/02/2024", {"date (a.k.a."}, {}, true},
    };
    for (const auto &testCase : cases) {
        const QList<DatedLine> lines = dated({QString::fromUtf8(testCase.line)});
        // Confirms that the line carries a date, so a result of not found can only come from the
        // words.
        ASSERT_EQ(lines.size(), 1) << testCase.line;
        const auto found = DocumentUnderstanding::date(lines, testCase.nearWords, now, testCase.avoidWords);
        EXPECT_EQ(found.has_value(), testCase.found) << testCase.line;
    }
}

TEST(DocumentDates, fallbackTakesTheFirstDateFromTwentyYearsBackToTwoDaysAhead)
{
    const qint64 day = 86'400'000;
    // The two ends differ: exactly 48 hours ahead is still taken, while exactly 20 years back is
    // not.
    const struct {
        const char *name;
        QDateTime date;
        bool taken;
    } cases[] = {
        {"three days ahead", now.addMSecs(3 * day), false},
        {"just past 48 hours ahead", now.addMSecs(2 * day + 1), false},
        {"exactly 48 hours ahead", now.addMSecs(2 * day), true},
        {"today", now, true},
        {"just inside 20 years back", now.addMSecs(-20 * year + 1), true},
        {"exactly 20 years back", now.addMSecs(-20 * year), false},
    };
    for (const auto &testCase : cases) {
        const auto found = DocumentUnderstanding::firstPlausibleDate({line("Receipt", testCase.date)}, now);
        EXPECT_EQ(found.has_value(), testCase.taken) << testCase.name;
    }

    // The first line is ruled out by its word and the second by lying five days ahead. That leaves
    // two fitting lines, and the earlier one in the list wins with 1 February.
    const QList<DatedLine> lines{line("Expires 01/01/2024", noon(2024, 1, 1)),
                                 line("Ordered", now.addMSecs(5 * day)), line("Printed", noon(2024, 2, 1)),
                                 line("Shipped", noon(2024, 2, 2))};
    EXPECT_EQ(DocumentUnderstanding::firstPlausibleDate(lines, now), noon(2024, 2, 1));
}

TEST(DocumentDates, attachesEachDateToTheLineItStartsOn)
{
    // The receipt sign takes two UTF-16 units but is one character. If the recogniser's positions
    // and the line starts were counted in different units, dates would slip from their lines.
    const QStringList lines{"\U0001F9FE Receipt", "From 01/03/2024 to 15/03/2024 inclusive of both days",
                            "Payment was received on 02/04/2024 with thanks"};

    // The heading borrows both dates of the line below, not just the first, and in the same order.
    const QList<DatedLine> expected{
        {lines[0], {noon(2024, 3, 1), noon(2024, 3, 15)}, 0},
        {lines[1], {noon(2024, 3, 1), noon(2024, 3, 15)}, 1},
        {lines[2], {noon(2024, 4, 2)}, 2},
    };
    EXPECT_EQ(dated(lines), expected);
}

TEST(DocumentDates, readsAmbiguousDatesInTheRecognisersLocale)
{
    const DateRecognizer american(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
    const QStringList lines{"Invoice date 03/01/2024 for services rendered"};

    // One text, two readings: 03/01/2024 is 3 January for the British recogniser and 1 March for
    // the American one.
    EXPECT_EQ(dated(lines).first().dates, (QList<QDateTime>{noon(2024, 1, 3)}));
    EXPECT_EQ(DocumentUnderstanding::datedLines(lines, now, american).first().dates,
              (QList<QDateTime>{noon(2024, 3, 1)}));
}

TEST(DocumentDates, theProcessRecogniserReadsInTheSystemTimeZone)
{
    // No recogniser is passed, so the shared one of the process is used. The date is written year
    // first, so the machine's locale cannot turn it round.
    const QList<DatedLine> lines = DocumentUnderstanding::datedLines({"Statement 2024-05-12 enclosed"}, now);

    ASSERT_EQ(lines.size(), 1);
    const QDateTime found = lines.first().dates.first();
    EXPECT_EQ(found.timeSpec(), Qt::UTC);
    // The value is kept in UTC but stands for noon in the system's zone, so it has to be converted
    // back before its date and time are compared. Expecting 12:00 in UTC would fail on machines in
    // other zones.
    const QDateTime there = found.toTimeZone(QTimeZone::systemTimeZone());
    EXPECT_EQ(there.date(), QDate(2024, 5, 12));
    EXPECT_EQ(there.time(), QTime(12, 0));
}

TEST(DocumentDates, onlyTheFirstFourHundredLinesGiveDatedLines)
{
    QStringList document;
    for (int index = 0; index < 1000; ++index)
        document.append(QStringLiteral("Entry %1 was booked on 01/02/2024 as usual").arg(index));
    // Index 399 is the last line that may appear in the result. Its date stands on index 400, just
    // beyond the limit, and must still be borrowed.
    document[399] = "Valid until";
    document[400] = "31 Dec 2027";

    const QList<DatedLine> lines = dated(document);

    ASSERT_EQ(lines.size(), 400);
    EXPECT_EQ(lines.first().index, 0);
    EXPECT_EQ(lines.last().index, 399);
    EXPECT_EQ(lines.last().line, "Valid until");
    EXPECT_EQ(lines.last().dates, (QList<QDateTime>{noon(2027, 12, 31)}));
    // The index has to point into the list as it was passed in, so a caller can go back from a
    // dated line to its place in the document.
    for (const DatedLine &datedLine : lines)
        EXPECT_EQ(datedLine.line, document[datedLine.index]);
}

TEST(DocumentDates, datesOfMonthNamesAndOtherLanguagesKeepTheirLinesAmongFiguresAndSymbols)
{
    // Lines of figures, prices and marks stand between dates written with few digits or in
    // other languages; each date stays on its line, and short lines above still borrow it.
    const QStringList lines{"\u00BB Facture \u00B7",
                            "Date : 02 f\u00E9vrier 2015",
                            "2 x Caf\u00E9 cr\u00E8me   3,80 \u20AC",
                            "Total \u00A3 12.50 \u2014 merci",
                            "Signed 5 May",
                            "Ref 123/45 | 2 x 1.89",
                            "Due date",
                            "am 13. M\u00E4rz 2024",
                            "Statement May 2024 enclosed",
                            "Open till 10 p.m. daily"};

    // Borrowing does not chain: "Total" takes 5 May from the line below, but the coffee line above
    // it gets nothing, since "Total" has no date of its own. The reference line above "Due date"
    // is left out for the same reason. "5 May" takes its year from the present moment, and "May
    // 2024" stands for the first of the month.
    const QList<DatedLine> expected{
        {lines[0], {noon(2015, 2, 2)}, 0}, {lines[1], {noon(2015, 2, 2)}, 1},  {lines[3], {noon(2024, 5, 5)}, 3},
        {lines[4], {noon(2024, 5, 5)}, 4}, {lines[6], {noon(2024, 3, 13)}, 6}, {lines[7], {noon(2024, 3, 13)}, 7},
        {lines[8], {noon(2024, 5, 1)}, 8},
    };
    EXPECT_EQ(dated(lines), expected);
    // "Due date" has only its borrowed date, so this shows that a German date below an English
    // label is found through it.
    EXPECT_EQ(labelled(lines, DocumentUnderstanding::dueDateLabels()), noon(2024, 3, 13));
}
