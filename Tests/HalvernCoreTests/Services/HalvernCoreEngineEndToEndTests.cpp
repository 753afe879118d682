// The core without an interface: the shared engine over real inotify, the shared pipeline and
// the library of this test's temporary home.

#include "Services/HalvernCoreEngine.h"

#include "Database/HalvernDatabase.h"
#include "Models/AppSettings.h"
#include "Platform/NotificationCenter.h"
#include "QtPrinters.h"
#include "ScopedSettings.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString drawScreenshot(const QString &path)
{
    QImage image(900, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont("DejaVu Sans", 28));
    painter.drawText(40, 120, "error: build failed in main.cpp");
    painter.drawText(40, 200, "Traceback (most recent call last)");
    painter.end();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString partial = path + ".part";
    image.save(partial, "PNG");
    QFile::rename(partial, path);
    return path;
}

}

TEST(HalvernCoreEngineEndToEnd, recordsANewScreenshotOnceAcrossARestart)
{
    QObject context;
    QList<Screenshot> processed;
    NotificationCenter::shared().observe(Notifications::screenshotProcessed, &context,
                                         [&](const QVariant &object) { processed.append(object.value<Screenshot>()); });
    // The screenshot moves into the organised tree, which nothing watches.
    ScopedSettings settings;
    settings.change([](AppSettings &s) { s.keepOriginals = false; });
    HalvernCoreEngine &engine = HalvernCoreEngine::shared();
    runTask(engine.initialize());
    ASSERT_TRUE(engine.isInitialized());

    const QString shot = drawScreenshot(TestEnvironment::home() + "/Pictures/Screenshots/Screenshot 2024-06-01 at 10.00.00.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !processed.isEmpty(); }, 30'000));

    ASSERT_EQ(processed.size(), 1);
    const Screenshot &record = processed.first();
    EXPECT_TRUE(record.isOrganized);
    EXPECT_FALSE(QFileInfo::exists(shot));
    EXPECT_TRUE(QFileInfo::exists(record.filePath));
    EXPECT_TRUE(record.filePath.startsWith(TestEnvironment::home() + "/Pictures/Tallowin/"));
    EXPECT_TRUE(HalvernDatabase::shared().knownFilePaths().contains(record.filePath));
    EXPECT_TRUE(record.ocrText.value_or("").contains("build failed")) << record.ocrText.value_or("").toStdString();

    // A restart hands every file in the watched folders over again: none is left there.
    engine.shutdown();
    EXPECT_FALSE(engine.isInitialized());
    runTask(engine.initialize());
    QTest::qWait(3000);
    EXPECT_EQ(processed.size(), 1);
    engine.shutdown();
}
