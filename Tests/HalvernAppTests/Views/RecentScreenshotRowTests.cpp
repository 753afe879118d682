/*
 * Checks a recent screenshot's row: the text it derives from the record and a fixed time, and the
 * thumbnail it loads through the shared cache. Text needs no file on disk, while thumbnails arrive
 * through the event loop and are waited for.
 */
#include "HalvernApp/Views/RecentScreenshotRow.h"

#include "HalvernApp/Previews/ThumbnailCache.h"
#include "PreviewFixtures.h"
#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using namespace PreviewFixtures;

const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());

Screenshot record(const QString &path)
{
    Screenshot record;
    record.filePath = path;
    record.fileName = QFileInfo(path).fileName();
    record.category = Screenshot::Category::code;
    record.sourceAppName = QStringLiteral("Code");
    // 300 seconds before the fixed time, which the detail line gives as "5m ago" whenever the test
    // runs.
    record.createdAt = now.addSecs(-300);
    return record;
}

TEST(RecentScreenshotRow, showsTheTitleAndDetailLine)
{
    const RecentScreenshotRow row(record("/nowhere/code-login-error-2025-03-01.png"), now);
    EXPECT_EQ(row.title(), QStringLiteral("Login error"));
    EXPECT_EQ(row.detail(), QStringLiteral("Code \u00B7 Code \u00B7 5m ago"));
}

TEST(RecentScreenshotRow, keepsThePlaceholderForWhatIsNoPicture)
{
    TestFolder folder;
    // One path has no file; the other has a picture's extension but text inside.
    for (const QString &path : {folder.filePath("gone.png"), folder.write("notes.png", "just text")}) {
        RecentScreenshotRow row(record(path), now);
        row.resize(280, row.sizeHint().height());
        row.show();
        settle();
        EXPECT_FALSE(row.hasThumbnail()) << path.toStdString();
    }
}

TEST(RecentScreenshotRow, loadsItsThumbnailOffTheUiThread)
{
    TestFolder folder;
    const QString path = picture(folder.filePath("shot.png"), QSize(1600, 1000));
    RecentScreenshotRow row(record(path), now);
    QSignalSpy shown(&row, &RecentScreenshotRow::thumbnailShown);

    row.show();

    EXPECT_TRUE(waitUntil([&] { return row.hasThumbnail(); }));
    EXPECT_EQ(shown.count(), 1);
    const std::optional<QImage> cached = ThumbnailCache::shared().cached(path, RecentScreenshotRow::thumbnailPixels);
    ASSERT_TRUE(cached);
    // The proportions are kept: 1600 by 1000 is 1.6 to 1, and so is 88 by 55.
    EXPECT_EQ(cached->size(), QSize(88, 55));

    // No event loop runs between showing again and the check, so a fresh asynchronous load would
    // be too late.
    row.hide();
    row.show();
    EXPECT_TRUE(row.hasThumbnail()) << "a cached thumbnail shows at once";
}

}
