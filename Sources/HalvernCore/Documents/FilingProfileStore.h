#pragma once

// The cached filing profile and its file. One lock guards the cache: current() holds it
// while it loads the file and copies the cache, save() only while it swaps the cache, and
// writes the file after it has let go. The app uses shared(), over FilingProfile::fileURL(); tests make
// stores of their own. Safe on any thread.

#include "HalvernCore/Documents/FilingProfile.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <optional>

class FilingProfileStore
{
public:
    static FilingProfileStore &shared();

    explicit FilingProfileStore(QString filePath);
    FilingProfileStore(const FilingProfileStore &) = delete;
    FilingProfileStore &operator=(const FilingProfileStore &) = delete;

    const QString &filePath() const { return m_filePath; }

    // The cached profile; while there is none, the file is read again at every call. A file
    // that is there but does not read is moved aside ("<file>.unreadable-<time>") and logged,
    // so the next save never writes over the rules it held; the first such find of the store
    // posts Notifications::filingProfileUnreadable.
    std::optional<FilingProfile> current();
    // The profile is the cached one at once; the file is then written atomically, owner
    // only. Every failure to write is silent.
    void save(const FilingProfile &profile);

private:
    const QString m_filePath;
    QMutex m_lock; // guards m_cached
    std::optional<FilingProfile> m_cached;
    // Writes one at a time, and only the newest save's: two saves at once leave the file
    // holding what the cache holds. Never taken together with m_lock.
    QMutex m_writeLock;
    std::atomic<quint64> m_saves = 0;
    std::atomic<bool> m_toldUnreadable = false;
};
