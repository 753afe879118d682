#pragma once

// The person's remembered label corrections, kept in the user defaults under one key.
// One process-wide store guards each read-change-write of that key with its own lock.

#include <QMutex>
#include <QString>

class UserDefaults;

class CorrectionStore
{
public:
    static inline const QString storageKey = QStringLiteral("halvern.labelCorrections.v1");

    // The store over the standard user defaults, created on first use.
    static CorrectionStore &shared();

    CorrectionStore(UserDefaults &defaults, const QString &key);

    // Forgets every remembered correction.
    void forgetAll();

private:
    UserDefaults &m_defaults;
    const QString m_key;
    QMutex m_lock;
};
