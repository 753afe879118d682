/*
 * Keeps one label per source of a screenshot, so a later record from the same source gets the
 * label given last. Remembering, looking up and forgetting first reduce the record to a memory key
 * and stop there when it has none. They then take the lock and load the whole dictionary; the two
 * that change it write it back whole.
 */
#include "HalvernCore/Services/Documents/CorrectionStore.h"

#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Screenshots/ClassificationService.h"

#include <QFileInfo>

namespace {

// Needs the slash on both sides: "/o/r/issues/12" is "issue", but "/o/r/issues" is "site". The
// issue test runs first, so it wins when a path matches both.
QString pathBucket(const std::optional<QString> &address)
{
    const QString path = ClassificationService::urlPath(address);
    if (path.contains(QLatin1String("/issues/")) || path.contains(QLatin1String("/pull/"))
        || path.contains(QLatin1String("/merge_requests/")))
        return QStringLiteral("issue");
    if (path.contains(QLatin1String("/blob/")) || path.contains(QLatin1String("/tree/")))
        return QStringLiteral("source");
    return QStringLiteral("site");
}

}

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

std::optional<QString> CorrectionStore::memoryKey(const std::optional<QString> &sourceURL,
                                                  const std::optional<QString> &gitRepo)
{
    if (const auto host = ClassificationService::urlHost(sourceURL))
        return QStringLiteral("host:%1:%2").arg(*host, pathBucket(sourceURL));
    if (gitRepo && !gitRepo->isEmpty()) {
        // Trailing slashes go first, since QFileInfo gives an empty file name after one:
        // "/src/Halvern/" becomes "repo:halvern", while "/" yields no key. Repositories whose
        // folders share a name share a label.
        QString folder = *gitRepo;
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        const QString name = QFileInfo(folder).fileName().toLower();
        if (!name.isEmpty())
            return QStringLiteral("repo:") + name;
    }
    return std::nullopt;
}

QJsonObject CorrectionStore::stored() const
{
    const auto dictionary = m_defaults.dictionary(m_key);
    if (!dictionary)
        return {};
    // A single value that is not a string makes the whole dictionary read as empty.
    for (auto entry = dictionary->begin(); entry != dictionary->end(); ++entry)
        if (!entry.value().isString())
            return {};
    return *dictionary;
}

void CorrectionStore::remember(const Screenshot &record, Screenshot::Category label)
{
    if (label == Screenshot::Category::unknown)
        return;
    const auto key = memoryKey(record.sourceURL, record.gitRepo);
    if (!key)
        return;
    // Held from the read to the write; stored() must not lock again, because a QMutex is not
    // recursive.
    QMutexLocker locker(&m_lock);
    QJsonObject corrections = stored();
    corrections.insert(*key, toRaw(label));
    m_defaults.setDictionary(m_key, corrections);
}

std::optional<Screenshot::Category> CorrectionStore::category(const Screenshot &record)
{
    const auto key = memoryKey(record.sourceURL, record.gitRepo);
    if (!key)
        return std::nullopt;
    QMutexLocker locker(&m_lock);
    // A key not in the dictionary gives an undefined value, which fails the string test below.
    const QJsonValue label = stored().value(*key);
    if (!label.isString())
        return std::nullopt;
    return fromRaw<Screenshot::Category>(label.toString());
}

void CorrectionStore::forget(const Screenshot &record)
{
    const auto key = memoryKey(record.sourceURL, record.gitRepo);
    if (!key)
        return;
    QMutexLocker locker(&m_lock);
    QJsonObject corrections = stored();
    corrections.remove(*key);
    m_defaults.setDictionary(m_key, corrections);
}

void CorrectionStore::forgetAll()
{
    QMutexLocker locker(&m_lock);
    m_defaults.remove(m_key);
}
