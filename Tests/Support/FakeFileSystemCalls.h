#pragma once

// System calls scripted by the test: a kind of call refused with an errno, folders that act
// as mounts of their own (a rename or link between one and anywhere else fails with EXDEV),
// and a script of its own for anything else. It counts the calls it saw. Thread-safe.

#include "HalvernCore/Platform/FileSystemCalls.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <map>

class FakeFileSystemCalls : public FileSystemCalls
{
public:
    // Asked after the refusals and devices; 0 lets the call be made.
    using Script = std::function<int(Call call, const char *path, const char *otherPath)>;

    void refuse(Call call, int errorNumber)
    {
        QMutexLocker locker(&m_mutex);
        m_refused[call] = errorNumber;
    }

    void allow(Call call)
    {
        QMutexLocker locker(&m_mutex);
        m_refused.erase(call);
    }

    // Renames and links between this folder and anywhere outside it fail with EXDEV.
    void addDevice(const QString &folder)
    {
        QMutexLocker locker(&m_mutex);
        m_devices.append(QFile::encodeName(folder) + '/');
    }

    // The attribute calls fail as on a file system without user attributes.
    void refuseUserAttributes()
    {
        for (Call call :
            { Call::listAttributes, Call::getAttribute, Call::setAttribute, Call::removeAttribute })
            refuse(call, EOPNOTSUPP);
    }

    void setScript(Script script)
    {
        QMutexLocker locker(&m_mutex);
        m_script = std::move(script);
    }

    int count(Call call) const { return m_counts[size_t(call)].load(); }

    int intercept(Call call, const char *path, const char *otherPath) override
    {
        ++m_counts[size_t(call)];
        Script script;
        {
            QMutexLocker locker(&m_mutex);
            if (const auto refused = m_refused.find(call); refused != m_refused.end())
                return refused->second;
            const bool twoPaths = call == Call::renameNoReplace || call == Call::rename || call == Call::link;
            if (twoPaths && path && otherPath && deviceOf(path) != deviceOf(otherPath))
                return EXDEV;
            script = m_script;
        }
        return script ? script(call, path, otherPath) : 0;
    }

private:
    int deviceOf(const char *path) const
    {
        const QByteArray text(path);
        for (int index = 0; index < m_devices.size(); ++index) {
            if (text.startsWith(m_devices[index]))
                return index + 1;
        }
        return 0;
    }

    mutable QMutex m_mutex;
    std::map<Call, int> m_refused;
    QList<QByteArray> m_devices;
    Script m_script;
    std::array<std::atomic<int>, 32> m_counts{};
};
