// The running app taking in a burst of new files: the app's own delegate launched offscreen
// on a temporary home whose library already holds 100,000 records, the documents window and
// the tray panel open, then 500 text PDFs dropped into a document folder and 100 screenshots into a watched
// folder. A 10 ms timer on the UI thread measures how late it fires. Prints the longest stall
// and the 99th percentile (each beside the same timer's figures while the app was idle,
// before the drop), the time from the drop to the last processed file, and the process's
// resident memory at the end.
//
// Usage: app_ingest_bench [documents] [screenshots] [records]   (default 500 100 100000)

#include "BenchApplication.h"
#include "BenchMeters.h"
#include "DemoLibrary.h"
#include "Models/SettingsStore.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"
#include "Services/HalvernCoreEngine.h"
#include "Shell/AppDelegate.h"
#include "Views/MenuBar/MenuBarManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double quietSeconds = 30;

void writePdf(const QString &path, int number)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(11);
    painter.setFont(font);
    const QString lines[] = {
        QStringLiteral("Invoice %1").arg(10'000 + number),
        QStringLiteral("Acme Supplies Ltd, 12 High Street, Leeds"),
        QStringLiteral("Date: %1 March 2025").arg(1 + number % 28),
        QStringLiteral("Total due: GBP %1.%2").arg(40 + number % 900).arg(number % 100, 2, 10, QLatin1Char('0')),
        QStringLiteral("Payment within 30 days to account 12345678."),
    };
    int y = 200;
    for (const QString &line : lines) {
        painter.drawText(200, y, line);
        y += 300;
    }
}

void writeScreenshot(const QString &path, int number)
{
    QImage image(1280, 800, QImage::Format_RGB32);
    image.fill(QColor(30, 30, 36));
    QPainter painter(&image);
    painter.setPen(QColor(220, 220, 220));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(18);
    painter.setFont(font);
    for (int line = 0; line < 20; ++line)
        painter.drawText(40, 60 + line * 30, QStringLiteral("$ make test  # run %1, step %2: all checks passed").arg(number).arg(line));
    painter.end();
    image.save(path, "PNG");
}

}

int main(int argc, char **argv)
{
    BenchApplication application(argc, argv);

    const int documentCount = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500;
    const int screenshotCount = argc > 2 ? std::max(0, QString::fromLocal8Bit(argv[2]).toInt()) : 100;
    const int recordCount = argc > 3 ? std::max(0, QString::fromLocal8Bit(argv[3]).toInt()) : 100'000;
    const QString home = QDir::homePath();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);

    std::fprintf(stderr, "storing %d records...\n", recordCount);
    {
        const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());
        DemoLibrary::ManyDocuments many = DemoLibrary::manyDocuments(recordCount, now, recordCount / 50, recordCount / 200, 300);
        HalvernDatabase library(dataFolder);
        DemoLibrary::store(library, many);
    }

    // The files to drop, made beforehand on the same file system so the drop is renames only.
    std::fprintf(stderr, "making %d PDFs and %d screenshots...\n", documentCount, screenshotCount);
    const QString staging = home + QStringLiteral("/.staging");
    QDir().mkpath(staging);
    QStringList made;
    for (int number = 0; number < documentCount; ++number) {
        made.append(staging + QStringLiteral("/invoice-%1.pdf").arg(number));
        writePdf(made.back(), number);
    }
    for (int number = 0; number < screenshotCount; ++number) {
        made.append(staging + QStringLiteral("/Screenshot %1.png").arg(number));
        writeScreenshot(made.back(), number);
    }

    UserDefaults::standard().setBoolean(AppDelegate::welcomeDoneKey, true);
    AppDelegate delegate(AppDelegate::Services::standard());
    int processed = 0;
    QElapsedTimer sinceDrop;
    double lastProcessed = 0;
    NotificationCenter::shared().observe(Notifications::screenshotProcessed, qApp, [&](const QVariant &) {
        ++processed;
        if (sinceDrop.isValid())
            lastProcessed = sinceDrop.elapsed() / 1000.0;
    });
    delegate.launch();
    delegate.openFiles();
    delegate.open({ QStringLiteral("tallowin://menu") });
    waitUntil([] { return HalvernCoreEngine::shared().isInitialized(); }, 120'000);
    if (!HalvernCoreEngine::shared().isInitialized()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    // The watcher's first pass over the existing files has nothing new to give; let it end.
    waitUntil([] { return false; }, 3000);

    StallMeter meter;
    meter.start();
    waitUntil([] { return false; }, 2000);
    meter.stop();
    const double idleLongest = meter.longest();
    const double idle99 = meter.percentile99();

    const QString documents = home + QStringLiteral("/Downloads");
    const QString screenshots = home + QStringLiteral("/Pictures/Screenshots");
    QDir().mkpath(documents);
    QDir().mkpath(screenshots);
    meter.start();
    sinceDrop.start();
    for (const QString &path : std::as_const(made)) {
        const QString folder = path.endsWith(QStringLiteral(".pdf")) ? documents : screenshots;
        QFile::rename(path, folder + u'/' + QFileInfo(path).fileName());
    }
    // Done when every file was processed, or when none was for a while: a file the pipeline
    // refuses is only logged.
    const int expected = documentCount + screenshotCount;
    waitUntil([&] { return processed >= expected || sinceDrop.elapsed() / 1000.0 - lastProcessed > quietSeconds; },
              60 * 60 * 1000);
    const double toLast = lastProcessed;
    meter.stop();

    std::printf("%-40s %8.1f ms   baseline (idle) %6.1f ms   (goal: at most 50 ms)\n", "longest UI stall", meter.longest(),
                idleLongest);
    std::printf("%-40s %8.1f ms   baseline (idle) %6.1f ms\n", "99th percentile of the timer's lateness",
                meter.percentile99(), idle99);
    std::printf("%-40s %8.1f s    files processed %d of %d\n", "drop to the last processed file", toLast, processed, expected);
    std::printf("%-40s %8.1f MB   (goal: at most 300 MB)\n", "resident memory at the end", residentKilobytes() / 1024.0);

    delegate.terminate();
    // Closed as quitting closes it: the tray's popover must not outlive the application open.
    if (MenuBarManager::shared().isPopoverShown())
        MenuBarManager::shared().togglePopover();
    QApplication::processEvents();
    return 0;
}
