/*
 * Keeps a coarse timer of looks running after a disk failure and calls the retry when the steady
 * interval has passed or free space has grown. failedOn() records the baseline and starts the
 * looks; look() decides on each tick. Only stop() ends them, so the owner must call it once
 * nothing waits.
 */
#include "HalvernCore/Services/Intake/DiskRetry.h"

#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

DiskRetry::DiskRetry(std::function<void()> retry, Timing timing, FreeSpace freeSpace)
    : m_retry(std::move(retry))
    , m_timing(timing)
    , m_freeSpace(std::move(freeSpace))
{
    m_look.setInterval(std::min(m_timing.lookEvery, m_timing.every));
    QObject::connect(&m_look, &QTimer::timeout, &m_look, [this] { look(); });
}

void DiskRetry::failedOn(const QString &folder)
{
    // The first figure stays until the next try: with 10 MiB free at the failure, a retry comes at
    // 11 MiB, however often the folder fails meanwhile.
    if (!m_freeAtFailure.contains(folder))
        m_freeAtFailure.insert(folder, m_freeSpace ? m_freeSpace(folder) : std::nullopt);
    if (m_look.isActive())
        return;
    m_sinceTry.start();
    m_look.start();
}

void DiskRetry::stop()
{
    m_look.stop();
    m_freeAtFailure.clear();
}

void DiskRetry::look()
{
    bool room = m_sinceTry.hasExpired(m_timing.every.count());
    for (auto failure = m_freeAtFailure.cbegin(); !room && failure != m_freeAtFailure.cend(); ++failure) {
        if (!*failure || !m_freeSpace)
            continue;
        const std::optional<qint64> now = m_freeSpace(failure.key());
        room = now && *now >= **failure + roomCameBack;
    }
    if (!room)
        return;
    // What fails on this try records the free space it meets afresh.
    m_freeAtFailure.clear();
    // Restarted before the retry, which may call failedOn() again; the timer is still active then,
    // so the rhythm stays.
    m_sinceTry.start();
    m_retry();
}

std::optional<qint64> DiskRetry::systemFreeSpace(const QString &folder)
{
    QString existing = folder;
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return std::nullopt;
        existing = parent;
    }
    struct statvfs status {};
    if (existing.isEmpty() || ::statvfs(QFile::encodeName(existing).constData(), &status) != 0)
        return std::nullopt;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}
