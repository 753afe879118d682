#pragma once

// The file-system event stream the folder watcher reads: the app's stand-in for the
// platform's folder event stream. It watches folders (a whole tree, or a folder alone),
// reports changes of the items in them with the flag values the watcher's events carry,
// and runs the watcher's work on its own serial thread. The Linux implementation is
// InotifyEventStream; tests hand the watcher a scripted one.

#include <QList>
#include <QString>

#include <functional>

class FolderEventStream
{
public:
    // Flags of an event. The low ones keep the platform stream's published values; the
    // last three say what only inotify tells.
    enum Flag : quint32 {
        itemCreated = 0x100,
        itemRemoved = 0x200,
        itemInodeMetaMod = 0x400,
        itemRenamed = 0x800,
        itemModified = 0x1000,
        itemIsFile = 0x10000,
        itemIsDir = 0x20000,
        itemIsSymlink = 0x40000,
        writeClosed = 0x1000000, // a writer closed the file
        foundByScan = 0x2000000, // found by a scan of a folder rather than seen changing
        fromPartialDownload = 0x4000000, // renamed into place from a browser's partial-download name
    };

    struct Event
    {
        QString path;
        quint32 flags = 0;
        quint64 eventId = 0;
    };

    struct Root
    {
        QString path;
        bool recursive = false; // every folder below it, or the folder alone

        bool operator==(const Root &) const = default;
    };

    using Callback = std::function<void(const QList<Event> &events)>;

    virtual ~FolderEventStream() = default;

    // Starts watching the roots, calling callback on the stream's thread with each group of
    // events; false when no stream can be made. A running stream is stopped first.
    virtual bool start(const QList<Root> &roots, Callback callback) = 0;
    // Stops watching; no callback runs after it returns.
    virtual void stop() = 0;
    // Runs work on the stream's thread after delayMilliseconds (0: as soon as it is free).
    virtual void post(int delayMilliseconds, std::function<void()> work) = 0;
};
