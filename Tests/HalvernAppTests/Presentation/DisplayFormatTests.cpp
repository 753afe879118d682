/*
 * Compares the text DisplayFormat makes of counts, dates, sizes and joined parts with exact
 * strings. Dates are built in UTC by at() and relative phrases take an explicit now, so nothing
 * depends on the clock. The default QLocale is state shared by the whole process: expectations
 * outside an InLocale scope are US English, which must already be the default when a test starts.
 */
#include "HalvernApp/Presentation/DisplayFormat.h"

#include "HalvernCore/Documents/DocumentExplainer.h"
#include "QtPrinters.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Switches the default locale for one test and puts US English back afterwards.
class InLocale
{
public:
    // Keep the object in a named local. A temporary would put US English back at the end of its
    // own statement.
    explicit InLocale(QLocale locale) { QLocale::setDefault(locale); }
    // Sets US English outright, not the locale found at construction, so one InLocale nested in
    // another does not unwind to the outer locale.
    ~InLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

TEST(DisplayFormat, countsFiles)
{
    EXPECT_EQ(DisplayFormat::fileCount(1), QStringLiteral("1 file"));
    EXPECT_EQ(DisplayFormat::fileCount(0), QStringLiteral("0 files"));
    EXPECT_EQ(DisplayFormat::fileCount(1204), QStringLiteral("1,204 files"));
    // Holds to the end of the test. The same 1204 must now get a point as its separator, so the
    // locale has to be read at each call.
    InLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(DisplayFormat::fileCount(1204), QStringLiteral("1.204 files"));
}

TEST(DisplayFormat, joinsThePartsThatExist)
{
    // An empty part goes together with its separator: three parts with the middle one empty give
    // one dot, not two.
    EXPECT_EQ(DisplayFormat::joined({"Receipt", "", "Receipts 2025"}), QStringLiteral("Receipt \u00B7 Receipts 2025"));
    EXPECT_EQ(DisplayFormat::joined({"", "1.2 MB"}), QStringLiteral("1.2 MB"));
    EXPECT_EQ(DisplayFormat::joined({}), QString());
}

TEST(DisplayFormat, abbreviatesDatesInTheLocalesOrder)
{
    // A one-digit day and hour, so a padded "05" or "09" would fail.
    const QDateTime date = at(2025, 3, 5, 9, 41);
    EXPECT_EQ(DisplayFormat::abbreviatedDate(date), QStringLiteral("Mar 5, 2025"));
    // CLDR puts a narrow no-break space before "AM".
    EXPECT_EQ(DisplayFormat::dateWithShortTime(date).replace(QChar(0x202F), u' '), QStringLiteral("Mar 5, 2025, 9:41 AM"));
    {
        InLocale british(QLocale(QLocale::English, QLocale::UnitedKingdom));
        EXPECT_EQ(DisplayFormat::abbreviatedDate(date), QStringLiteral("5 Mar 2025"));
    }
    {
        // The block above has ended by now, so the two locales never overlap.
        InLocale german(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(DisplayFormat::abbreviatedDate(date), QStringLiteral("5. März 2025"));
    }
}

TEST(DisplayFormat, theWhySheetWritesADateAsTheInspectorDoesInEveryLocale)
{
    const QDateTime date = at(2026, 12, 2);
    FileFacts facts;
    facts.docKind = "bill";
    facts.status = FileFacts::Status::proposed;
    facts.docDate = date;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::English, QLocale::UnitedKingdom),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // Must come before both explain and abbreviatedDate, as the two texts are compared with
        // each other under one locale, not with a fixed spelling.
        InLocale shown(locale);
        const QList<DocumentExplainer::Line> lines = DocumentExplainer::explain(facts, Screenshot(), std::nullopt, date);
        QStringList texts;
        for (const DocumentExplainer::Line &line : lines)
            texts.append(line.text);
        // Matches a whole line, full stop included: "Dated Dec 2, 2026." in US English. Other
        // lines may come and go.
        EXPECT_TRUE(texts.contains(QStringLiteral("Dated ") + DisplayFormat::abbreviatedDate(date) + u'.'))
            << texts.join(u" | ").toStdString();
    }
}

TEST(DisplayFormat, writesSizesInDecimalUnits)
{
    // Units step by 1000: 1,200,000 / 1,000,000 is 1.2, where steps of 1024 would give 1.1.
    EXPECT_EQ(DisplayFormat::byteSize(1'200'000), QStringLiteral("1.2 MB"));
    EXPECT_EQ(DisplayFormat::byteSize(999), QStringLiteral("999 bytes"));
    EXPECT_EQ(DisplayFormat::byteSize(2'500'000'000), QStringLiteral("2.5 GB"));
}

TEST(DisplayFormat, namesRelativeDatesByTheirLargestUnit)
{
    const QDateTime now = at(2025, 3, 14, 10, 30);
    // The largest unit that fits wins and is counted whole: 15 days are 2 weeks. One month back is
    // February 14, only 28 days away, yet reads "last month" and not as weeks. A null date reads
    // as "now".
    const struct {
        QDateTime date;
        const char *phrase;
    } cases[] = {
        {now, "now"},
        {now.addSecs(-30), "30 seconds ago"},
        {now.addSecs(-60), "1 minute ago"},
        {now.addSecs(-3 * 3600), "3 hours ago"},
        {now.addDays(-1), "yesterday"},
        {now.addDays(-3), "3 days ago"},
        {now.addDays(-7), "last week"},
        {now.addDays(-15), "2 weeks ago"},
        {now.addMonths(-1), "last month"},
        {now.addMonths(-5), "5 months ago"},
        {now.addYears(-1), "last year"},
        {now.addYears(-3), "3 years ago"},
        {now.addSecs(300), "in 5 minutes"},
        {now.addDays(1), "tomorrow"},
        {now.addDays(2), "in 2 days"},
        {QDateTime(), "now"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(DisplayFormat::namedRelative(entry.date, now), QString::fromUtf8(entry.phrase)) << entry.phrase;
}

}
