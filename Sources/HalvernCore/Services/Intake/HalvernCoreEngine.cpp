#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/KnownFiles.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Screenshots/CaptureService.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/HeapRelease.h"
#include "HalvernCore/Support/Logging.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <coroutine>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The share of the library file that must be free pages before quitting compacts it.
constexpr double compactFromFreeShare = 0.1;

QString descriptionOf(HalvernCoreError::Case errorCase)
{
    switch (errorCase) {
    case HalvernCoreError::Case::serviceUnavailable:
        return QStringLiteral("HalvernCore service unavailable");
    case HalvernCoreError::Case::alreadyInitialized:
        return QStringLiteral("HalvernCore already initialized");
    case HalvernCoreError::Case::notInitialized:
        return QStringLiteral("HalvernCore not initialized");
    }
    return {};
}

// What the library knows of the paths of one batch (only those paths).
struct KnownPaths
{
    QSet<QString> paths;                         // those a record holds, a deleted one included
    QHash<QString, QSet<QString>> deletedHashes; // paths only deleted records hold, with their hashes
    QHash<QString, KnownFiles::Content> live;    // what the live record of each path describes
};

// What the file system says of one path when the engine reaches it.
struct Inspection
{
    bool exists = false;
    bool isRegular = false;
    qint64 size = 0;
    qint64 modifiedMilliseconds = 0;
    bool isDeletedRecordsFile = false; // the file a deleted record describes, still there
    bool isLiveRecordsFile = false;    // the content the path's live record describes, unchanged
    std::optional<QDateTime> created;
};

qint64 millisecondsOf(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

// The file holds what the record read: same size and modification time, or, when only the
// time moved, the same bytes. A file that cannot be hashed counts as unchanged, so a file
// being swapped is never read twice on a guess.
bool holdsRecordedContent(const QString &path, const Inspection &inspection, const KnownFiles::Content &record)
{
    if (inspection.size != record.size)
        return false;
    if (record.modifiedAt.isValid() && record.modifiedAt.toMSecsSinceEpoch() == inspection.modifiedMilliseconds)
        return true;
    try {
        return DocumentPipeline::sha256(path) == record.hash;
    } catch (...) {
        return true;
    }
}

}

HalvernCoreError::HalvernCoreError(Case errorCase)
    : HalvernError(descriptionOf(errorCase))
    , m_case(errorCase)
{
}

// The files of one batch under way. Everything here runs on the main thread; the batch
// waits for a free place before it hands on its next file.
struct HalvernCoreEngine::InFlight
{
    int running = 0;
    std::coroutine_handle<> waiting; // the batch, while all places are taken

    struct Place
    {
        InFlight &flight;
        bool await_ready() const noexcept { return flight.running < filesInFlight; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { flight.waiting = handle; }
        void await_resume() const noexcept {}
    };

    // Resumed from the event loop, never from inside the file that just ended.
    void release()
    {
        --running;
        if (auto handle = std::exchange(waiting, {}))
            postToMainThread([handle] { handle.resume(); });
    }
};

struct HalvernCoreEngine::State
{
    Services services;
    bool initialized = false;
    quint64 shutdowns = 0; // a start still opening the library when the engine shuts down gives up
    // Paths taken in this run: none while in work, else the tick their processing ended at.
    // Batches overlap and share them, so no file becomes two records: a batch skips a path in
    // work, and one that ended after the batch read the library (its record may be missing
    // from that read). A path whose processing threw leaves the table.
    QHash<QString, std::optional<quint64>> taken;
    quint64 tick = 0;
    // Files under way over all batches, and the bursts begun: a release waits for the quiet
    // after the last file, and a file that starts meanwhile puts it off.
    int filesUnderWay = 0;
    quint64 bursts = 0;
    QObject releases; // the release timers' context: none fires once the engine is gone
    QTimer releasingDuringBurst;
    // Paths a disk failure left without a record, and what tries them again.
    QSet<QString> retrying;
    std::unique_ptr<DiskRetry> diskRetry;

    bool isTaken(const QString &path, quint64 libraryReadAt) const
    {
        const auto found = taken.constFind(path);
        return found != taken.constEnd() && (!*found || **found > libraryReadAt);
    }
};

HalvernCoreEngine &HalvernCoreEngine::shared()
{
    static HalvernCoreEngine engine(Services{
        []() -> HalvernDatabase & { return HalvernDatabase::shared(); },
        &FileWatcher::shared(),
        [] { return CaptureService::shared().captureContext(); },
        [](QString filePath, std::optional<ProcessingPipeline::SourceContext> context) {
            return ProcessingPipeline::shared().process(std::move(filePath), std::move(context));
        },
        [] {
            DocumentPipeline::shared().settleMovesInFlight();
            DocumentPipeline::shared().takeUpWhatWaitedForDisk();
        },
        [] { return QDateTime::currentDateTimeUtc(); },
        &HalvernCoreEngine::fileCreationDate,
        [] { HeapRelease::trim(); },
    });
    return engine;
}

HalvernCoreEngine::HalvernCoreEngine(Services services)
    : m_state(std::make_shared<State>())
{
    m_state->services = std::move(services);
    QObject::connect(&m_state->releasingDuringBurst, &QTimer::timeout, &m_state->releases,
                     [state = m_state.get()] { state->services.releaseMemory(); });
    m_state->diskRetry = std::make_unique<DiskRetry>(
        [weak = std::weak_ptr<State>(m_state)] {
            std::shared_ptr<State> state = weak.lock();
            if (!state)
                return;
            if (state->retrying.isEmpty()) {
                state->diskRetry->stop();
                return;
            }
            if (state->initialized)
                processBatch(std::move(state), {});
        },
        m_state->services.retry, m_state->services.freeSpace);
}

HalvernCoreEngine::~HalvernCoreEngine() = default;

bool HalvernCoreEngine::isInitialized() const
{
    return m_state->initialized;
}

// Only the opening suspends: what follows it runs on the main thread in one go, so of two
// calls that overlap, the first back does the rest and the second finds it done.
QCoro::Task<> HalvernCoreEngine::initialize()
{
    if (m_state->initialized)
        co_return;
    const std::weak_ptr<State> alive = m_state;
    const quint64 shutdowns = m_state->shutdowns;
    // The first open of a library runs its pending migrations (new indexes over every record,
    // seconds at a million): never on the main thread. The notification centre the library
    // posts through is made here first, so it belongs to the main thread.
    NotificationCenter::shared();
    auto open = [library = m_state->services.library] { library(); };
    co_await runInBackground(std::move(open));
    const std::shared_ptr<State> state = alive.lock();
    if (!state || state->initialized || state->shutdowns != shutdowns)
        co_return;
    Services &services = state->services;
    qCInfo(lcCore, "Database initialized");
    const AppSettings settings = AppSettings::shared();
    qCInfo(lcCore, "Settings loaded");
    if (services.settleMovesInFlight)
        services.settleMovesInFlight();
    services.watcher->startWatching(settings.watchedFolders, makeHandler());
    qCInfo(lcCore, "File watcher started");
    state->initialized = true;
    qCInfo(lcCore, "HalvernCore initialized successfully");
}

void HalvernCoreEngine::restartWatching()
{
    if (!m_state->initialized)
        return;
    m_state->services.watcher->stopWatching();
    m_state->services.watcher->startWatching(AppSettings::shared().watchedFolders, makeHandler());
}

void HalvernCoreEngine::shutdown()
{
    ++m_state->shutdowns;
    m_state->services.watcher->stopWatching();
    m_state->diskRetry->stop();
    DocumentPipeline::stopHashesUnderWay();
    DocumentPipeline::stopPassesUnderWay();
    try {
        // Rewriting the whole file takes minutes for a large library: only when a tenth of
        // it is free pages to give back.
        m_state->services.library().vacuumIfSparse(compactFromFreeShare);
    } catch (...) {
        // A library that cannot be compacted now is compacted at the next shut-down.
    }
    m_state->initialized = false;
    qCInfo(lcCore, "HalvernCore shutdown complete");
}

FileWatcher::Handler HalvernCoreEngine::makeHandler()
{
    return [weak = std::weak_ptr<State>(m_state)](const QList<FileWatcher::FileEvent> &batch) {
        if (std::shared_ptr<State> state = weak.lock())
            processBatch(std::move(state), batch); // runs on by itself; its task is not kept
    };
}

void HalvernCoreEngine::handleFileEvents(const QList<FileWatcher::FileEvent> &batch)
{
    processBatch(m_state, batch);
}

QCoro::Task<> HalvernCoreEngine::processBatch(std::shared_ptr<State> state, QList<FileWatcher::FileEvent> batch)
{
    HalvernDatabase *library = nullptr;
    try {
        library = &state->services.library();
    } catch (...) {
    }
    // What the library holds of these paths, and of no others: the library's whole set of
    // paths is made and let go of on the worker, where freeing a large library's paths
    // cannot hold up the windows.
    auto readKnown = [library](const QStringList &paths) -> KnownPaths {
        if (!library)
            return {};
        try {
            const QSet<QString> everyPath = library->knownFilePaths();
            const QHash<QString, QSet<QString>> everyDeleted = library->deletedOnlyFileHashes();
            KnownPaths known;
            QStringList held;
            for (const QString &path : paths) {
                if (!everyPath.contains(path))
                    continue;
                known.paths.insert(path);
                held.append(path);
                if (const auto deleted = everyDeleted.constFind(path); deleted != everyDeleted.constEnd())
                    known.deletedHashes.insert(path, *deleted);
            }
            known.live = KnownFiles::liveContents(*library, held);
            return known;
        } catch (...) {
            return {};
        }
    };
    // The disk retry's call: what a disk failure left without a record. A new arrival does
    // not bring these along: it says nothing of the room on the disk, and each would be read
    // again at every arrival while the disk stays full.
    const bool retryingForDisk = batch.isEmpty();
    if (retryingForDisk) {
        for (const QString &path : std::exchange(state->retrying, {}))
            batch.append({path, FolderEventStream::itemCreated, 0, state->services.now()});
    }
    QStringList batchPaths;
    for (const FileWatcher::FileEvent &event : batch)
        batchPaths.append(event.path);
    const quint64 shutdowns = state->shutdowns;
    const quint64 libraryReadAt = ++state->tick;
    auto firstRead = [readKnown, batchPaths] { return readKnown(batchPaths); };
    const KnownPaths known = co_await runInBackground(std::move(firstRead));

    QSet<QString> seen;
    const auto flight = std::make_shared<InFlight>();
    // Once the app shuts down, no file of the batch not yet begun is looked at or read: each
    // would start a whole hash that quitting then has to stop.
    const auto shuttingDown = [&state, shutdowns] { return state->shutdowns != shutdowns; };
    for (const FileWatcher::FileEvent &event : batch) {
        if (shuttingDown())
            co_return;
        const QString path = event.path;
        // A file waiting for the disk is not read again at its next event: a failed filing
        // that put it back makes one, and each would fail the same way at once.
        if (!retryingForDisk && state->retrying.contains(path))
            continue;
        const auto deleted = known.deletedHashes.constFind(path);
        const bool onlyDeleted = deleted != known.deletedHashes.constEnd();
        const auto liveRecord = known.live.constFind(path);
        const std::optional<KnownFiles::Content> live
            = liveRecord != known.live.constEnd() ? std::optional(*liveRecord) : std::nullopt;
        // A path no live or deleted-only row accounts for is known without its content.
        if ((known.paths.contains(path) && !onlyDeleted && !live) || state->isTaken(path, libraryReadAt))
            continue;

        auto inspect = [path, creationDate = state->services.creationDate,
                        deletedHashes = onlyDeleted ? *deleted : QSet<QString>{}, onlyDeleted, live]() {
            Inspection inspection;
            struct stat status {};
            inspection.exists = ::lstat(QFile::encodeName(path).constData(), &status) == 0;
            if (!inspection.exists)
                return inspection;
            inspection.isRegular = S_ISREG(status.st_mode);
            if (!inspection.isRegular)
                return inspection;
            inspection.size = qint64(status.st_size);
            inspection.modifiedMilliseconds = millisecondsOf(status.st_mtim);
            if (live) {
                inspection.isLiveRecordsFile = holdsRecordedContent(path, inspection, *live);
                if (inspection.isLiveRecordsFile)
                    return inspection;
            }
            // A deleted record's path is passed over only while its own file lies there.
            if (onlyDeleted && inspection.size > 0) {
                try {
                    inspection.isDeletedRecordsFile = deletedHashes.contains(DocumentPipeline::sha256(path));
                } catch (...) {
                    inspection.isDeletedRecordsFile = true;
                }
            }
            inspection.created = creationDate(path);
            return inspection;
        };
        const Inspection inspection = co_await runInBackground(std::move(inspect));
        if (!inspection.exists || inspection.isDeletedRecordsFile || inspection.isLiveRecordsFile
            || seen.contains(path))
            continue;
        if (!inspection.isRegular) {
            // A pipe, device or link named like a document: opening it could block or read for ever.
            qCInfo(lcCore, "Skipped %s: not a regular file", qPrintable(QFileInfo(path).fileName()));
            continue;
        }
        // An empty file is a placeholder (a browser's, before it renames the download over it):
        // it is read once content arrives, at its next event.
        if (inspection.size == 0)
            continue;
        seen.insert(path);
        // Another batch may have taken it while this one looked at the file.
        if (state->isTaken(path, libraryReadAt))
            continue;
        // A file this run read before is here again: moved away and back (filed, then undone),
        // its event may predate its record's return. The library is asked once more.
        std::optional<KnownFiles::Content> replaced = live;
        if (state->taken.contains(path)) {
            auto readAgain = [readKnown, path] { return readKnown({path}); };
            const KnownPaths now = co_await runInBackground(std::move(readAgain));
            const auto again = now.live.constFind(path);
            if (again != now.live.constEnd()) {
                auto compare = [path, inspection, record = *again] {
                    return holdsRecordedContent(path, inspection, record);
                };
                const bool unchanged = co_await runInBackground(std::move(compare));
                if (unchanged)
                    continue;
                replaced = *again;
            } else if (now.paths.contains(path) && !now.deletedHashes.contains(path)) {
                continue;
            }
        }
        state->taken.insert(path, std::nullopt);

        // New content at a known path (a download renamed over its placeholder, a file written
        // again): read as a new arrival; the record of what was there goes once it is read.
        if (replaced)
            qCInfo(lcCore, "Reading %s again: its content changed", qPrintable(QFileInfo(path).fileName()));

        // A browser's finished download was downloaded, not captured: no front window says
        // where it came from.
        std::optional<ProcessingPipeline::SourceContext> context;
        const QDateTime now = state->services.now();
        const bool downloaded = event.flags & FolderEventStream::fromPartialDownload;
        if (!downloaded && inspection.created && inspection.created->msecsTo(now) < freshSeconds * 1000) {
            auto capture = state->services.captureContext();
            context = co_await std::move(capture);
        }

        // A batch keeps a few of its files under way at once: the pipeline's own limit decides
        // how many run, and a slow file (a screenshot being read) no longer holds up the rest.
        if (flight->running >= filesInFlight) {
            InFlight::Place place{*flight};
            co_await place;
        }
        if (shuttingDown()) {
            state->taken.remove(path);
            co_return;
        }
        ++flight->running;
        fileStarted(*state);
        processFile(state, flight, library, path, std::move(context), std::move(replaced));
    }
}

QCoro::Task<> HalvernCoreEngine::processFile(std::shared_ptr<State> state, std::shared_ptr<InFlight> flight,
                                             HalvernDatabase *library, QString path,
                                             std::optional<ProcessingPipeline::SourceContext> context,
                                             std::optional<KnownFiles::Content> replaced)
{
    const QString name = QFileInfo(path).fileName();
    try {
        auto processing = state->services.process(path, std::move(context));
        const ProcessingPipeline::ProcessingResult result = co_await std::move(processing);
        if (replaced && library && (!result.screenshot || result.screenshot->uuid != replaced->uuid)) {
            auto forgetting = [library, record = *replaced] { KnownFiles::forget(*library, record); };
            try {
                co_await runInBackground(std::move(forgetting));
            } catch (const std::exception &error) {
                qCWarning(lcCore, "Could not remove the earlier record of %s: %s", qPrintable(name), error.what());
            }
        }
        state->taken.insert(path, ++state->tick);
        state->retrying.remove(path);
        if (result.success && result.screenshot) {
            qCInfo(lcCore, "Processed: %s [%s]", qPrintable(result.screenshot->fileName),
                   qPrintable(toRaw(result.screenshot->category)));
            NotificationCenter::shared().post(Notifications::screenshotProcessed,
                                              QVariant::fromValue(*result.screenshot));
        }
    } catch (...) {
        state->taken.remove(path);
        qCCritical(lcCore, "Failed to process %s: %s", qPrintable(name),
                   qPrintable(errorDescription(std::current_exception())));
        if (DocumentPipeline::isDiskFailure(std::current_exception()))
            retryLater(state, path, library);
    }
    flight->release();
    fileEnded(*state);
}

void HalvernCoreEngine::retryLater(const std::shared_ptr<State> &state, const QString &path, HalvernDatabase *library)
{
    state->retrying.insert(path);
    const bool waiting = state->diskRetry->isWaiting();
    // Room for the record is wanted where the library lies.
    state->diskRetry->failedOn(QFileInfo(library ? library->path() : path).absolutePath());
    if (!waiting)
        qCInfo(lcCore, "After a disk failure, trying again every %lld s, and as soon as the disk has room",
               qlonglong(std::chrono::duration_cast<std::chrono::seconds>(state->services.retry.every).count()));
}

void HalvernCoreEngine::fileStarted(State &state)
{
    if (state.filesUnderWay++ == 0) {
        ++state.bursts;
        HeapRelease::burstBegan();
        if (state.services.releaseMemory && state.services.releaseDuringBurstEvery.count() > 0)
            state.releasingDuringBurst.start(state.services.releaseDuringBurstEvery);
    }
}

// The pipelines' reads leave freed pages in the heap (decoded pictures, page text,
// recognition buffers); the heap keeps them mapped unless it is trimmed. During a burst the
// trims come at a steady pace; once it is over, one more after the quiet.
void HalvernCoreEngine::fileEnded(State &state)
{
    if (--state.filesUnderWay > 0)
        return;
    HeapRelease::burstEnded();
    state.releasingDuringBurst.stop();
    if (!state.services.releaseMemory)
        return;
    QTimer::singleShot(state.services.quietBeforeRelease, &state.releases,
                       [&state, burst = state.bursts] {
                           if (state.filesUnderWay == 0 && state.bursts == burst)
                               state.services.releaseMemory();
                       });
}

std::optional<QDateTime> HalvernCoreEngine::fileCreationDate(const QString &path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME,
                &status)
        != 0)
        return std::nullopt;
    const statx_timestamp &time = (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_ctime;
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000, Qt::UTC);
}
