#include "HalvernCore/Platform/InotifyEventStream.h"

#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Support/Logging.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 folderMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM
                               | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW
                               | IN_EXCL_UNLINK;
// Where a removed root is waited for: only new folders there matter.
constexpr quint32 parentMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;

// Events of many files arrive in one callback, but not all of a huge scan at once.
constexpr qsizetype scanChunk = 2000;
// Renames whose other half never comes (a file moved out of the watched folders) are
// forgotten in one go past this many.
constexpr qsizetype renameMemory = 256;

quint32 flagsOf(quint32 mask)
{
    quint32 flags = 0;
    if (mask & IN_CREATE)
        flags |= FolderEventStream::itemCreated;
    if (mask & IN_DELETE)
        flags |= FolderEventStream::itemRemoved;
    if (mask & IN_ATTRIB)
        flags |= FolderEventStream::itemInodeMetaMod;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        flags |= FolderEventStream::itemRenamed;
    if (mask & IN_MODIFY)
        flags |= FolderEventStream::itemModified;
    if (mask & IN_CLOSE_WRITE)
        flags |= FolderEventStream::itemModified | FolderEventStream::writeClosed;
    return flags;
}

bool isFolder(const QByteArray &path)
{
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A name the file system gives as bytes, as Qt text; none when Qt could not name it back.
// Paths are Qt text from here to the library, and text cannot hold bytes that are not
// UTF-8 without changing them: such a file could be named neither to open it nor to move it.
std::optional<QString> nameOf(const QByteArray &bytes)
{
    const QString name = QFile::decodeName(bytes);
    if (QFile::encodeName(name) != bytes)
        return std::nullopt;
    return name;
}

// A name that is no text, for a log line: printable ASCII as it is, every other byte as \xHH.
QString shownName(const QByteArray &bytes)
{
    QString shown;
    for (const char byte : bytes) {
        const auto unit = static_cast<unsigned char>(byte);
        if (unit >= 0x20 && unit < 0x7f && unit != '\\')
            shown += QChar(unit);
        else
            shown += QStringLiteral("\\x") + QString::number(unit, 16).rightJustified(2, u'0').toUpper();
    }
    return shown;
}

}

class InotifyEventStream::Reader : public QObject
{
public:
    explicit Reader(std::atomic<int> &overflows)
        : m_overflows(overflows)
    {
    }

    ~Reader() override { close(); }

    bool start(const QList<Root> &roots, Callback callback)
    {
        close();
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return false;
        m_roots = roots;
        m_callback = std::move(callback);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_notifier->setEnabled(!m_held);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
        for (qsizetype root = 0; root < m_roots.size(); ++root)
            attach(root, false);
        return true;
    }

    void close()
    {
        delete m_notifier;
        m_notifier = nullptr;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_folderOf.clear();
        m_watchOf.clear();
        m_watched.clear();
        m_missing.clear();
        m_callback = nullptr;
    }

    void setHeld(bool held)
    {
        m_held = held;
        if (m_notifier)
            m_notifier->setEnabled(!held);
        if (!held && m_fd >= 0)
            readEvents();
    }

private:
    // Watches a root (and, when recursive, every folder below it); a missing root is waited
    // for. With scan, the files found are reported as found.
    void attach(qsizetype root, bool scan)
    {
        const QString &path = m_roots[root].path;
        if (!isFolder(QFile::encodeName(path))) {
            m_missing.insert(root);
            waitForFolder(path);
            return;
        }
        m_missing.remove(root);
        QList<Event> found;
        addTree(path, m_roots[root].recursive, scan ? &found : nullptr);
        deliver(found);
    }

    void addTree(const QString &folder, bool recursive, QList<Event> *found)
    {
        if (!addWatch(folder, folderMask))
            return;
        m_watched.insert(folder);
        const QByteArray encoded = QFile::encodeName(folder);
        DIR *directory = ::opendir(encoded.constData());
        if (!directory)
            return;
        QStringList subfolders;
        while (const dirent *entry = ::readdir(directory)) {
            const QByteArray bytes(entry->d_name);
            if (bytes == "." || bytes == "..")
                continue;
            const auto name = nameOf(bytes);
            if (!name) {
                if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)
                    passOver(folder, bytes);
                continue;
            }
            const QString path = folder + u'/' + *name;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat status {};
                if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
                    continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR && recursive)
                subfolders.append(path);
            else if (type == DT_REG && found)
                found->append({path, itemCreated | itemIsFile | foundByScan, ++m_lastEventId});
        }
        ::closedir(directory);
        for (const QString &subfolder : subfolders)
            addTree(subfolder, true, found);
    }

    // Says once a run which file is not read, and why, so it is not lost without a word.
    void passOver(const QString &folder, const QByteArray &name)
    {
        const QByteArray path = QFile::encodeName(folder) + '/' + name;
        if (m_passedOver.contains(path))
            return;
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            return;
        m_passedOver.insert(path);
        qCWarning(lcFileWatcher, "Passed over %s in %s: its name is not valid UTF-8, so it cannot be read; renaming it brings it in",
                  qPrintable(shownName(name)), qPrintable(folder));
    }

    bool addWatch(const QString &folder, quint32 mask)
    {
        const int watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), mask);
        if (watch < 0) {
            if (errno == ENOSPC && !m_limitLogged) {
                m_limitLogged = true;
                qCWarning(lcFileWatcher,
                          "Reached the limit of watched folders (fs.inotify.max_user_watches) at %s; "
                          "the folders watched so far stay watched",
                          qPrintable(folder));
            }
            return false;
        }
        m_folderOf.insert(watch, folder);
        m_watchOf.insert(folder, watch);
        return true;
    }

    // Watches the nearest existing folder above path for the folders that lead back to it.
    void waitForFolder(const QString &path)
    {
        QString parent = path;
        while (true) {
            const qsizetype slash = parent.lastIndexOf(u'/');
            if (slash <= 0) {
                parent = QStringLiteral("/");
                break;
            }
            parent.truncate(slash);
            if (isFolder(QFile::encodeName(parent)))
                break;
        }
        addWatch(parent, parentMask);
    }

    bool isInsideRecursiveRoot(const QString &folder) const
    {
        for (const Root &root : m_roots) {
            if (root.recursive && (folder == root.path || folder.startsWith(root.path + u'/')))
                return m_watched.contains(folder);
        }
        return false;
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        QList<Event> events;
        while (m_fd >= 0 && !m_held) {
            const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
            if (size <= 0)
                break;
            for (ssize_t offset = 0; offset < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event)) + event->len;
                handle(*event, events);
            }
        }
        deliver(events);
    }

    void handle(const inotify_event &event, QList<Event> &events)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            ++m_overflows;
            deliver(events);
            events.clear();
            for (qsizetype root = 0; root < m_roots.size(); ++root)
                attach(root, true);
            return;
        }
        const QString folder = m_folderOf.value(event.wd);
        if (folder.isEmpty())
            return;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            forget(folder);
            return;
        }
        if (event.len == 0)
            return;
        const auto name = nameOf(QByteArray(event.name));
        if (!name) {
            if (!(event.mask & (IN_ISDIR | IN_DELETE | IN_MOVED_FROM)) && m_watched.contains(folder))
                passOver(folder, QByteArray(event.name));
            return;
        }
        const QString path = folder == u'/' ? u'/' + *name : folder + u'/' + *name;

        if (event.mask & IN_ISDIR) {
            if (event.mask & (IN_CREATE | IN_MOVED_TO))
                folderAppeared(path);
            else if (event.mask & IN_MOVED_FROM)
                forget(path);
            return;
        }
        if (!m_watched.contains(folder))
            return;
        quint32 flags = flagsOf(event.mask) | itemIsFile;
        // The two halves of a rename share a cookie: a browser renames its partial download
        // onto the finished name, and that file was downloaded, not captured.
        if (event.mask & IN_MOVED_FROM) {
            if (m_renamedFrom.size() >= renameMemory)
                m_renamedFrom.clear();
            m_renamedFrom.insert(event.cookie, *name);
        } else if (event.mask & IN_MOVED_TO) {
            const auto from = m_renamedFrom.constFind(event.cookie);
            if (from != m_renamedFrom.constEnd()) {
                if (FileKinds::isPartialDownload(*from))
                    flags |= fromPartialDownload;
                m_renamedFrom.erase(from);
            }
        }
        if (!(event.mask & (IN_DELETE | IN_MOVED_FROM))) {
            struct stat status {};
            if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode))
                flags = (flags & ~quint32(itemIsFile)) | itemIsSymlink;
        }
        events.append({path, flags, ++m_lastEventId});
    }

    void folderAppeared(const QString &path)
    {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
        if (isInsideRecursiveRoot(parent)) {
            // Files made in it before its watch existed are found by the scan.
            QList<Event> found;
            addTree(path, true, &found);
            deliver(found);
        }
        const QSet<qsizetype> missing = m_missing;
        for (qsizetype root : missing) {
            const QString &rootPath = m_roots[root].path;
            if (rootPath == path || rootPath.startsWith(path + u'/'))
                attach(root, true);
        }
    }

    // A folder that is gone or moved away: it and everything watched below it.
    void forget(const QString &folder)
    {
        const QString below = folder + u'/';
        for (auto watched = m_watchOf.begin(); watched != m_watchOf.end();) {
            if (watched.key() == folder || watched.key().startsWith(below)) {
                inotify_rm_watch(m_fd, watched.value());
                m_folderOf.remove(watched.value());
                m_watched.remove(watched.key());
                watched = m_watchOf.erase(watched);
            } else {
                ++watched;
            }
        }
        for (qsizetype root = 0; root < m_roots.size(); ++root) {
            const QString &rootPath = m_roots[root].path;
            if (rootPath == folder || rootPath.startsWith(below)) {
                m_missing.insert(root);
                waitForFolder(rootPath);
            }
        }
    }

    void deliver(const QList<Event> &events)
    {
        if (!m_callback)
            return;
        for (qsizetype start = 0; start < events.size(); start += scanChunk)
            m_callback(events.mid(start, scanChunk));
    }

    std::atomic<int> &m_overflows;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QList<Root> m_roots;
    Callback m_callback;
    QHash<int, QString> m_folderOf; // watch -> folder
    QHash<QString, int> m_watchOf;
    QSet<QString> m_watched;   // folders whose files are reported
    QSet<qsizetype> m_missing; // roots waited for
    QHash<quint32, QString> m_renamedFrom; // the names renames left, by cookie, until their other half
    quint64 m_lastEventId = 0;
    bool m_limitLogged = false;
    QSet<QByteArray> m_passedOver; // paths of files not read for their names, each told of once
    bool m_held = false;
};

InotifyEventStream::InotifyEventStream()
    : m_reader(new Reader(m_overflows))
{
    m_thread.setObjectName(QStringLiteral("com.halvern.filewatcher"));
    m_reader->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    m_thread.start();
}

InotifyEventStream::~InotifyEventStream()
{
    m_thread.quit();
    m_thread.wait();
}

bool InotifyEventStream::start(const QList<Root> &roots, Callback callback)
{
    bool started = false;
    QMetaObject::invokeMethod(
        m_reader, [&] { started = m_reader->start(roots, std::move(callback)); }, Qt::BlockingQueuedConnection);
    return started;
}

void InotifyEventStream::stop()
{
    QMetaObject::invokeMethod(m_reader, [this] { m_reader->close(); }, Qt::BlockingQueuedConnection);
}

void InotifyEventStream::post(int delayMilliseconds, std::function<void()> work)
{
    QMetaObject::invokeMethod(
        m_reader,
        [this, delayMilliseconds, work = std::move(work)] {
            if (delayMilliseconds <= 0)
                work();
            else
                QTimer::singleShot(delayMilliseconds, m_reader, work);
        },
        Qt::QueuedConnection);
}

void InotifyEventStream::setReadingHeld(bool held)
{
    QMetaObject::invokeMethod(m_reader, [this, held] { m_reader->setHeld(held); }, Qt::BlockingQueuedConnection);
}
