/*
 * Clears the saved corrections by removing their single defaults key under the lock; the shared
 * store works on the standard defaults.
 */
#include "CorrectionStore.h"

#include "Platform/UserDefaults.h"

CorrectionStore &CorrectionStore::shared()
{
    static CorrectionStore store(UserDefaults::standard(), storageKey);
    return store;
}

CorrectionStore::CorrectionStore(UserDefaults &defaults, const QString &key)
    : m_defaults(defaults)
    , m_key(key)
{
}

void CorrectionStore::forgetAll()
{
    QMutexLocker locker(&m_lock);
    m_defaults.remove(m_key);
}
