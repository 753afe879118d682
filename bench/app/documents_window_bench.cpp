// The documents window, measured. Each figure is printed beside a baseline of the same run.
//
// The load, on a library of the size the window reads at most (20,000 documents and 20,000
// journal entries, with 2,000 groups of copies, 500 installers and 300 installed
// applications): the snapshot and the shared handles, against a plain copy of the rows
// sorted once by creation date.
//
// The real window, opened offscreen by the app's delegate on a 100,000-record library of
// 80,000 documents and the 20,000 newest records screenshots (real pictures, each its own
// path):
//   - openFiles until the first rows are painted, against reading what a load reads;
//   - the grid scrolled end to end while its thumbnails load: how long each paint takes
//     (95th percentile and longest), against repainting the grid at rest with every picture
//     ready; the decode requests dropped for tiles scrolled past, against those asked for (a
//     few at a time, so tiles that pass quickly are never asked for);
//     the thumbnail cache's memory, against its budget;
//   - resident memory after scrolling the list and the grid end to end and opening 50
//     inspectors, against the memory before the window opened;
//   - the longest of 20 screenshots selected in the grid until its inspector shows, against
//     their median;
//   - the longest UI stall while 500 documentsChanged posts arrive over 10 s, against the
//     same meter while the window stays open and idle.
//
// Usage: documents_window_bench [rounds] [grid rows per frame] [records] [keep folder] [writer map]
//        (default 9 1 100000; a keep folder holds the built library for later runs; a writer
//        map, in bytes, sets how much of the file the writing connection maps, to weigh it)
// TALLOWIN_STALL_TRACE (see StallTracer.h) prints the UI thread's stacks in its longest stalls
// from the open on, to standard error.

#include "BenchApplication.h"
#include "HalvernCore/Support/Background.h"
#include "BenchMeters.h"
#include "BenchTiming.h"
#include "StallTracer.h"
#include "DemoLibrary.h"
#include "AppShapedLibrary.h"
#include "DemoLibraryFiles.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernApp/Platform/InstalledApps.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Previews/PictureDecoding.h"
#include "HalvernApp/Previews/ThumbnailCache.h"
#include "HalvernCore/Support/StoredForms.h"
#include "HalvernApp/Shell/AppDelegate.h"
#include "HalvernApp/Views/Documents/DocumentsView.h"
#include "HalvernApp/Views/Documents/FileList.h"
#include "HalvernApp/Views/Documents/ShotGrid.h"
#include "HalvernApp/Views/Documents/ShotTileArea.h"
#include "HalvernApp/Documents/DocumentsServices.h"
#include "HalvernApp/Documents/FilesSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QListView>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <functional>

namespace {

int documentRecords = 80'000;
int screenshotRecords = 20'000;

// How long every paint of a widget takes: the filter delivers the paint itself, timed.
class PaintClock : public QObject
{
public:
    explicit PaintClock(QWidget *widget, std::function<void()> painted = {})
        : m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    QList<double> times;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        m_inside = true;
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(watched, event);
        times.append(timer.nsecsElapsed() / 1e6);
        m_inside = false;
        if (m_painted)
            m_painted();
        return true;
    }

private:
    std::function<void()> m_painted;
    bool m_inside = false;
};

double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(qsizetype((values.size() - 1) * share));
}

double longest(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend());
}

void figure(const char *name, double value, const char *unit, const char *baseline, double baselineValue,
            const char *goal = nullptr)
{
    std::printf("%-44s %10.1f %-2s  baseline (%s) %8.1f %s  ratio %.2f%s%s%s\n", name, value, unit, baseline,
                baselineValue, unit, baselineValue > 0 ? value / baselineValue : 0.0, goal ? "  (goal: " : "",
                goal ? goal : "", goal ? ")" : "");
}

// The snapshot figures, on the rows the window reads at most.
void measureTheLoad(int rounds, const QDateTime &now)
{
    const DemoLibrary::ManyDocuments library = DemoLibrary::manyDocuments(20'000, now, 2'000, 500, 300);
    InstalledApps::Map installed;
    for (const QString &name : library.installedApps)
        installed.insert(InstalledApps::key(name), name);

    // The window lists compact rows: the text and the large fields stay in the library.
    QList<FactsRow> compact = library.rows;
    for (FactsRow &row : compact)
        row.item.ocrText.reset();
    // The load moves the rows it read into shared handles, then makes the snapshot.
    QList<double> wrapTimes;
    for (int round = 0; round < rounds; ++round) {
        QList<FactsRow> read = compact;
        read.detach();
        QElapsedTimer timer;
        timer.start();
        const DocumentRows handles = documentRows(std::move(read));
        wrapTimes.append(timer.nsecsElapsed() / 1e6);
    }
    const double wrap = percentile(wrapTimes, 0.5);
    const DocumentRows rows = documentRows(compact);
    const DocumentRows wholeRows = documentRows(library.rows);
    qint64 cleanUp = 0;
    const double make = medianMilliseconds(rounds, [&] {
        const FilesSnapshot snapshot = FilesSnapshot::make(rows, library.moves.size(), true, now, installed);
        cleanUp = snapshot.counts.value(FilesPlace::cleanUp());
    });
    const double wholeMake = medianMilliseconds(rounds, [&] {
        const FilesSnapshot snapshot = FilesSnapshot::make(wholeRows, library.moves.size(), true, now, installed);
    });
    const double baseline = medianMilliseconds(rounds, [&] {
        QList<FactsRow> copy = compact;
        std::stable_sort(copy.begin(), copy.end(),
                         [](const FactsRow &left, const FactsRow &right) { return left.item.createdAt > right.item.createdAt; });
    });

    std::printf("%-44s %10.1f ms  baseline (copy and sort the rows) %8.1f ms  ratio %.1f  (goal: at most 80 ms)\n",
                "FilesSnapshot::make, 20,000 list rows", make, baseline, make / baseline);
    std::printf("%-44s %10.1f ms  baseline (the same of list rows) %8.1f ms  ratio %.1f\n",
                "FilesSnapshot::make, rows with their text", wholeMake, make, wholeMake / make);
    std::printf("%-44s %10.1f ms  baseline (copy and sort the rows) %8.1f ms  ratio %.1f\n",
                "moving the rows read into shared handles", wrap, baseline, wrap / baseline);
    std::printf("%-44s %10lld\n", "Clean Up entries found", cleanUp);
}

template <typename Widget> Widget *detailOf(DocumentsView &window)
{
    return qobject_cast<Widget *>(window.detail());
}

// Scrolls a scroll area from top to bottom, one step each frame of a 16 ms timer.
void scrollEndToEnd(QAbstractScrollArea &area, int step)
{
    QScrollBar *bar = area.verticalScrollBar();
    bar->setValue(0);
    QEventLoop loop;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        if (bar->value() >= bar->maximum()) {
            frames.stop();
            loop.quit();
            return;
        }
        bar->setValue(std::min(bar->maximum(), bar->value() + step));
    });
    frames.start(16);
    loop.exec();
}

// Waits inside an event loop of its own, as the app waits in its own: widgets the window let
// go of with deleteLater are freed there, where a bare processEvents outside any loop keeps
// them (and all they hold) to the end.
void waitInLoop(const std::function<bool()> &condition, int milliseconds)
{
    if (condition())
        return;
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (condition() || waited.elapsed() >= milliseconds)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

// Where the resident memory lies, from the process's own mappings: anonymous memory (the heap,
// thread stacks), the library's file mapped by SQLite, shared libraries, and other files.
void printResidentParts(const char *when)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    double anonymous = 0, library = 0, code = 0, other = 0;
    QByteArray path;
    bool mapping = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.first().isEmpty())
            continue;
        if (fields.first().contains('-') && !fields.first().endsWith(':')) {
            path = fields.size() >= 6 ? fields.at(5) : QByteArray();
            mapping = true;
            continue;
        }
        if (!mapping || fields.first() != "Rss:" || fields.size() < 2)
            continue;
        const double megabytes = fields.at(1).toDouble() / 1024.0;
        if (path.isEmpty() || path.startsWith('['))
            anonymous += megabytes;
        else if (path.endsWith(".sqlite") || path.endsWith(".sqlite-shm"))
            library += megabytes;
        else if (path.contains(".so"))
            code += megabytes;
        else
            other += megabytes;
    }
    // The writing connection's page cache, of SQLite's share.
    const qint64 writerCache = HalvernDatabase::shared().write([](Database &database) {
        int current = 0, highest = 0;
        sqlite3_db_status(database.handle(), SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
        return qint64(current);
    });
    std::fprintf(stderr, "resident memory %s: anonymous %.1f MB (heap in use %.1f MB, of it SQLite's %.1f MB, the "
                 "writer's cache %.1f MB), library file mapped %.1f MB, shared libraries %.1f MB, other files %.1f MB\n",
                 when, anonymous, heapInUseKilobytes() / 1024.0, sqlite3_memory_used() / 1048576.0,
                 writerCache / 1048576.0, library, code, other);
}

bool settled(ShotTileArea &tiles)
{
    return tiles.loading().inFlight == 0;
}

}

int main(int argc, char **argv)
{
    BenchApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    const int rowsPerFrame = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1;
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());

    const int records = argc > 3 ? std::max(10, QString::fromLocal8Bit(argv[3]).toInt()) : 100'000;
    documentRecords = records - records / 5;
    screenshotRecords = records / 5;
    const QString keep = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    const std::optional<qint64> writerMap = argc > 5 ? std::optional(QString::fromLocal8Bit(argv[5]).toLongLong()) : std::nullopt;

    measureTheLoad(rounds, now);
    AppShapedLibrary::place(documentRecords, screenshotRecords, now, keep);

    if (writerMap) {
        const qint64 mapped = HalvernDatabase::shared().write([&](Database &database) {
            database.execute(QStringLiteral("PRAGMA mmap_size = %1").arg(*writerMap));
            return database.fetchInteger(QStringLiteral("PRAGMA mmap_size")).value_or(-1);
        });
        std::fprintf(stderr, "the writing connection maps at most %lld bytes of the library\n", qlonglong(mapped));
    }
    // What one load reads, straight from the library.
    const std::shared_ptr<DocumentsLibrary> reads = DocumentsServices::defaults().library;
    const double readTime = medianMilliseconds(3, [&] {
        reads->documents(DocumentsModel::loadLimit);
        reads->standingFilingMoves(DocumentsModel::loadLimit);
        reads->screenshots(DocumentsModel::loadLimit);
    });
    // What an opening window reads for its first screen: the first rows, then the counts.
    const double firstRowsTime = medianMilliseconds(3, [&] {
        reads->firstRows(FilesPlace::ready(), now, DocumentsModel::loadLimit, DocumentsModel::firstScreenRows);
    });
    const double firstCountsTime = medianMilliseconds(3, [&] { reads->firstCounts(now, DocumentsModel::loadLimit); });
    // The rows made for the library are gone; give their pages back before counting.
    malloc_trim(0);
    const qint64 memoryBefore = residentKilobytes();
    const auto stage = [](const char *name) {
        std::fprintf(stderr, "resident memory %-36s %8.1f MB (heap in use %.1f MB)\n", name, residentKilobytes() / 1024.0,
                     heapInUseKilobytes() / 1024.0);
    };

    UserDefaults::standard().setBoolean(AppDelegate::welcomeDoneKey, true);
    // The app's window with the app's checks, each timed where it runs: on the UI thread.
    AppDelegate::Services services = AppDelegate::Services::standard();
    double checking = 0;
    double checksBegan = -1;
    QElapsedTimer opening;
    services.makeDocumentsView = [&checking, &checksBegan, &opening] {
        DocumentsView::Checks checks = DocumentsView::Checks::defaults();
        const auto timed = [&checking, &checksBegan, &opening](std::function<void()> check) {
            return [&checking, &checksBegan, &opening, check] {
                if (checksBegan < 0)
                    checksBegan = opening.nsecsElapsed() / 1e6;
                QElapsedTimer timer;
                timer.start();
                check();
                checking += timer.nsecsElapsed() / 1e6;
            };
        };
        return new DocumentsView(std::make_unique<DocumentsModel>(),
                                 {timed(checks.relearnIfStale), timed(checks.rereadIfRulesChanged)});
    };
    AppDelegate delegate(std::move(services));
    const std::unique_ptr<StallTracer> tracer = StallTracer::fromEnvironment();
    const auto phase = [&tracer](const char *name) {
        if (tracer)
            tracer->phase(name);
    };
    phase("opening the window");
    if (tracer)
        tracer->start();
    // How late the UI thread answers from the open to the whole load applied, the checks after it included.
    StallMeter openingStalls;
    openingStalls.start();
    opening.start();
    delegate.openFiles();
    auto *window = qobject_cast<DocumentsView *>(delegate.window(AppDelegate::filesWindow));
    if (!window) {
        std::fprintf(stderr, "the documents window did not open\n");
        return 1;
    }
    DocumentsModel &model = window->model();
    double firstRowsPainted = -1;
    double loadApplied = -1;
    QObject::connect(&model, &DocumentsModel::loadApplied, window, [&] {
        if (loadApplied < 0)
            loadApplied = opening.nsecsElapsed() / 1e6;
    });
    {
        FileList *list = detailOf<FileList>(*window);
        PaintClock painted(list->view()->viewport(), [&] {
            if (firstRowsPainted < 0 && model.loaded() && !model.visible().isEmpty()
                && list->showing() == FileList::Showing::list)
                firstRowsPainted = opening.nsecsElapsed() / 1e6;
        });
        waitInLoop([&] { return firstRowsPainted >= 0; }, 120'000);
    }
    std::fprintf(stderr, "the first load was applied after %.1f ms; the two checks took %.1f ms on the UI thread\n",
                 loadApplied, checking);
    stage("with the window open");

    // The list of All Files, end to end.
    phase("All Files, the load applied");
    model.setPlace(FilesPlace::all());
    waitInLoop([&] { return loadApplied >= 0 && model.visible().size() >= std::min(documentRecords, 100); }, 60'000);
    waitInLoop([] { return false; }, 500);
    openingStalls.stop();
    stage("with the whole load applied");
    phase("the list end to end");
    if (FileList *list = detailOf<FileList>(*window))
        scrollEndToEnd(*list->view(), list->view()->viewport()->height());
    stage("after the list end to end");

    // The grid of all screenshots, end to end while its thumbnails load.
    phase("the grid shown");
    model.setPlace(FilesPlace::shots());
    ShotGrid *grid = detailOf<ShotGrid>(*window);
    waitInLoop([&] { return grid && grid->showing() == ShotGrid::Showing::grid; }, 30'000);
    if (!grid || model.visibleShots().size() != std::min<qsizetype>(screenshotRecords, DocumentsModel::loadLimit)) {
        std::fprintf(stderr, "the grid shows %lld screenshots, not %d\n", qlonglong(model.visibleShots().size()),
                     screenshotRecords);
        return 1;
    }
    ShotTileArea &tiles = *grid->tiles();
    waitInLoop([&] { return settled(tiles); }, 30'000);
    const int rowPitch = tiles.tileRect(tiles.layoutColumns().count).top() - tiles.tileRect(0).top();
    QList<double> scrolling;
    {
        phase("the grid end to end");
        PaintClock clock(tiles.viewport());
        scrollEndToEnd(tiles, rowsPerFrame * rowPitch);
        scrolling = clock.times;
    }
    const ShotTileArea::Loading loading = tiles.loading();
    stage("after the grid end to end");
    waitInLoop([&] { return settled(tiles); }, 30'000);
    phase("the grid repainted at once, 120 times (its baseline)");
    QList<double> still;
    {
        PaintClock clock(tiles.viewport());
        for (int frame = 0; frame < 120; ++frame)
            tiles.viewport()->repaint();
        still = clock.times;
    }
    const ImageMemoryCache &thumbnails = ThumbnailCache::shared().memory();

    // Fifty inspectors, one document selected after another.
    phase("50 inspectors");
    model.setPlace(FilesPlace::all());
    waitInLoop([&] { return !model.visible().isEmpty(); }, 30'000);
    for (int row = 0; row < 50 && row < model.visible().size(); ++row) {
        model.setSelection({model.visible().at(row)->id()});
        waitInLoop([] { return false; }, 20);
    }
    model.setSelection({});
    phase("the bench measuring memory");
    const qint64 memoryAfter = residentKilobytes();
    const qint64 heapAfter = heapInUseKilobytes();
    printResidentParts("after lists, grid, 50 inspectors");

    // A burst of library changes while the grid shows.
    phase("the grid shown again");
    model.setPlace(FilesPlace::shots());
    waitInLoop([&] { return detailOf<ShotGrid>(*window) != nullptr && model.loaded(); }, 30'000);

    // Twenty screenshots selected one after another: each shows its inspector, with the record
    // as stored read for it.
    phase("20 screenshot inspectors");
    QList<double> shotSelections;
    for (qsizetype index = 0; index < 20 && index < model.visibleShots().size(); ++index) {
        QElapsedTimer selecting;
        selecting.start();
        model.setSelection({StoredForms::uuidText(model.visibleShots().at(index).uuid)});
        shotSelections.append(selecting.nsecsElapsed() / 1e6);
        waitInLoop([] { return false; }, 20);
    }
    model.setSelection({});
    StallMeter meter;
    phase("the window idle");
    meter.start();
    waitInLoop([] { return false; }, 10'000);
    meter.stop();
    const double idleStall = meter.longest();
    int posted = 0;
    QTimer posts;
    QObject::connect(&posts, &QTimer::timeout, [&] {
        NotificationCenter::shared().post(Notifications::documentsChanged);
        if (++posted == 500)
            posts.stop();
    });
    phase("500 documentsChanged");
    meter.start();
    posts.start(20);
    waitInLoop([&] { return posted == 500; }, 60'000);
    // The last post's load comes after the fold-in wait.
    waitInLoop([] { return false; }, DocumentsModel::reloadDelay + 1'000);
    meter.stop();

    // Shown again, the window checks again once its load is in: the rules stay as they were.
    const double checkedAtFirst = checking;
    phase("shown again");
    window->hide();
    {
        bool applied = false;
        const QMetaObject::Connection seen
            = QObject::connect(&model, &DocumentsModel::loadApplied, window, [&applied] { applied = true; });
        window->show();
        waitInLoop([&] { return applied; }, 60'000);
        waitInLoop([] { return false; }, 200);
        QObject::disconnect(seen);
    }
    const double checkedAgain = checking - checkedAtFirst;

    std::printf("library: %d documents and %d screenshots\n", documentRecords, screenshotRecords);
    figure("openFiles to the first rows painted", firstRowsPainted, "ms", "what one load reads", readTime,
           "under 300 ms");
    // The checks wait for the whole first load, so they never hold the first rows back.
    figure("openFiles to the window's checks", checksBegan, "ms", "the whole first load applied", loadApplied,
           "after the first rows");
    figure("the first screen's rows, read", firstRowsTime, "ms", "what one load reads", readTime);
    figure("the lists' counts, read after them", firstCountsTime, "ms", "what one load reads", readTime);
    figure("openFiles to the whole first load applied", loadApplied, "ms", "what one load reads", readTime);
    figure("longest UI stall, open to the whole load applied", openingStalls.longest(), "ms", "its 99th percentile",
           openingStalls.percentile99(), "at most 50 ms");
    figure("the window's checks on the UI thread", checking, "ms", "the UI-thread goal", 50, "at most 50 ms");
    figure("the window's checks, shown again", checkedAgain, "ms", "the UI-thread goal", 50, "at most 50 ms");
    figure("grid frame paint, 95th percentile", percentile(scrolling, 0.95), "ms", "a still frame, pictures ready",
           percentile(still, 0.95), "at most 16 ms");
    figure("grid frame paint, longest", longest(scrolling), "ms", "a still frame, pictures ready", longest(still),
           "at most 50 ms");
    std::printf("%-44s %10lld     baseline (asked for) %lld; %lld shown, %lld decoded after scrolling past, "
                "%lld tiles passed before their turn; %d rows per frame, %lld paints\n",
                "decode requests dropped when scrolled past", loading.dropped, loading.requested, loading.shown,
                loading.late, screenshotRecords - loading.requested, rowsPerFrame, qlonglong(scrolling.size()));
    figure("thumbnail cache memory", thumbnails.bytes() / 1e6, "MB", "its budget", thumbnails.maximumBytes() / 1e6,
           "within its budget");
    figure("resident memory after lists, grid, 50 inspectors", memoryAfter / 1024.0, "MB",
           "before the window opened", memoryBefore / 1024.0, "at most 300 MB");
    figure("heap in use then (live allocations)", heapAfter / 1024.0, "MB", "resident memory then", memoryAfter / 1024.0);
    figure("a screenshot selected to its inspector shown, longest", longest(shotSelections), "ms",
           "the median of 20", percentile(shotSelections, 0.5), "at most 50 ms");
    figure("longest UI stall, 500 documentsChanged in 10 s", meter.longest(), "ms", "the same window idle", idleStall,
           "at most 50 ms");

    window->hide();
    if (tracer) {
        tracer->stop();
        tracer->report();
    }
    for (int round = 0; round < 3; ++round) {
        PictureDecoding::pool().waitForDone();
        workPool()->waitForDone();
        QApplication::processEvents();
    }
    // The checks' re-reading pass may still run on the pipeline's own threads; leaving
    // without the static teardown keeps it from meeting what is already destroyed.
    std::fflush(stdout);
    std::fflush(stderr);
    // Nor would the temporary home go, with its copy of the library (11 GB at a million
    // records): it goes here, and only from under the system's temporary folder.
    const QString temporaryRoot = QFileInfo(QDir::homePath()).path();
    if (temporaryRoot.startsWith(QDir::tempPath() + u'/'))
        QDir(temporaryRoot).removeRecursively();
    std::_Exit(0);
}
