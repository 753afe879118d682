#include "HalvernCore/Platform/Trash.h"

#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Support/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QUrl>

#include <tuple>

#include <unistd.h>

namespace {

const QString trashAction = QStringLiteral("move to the Trash");
const QString restoreAction = QStringLiteral("put back from the Trash");

// "<trash>/files/<name>" has its information in "<trash>/info/<name>.trashinfo".
QString infoPathOf(const QFileInfo &item)
{
    return QFileInfo(item.path()).path() + QStringLiteral("/info/") + item.fileName()
        + QStringLiteral(".trashinfo");
}

bool isTrashItem(const QFileInfo &item)
{
    return QFileInfo(item.path()).fileName() == QLatin1StringView("files");
}

bool existsOrIsLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The trashes a file at `path` may have gone to: the home trash, and on another mount that
// mount's own, as the freedesktop trash layout places them.
QList<std::pair<QString, QString>> trashFoldersFor(const QString &path)
{
    const QString home = DataFolder::applicationSupport() + QStringLiteral("/Trash");
    QList<std::pair<QString, QString>> folders{ { home, QString() } };

    QString existing = QFileInfo(path).path();
    while (!QFileInfo::exists(existing) && existing != QLatin1StringView("/"))
        existing = QFileInfo(existing).path();
    const QStorageInfo storage(existing);
    if (storage.isValid() && storage != QStorageInfo(DataFolder::applicationSupport())) {
        const QString topDirectory = storage.rootPath();
        const QString userId = QString::number(::getuid());
        folders.append({ topDirectory + QStringLiteral("/.Trash/") + userId, topDirectory });
        folders.append({ topDirectory + QStringLiteral("/.Trash-") + userId, topDirectory });
    }
    return folders;
}

// The "Path" and "DeletionDate" of a ".trashinfo"; none for a file that is not one.
std::optional<std::pair<QString, QDateTime>> readInfo(const QString &infoPath, const QString &topDirectory)
{
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "[Trash Info]")
        return std::nullopt;
    std::optional<QString> path;
    QDateTime deletionDate;
    for (const QByteArray &line : lines) {
        if (line.startsWith("Path="))
            path = QUrl::fromPercentEncoding(line.mid(5).trimmed());
        else if (line.startsWith("DeletionDate="))
            deletionDate = QDateTime::fromString(QString::fromLatin1(line.mid(13).trimmed()), Qt::ISODate);
    }
    if (!path || path->isEmpty())
        return std::nullopt;
    if (!QDir::isAbsolutePath(*path))
        path = topDirectory + QLatin1Char('/') + *path;
    return std::pair{ QDir::cleanPath(*path), deletionDate };
}

// Qt 6.4 writes the original path into the ".trashinfo" as it is, where file managers
// read it escaped as in URLs: a name holding "%41" or a line break would be
// put back elsewhere by a file manager. Our own fresh info file is written again, escaped.
void escapeOriginalPath(const QString &infoPath, const QString &originalPath)
{
    QFile file(infoPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray written = file.readAll();
    file.close();
    const QByteArray escaped = QUrl::toPercentEncoding(originalPath, "/");
    if (written.contains("\nPath=" + escaped + '\n'))
        return;
    QByteArray deletionDate;
    for (const QByteArray &line : written.split('\n')) {
        if (line.startsWith("DeletionDate="))
            deletionDate = line;
    }
    QSaveFile replacement(infoPath);
    if (!replacement.open(QIODevice::WriteOnly)) {
        qCWarning(lcCore) << "Could not rewrite the trash information" << infoPath;
        return;
    }
    replacement.write("[Trash Info]\nPath=" + escaped + '\n' + deletionDate + '\n');
    if (!replacement.commit())
        qCWarning(lcCore) << "Could not rewrite the trash information" << infoPath;
}

} // namespace

Trash::Trash(const FileMover *mover)
    : m_mover(mover)
{
}

Trash &Trash::shared()
{
    static Trash trash;
    return trash;
}

const FileMover &Trash::mover() const
{
    return m_mover ? *m_mover : FileMover::shared();
}

QString Trash::moveToTrash(const QString &path) const
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!existsOrIsLink(absolute))
        throw FileOperationError(FileOperationError::Case::sourceMissing, ENOENT, trashAction, absolute);

    // Qt 6.4 trashes into the current folder when the data folder is missing.
    DataFolder::makePath(DataFolder::applicationSupport());
    QFile file(absolute);
    if (!file.moveToTrash())
        throw FileOperationError(
            FileOperationError::Case::failed, 0, trashAction, absolute, {}, file.errorString());

    const QFileInfo item(file.fileName());
    if (isTrashItem(item) && QFileInfo::exists(infoPathOf(item))) {
        escapeOriginalPath(infoPathOf(item), absolute);
        return item.absoluteFilePath();
    }

    // Landed outside a trash: put it back rather than leave it where no file manager looks.
    QString detail = QStringLiteral("it did not land in a trash");
    try {
        mover().move(item.absoluteFilePath(), absolute);
    } catch (const FileOperationError &error) {
        detail
            += QStringLiteral(" and lies at \"%1\" (%2)").arg(item.absoluteFilePath(), error.description());
    }
    throw FileOperationError(FileOperationError::Case::failed, 0, trashAction, absolute, {}, detail);
}

void Trash::restore(const QString &pathInTrash, const QString &to) const
{
    const QFileInfo item(pathInTrash);
    if (!isTrashItem(item))
        throw FileOperationError(FileOperationError::Case::failed, EINVAL, restoreAction, pathInTrash, to,
            QStringLiteral("it is not an item of a trash"));
    mover().move(item.absoluteFilePath(), to);

    const QString infoPath = infoPathOf(item);
    if (!QFile::remove(infoPath) && QFileInfo::exists(infoPath))
        qCWarning(lcCore) << "Put back" << to << "from the Trash but could not remove" << infoPath;
}

std::optional<Trash::Entry> Trash::entry(const QString &originalPath) const
{
    const QString wanted = QDir::cleanPath(QFileInfo(originalPath).absoluteFilePath());
    std::optional<Entry> newest;
    QDateTime newestWritten;
    for (const auto &[trash, topDirectory] : trashFoldersFor(wanted)) {
        const QFileInfoList infos
            = QDir(trash + QStringLiteral("/info"))
                  .entryInfoList({ QStringLiteral("*.trashinfo") }, QDir::Files | QDir::Hidden);
        for (const QFileInfo &info : infos) {
            const auto read = readInfo(info.absoluteFilePath(), topDirectory);
            if (!read || read->first != wanted)
                continue;
            const QString itemPath = trash + QStringLiteral("/files/") + info.completeBaseName();
            if (!existsOrIsLink(itemPath))
                continue;
            // The date has whole seconds only; the info file's own time tells apart two
            // trashings of one path within a second.
            const QDateTime written = info.lastModified();
            if (newest && std::tie(read->second, written) < std::tie(newest->deletionDate, newestWritten))
                continue;
            newest = Entry{ itemPath, info.absoluteFilePath(), wanted, read->second };
            newestWritten = written;
        }
    }
    return newest;
}
