/*
 * Checks the title made from a folder path, and the phrases Discovery::relative gives for dates
 * near a fixed now.
 */
#include "HalvernApp/Presentation/FolderTitle.h"

#include "QtPrinters.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(FolderTitle, namesYearFoldersWithTheirParent)
{
    // A year folder is four digits, alone or with a hyphen and two or four more. "2024-2",
    // "2024-12345" and "20245" miss that shape and stand alone, as does a year without a parent. A
    // trailing slash changes nothing.
    const struct {
        const char *path;
        const char *title;
    } cases[] = {
        {"/home/ana/Documents/Taxes/2024", "Taxes 2024"},
        {"Documents/Bills/2023-24", "Bills 2023-24"},
        {"Documents/Bills/2024-2025", "Bills 2024-2025"},
        {"Documents/Bills/2024-25/", "Bills 2024-25"},
        {"Documents/Receipts", "Receipts"},
        {"Documents/Bills/20245", "20245"},
        {"Documents/Bills/2024-2", "2024-2"},
        {"Documents/Bills/2024-12345", "2024-12345"},
        {"Documents/Bills/FY2024", "FY2024"},
        {"2024", "2024"},
        {"/2024", "2024"},
        {"", ""},
        {"/", ""},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(folderTitle(QString::fromUtf8(entry.path)), QString::fromUtf8(entry.title)) << entry.path;
}

const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());

QDateTime at(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute), QTimeZone::utc());
}

TEST(Discovery, phrasesDatesInWholeDaysFromTodaysStart)
{
    // Days are counted from midnight on March 14 and fractions dropped toward zero. March 13 at
    // 15:00 is 9 hours before, so 0 days and "today"; March 13 at 0:00 is a full day before and
    // gets a date. Ahead, 13 days is the last count and 14 turns into a date. A null date reads
    // "today".
    const struct {
        QDateTime date;
        const char *phrase;
    } cases[] = {
        {at(3, 14, 23, 59), "today"},
        {at(3, 14, 0, 0), "today"},
        {at(3, 13, 15), "today"}, // yesterday afternoon: less than a whole day before midnight
        {at(3, 15, 0, 0), "tomorrow"},
        {at(3, 15, 23, 59), "tomorrow"},
        {at(3, 16, 8), "in 2 days"},
        {at(3, 27, 8), "in 13 days"},
        {at(3, 28, 8), "on Mar 28, 2025"},
        {at(3, 13, 0, 0), "on Mar 13, 2025"},
        {at(3, 12, 18), "on Mar 12, 2025"},
        {QDateTime(), "today"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(Discovery::relative(entry.date, now), QString::fromUtf8(entry.phrase))
            << entry.date.toString(Qt::ISODate).toStdString();
}

}
