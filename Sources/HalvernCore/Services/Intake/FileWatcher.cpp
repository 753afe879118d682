/*
 * Turns raw folder events into batches of admitted files for one handler. Stream events are
 * renamed for linked folders, filtered by the current settings, and queued until a quiet interval
 * passes; the flush then keeps one event per path and calls the handler. Files found by a scan or
 * by the starting pass first wait in settle() until they stop changing; the starting pass then
 * skips the queue. Work arrives on the stream's thread while flushes run on the timer's, so the
 * state lock guards the queues, and it is released before the handler or the stream is called.
 */
#include "HalvernCore/Services/Intake/FileWatcher.h"

#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/InotifyEventStream.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kind bits are compared together, so an event that carries the file bit along with the folder
// or link bit does not pass as a plain file.
constexpr quint32 kindMask = FolderEventStream::itemIsFile | FolderEventStream::itemIsDir
                             | FolderEventStream::itemIsSymlink;
constexpr int quietMilliseconds = int(FileWatcher::debounceInterval * 1000);

QString lastPathComponent(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and the whole text is the
    // name.
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

// The settings of one moment with their ignore patterns compiled once.
struct Admission
{
    AppSettings settings;
    QList<QRegularExpression> ignorePatterns;

    // Built anew for each batch or query, so changed settings take effect with the next one, while
    // all files of one batch are judged by the same settings.
    explicit Admission(AppSettings current)
        : settings(std::move(current))
    {
        for (const QString &pattern : settings.ignorePatterns)
            ignorePatterns.append(FileWatcher::ignorePatternExpression(pattern));
    }

    bool isIgnored(const QString &name) const
    {
        for (const QRegularExpression &pattern : ignorePatterns) {
            // A pattern that does not compile matches nothing, so it hides no file and the other
            // patterns still apply.
            if (pattern.isValid() && pattern.match(name).hasMatch())
                return true;
        }
        return false;
    }

    bool isUnderWatchedFolder(const QString &path) const
    {
        const QString clean = QDir::cleanPath(path);
        for (const QString &folder : settings.watchedFolders) {
            // The added slash keeps sibling names apart: /data/in covers /data/in/a.png but not
            // /data/inbox/a.png, nor the folder itself.
            if (clean.startsWith(QDir::cleanPath(AppSettings::expandingTilde(folder)) + u'/'))
                return true;
        }
        return false;
    }

    bool admits(const QString &path) const
    {
        const QString name = lastPathComponent(path);
        const bool inDocumentFolder = DocumentPipeline::isInDocumentFolder(path, settings);
        // A complete file that is not an image needs only a document folder and a name no pattern
        // ignores. Images and incomplete files fall through to the stricter rule below, where the
        // extension must be listed too.
        if (!FileKinds::isIncomplete(path) && FileKinds::of(path) != FileKind::image && inDocumentFolder)
            return !isIgnored(name);
        return (inDocumentFolder || isUnderWatchedFolder(path))
               && FileWatcher::imageExtensions().contains(FileKinds::lowerCasedExtension(path)) && !isIgnored(name);
    }
};

// Flushes with a timer of the main thread.
class MainThreadFlushTimer : public FileWatcher::FlushTimer
{
public:
    MainThreadFlushTimer()
    {
        m_timer.setSingleShot(true);
        // A coarse timer may fire 5 % late: 50 ms on the quiet second.
        m_timer.setTimerType(Qt::PreciseTimer);
        // A QTimer may only be started and stopped on its own thread, and this object may be made
        // on another one. The application object must exist by now.
        m_timer.moveToThread(QCoreApplication::instance()->thread());
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (m_flush)
                m_flush();
        });
    }

    void schedule(qint64 delayMilliseconds, std::function<void()> flush) override
    {
        // Runs at once on the main thread and is queued from any other, so the callback and the
        // timer change together there. Starting a running timer restarts it, which is what pushes
        // a flush back while events keep coming.
        QMetaObject::invokeMethod(&m_timer, [this, delayMilliseconds, flush = std::move(flush)] {
            m_flush = flush;
            m_timer.start(int(delayMilliseconds));
        });
    }

    void cancel() override
    {
        // Takes the same route as schedule(), so calls made from one thread off the main one take
        // effect in the order they were made.
        QMetaObject::invokeMethod(&m_timer, [this] { m_timer.stop(); });
    }

private:
    QTimer m_timer;
    std::function<void()> m_flush; // touched on the main thread only
};

}

std::unique_ptr<FileWatcher::FlushTimer> FileWatcher::mainThreadFlushTimer()
{
    return std::make_unique<MainThreadFlushTimer>();
}

const QStringList &FileWatcher::imageExtensions()
{
    // Compared with an extension that is already lower-cased, so an entry with a capital letter
    // would never match.
    static const QStringList extensions{"png", "jpg", "jpeg", "heic", "tiff", "bmp", "gif", "webp"};
    return extensions;
}

FileWatcher &FileWatcher::shared()
{
    // Kept until the process ends; its thread ends with the application.
    static FileWatcher *watcher = [] {
        auto *made = new FileWatcher(std::make_unique<InotifyEventStream>(),
                                     [] { return QDateTime::currentDateTimeUtc(); },
                                     mainThreadFlushTimer());
        // Runs while the application object is being destroyed and leaves m_stream null, so
        // nothing may start watching after that.
        qAddPostRoutine([] { shared().m_stream.reset(); });
        return made;
    }();
    return *watcher;
}

FileWatcher::FileWatcher(std::unique_ptr<FolderEventStream> stream, Clock clock,
                         std::unique_ptr<FlushTimer> flushTimer)
    : m_stream(std::move(stream))
    , m_clock(std::move(clock))
    , m_flushTimer(std::move(flushTimer))
{
}

FileWatcher::~FileWatcher()
{
    // The stream's thread goes first: work posted there uses the members below.
    m_stream.reset();
    // Comes after the stream is gone, since work on its thread could otherwise schedule another
    // flush behind the cancel.
    m_flushTimer->cancel();
}

QRegularExpression FileWatcher::ignorePatternExpression(const QString &pattern)
{
    // Dots must be escaped first, or those brought in for * and ? would be escaped as well. For
    // example, shot?.* becomes shot?\.* , then shot?\..* , then shot.\..* , and the anchors make
    // it match the whole name.
    QString expression = pattern;
    expression.replace(u'.', QStringLiteral("\\."));
    expression.replace(u'*', QStringLiteral(".*"));
    expression.replace(u'?', u'.');
    return QRegularExpression(u'^' + expression + u'$');
}

bool FileWatcher::matchesIgnorePattern(const QString &name, const QString &pattern)
{
    const QRegularExpression expression = ignorePatternExpression(pattern);
    return expression.isValid() && expression.match(name).hasMatch();
}

bool FileWatcher::isScreenshotFile(const QString &path) const
{
    return Admission(AppSettings::shared()).admits(path);
}

bool FileWatcher::isUnderScreenshotFolder(const QString &path) const
{
    return Admission(AppSettings::shared()).isUnderWatchedFolder(path);
}

// Works in stages so that the lock is not held during file system calls: collect the roots, make
// and check the folders, publish the problems and the link map, then start the stream. The link
// map has to be in place before the first event, because handleEvents() renames paths by it.
void FileWatcher::startWatching(const QStringList &paths, Handler handler)
{
    QStringList watched;
    QList<FolderEventStream::Root> roots;
    {
        QMutexLocker locker(&m_stateLock);
        m_eventHandler = std::move(handler);
        QStringList expanded;
        for (const QString &path : paths)
            expanded.append(AppSettings::expandingTilde(path));
        // The settings lock is taken inside the state lock, never the other way round.
        const QStringList documentFolders = AppSettings::shared().allDocumentFolders();
        // Watched folders come first and a repeated path is dropped, so a folder in both lists
        // appears once, marked as watched. Both lists grow together; the loop below relies on
        // equal indexes.
        for (const QString &path : expanded + documentFolders) {
            if (watched.contains(path))
                continue;
            watched.append(path);
            roots.append({QDir::cleanPath(path), expanded.contains(path)});
        }
        m_watchedPaths = watched;
    }
    qCInfo(lcFileWatcher, "FileWatcher: startWatching called with paths: %s", qPrintable(watched.join(", ")));

    QList<std::pair<QString, QString>> unwatched;
    QList<std::pair<QString, QString>> linked;
    for (qsizetype index = 0; index < watched.size(); ++index) {
        const QString &path = watched[index];
        // Comes before the check and the stream's start, so that a folder missing until now can be
        // watched from the beginning.
        QDir().mkpath(path);
        // A watched folder that is a link (Downloads kept on another disk) is resolved once,
        // here; the stream watches where it leads and never follows a link below it.
        const std::optional<QString> problem = watchProblem(path);
        if (const auto target = linkTarget(path)) {
            // A link to a disk not mounted yet is still watched for where it leads.
            if (!problem)
                qCInfo(lcFileWatcher, "Watching %s (a link to %s)", qPrintable(path), qPrintable(*target));
            // The pair must be stored before the next line overwrites the root's path, which is
            // the name events are given back in handleEvents().
            linked.append({*target, roots[index].path});
            roots[index].path = *target;
        }
        // A folder with a problem is reported but stays among the roots handed to the stream.
        if (problem) {
            qCWarning(lcFileWatcher, "Cannot watch %s: %s", qPrintable(path), qPrintable(*problem));
            unwatched.append({path, *problem});
        }
    }
    {
        QMutexLocker locker(&m_stateLock);
        m_unwatched = unwatched;
        m_linkedRoots = linked;
    }
    if (watched.isEmpty()) {
        qCCritical(lcFileWatcher, "No valid paths to watch");
        return;
    }
    if (!m_stream->start(roots, [this](const QList<FolderEventStream::Event> &events) { handleEvents(events); })) {
        qCCritical(lcFileWatcher, "Failed to create FSEventStream");
        return;
    }
    {
        QMutexLocker locker(&m_stateLock);
        m_streamRunning = true;
    }
    qCInfo(lcFileWatcher, "Started watching %lld directories: %s", qlonglong(watched.size()),
           qPrintable(watched.join(", ")));

    // The pass walks whole trees: it runs on the stream's thread, not the caller's.
    if (AppSettings::shared().processExistingScreenshots)
        m_stream->post(0, [this] { processExistingFiles(); });
}

void FileWatcher::stopWatching()
{
    bool running = false;
    {
        // The flag is read and cleared in one step, so a second stop does not stop the stream
        // again. The lock is released before the stream is stopped, because the stream's thread
        // takes the same lock when it handles events.
        QMutexLocker locker(&m_stateLock);
        running = m_streamRunning;
        m_streamRunning = false;
    }
    if (running)
        m_stream->stop();
    // Only the timer is cancelled: events already queued stay in m_pendingEvents and go out with
    // the first flush after the next start.
    m_flushTimer->cancel();
    qCInfo(lcFileWatcher, "Stopped watching directories");
}

QList<std::pair<QString, QString>> FileWatcher::unwatchedFolders() const
{
    QMutexLocker locker(&m_stateLock);
    return m_unwatched;
}

std::optional<QString> FileWatcher::linkTarget(const QString &folder)
{
    // cleanPath drops a trailing slash, with which a path would name the folder behind the link
    // instead of the link.
    const QFileInfo info(QDir::cleanPath(folder));
    if (!info.isSymLink())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    // A link to nothing yet (a disk not mounted) is watched for where it leads.
    return canonical.isEmpty() ? QDir::cleanPath(info.symLinkTarget()) : canonical;
}

std::optional<QString> FileWatcher::watchProblem(const QString &folder)
{
    const QString clean = QDir::cleanPath(AppSettings::expandingTilde(folder));
    const std::optional<QString> target = linkTarget(clean);
    const QString real = target.value_or(clean);
    // The opening of the sentence each return completes, such as "it is a link to /data/in, which
    // is missing" or "it is not a folder".
    const QString link = target ? QStringLiteral("it is a link to %1, which ").arg(real) : QStringLiteral("it ");
    struct stat status {};
    if (::stat(QFile::encodeName(real).constData(), &status) != 0) {
        // A missing folder of its own is made at the start; one a link leads to is not.
        if (errno == ENOENT && !target)
            return std::nullopt;
        return link + (errno == ENOENT ? QStringLiteral("is missing") : QStringLiteral("cannot be reached (%1)")
                                                                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (!S_ISDIR(status.st_mode))
        return link + QStringLiteral("is not a folder");
    // Listing a folder needs the read right and reaching the files in it needs the execute right,
    // so both are asked for.
    if (::access(QFile::encodeName(real).constData(), R_OK | X_OK) != 0)
        return link + QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return std::nullopt;
}

void FileWatcher::handleEvents(const QList<FolderEventStream::Event> &incoming)
{
    QList<FolderEventStream::Event> events = incoming;
    QList<std::pair<QString, QString>> linked;
    {
        QMutexLocker locker(&m_stateLock);
        // Copied so that the renaming below runs without the lock.
        linked = m_linkedRoots;
    }
    // Paths below a linked folder's target are named under the folder as the settings have it.
    if (!linked.isEmpty()) {
        for (FolderEventStream::Event &event : events) {
            for (const auto &[target, link] : std::as_const(linked)) {
                // With the target /data/in and the link /home/in, /data/in/a.pdf keeps its tail
                // from index 8, /a.pdf, and becomes /home/in/a.pdf. Without this the path would
                // not lie under the folder the settings name, and admission could refuse it.
                if (event.path.startsWith(target + u'/')) {
                    event.path = link + event.path.sliced(target.size());
                    break;
                }
            }
        }
    }
    const Admission admission(AppSettings::shared());
    const QDateTime now = m_clock();
    QList<FileEvent> admitted;
    QList<Settling> found;
    for (const FolderEventStream::Event &event : events) {
        if ((event.flags & kindMask) != FolderEventStream::itemIsFile || !admission.admits(event.path)) {
            // A link named like a document could name any file on the system: it is never read.
            if ((event.flags & kindMask) == FolderEventStream::itemIsSymlink && admission.admits(event.path))
                qCInfo(lcFileWatcher, "Skipped %s: a symbolic link", qPrintable(lastPathComponent(event.path)));
            continue;
        }
        // Every event of one call gets the same time, read once above; it decides which event of a
        // path latestPerPath() keeps.
        const FileEvent fileEvent{event.path, event.flags, event.eventId, now};
        if (!(event.flags & FolderEventStream::foundByScan)) {
            admitted.append(fileEvent);
        } else if (const auto stamp = stampOf(event.path)) {
            found.append({fileEvent, *stamp});
        }
    }
    if (!admitted.isEmpty())
        debounceEvents(admitted);
    if (!found.isEmpty())
        m_stream->post(quietMilliseconds, [this, found] { settle(found, false); });
}

// Splits events by whether their file is still being written: those go to m_heldEvents, at most
// one per path, and the rest join the queue and set the flush timer.
void FileWatcher::debounceEvents(const QList<FileEvent> &events)
{
    QMutexLocker locker(&m_stateLock);
    QList<FileEvent> incoming;
    for (const FileEvent &event : events) {
        // A file found by a scan stood still for the quiet second: a close lost with an
        // overflowed queue must not hold it for ever.
        const bool ended = event.flags
                           & (FolderEventStream::writeClosed | FolderEventStream::itemRemoved
                              | FolderEventStream::itemRenamed | FolderEventStream::foundByScan);
        if (ended) {
            m_writing.remove(event.path);
            // The held event goes back in ahead of the one that ended the writing, so the flush
            // sees both and can carry over what the earlier one said.
            if (const auto held = m_heldEvents.constFind(event.path); held != m_heldEvents.constEnd()) {
                incoming.append(*held);
                m_heldEvents.erase(held);
            }
        } else if (event.flags & FolderEventStream::itemModified) {
            // Reached only when no ending flag is set, so an event that reports both a change and
            // a close counts as ended.
            m_writing.insert(event.path);
        }
        if (!m_writing.contains(event.path)) {
            incoming.append(event);
            continue;
        }
        const auto held = m_heldEvents.constFind(event.path);
        if (held == m_heldEvents.constEnd() || event.timestamp > held->timestamp)
            m_heldEvents.insert(event.path, event);
    }
    // A file being written makes no burst of its own: its close will.
    if (incoming.isEmpty())
        return;

    // The burst's clock starts with the first event in an empty queue and not with later ones;
    // otherwise a steady stream of events could put the flush off without end.
    const bool wasEmpty = m_pendingEvents.isEmpty();
    m_pendingEvents.append(incoming);
    const QDateTime now = m_clock();
    if (wasEmpty)
        m_firstEventTime = now;
    const double elapsed = m_firstEventTime ? double(m_firstEventTime->msecsTo(now)) / 1000 : 0;
    // Each event asks for the full quiet interval, but never beyond the longest wait since the
    // burst began. With 0.4 s of that left the delay is 0.4 s, and once it is used up the delay is
    // 0.
    const double delay = std::max(0.0, std::min(maxDebounceInterval - elapsed, debounceInterval));
    // A scan's find settling after a stop waits with the rest for the next start.
    if (!m_streamRunning)
        return;
    // The flush takes this same lock, so a timer that ran it straight away would deadlock if the
    // lock were still held.
    locker.unlock();
    // The timer replaces a waiting flush.
    m_flushTimer->schedule(qint64(delay * 1000), [this] { flushPendingEvents(); });
}

void FileWatcher::flushPendingEvents()
{
    QList<FileEvent> ready;
    Handler handler;
    {
        QMutexLocker locker(&m_stateLock);
        // Queue and burst clock are emptied together, so an event that arrives from here on starts
        // a burst of its own.
        const QList<FileEvent> taken = std::exchange(m_pendingEvents, {});
        m_firstEventTime.reset();
        for (const FileEvent &event : taken) {
            // Partial files are never handed over: they wait for their writer's close.
            if (!m_writing.contains(event.path)) {
                ready.append(event);
                continue;
            }
            // Writing may have begun again after the event was queued; the newest event is kept
            // for the close to release.
            const auto held = m_heldEvents.constFind(event.path);
            if (held == m_heldEvents.constEnd() || event.timestamp > held->timestamp)
                m_heldEvents.insert(event.path, event);
        }
        // Copied under the lock and called after it is released, so the handler may itself call
        // startWatching() or stopWatching().
        handler = m_eventHandler;
    }
    const QList<FileEvent> batch = latestPerPath(ready);
    if (batch.isEmpty())
        return;
    qCInfo(lcFileWatcher, "Detected %lld screenshot file events", qlonglong(batch.size()));
    if (handler)
        handler(batch);
}

// Keeps paths in the order they were first seen. A later event replaces an earlier one in its
// place, and of two with equal times the first stays.
QList<FileWatcher::FileEvent> FileWatcher::latestPerPath(const QList<FileEvent> &events)
{
    QList<FileEvent> kept;
    QHash<QString, qsizetype> indexOf;
    for (const FileEvent &event : events) {
        const auto known = indexOf.constFind(event.path);
        if (known == indexOf.constEnd()) {
            indexOf.insert(event.path, kept.size());
            kept.append(event);
        } else if (event.timestamp > kept[*known].timestamp) {
            // A later touch of a finished download keeps what its rename said.
            const quint32 carried = kept[*known].flags & FolderEventStream::fromPartialDownload;
            kept[*known] = event;
            kept[*known].flags |= carried;
        }
    }
    return kept;
}

// Collects what already lies in the folders, in two passes, and gives each file a stamp for
// settle(). Overlapping folders can yield a file twice; latestPerPath() reduces that to one event.
void FileWatcher::processExistingFiles()
{
    qCInfo(lcFileWatcher, "Processing existing screenshots in watched directories");
    QStringList watchedPaths;
    {
        QMutexLocker locker(&m_stateLock);
        watchedPaths = m_watchedPaths;
    }
    const Admission admission(AppSettings::shared());
    const QDateTime now = m_clock();
    QList<FileEvent> found;

    // Images at any depth; hidden files and folders are skipped, links are not followed.
    for (const QString &path : watchedPaths) {
        QDirIterator images(path, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (images.hasNext()) {
            const QString file = images.next();
            const QFileInfo info = images.fileInfo();
            if (!info.isFile() || !imageExtensions().contains(FileKinds::lowerCasedExtension(file))
                || admission.isIgnored(info.fileName()))
                continue;
            // The walk goes to any depth and also covers document folders, so where each image
            // lies is checked against the settings again.
            if (DocumentPipeline::isInDocumentFolder(file, admission.settings) || admission.isUnderWatchedFolder(file))
                found.append({file, FolderEventStream::itemCreated, 0, now});
        }
    }

    // Other complete files directly in a document folder; no ignore patterns here.
    const AppSettings fresh = AppSettings::shared();
    for (const QString &folder : fresh.allDocumentFolders()) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks);
        for (const QFileInfo &entry : entries) {
            const QString file = entry.filePath();
            // Images are left out because the walk above has dealt with them.
            if (FileKinds::of(file) == FileKind::image || FileKinds::isIncomplete(file) || !entry.isFile())
                continue;
            found.append({file, FolderEventStream::itemCreated, 0, now});
        }
    }

    QList<Settling> settling;
    for (const FileEvent &event : latestPerPath(found)) {
        if (const auto stamp = stampOf(event.path))
            settling.append({event, *stamp});
    }
    // The true marks these as existing files, which settle() hands straight to the handler instead
    // of the queue.
    if (!settling.isEmpty())
        m_stream->post(quietMilliseconds, [this, settling] { settle(settling, true); });
}

void FileWatcher::settle(QList<Settling> files, bool existing)
{
    // A file found lying there may still be arriving: it waits until its size and
    // modification time stood still for the quiet second.
    QList<FileEvent> still;
    QList<Settling> moving;
    const QDateTime now = m_clock();
    for (Settling &file : files) {
        const auto stamp = stampOf(file.event.path);
        // A file that has gone leaves the cycle here; otherwise it would be looked at again
        // without end.
        if (!stamp)
            continue;
        if (*stamp == file.stamp) {
            // The time it came to rest replaces the time it was found, so this event outranks an
            // earlier one for the same path.
            file.event.timestamp = now;
            still.append(file.event);
        } else {
            // The new stamp becomes the one to compare with. A file seen at 4 MB, then 6 MB, then
            // 6 MB again is moving at the second look and still at the third.
            moving.append({file.event, *stamp});
        }
    }
    if (!moving.isEmpty())
        m_stream->post(quietMilliseconds, [this, moving, existing] { settle(moving, existing); });
    if (still.isEmpty())
        return;
    if (!existing) {
        debounceEvents(still);
        return;
    }
    qCInfo(lcFileWatcher, "Detected %lld existing screenshot file events (immediate flush)", qlonglong(still.size()));
    Handler handler;
    {
        QMutexLocker locker(&m_stateLock);
        handler = m_eventHandler;
    }
    // This runs on the stream's thread, while the handler is called on the main thread, as the
    // main-thread flush timer does. Handler and list are captured by value because this call
    // returns first.
    postToMainThread([handler, still] {
        if (handler)
            handler(still);
    });
}

std::optional<FileWatcher::Stamp> FileWatcher::stampOf(const QString &path)
{
    struct stat status {};
    // lstat looks at the link itself, so a symbolic link fails the regular-file test and its
    // target is not examined.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // The modification time is kept in nanoseconds, 5 s and 20 ns giving 5000000020, so a rewrite
    // of equal size within the same second can still show.
    return Stamp{qint64(status.st_size), qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}
