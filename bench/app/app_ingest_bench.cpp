// The running app taking in a burst of new files: the app's own delegate launched offscreen
// on a temporary home whose library already holds 100,000 records, the documents window and
// the tray panel open, then 500 text PDFs dropped into a document folder and 100 screenshots into a watched
// folder. A 10 ms timer on the UI thread measures how late it fires. Prints the longest stall
// and the 99th percentile (each beside the same timer's figures while the app was idle,
// before the drop), the time from the drop to the last processed file, and the process's
// resident memory: before the drop, at its peak during the burst (sampled on a thread of its
// own), at the end and once the app has been quiet a while,
// each beside its resident memory before the app started, and the heap's bytes in use. The library has the app's
// shape (documents with a few kilobytes of text and their facts, screenshots with feature
// prints and pictures); the bench's own set-up (the library, the files to drop) is freed
// and its pages handed back before the first figure.
//
// Usage: app_ingest_bench [documents] [screenshots] [records] [keep folder]
//        (default 500 100 100000; a keep folder holds the built library for later runs)
// TALLOWIN_BENCH_PROCESSING_LIMIT=N sets the pipeline's limit of files at once;
// TALLOWIN_BENCH_KEEP_LIBRARY=folder copies the library there at the end;
// TALLOWIN_BENCH_NO_WINDOW=1 leaves the window and the panel closed;
// TALLOWIN_BENCH_GLIBC_HEAP=1 leaves the heap's settings as glibc makes them;
// TALLOWIN_STALL_TRACE (see StallTracer.h) prints the UI thread's stacks in its longest stalls
// from the launch on, to standard error.

#include "BenchApplication.h"
#include "BenchMeters.h"
#include "AppShapedLibrary.h"
#include "DemoLibrary.h"
#include "StallTracer.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "HalvernApp/Shell/AppDelegate.h"
#include "HalvernCore/Support/HeapRelease.h"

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

#include <malloc.h>
#include <sqlite3.h>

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
    // The heap settings the app's own start-up makes (glibc's own, for comparison, when asked).
    if (!qEnvironmentVariableIsSet("TALLOWIN_BENCH_GLIBC_HEAP"))
        HeapRelease::settleHeap();
    BenchApplication application(argc, argv);

    const int documentCount = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500;
    const int screenshotCount = argc > 2 ? std::max(0, QString::fromLocal8Bit(argv[2]).toInt()) : 100;
    const int recordCount = argc > 3 ? std::max(0, QString::fromLocal8Bit(argv[3]).toInt()) : 100'000;
    const QString home = QDir::homePath();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);

    const QString keep = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    AppShapedLibrary::place(recordCount - recordCount / 5, recordCount / 5,
                            QDateTime(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc()), keep);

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

    // What the set-up took is given back before anything is counted.
    malloc_trim(0);
    const qint64 beforeLaunch = residentKilobytes();

    UserDefaults::standard().setBoolean(AppDelegate::welcomeDoneKey, true);
    // A run with one file at a time in the pipeline gives the records to compare a parallel run with.
    if (const int limit = qEnvironmentVariableIntValue("TALLOWIN_BENCH_PROCESSING_LIMIT"); limit > 0)
        SettingsStore::shared().update([limit](AppSettings &settings) { settings.maxConcurrentProcessing = limit; });
    AppDelegate delegate(AppDelegate::Services::standard());
    int processed = 0;
    QElapsedTimer sinceDrop;
    double lastProcessed = 0;
    NotificationCenter::shared().observe(Notifications::screenshotProcessed, qApp, [&](const QVariant &) {
        ++processed;
        if (sinceDrop.isValid())
            lastProcessed = sinceDrop.elapsed() / 1000.0;
    });
    const std::unique_ptr<StallTracer> tracer = StallTracer::fromEnvironment();
    const auto phase = [&tracer](const char *name) {
        if (tracer)
            tracer->phase(name);
    };
    phase("launching");
    if (tracer)
        tracer->start();
    delegate.launch();
    // Without the window and the panel the figures are the engine's and the pipelines' alone.
    if (!qEnvironmentVariableIsSet("TALLOWIN_BENCH_NO_WINDOW")) {
        delegate.openFiles();
        delegate.open({ QStringLiteral("tallowin://menu") });
    }
    waitUntil([] { return HalvernCoreEngine::shared().isInitialized(); }, 120'000);
    if (!HalvernCoreEngine::shared().isInitialized()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    // The watcher's first pass over the existing files has nothing new to give; let it end.
    waitUntil([] { return false; }, 3000);

    StallMeter meter;
    phase("idle before the drop");
    meter.start();
    waitUntil([] { return false; }, 2000);
    meter.stop();
    const double idleLongest = meter.longest();
    const double idle99 = meter.percentile99();
    const qint64 beforeDrop = residentKilobytes();
    const qint64 heapBeforeDrop = heapInUseKilobytes();
    const qint64 heapHeldBeforeDrop = heapHeldKilobytes();
    const qint64 fileBackedBeforeDrop = statusKilobytes("RssFile");
    const qint64 libraryCacheBeforeDrop = qint64(sqlite3_memory_used() / 1024);

    const QString documents = home + QStringLiteral("/Downloads");
    const QString screenshots = home + QStringLiteral("/Pictures/Screenshots");
    QDir().mkpath(documents);
    QDir().mkpath(screenshots);
    ResidentSampler sampler;
    sampler.start();
    phase("the burst");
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
    // What follows reads the heap's figures, which holds its locks: the bench's work, not the app's.
    phase("the bench measuring memory");
    sampler.stop();
    const qint64 atTheEnd = residentKilobytes();
    const qint64 heapAtTheEnd = heapInUseKilobytes();
    const qint64 heapHeldAtTheEnd = heapHeldKilobytes();
    const qint64 fileBackedAtTheEnd = statusKilobytes("RssFile");
    // The burst is over: what it took should go back.
    phase("after the burst");
    waitUntil([] { return false; }, 20'000);
    const qint64 quiet = residentKilobytes();
    const qint64 heapQuiet = heapInUseKilobytes();
    const qint64 fileBackedQuiet = statusKilobytes("RssFile");
    const qint64 libraryCacheQuiet = qint64(sqlite3_memory_used() / 1024);

    const auto megabytes = [](qint64 kilobytes) { return kilobytes / 1024.0; };
    std::printf("library: %d records; %d documents and %d screenshots dropped\n", recordCount, documentCount,
                screenshotCount);
    std::printf("%-48s %8.1f ms   baseline (idle) %6.1f ms   (goal: at most 50 ms)\n", "longest UI stall",
                meter.longest(), idleLongest);
    std::printf("%-48s %8.1f ms   baseline (idle) %6.1f ms   (goal: at most 16 ms)\n",
                "99th percentile of the timer's lateness", meter.percentile99(), idle99);
    std::printf("%-48s %8.1f s    files processed %d of %d   (goal: at most 60 s)\n", "drop to the last processed file",
                toLast, processed, expected);
    std::printf("%-48s %8.1f MB   baseline (before the app started) %6.1f MB\n", "resident memory before the drop",
                megabytes(beforeDrop), megabytes(beforeLaunch));
    std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB   (goal: at most 300 MB)\n",
                "resident memory at its peak during the burst", megabytes(sampler.peakKilobytes()),
                megabytes(beforeDrop));
    std::printf("%-48s %8.1f s    %lld samples, every %d ms\n", "... the peak came after the drop by", sampler.peakSeconds(),
                qlonglong(sampler.samples()), ResidentSampler::intervalMilliseconds);
    if (const qint64 highWater = sampler.highWaterKilobytes(); highWater >= 0)
        std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB   (goal: at most 300 MB)\n",
                    "... the kernel's high-water mark over the burst", megabytes(highWater), megabytes(beforeDrop));
    std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB   (goal: at most 300 MB)\n",
                "resident memory at the end of the burst", megabytes(atTheEnd), megabytes(beforeDrop));
    std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB   (goal: back near it)\n",
                "resident memory 20 s after the burst", megabytes(quiet), megabytes(beforeDrop));
    std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB\n", "heap in use at the end of the burst",
                megabytes(heapAtTheEnd), megabytes(heapBeforeDrop));
    std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB\n",
                "heap held from the system at the end", megabytes(heapHeldAtTheEnd),
                megabytes(heapHeldBeforeDrop));
    std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB\n", "heap in use 20 s after the burst",
                megabytes(heapQuiet), megabytes(heapBeforeDrop));
    std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB\n",
                "of the resident memory at the end, mapped files", megabytes(fileBackedAtTheEnd),
                megabytes(fileBackedBeforeDrop));
    std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB\n",
                "of the resident memory then, mapped files", megabytes(fileBackedQuiet),
                megabytes(fileBackedBeforeDrop));
    std::printf("%-48s %8.1f MB   baseline (before the drop) %6.1f MB\n", "of the heap then, SQLite's (page caches)",
                megabytes(libraryCacheQuiet), megabytes(libraryCacheBeforeDrop));

    if (tracer) {
        tracer->stop();
        tracer->report();
    }
    QElapsedTimer quitting;
    quitting.start();
    delegate.terminate();
    std::printf("%-48s %8.1f s\n", "quitting (the library compacted)", quitting.elapsed() / 1000.0);
    // The tray's popover goes with the delegate, made after the application and so gone before it.
    QApplication::processEvents();
    // The library as the burst left it, for comparing the records of two runs.
    if (const QString kept = qEnvironmentVariable("TALLOWIN_BENCH_KEEP_LIBRARY"); !kept.isEmpty()) {
        QDir().mkpath(kept);
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(kept + QStringLiteral("/Tallowin.sqlite") + suffix);
            QFile::copy(dataFolder + QStringLiteral("/Tallowin/Tallowin.sqlite") + suffix,
                        kept + QStringLiteral("/Tallowin.sqlite") + suffix);
        }
    }
    return 0;
}
