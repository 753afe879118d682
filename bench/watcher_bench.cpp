// The folder watcher over real inotify in a temporary home: a burst of 20,000 files written
// into a watched tree as fast as one thread can, then single files. Prints the files missed
// (must be 0) and the queue overflows; the time from the burst's last close to its last
// handover beside a bare inotify reader draining the same burst, with their ratio; and one
// file's last close to its handover (target: the 1 s quiet plus under 20 ms).

#include "NoCredentials.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/CredentialStore.h"
#include "HalvernCore/Platform/InotifyEventStream.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Intake/FileWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int burstSize = 20'000;

void isolateHome(const QString &root)
{
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString path = root + "/home/" + name;
        QDir().mkpath(path);
        qputenv(name, path.toUtf8());
    }
    qputenv("HOME", (root + "/home").toUtf8());
}

// Writes the burst; returns the monotonic time of the last close in nanoseconds.
qint64 writeBurst(const QString &folder, const QElapsedTimer &clock)
{
    for (int index = 0; index < burstSize; ++index) {
        QFile file(folder + QString("/shot-%1.png").arg(index));
        file.open(QIODevice::WriteOnly);
        file.write("png");
    }
    return clock.nsecsElapsed();
}

// A bare inotify reader of the same burst: the time its last close event was read.
double bareReaderMilliseconds(const QString &folder)
{
    const int descriptor = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(descriptor, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE);
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> lastClose{0};
    std::thread writer([&] { lastClose = writeBurst(folder, clock); });
    int closes = 0;
    bool overflowed = false;
    qint64 lastRead = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    while (closes < burstSize && !overflowed) {
        pollfd poller{descriptor, POLLIN, 0};
        if (::poll(&poller, 1, 5000) <= 0)
            break;
        const ssize_t size = ::read(descriptor, buffer, sizeof buffer);
        for (ssize_t offset = 0; offset < size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event)) + event->len;
            overflowed |= (event->mask & IN_Q_OVERFLOW) != 0;
            closes += (event->mask & IN_CLOSE_WRITE) ? 1 : 0;
        }
        lastRead = clock.nsecsElapsed();
    }
    writer.join();
    ::close(descriptor);
    if (overflowed || closes < burstSize)
        std::printf("bare reader: %d of %d closes read%s\n", closes, burstSize, overflowed ? " (overflowed)" : "");
    // The reader may take the last event before the writer has noted its close.
    return std::max(0.0, double(lastRead - lastClose) / 1e6);
}

}

int main(int argc, char **argv)
{
    QTemporaryDir root;
    isolateHome(root.path());
    QCoreApplication app(argc, argv);
    NoCredentials credentials;
    SettingsStorage::setStores(UserDefaults::standard(), credentials);

    AppSettings settings;
    settings.watchedFolders = {root.filePath("Shots")};
    settings.documentFolders = {root.filePath("Downloads")};
    settings.syncedFolders = {};
    settings.processExistingScreenshots = false;
    SettingsStorage::save(settings);
    QDir().mkpath(root.filePath("Shots/burst"));
    QDir().mkpath(root.filePath("Bare"));

    auto *stream = new InotifyEventStream;
    FileWatcher watcher(std::unique_ptr<FolderEventStream>(stream), [] { return QDateTime::currentDateTimeUtc(); },
                        FileWatcher::mainThreadFlushTimer());
    QElapsedTimer clock;
    clock.start();
    QSet<QString> handedOver;
    qint64 lastHandover = 0;
    watcher.startWatching(settings.watchedFolders, [&](const QList<FileWatcher::FileEvent> &batch) {
        for (const auto &event : batch)
            handedOver.insert(event.path);
        lastHandover = clock.nsecsElapsed();
    });

    const auto waitUntil = [&](const std::function<bool()> &done, int milliseconds) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    // The burst.
    std::atomic<qint64> lastClose{0};
    std::thread writer([&] { lastClose = writeBurst(root.filePath("Shots/burst"), clock); });
    const auto burstDone = [&] {
        return lastClose.load() != 0 && handedOver.size() >= burstSize;
    };
    waitUntil(burstDone, 60'000);
    writer.join();
    waitUntil([] { return false; }, 1500); // anything handed over twice or late
    int missed = 0;
    for (int index = 0; index < burstSize; ++index)
        missed += handedOver.contains(root.filePath(QString("Shots/burst/shot-%1.png").arg(index))) ? 0 : 1;
    const double watcherMilliseconds = double(lastHandover - lastClose) / 1e6;
    const double bare = bareReaderMilliseconds(root.filePath("Bare"));
    std::printf("burst of %d files: missed %d, overflows %d\n", burstSize, missed, stream->overflowCount());
    std::printf("burst last close to last handover: %.1f ms, bare inotify reader %.3f ms, ratio %s\n",
                watcherMilliseconds, bare,
                bare >= 0.001 ? qPrintable(QString::number(watcherMilliseconds / bare, 'f', 1))
                              : "n/a (the bare reader kept up with the writer)");

    // Single files, one after another.
    QList<double> singles;
    for (int round = 0; round < 5; ++round) {
        const QString path = root.filePath(QString("Shots/single-%1.png").arg(round));
        qint64 closedAt = 0;
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("png");
            file.close();
            closedAt = clock.nsecsElapsed();
        }
        waitUntil([&] { return handedOver.contains(path); }, 10'000);
        singles.append(double(lastHandover - closedAt) / 1e6);
    }
    std::sort(singles.begin(), singles.end());
    std::printf("one file, last close to handover: median %.1f ms (the quiet second %.0f ms, target under %.0f ms)\n",
                singles[singles.size() / 2], FileWatcher::debounceInterval * 1000,
                FileWatcher::debounceInterval * 1000 + 20);
    watcher.stopWatching();
    return missed == 0 ? 0 : 1;
}
