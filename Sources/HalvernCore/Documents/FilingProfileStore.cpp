#include "FilingProfileStore.h"

#include "Support/JsonCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

namespace {

// Beside the library, the profile tells where a person keeps their papers: owner only.
constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// One byte past the largest profile that reads, so a bigger file is seen as too big.
constexpr qint64 readLimit = 16 * 1024 * 1024 + 1;

std::optional<FilingProfile> load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return FilingProfile::fromFileData(file.read(readLimit));
}

void write(const QString &path, const QByteArray &data)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir() && QDir().mkpath(folder))
        QFile::setPermissions(folder, ownerOnlyFolder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(ownerOnlyFile);
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

}

FilingProfileStore &FilingProfileStore::shared()
{
    static FilingProfileStore store(FilingProfile::fileURL());
    return store;
}

FilingProfileStore::FilingProfileStore(QString filePath)
    : m_filePath(std::move(filePath))
{
}

std::optional<FilingProfile> FilingProfileStore::current()
{
    const QMutexLocker locker(&m_lock);
    if (!m_cached)
        m_cached = load(m_filePath);
    return m_cached;
}

void FilingProfileStore::save(const FilingProfile &profile)
{
    quint64 save = 0;
    {
        const QMutexLocker locker(&m_lock);
        m_cached = profile;
        save = ++m_saves;
    }
    QByteArray data;
    try {
        data = profile.toFileData();
    } catch (const EncodingError &) {
        return;
    }
    const QMutexLocker writing(&m_writeLock);
    if (save == m_saves.load())
        write(m_filePath, data);
}
