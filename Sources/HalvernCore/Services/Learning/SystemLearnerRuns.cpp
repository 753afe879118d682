#include "HalvernCore/Services/Learning/SystemLearner.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Documents/FilingProfileStore.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <exception>

namespace SystemLearner {

namespace {

constexpr qsizetype walkBound = 20000;
constexpr qint64 rowsPerQuery = 50000;
constexpr qint64 rowsTestedForStaleness = 5000;
constexpr qint64 profileAgeLimit = 86400; // seconds

// A second run waits for the first, so two runs never repair records or save at once.
QMutex &runLock()
{
    static QMutex lock;
    return lock;
}

// Filed documents a finished run looked for and did not find (deleted outside the app, or
// moved where no run looks): they no longer make the profile stale.
class Unfound
{
public:
    void add(const QSet<QUuid> &uuids)
    {
        const QMutexLocker locker(&m_lock);
        m_uuids.unite(uuids);
    }
    bool contains(const QUuid &uuid) const
    {
        const QMutexLocker locker(&m_lock);
        return m_uuids.contains(uuid);
    }

private:
    mutable QMutex m_lock;
    QSet<QUuid> m_uuids;
};

Unfound &unfound()
{
    static Unfound set;
    return set;
}

// A run pending or under way from relearnIfStale; main thread only.
bool &runPending()
{
    static bool pending = false;
    return pending;
}

QString standardized(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool somethingAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A query that fails, or a library that could not be opened, counts as no rows. Only the
// few columns learning uses are read: 50,000 whole records would hold hundreds of megabytes.
QList<HalvernDatabase::DocumentPlace> documents(HalvernDatabase *library, std::optional<FileFacts::Status> status,
                                                qint64 limit)
{
    if (!library)
        return {};
    try {
        return library->documentPlaces(status, limit);
    } catch (const std::exception &) {
        return {};
    }
}

DocKind kindOf(const HalvernDatabase::DocumentPlace &place)
{
    return fromRaw<DocKind>(place.docKind).value_or(DocKind::other);
}

// Learning runs on a thread of its own at low priority, so a run never takes the threads
// that load the windows and read arriving files.
QThreadPool &learningPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setThreadPriority(QThread::LowestPriority);
        return made;
    }();
    return *pool;
}

HalvernDatabase *sharedLibrary()
{
    try {
        return &HalvernDatabase::shared();
    } catch (const std::exception &) {
        return nullptr;
    }
}

QStringList rootsOf(const AppSettings &settings)
{
    QStringList roots;
    for (const QStringList *list : {&settings.learnFromFolders, &settings.syncedFolders}) {
        for (const QString &folder : *list) {
            const QString expanded = AppSettings::expandingTilde(folder);
            if (!expanded.isEmpty() && QFileInfo::exists(expanded))
                roots.append(expanded);
        }
    }
    return roots;
}

// The app's own filing roots: what it filed there says nothing of the person's system.
QStringList excludedOf(const AppSettings &settings)
{
    // A path in no synced folder gets the documents root itself (or its default).
    QStringList excluded{DocumentFiling::root(QString(), settings)};
    const QString organized = AppSettings::expandingTilde(settings.organizedRootPath);
    if (QDir::isAbsolutePath(organized))
        excluded.append(organized);
    for (const QString &synced : settings.syncedFolders) {
        const QString expanded = AppSettings::expandingTilde(synced);
        if (QDir::isAbsolutePath(expanded))
            excluded.append(QDir::cleanPath(expanded) + QStringLiteral("/Filed"));
    }
    return excluded;
}

bool isStale(HalvernDatabase &library, FilingProfileStore &profiles, const QDateTime &now)
{
    for (const HalvernDatabase::DocumentPlace &place : documents(&library, FileFacts::Status::filed, rowsTestedForStaleness)) {
        if (!unfound().contains(place.uuid) && !somethingAt(place.filePath))
            return true;
    }
    const std::optional<FilingProfile> profile = profiles.current();
    if (!profile || profile->version != FilingProfile::currentVersion)
        return true;
    // A profile learned "in the future" (a clock set back) counts as fresh.
    return profile->learnedAt.secsTo(now) >= profileAgeLimit;
}

// The staleness check and the run, off the main thread; whatever happens, the pending mark
// is cleared, so a run that failed never keeps the next one from starting.
QCoro::Task<> checkAndRun(AppSettings settings, HalvernDatabase &library, FilingProfileStore &profiles, QDateTime now,
                          std::function<void(bool)> finished, std::function<void()> beforeRun)
{
    auto work = [settings, &library, &profiles, now, beforeRun]() -> bool {
        if (!isStale(library, profiles, now))
            return false;
        if (beforeRun)
            beforeRun();
        relearn(settings, library, profiles);
        return true;
    };
    bool learned = false;
    try {
        learned = co_await runInBackground(std::move(work), &learningPool());
    } catch (const std::exception &error) {
        qCWarning(lcSystemLearner) << "A learning run failed:" << error.what();
    } catch (...) {
        qCWarning(lcSystemLearner) << "A learning run failed";
    }
    runPending() = false;
    if (finished)
        finished(learned);
}

FilingProfile run(const AppSettings &settings, HalvernDatabase *library, FilingProfileStore &profiles)
{
    const QMutexLocker locker(&runLock());
    const QStringList roots = rootsOf(settings);

    QHash<QString, KnownFile> known;
    for (const HalvernDatabase::DocumentPlace &place : documents(library, std::nullopt, rowsPerQuery))
        known.insert(standardized(place.filePath), KnownFile{kindOf(place), place.sender});

    QList<FiledFile> moved;
    QSet<QUuid> lookedFor;
    for (const HalvernDatabase::DocumentPlace &place : documents(library, FileFacts::Status::filed, rowsPerQuery)) {
        if (somethingAt(place.filePath))
            continue;
        moved.append({place.uuid, place.fileName, place.fileSize, kindOf(place), place.sender});
        lookedFor.insert(place.uuid);
    }

    const QList<Sample> samples = collect(roots, excludedOf(settings), known, moved, walkBound);

    QSet<QUuid> found;
    for (const Sample &sample : samples) {
        if (!sample.movedItem || !lookedFor.contains(*sample.movedItem))
            continue;
        found.insert(*sample.movedItem);
        try {
            library->relocateFile(*sample.movedItem, sample.path);
        } catch (const std::exception &) {
            // The record keeps its old path; the next run finds the file again.
        }
    }
    unfound().add(lookedFor.subtract(found));

    FilingProfile profile = learn(samples, roots);
    profiles.save(profile);
    qCInfo(lcSystemLearner, "Learned %ld rules from %ld files", long(profile.rules.size()), long(samples.size()));
    return profile;
}

}

FilingProfile relearn(const AppSettings &settings)
{
    return run(settings, sharedLibrary(), FilingProfileStore::shared());
}

FilingProfile relearn(const AppSettings &settings, HalvernDatabase &library, FilingProfileStore &profiles)
{
    return run(settings, &library, profiles);
}

bool relearnIfStale(const AppSettings &settings)
{
    HalvernDatabase *library = sharedLibrary();
    if (!library)
        return false;
    // New rules may change what the library's documents should be called or where they go.
    return relearnIfStale(settings, *library, FilingProfileStore::shared(), QDateTime::currentDateTimeUtc(),
                          [](bool learned) {
                              if (learned)
                                  DocumentPipeline::shared().rereadIfRulesChanged(false);
                          });
}

bool relearnIfStale(const AppSettings &settings, HalvernDatabase &library, FilingProfileStore &profiles,
                    const QDateTime &now, std::function<void(bool learned)> finished, std::function<void()> beforeRun)
{
    if (!settings.learnFromMyFolders || runPending())
        return false;
    runPending() = true;
    checkAndRun(settings, library, profiles, now, std::move(finished), std::move(beforeRun));
    return true;
}

}
