#pragma once

// Trying again what a full or read-only disk refused: a record that could not be written, a
// document that could not be filed. Tries come on a steady short timer that neither new
// arrivals nor failed tries lengthen, and at once when the free space of a file system the
// work needs is seen to grow, so freeing space is enough and soon enough. The engine and the
// document pipeline own one each; main thread only.

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class DiskRetry
{
public:
    struct Timing
    {
        std::chrono::milliseconds every = std::chrono::seconds(30); // the steady try
        std::chrono::milliseconds lookEvery = std::chrono::seconds(1); // how often free space is looked at
    };
    // The bytes a person's program may still write on the file system holding the folder
    // (its nearest existing folder); none when that cannot be told.
    using FreeSpace = std::function<std::optional<qint64>(const QString &folder)>;
    // Free space grown by this much since a failure counts as room come back.
    static constexpr qint64 roomCameBack = 1024 * 1024;

    DiskRetry(std::function<void()> retry, Timing timing, FreeSpace freeSpace);
    DiskRetry(const DiskRetry &) = delete;
    DiskRetry &operator=(const DiskRetry &) = delete;

    // A try failed for want of room (or of writing at all) on the file system holding the
    // folder; tries come until stop(). A failure while tries already come changes no time.
    void failedOn(const QString &folder);
    // Nothing waits any more.
    void stop();
    bool isWaiting() const { return m_look.isActive(); }

    // statvfs of the folder, or of the nearest folder above it that exists.
    static std::optional<qint64> systemFreeSpace(const QString &folder);

private:
    void look();

    std::function<void()> m_retry;
    Timing m_timing;
    FreeSpace m_freeSpace;
    QTimer m_look;
    QElapsedTimer m_sinceTry;
    QHash<QString, std::optional<qint64>> m_freeAtFailure; // by folder, since the last try
};
