/*
 * Checks the short age of a capture and the detail line that puts its label and application in
 * front of that age. Both take now as an argument, so the results are fixed.
 */
#include "HalvernApp/Presentation/MenuBarTime.h"

#include "QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());

TEST(MenuBarTime, saysHowLongAgoInItsLargestUnit)
{
    // Pairs sit on each side of a limit, and units are counted whole: 3599 / 60 gives 59 minutes,
    // 3600 an hour. From 604800 seconds, seven days, the date is shown. Negative values are times
    // ahead of now.
    const struct {
        qint64 secondsAgo;
        const char *text;
    } cases[] = {
        {0, "Just now"},        {59, "Just now"},     {60, "1m ago"},  {3599, "59m ago"},
        {3600, "1h ago"},       {86399, "23h ago"},   {86400, "1d ago"}, {604799, "6d ago"},
        {604800, "Mar 7, 2025"}, {-30, "Just now"},   {-3 * 365 * 86400, "Just now"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(MenuBarTime::ago(now.addSecs(-entry.secondsAgo), now), QString::fromUtf8(entry.text))
            << entry.secondsAgo;
}

TEST(MenuBarTime, joinsLabelApplicationAndTimeInTheDetailLine)
{
    Screenshot record;
    record.createdAt = now.addSecs(-2 * 3600);
    // A new record's default category adds no label, and neither it nor an empty application name
    // leaves a separator behind.
    EXPECT_EQ(detailLine(record, now), QStringLiteral("2h ago"));

    record.sourceAppName = QString();
    EXPECT_EQ(detailLine(record, now), QStringLiteral("2h ago"));

    record.category = Screenshot::Category::ui;
    record.sourceAppName = QStringLiteral("Safari");
    EXPECT_EQ(detailLine(record, now), QStringLiteral("Interface \u00B7 Safari \u00B7 2h ago"));

    record.category = Screenshot::Category::documentation;
    record.sourceAppName.reset();
    EXPECT_EQ(detailLine(record, now), QStringLiteral("Docs \u00B7 2h ago"));
}

}
