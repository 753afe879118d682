#pragma once

// The folder event stream on Linux: raw inotify, read on a thread of its own named
// "com.halvern.filewatcher". One watch per folder: every folder of a recursive root, the
// root alone otherwise. A folder made inside a recursive root is watched and scanned at once;
// a lost event queue (the kernel's limit of queued events) is answered by a scan of every
// root; a root that is removed is watched for through its nearest existing parent and taken
// up again when it reappears. Symbolic links are never followed below a root.

#include "HalvernCore/Platform/FolderEventStream.h"

#include <QThread>

#include <atomic>
#include <memory>

class InotifyEventStream : public FolderEventStream
{
public:
    InotifyEventStream();
    ~InotifyEventStream() override;

    bool start(const QList<Root> &roots, Callback callback) override;
    void stop() override;
    void post(int delayMilliseconds, std::function<void()> work) override;

    // How often the kernel's event queue overflowed since this stream was made.
    int overflowCount() const { return m_overflows.load(); }

    // Test seam: while held, the stream reads nothing, so the kernel queues what happens.
    void setReadingHeld(bool held);

private:
    class Reader;

    QThread m_thread;
    Reader *m_reader; // lives on m_thread
    std::atomic<int> m_overflows{0};
};
