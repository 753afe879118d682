// The tray panel on large libraries, each figure beside a baseline of the same run or its goal:
// - opening it on 10,000 and on 100,000 app-shaped records (documents with facts and moves,
//   screenshots with feature prints, a few KB of text each) until the fresh counts and recent
//   screenshots are in, three runs each beside the 150 ms goal, and the same two reads made
//   directly;
// - 500 processed-file posts in 10 s: the counts they cause and the longest stall of the UI
//   thread, against the longest stall of 10 s without posts;
// - a burst of 500 change notices of the library taken by an open panel: the time until the
//   last is in the counts, against one fresh count; and 500 real writes of document facts on
//   a worker while the panel follows them: the counts they cause, the longest UI stall, the
//   panel against a fresh count at the end, and a followed write's time against the same
//   write unfollowed;
// - File All of 3,000 proposed documents with real files: the longest and the median stall
//   per chunk, against one read of the proposed documents the pipeline makes per chunk.
//
// Usage: panel_bench [rounds] [folder]   (default 5 rounds; the 10,000- and 100,000-record
// libraries are built below the folder when it holds none yet, so later runs can reuse them)

#include "../AppShapedLibrary.h"
#include "BenchTiming.h"
#include "DemoLibrary.h"
#include "ProposedWithFiles.h"
#include "HalvernApp/MenuBar/MenuBarPanelModel.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// The library's reads, counted.
class CountingLibrary : public PanelLibrary
{
public:
    explicit CountingLibrary(std::shared_ptr<PanelLibrary> inner)
        : m_inner(std::move(inner))
    {
    }

    std::atomic<int> summaryReads{0};

    HalvernDatabase::DocumentSummary documentSummary() override
    {
        ++summaryReads;
        return m_inner->documentSummary();
    }
    HalvernDatabase::CountedSummary countedSummary() override
    {
        ++summaryReads;
        return m_inner->countedSummary();
    }
    QList<Screenshot> newestRecords(qint64 limit) override { return m_inner->newestRecords(limit); }
    QStringList proposedDocuments(qint64 limit) override { return m_inner->proposedDocuments(limit); }

private:
    std::shared_ptr<PanelLibrary> m_inner;
};

// Each chunk's filing, timed.
class TimedPipeline : public PanelPipeline
{
public:
    explicit TimedPipeline(std::shared_ptr<PanelPipeline> inner)
        : m_inner(std::move(inner))
    {
    }

    QList<double> chunkMilliseconds;
    qint64 filed = 0;

    qint64 fileProposed(const QSet<QString> &uuids, const QString &batch, bool notify) override
    {
        QElapsedTimer timer;
        timer.start();
        const qint64 count = m_inner->fileProposed(uuids, batch, notify);
        chunkMilliseconds.append(timer.nsecsElapsed() / 1e6);
        filed += count;
        return count;
    }
    void undo(const QString &batch) override { m_inner->undo(batch); }

private:
    std::shared_ptr<PanelPipeline> m_inner;
};

// The longest gap between the ticks of a 2 ms timer while the event loop runs for a while,
// less the interval: how long the UI thread was kept from its events.
double longestStall(int milliseconds, const std::function<void()> &each = {})
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 at = clock.nsecsElapsed();
        longest = std::max(longest, (at - last) / 1e6 - 2);
        last = at;
        if (each)
            each();
    });
    ticker.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::max(0.0, longest);
}

MenuBarPanelModel::Services services(std::shared_ptr<PanelLibrary> library, std::shared_ptr<PanelPipeline> pipeline,
                                     NotificationCenter &center, SettingsStore &settings)
{
    MenuBarPanelModel::Services services;
    services.library = std::move(library);
    services.pipeline = std::move(pipeline);
    services.center = &center;
    services.settings = &settings;
    services.actions = []() -> AppActions * { return nullptr; };
    services.yield = []() -> QCoro::Task<> { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); };
    return services;
}

void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    DemoLibrary::isolateHome(root.path());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());
    NotificationCenter center;
    SettingsStore settings;

    // Opening on 10,000 and 100,000 records: a new model each run, so every count is fresh.
    const QString benchFolder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : root.path();
    const QStringList words = AppShapedLibrary::vocabulary();
    std::unique_ptr<HalvernDatabase> kept;
    for (const int size : { 10'000, 100'000 }) {
        auto library = std::make_unique<HalvernDatabase>(benchFolder + QStringLiteral("/library-%1").arg(size));
        if (library->documents(std::nullopt, std::nullopt, 1).isEmpty()) {
            QElapsedTimer building;
            building.start();
            AppShapedLibrary::fill(*library, 0, size, words);
            std::printf("%-52s %10.1f s\n", qPrintable(QStringLiteral("(building the %1-record library)").arg(size)),
                        building.elapsed() / 1e3);
        }
        HalvernDatabase &opened = *library;
        opened.setChangeCenter(&center);
        auto reads = PanelLibrary::over([&]() -> HalvernDatabase & { return opened; });
        const double direct = medianMilliseconds(rounds, [&] {
            opened.documentSummary();
            HalvernDatabase::ListingQuery query;
            query.limit = 20;
            MenuBarPanelModel::takeRecent(opened.allScreenshots(query));
        });
        const double summaryOnly = medianMilliseconds(rounds, [&] { opened.documentSummary(); });
        for (int run = 1; run <= 3; ++run) {
            MenuBarPanelModel model(services(reads, PanelPipeline::standard(), center, settings));
            QElapsedTimer opening;
            opening.start();
            model.loadData();
            waitUntil([&] { return !model.isLoading(); });
            std::printf("%-52s %10.1f ms  goal %6.1f ms  baseline (the two reads, direct) %8.1f ms\n",
                        qPrintable(QStringLiteral("open -> fresh counts, %1 records, run %2").arg(size).arg(run)),
                        opening.nsecsElapsed() / 1e6, 150.0, direct);
        }
        std::printf("%-52s %10.1f ms  goal %6.1f ms\n",
                    qPrintable(QStringLiteral("  documentSummary alone, %1 records").arg(size)), summaryOnly, 150.0);
        if (size == 100'000)
            kept = std::move(library);
    }
    HalvernDatabase &big = *kept;

    auto bigLibrary = std::make_shared<CountingLibrary>(PanelLibrary::over([&]() -> HalvernDatabase & { return big; }));
    {
        MenuBarPanelModel model(services(bigLibrary, PanelPipeline::standard(), center, settings));
        // 500 posts in 10 s: one every 20 ms.
        const double quiet = longestStall(10'000);
        const int readsBefore = bigLibrary->summaryReads;
        int posts = 0;
        QElapsedTimer postClock;
        postClock.start();
        const double busy = longestStall(10'000, [&] {
            if (posts < 500 && postClock.elapsed() >= posts * 20) {
                center.post(Notifications::screenshotProcessed);
                ++posts;
            }
        });
        waitUntil([&] { return !model.isLoading(); });
        std::printf("%-52s %10d counts for %d posts\n", "processed-file posts in 10 s", bigLibrary->summaryReads - readsBefore,
                    posts);
        std::printf("%-52s %10.1f ms  baseline (10 s without posts) %8.1f ms  (goal: under 50 ms)\n",
                    "longest UI stall during the posts", busy, quiet);
    }
    {
        MenuBarPanelModel model(services(bigLibrary, PanelPipeline::standard(), center, settings));
        model.loadData();
        waitUntil([&] { return !model.isLoading(); });
        const HalvernDatabase::CountedSummary counted = big.countedDocumentSummary();
        const double freshCount = medianMilliseconds(3, [&] { big.countedDocumentSummary(); });

        // 500 notices as the library posts them, each one ready document more or less.
        const qint64 first = model.countsSequence() + 1;
        QElapsedTimer applying;
        applying.start();
        for (qint64 index = 0; index < 500; ++index) {
            HalvernDatabase::CountsChange change{ counted.library, first + index,
                                                  HalvernDatabase::DocumentSummary{ index % 2 ? -1 : 1, 0, 0 } };
            center.post(Notifications::documentCountsChanged, QVariant::fromValue(change));
        }
        waitUntil([&] { return model.countsSequence() == first + 499; });
        std::printf("%-52s %10.1f ms  baseline (one fresh count) %8.1f ms\n", "apply a burst of 500 change notices",
                    applying.nsecsElapsed() / 1e6, freshCount);

        // 500 real writes: 250 proposed documents to review and back, on a worker.
        const QList<FactsRow> proposed = big.documents(FileFacts::Status::proposed, std::nullopt, 250);
        const int countsBefore = bigLibrary->summaryReads;
        std::atomic<bool> writing{ true };
        QList<double> followedWrites;
        std::thread writer([&] {
            for (const FileFacts::Status status : { FileFacts::Status::review, FileFacts::Status::proposed }) {
                for (const FactsRow &row : proposed) {
                    FileFacts facts = row.facts;
                    facts.status = status;
                    QElapsedTimer timer;
                    timer.start();
                    big.saveFacts(facts);
                    followedWrites.append(timer.nsecsElapsed() / 1e6);
                }
            }
            writing = false;
        });
        double longest = 0;
        while (writing)
            longest = std::max(longest, longestStall(50));
        writer.join();
        waitUntil([&] { return !model.isLoading(); });
        for (int round = 0; round < 20; ++round)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const HalvernDatabase::DocumentSummary fresh = big.documentSummary();
        std::printf("%-52s %10d counts for %lld writes\n", "writes of facts followed by the panel",
                    bigLibrary->summaryReads - countsBefore, qint64(followedWrites.size()));
        std::printf("%-52s %10.1f ms  (goal: under 50 ms)\n", "longest UI stall during the writes", longest);
        std::printf("%-52s %10s  (ready %lld / %lld, filed %lld / %lld, copies %lld / %lld)\n",
                    "panel's counts equal a fresh count", model.files() == fresh ? "yes" : "NO",
                    model.files() ? model.files()->ready : -1, fresh.ready, model.files() ? model.files()->filed : -1,
                    fresh.filed, model.files() ? model.files()->copies : -1, fresh.copies);

        // The same write unfollowed: the statement alone, with a request to count again.
        std::sort(followedWrites.begin(), followedWrites.end());
        big.setChangeCenter(nullptr);
        const double unfollowed = medianMilliseconds(rounds, [&] {
            big.write([&](Database &database) {
                database.execute(QStringLiteral("UPDATE file_facts SET status = status WHERE uuid = "
                                                "(SELECT uuid FROM file_facts WHERE status = 'proposed' LIMIT 1)"));
            });
        });
        std::printf("%-52s %10.2f ms  baseline (the update alone) %8.2f ms\n", "median followed write of facts",
                    followedWrites.isEmpty() ? 0.0 : followedWrites.at(followedWrites.size() / 2), unfollowed);
        big.setChangeCenter(&center);
        waitUntil([&] { return !model.isLoading(); });
    }

    // File All of 3,000.
    HalvernDatabase small(root.filePath(QStringLiteral("small")));
    storeProposedWithFiles(small, QDir::homePath(), now, 3'000);
    MovesInFlight notes(root.filePath(QStringLiteral("moves-in-flight")));
    DocumentPipeline documentPipeline(small, LifeAdmin::shared(), notes);
    auto timed = std::make_shared<TimedPipeline>(PanelPipeline::over([&]() -> DocumentPipeline & { return documentPipeline; }));
    const double proposedRead = medianMilliseconds(rounds, [&] {
        small.documents(FileFacts::Status::proposed, std::nullopt, 2'000);
    });
    double fileAllStall = 0;
    {
        MenuBarPanelModel model(
            services(PanelLibrary::over([&]() -> HalvernDatabase & { return small; }), timed, center, settings));
        model.fileAll();
        while (model.filing())
            fileAllStall = std::max(fileAllStall, longestStall(50));
    }
    QList<double> chunks = timed->chunkMilliseconds;
    std::sort(chunks.begin(), chunks.end());
    std::printf("%-52s %10lld filed in %lld chunks\n", "File All of 3,000", timed->filed, qint64(chunks.size()));
    std::printf("%-52s %10.1f ms  baseline (one read of 2,000 proposed) %8.1f ms\n", "longest chunk (on a worker)",
                chunks.isEmpty() ? 0.0 : chunks.back(), proposedRead);
    std::printf("%-52s %10.1f ms  baseline (one read of 2,000 proposed) %8.1f ms\n", "median chunk (on a worker)",
                chunks.isEmpty() ? 0.0 : chunks.at(chunks.size() / 2), proposedRead);
    std::printf("%-52s %10.1f ms  (goal: under 50 ms)\n", "longest UI stall during File All", fileAllStall);
    return 0;
}
