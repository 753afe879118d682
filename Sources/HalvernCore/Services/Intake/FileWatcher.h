#pragma once

// The folder watcher: turns file-system activity in the watched folders and the document
// folders into batches of candidate files for the engine. It keeps events of plain files
// that pass its admission test, gathers them with a trailing debounce of 1 s that never
// waits more than 3 s after the first event of a burst, keeps the latest event per path and
// hands each batch to one handler on the main thread. A file still being written is held
// back until its writer closes it. At each start it also hands over what already lies in
// those folders. It never reads file contents, never moves anything and never touches the
// library. Events are judged on the stream's thread ("com.halvern.filewatcher").

#include "HalvernCore/Platform/FolderEventStream.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class FileWatcher
{
public:
    struct FileEvent
    {
        QString path;
        quint32 flags = 0;     // the stream's flags; 0x100 for files found by the existing-files pass
        quint64 eventId = 0;   // the stream's identifier; 0 for files found by the existing-files pass
        QDateTime timestamp;   // when the watcher received or found the event

        bool operator==(const FileEvent &) const = default;
    };

    using Handler = std::function<void(const QList<FileEvent> &batch)>;

    // When flushes happen. The real one runs the flush on the main thread; tests fire it.
    class FlushTimer
    {
    public:
        virtual ~FlushTimer() = default;
        // Replaces any waiting flush: flush runs once after delayMilliseconds.
        virtual void schedule(qint64 delayMilliseconds, std::function<void()> flush) = 0;
        virtual void cancel() = 0;
    };
    using Clock = std::function<QDateTime()>;
    // The app's flush timer: a timer of the main thread.
    static std::unique_ptr<FlushTimer> mainThreadFlushTimer();

    static constexpr double debounceInterval = 1.0;    // seconds
    static constexpr double maxDebounceInterval = 3.0; // seconds
    // Compared with the lower-cased extension, in this order.
    static const QStringList &imageExtensions();

    // The app's watcher over inotify, created on first use from the main thread.
    static FileWatcher &shared();

    FileWatcher(std::unique_ptr<FolderEventStream> stream, Clock clock, std::unique_ptr<FlushTimer> flushTimer);
    ~FileWatcher();
    FileWatcher(const FileWatcher &) = delete;
    FileWatcher &operator=(const FileWatcher &) = delete;

    // Watching (main thread)
    // Watches the paths ("~" expanded) and the document folders, and, when the setting for
    // existing files is on, hands over what already lies there. Failures are logged.
    void startWatching(const QStringList &paths, Handler handler);
    // Stops the stream and cancels a waiting flush; pending events stay for the next burst.
    void stopWatching();
    // The folders of the last start that cannot be watched, each with why, in the words of
    // watchProblem.
    QList<std::pair<QString, QString>> unwatchedFolders() const;

    // Why a folder cannot be watched, as a clause fit to follow "Not watched: "; none when it
    // can (a missing folder is made at the start). A folder that is itself a symbolic link is
    // judged by the folder it leads to; links below a watched folder are never followed.
    static std::optional<QString> watchProblem(const QString &folder);
    // Where a watched folder that is itself a symbolic link leads, resolved once: the folder
    // the stream watches; none when the folder is no link.
    static std::optional<QString> linkTarget(const QString &folder);

    // Admission, against the settings of the moment (any thread)
    // A complete non-image file directly in a document folder, or an image with one of the
    // eight extensions directly in a document folder or anywhere below a watched folder;
    // either with no ignore pattern matching its name.
    bool isScreenshotFile(const QString &path) const;
    bool isUnderScreenshotFolder(const QString &path) const;
    // A glob ("*", "?"; "." literal; other characters keep their regular-expression
    // meaning) matching the whole name, case-sensitively. An invalid pattern matches nothing.
    static bool matchesIgnorePattern(const QString &name, const QString &pattern);
    static QRegularExpression ignorePatternExpression(const QString &pattern);

private:
    struct Stamp
    {
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds
        bool operator==(const Stamp &) const = default;
    };
    struct Settling
    {
        FileEvent event;
        Stamp stamp;
    };

    void handleEvents(const QList<FolderEventStream::Event> &incoming);
    void debounceEvents(const QList<FileEvent> &events);
    void flushPendingEvents();
    void processExistingFiles();
    void settle(QList<Settling> files, bool existing);
    static std::optional<Stamp> stampOf(const QString &path);
    // One event per path: a later one replaces an earlier one only when strictly later.
    static QList<FileEvent> latestPerPath(const QList<FileEvent> &events);

    std::unique_ptr<FolderEventStream> m_stream;
    Clock m_clock;
    std::unique_ptr<FlushTimer> m_flushTimer;

    mutable QMutex m_stateLock; // guards the members below; held only for copies and swaps
    bool m_streamRunning = false;
    QStringList m_watchedPaths;
    Handler m_eventHandler;
    QList<FileEvent> m_pendingEvents;
    std::optional<QDateTime> m_firstEventTime;
    QList<std::pair<QString, QString>> m_unwatched; // folder, why
    // Watched folders that are links: the stream watches where they lead and its paths are
    // given back under the folder as the settings name it, (target, link) pairs.
    QList<std::pair<QString, QString>> m_linkedRoots;
    QSet<QString> m_writing;              // written to and not closed since
    QHash<QString, FileEvent> m_heldEvents; // the latest event of each path being written
};
