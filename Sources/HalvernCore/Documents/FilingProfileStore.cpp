#include "HalvernCore/Documents/FilingProfileStore.h"

#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/SetAside.h"
#include "HalvernCore/Support/JsonCodec.h"
#include "HalvernCore/Support/Logging.h"

#include <QDateTime>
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

struct Loaded
{
    std::optional<FilingProfile> profile;
    bool unreadable = false; // there, read, and no profile
    std::optional<QString> aside; // where an unreadable one is kept
};

Loaded load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.read(readLimit);
    if (file.error() != QFileDevice::NoError)
        return {}; // a read that failed says nothing of what the file holds
    file.close();
    Loaded loaded{ FilingProfile::fromFileData(data) };
    if (loaded.profile)
        return loaded;
    loaded.unreadable = true;
    // The next save would write over the rules it learned: they are kept aside first.
    loaded.aside = SetAside::moveAside(path, QStringLiteral("unreadable"), QDateTime::currentDateTimeUtc());
    if (loaded.aside)
        qCWarning(lcDocuments, "The filing profile %s could not be read; it is kept as %s",
            qUtf8Printable(path), qUtf8Printable(*loaded.aside));
    else
        qCWarning(lcDocuments, "The filing profile %s could not be read, nor moved aside", qUtf8Printable(path));
    return loaded;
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
    if (!m_cached) {
        Loaded loaded = load(m_filePath);
        m_cached = std::move(loaded.profile);
        // Filing goes on with the standard folders, which the person is told of, once.
        if (loaded.unreadable && !m_toldUnreadable.exchange(true))
            NotificationCenter::shared().post(Notifications::filingProfileUnreadable, loaded.aside.value_or(QString()));
    }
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
