#include "HalvernCoreEngine.h"

#include "Database/HalvernDatabase.h"
#include "Models/AppSettings.h"
#include "Platform/NotificationCenter.h"
#include "Services/CaptureService.h"
#include "Services/DocumentPipeline.h"
#include "Support/Background.h"
#include "Support/Logging.h"
#include "Support/StoredEnum.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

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

// What the library knows of the paths of one batch.
struct KnownPaths
{
    QSet<QString> paths;                         // every record's path, deleted ones included
    QHash<QString, QSet<QString>> deletedHashes; // paths only deleted records hold
};

// What the file system says of one path when the engine reaches it.
struct Inspection
{
    bool exists = false;
    bool isDeletedRecordsFile = false; // the file a deleted record describes, still there
    std::optional<QDateTime> created;
};

}

HalvernCoreError::HalvernCoreError(Case errorCase)
    : HalvernError(descriptionOf(errorCase))
    , m_case(errorCase)
{
}

struct HalvernCoreEngine::State
{
    Services services;
    bool initialized = false;
    // Paths taken in this run: none while in work, else the tick their processing ended at.
    // Batches overlap and share them, so no file becomes two records: a batch skips a path in
    // work, and one that ended after the batch read the library (its record may be missing
    // from that read). A path whose processing threw leaves the table.
    QHash<QString, std::optional<quint64>> taken;
    quint64 tick = 0;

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
        [] { DocumentPipeline::shared().settleMovesInFlight(); },
        [] { return QDateTime::currentDateTimeUtc(); },
        &HalvernCoreEngine::fileCreationDate,
    });
    return engine;
}

HalvernCoreEngine::HalvernCoreEngine(Services services)
    : m_state(std::make_shared<State>())
{
    m_state->services = std::move(services);
}

HalvernCoreEngine::~HalvernCoreEngine() = default;

bool HalvernCoreEngine::isInitialized() const
{
    return m_state->initialized;
}

// Nothing here suspends: the test and the setting of the flag cannot interleave with
// another call on the main thread.
QCoro::Task<> HalvernCoreEngine::initialize()
{
    if (m_state->initialized)
        co_return;
    Services &services = m_state->services;
    services.library();
    qCInfo(lcCore, "Database initialized");
    const AppSettings settings = AppSettings::shared();
    qCInfo(lcCore, "Settings loaded");
    if (services.settleMovesInFlight)
        services.settleMovesInFlight();
    services.watcher->startWatching(settings.watchedFolders, makeHandler());
    qCInfo(lcCore, "File watcher started");
    m_state->initialized = true;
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
    m_state->services.watcher->stopWatching();
    try {
        m_state->services.library().vacuum();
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
    auto readKnown = [library]() -> KnownPaths {
        if (!library)
            return {};
        try {
            return {library->knownFilePaths(), library->deletedOnlyFileHashes()};
        } catch (...) {
            return {};
        }
    };
    const quint64 libraryReadAt = ++state->tick;
    auto firstRead = readKnown;
    const KnownPaths known = co_await runInBackground(std::move(firstRead));

    QSet<QString> seen;
    for (const FileWatcher::FileEvent &event : batch) {
        const QString path = event.path;
        const auto deleted = known.deletedHashes.constFind(path);
        const bool onlyDeleted = deleted != known.deletedHashes.constEnd();
        if ((known.paths.contains(path) && !onlyDeleted) || state->isTaken(path, libraryReadAt))
            continue;

        auto inspect = [path, creationDate = state->services.creationDate,
                        deletedHashes = onlyDeleted ? *deleted : QSet<QString>{}, onlyDeleted]() {
            Inspection inspection;
            struct stat status {};
            inspection.exists = ::stat(QFile::encodeName(path).constData(), &status) == 0;
            if (!inspection.exists)
                return inspection;
            // A deleted record's path is passed over only while its own file lies there.
            if (onlyDeleted) {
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
        if (!inspection.exists || inspection.isDeletedRecordsFile || seen.contains(path))
            continue;
        seen.insert(path);
        // Another batch may have taken it while this one looked at the file.
        if (state->isTaken(path, libraryReadAt))
            continue;
        // A file this run read before is here again: moved away and back (filed, then undone),
        // its event may predate its record's return. The library is asked once more.
        if (state->taken.contains(path)) {
            auto readAgain = readKnown;
            const KnownPaths now = co_await runInBackground(std::move(readAgain));
            if (now.paths.contains(path) && !now.deletedHashes.contains(path))
                continue;
        }
        state->taken.insert(path, std::nullopt);

        std::optional<ProcessingPipeline::SourceContext> context;
        const QDateTime now = state->services.now();
        if (inspection.created && inspection.created->msecsTo(now) < freshSeconds * 1000) {
            auto capture = state->services.captureContext();
            context = co_await std::move(capture);
        }

        const QString name = QFileInfo(path).fileName();
        try {
            auto processing = state->services.process(path, context);
            const ProcessingPipeline::ProcessingResult result = co_await std::move(processing);
            state->taken.insert(path, ++state->tick);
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
        }
    }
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
