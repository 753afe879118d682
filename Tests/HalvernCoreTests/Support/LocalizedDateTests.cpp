/*
 * Checks how dates are written from ICU patterns and in a locale's own styles. Most cases format
 * one Berlin morning from friday() and compare the whole text, so a wrong zone, locale or field
 * shows at once. The fixture changes the process-wide default locale, which the pattern cases must
 * not pick up.
 */
#include "HalvernCore/Support/LocalizedDate.h"

#include <gtest/gtest.h>

namespace {

const QTimeZone berlin("Europe/Berlin");

// 2025-03-07 09:05 in Berlin.
QDateTime friday()
{
    return QDateTime(QDate(2025, 3, 7), QTime(9, 5), berlin);
}

class GermanDefaultLocale : public ::testing::Test
{
protected:
    // With German as the default, a month name taken from it and not from the locale passed in
    // would read März where March is expected.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

}

TEST_F(GermanDefaultLocale, writesEnglishNamesUnderThePosixLocale)
{
    // D is the day of the year: 31 days of January, 28 of February and 7 of March make 66.
    const struct {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"MMMM yyyy", "March 2025"},
        {"EEEE", "Friday"},
        {"EEE d MMM", "Fri 7 Mar"},
        {"h:mm a", "9:05 AM"},
        {"D", "66"},
        {"yyyy-MM-dd", "2025-03-07"},
        {"'week' w", "week 10"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(LocalizedDate::format(friday(), testCase.pattern, "en_US_POSIX", berlin),
                  QString::fromUtf8(testCase.expected))
            << testCase.pattern;
}

TEST(LocalizedDate, writesTheWallClockOfTheGivenZone)
{
    // The same instant falls in two years: 00:30 on 1 January in Berlin, an hour ahead, but 18:30
    // on 31 December in New York.
    const QDateTime lateInUtc(QDate(2024, 12, 31), QTime(23, 30), Qt::UTC);

    EXPECT_EQ(LocalizedDate::format(lateInUtc, "yyyy-MM-dd HH:mm", "en_US_POSIX", berlin), "2025-01-01 00:30");
    EXPECT_EQ(LocalizedDate::format(lateInUtc, "yyyy", "en_US_POSIX", QTimeZone("America/New_York")), "2024");
    EXPECT_EQ(LocalizedDate::format(lateInUtc, "HH:mm", "en_US_POSIX", QTimeZone(3 * 3600)), "02:30");
}

TEST(LocalizedDate, givesNoneForAPatternICURefuses)
{
    for (const char *pattern : {"yyyy-MM-dd j", "MMMM t", "'day' I"})
        EXPECT_EQ(LocalizedDate::format(friday(), pattern, "en_US_POSIX", berlin), std::nullopt) << pattern;
    EXPECT_EQ(LocalizedDate::format(QDateTime(), "yyyy", "en_US_POSIX", berlin), std::nullopt);
}

TEST(LocalizedDate, writesTheLocaleStylesInThePersonsLanguage)
{
    // The calls below take no zone, so the process zone is set to the one the date was made in;
    // 9:05 is then right by either.
    qputenv("TZ", "Europe/Berlin");
    const QDateTime date = friday();

    EXPECT_EQ(LocalizedDate::mediumDate(date, QLocale(QLocale::English, QLocale::UnitedStates)), "Mar 7, 2025");
    EXPECT_EQ(LocalizedDate::mediumDate(date, QLocale(QLocale::German, QLocale::Germany)), "07.03.2025");
    const QString full = LocalizedDate::fullDateShortTime(date, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(full.startsWith("Friday, March 7, 2025")) << full.toStdString();
    // ICU releases differ in the space before AM, narrow no-break or plain, so both are accepted.
    EXPECT_TRUE(full.endsWith("9:05\u202fAM") || full.endsWith("9:05 AM")) << full.toStdString();
    EXPECT_TRUE(LocalizedDate::fullDateShortTime(date, QLocale(QLocale::German, QLocale::Germany))
                    .startsWith("Freitag, 7. März 2025"));
}
