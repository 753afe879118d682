/*
 * Works out where a document belongs and moves it there. The base folder is either a synced folder
 * that already holds the file or the configured documents root. A learned profile or the built-in
 * rules then choose the folder beneath it, and a proposed name may replace the original. Both
 * folder and target take the base folder as an argument, so it has to be settled first. A computed
 * path may already be taken; only move, by way of freePath, turns it into one that was free when
 * looked up, and then makes the folders it needs.
 */
#include "HalvernCore/Documents/DocumentFiling.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/FileOperationError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace DocumentFiling {

namespace {

// An absolute folder other than "/" itself, cleaned; none for anything else.
std::optional<QString> usableFolder(const QString &path)
{
    const QString expanded = AppSettings::expandingTilde(path);
    if (!QDir::isAbsolutePath(expanded))
        return std::nullopt;
    // Cleaning comes before the comparison, so "/a/.." is refused as "/" too. It also drops a
    // trailing slash, which the prefix test in root and the plain concatenation in joined rely on.
    // Whether the folder exists is not checked.
    const QString cleaned = QDir::cleanPath(expanded);
    if (cleaned == QLatin1StringView("/"))
        return std::nullopt;
    return cleaned;
}

QString joined(const QString &folder, const QString &name)
{
    return folder + u'/' + name;
}

bool somethingAt(const QString &path)
{
    // exists() follows links and is false for a link whose target is gone. Such a link still
    // occupies the name, hence the second test.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// mkdir -p, with the reason of the step that failed.
void makeFolders(const QString &folder, const QString &movedFile)
{
    const QByteArray path = QFile::encodeName(folder);
    // Each prefix that ends before a slash, and then the whole path, is made in turn: "/a/b" gives
    // "/a", then "/a/b". Starting at 1 skips the empty prefix before the leading slash.
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const QByteArray part = path.left(end);
        if (::mkdir(part.constData(), 0777) == 0 || errno == EEXIST)
            continue;
        // Saved at once, because the calls that build the message may change errno.
        const int error = errno;
        throw FileOperationError(FileOperationError::Case::failed, error, QStringLiteral("move"), movedFile, folder,
                                 QStringLiteral("its folder could not be made (%1)")
                                     .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    // EEXIST is also reported when a plain file has the name, so the loop can end without a folder
    // in place. stat follows links, so a link to a folder is accepted.
    struct stat status;
    if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw FileOperationError(FileOperationError::Case::failed, ENOTDIR, QStringLiteral("move"), movedFile, folder,
                                 QStringLiteral("something that is not a folder stands where its folder goes"));
}

}

// The first synced folder in list order that contains the file wins, and the file stays inside it,
// under "Filed". Entries that usableFolder rejects are passed over.
QString root(const QString &path, const AppSettings &settings)
{
    const QString file = QDir::cleanPath(path);
    for (const QString &synced : settings.syncedFolders) {
        const auto folder = usableFolder(synced);
        // The added slash keeps "/home/Sync" from claiming "/home/Synced/a.pdf".
        if (folder && file.startsWith(*folder + u'/'))
            return joined(*folder, QStringLiteral("Filed"));
    }
    return documentsRoot(settings);
}

QString documentsRoot(const AppSettings &settings)
{
    if (const auto folder = usableFolder(settings.documentsRootPath))
        return *folder;
    // Reached when the configured path is empty, relative or "/". The result is dereferenced
    // without a test, so the default path in AppSettings must itself be a usable folder.
    return *usableFolder(AppSettings().documentsRootPath);
}

// Gives root/category/kind, with a year folder below for kinds filed by year. Identity papers and
// installers stop at the category, and the kinds listed first have no built-in place at all.
std::optional<QString> folder(const DocumentFacts &facts, const QString &root, const QDateTime &fallbackDate)
{
    switch (facts.kind) {
    case DocKind::other:
    case DocKind::archive:
    case DocKind::photo:
    case DocKind::audio:
    case DocKind::video:
        return std::nullopt;
    case DocKind::identity:
    case DocKind::installer:
        return joined(root, folderTitle(category(facts.kind)));
    default:
        break;
    }
    QString path = joined(joined(root, folderTitle(category(facts.kind))), folderName(facts.kind));
    // The year is the first four characters of "2024-03-09". An invalid date gives an empty
    // string, and then the year folder is left out.
    const QString year = dateString(facts.docDate.value_or(fallbackDate)).left(4);
    if (filesByYear(facts.kind) && !year.isEmpty())
        path = joined(path, year);
    return path;
}

std::optional<Target> target(const DocumentFacts &facts, const QString &originalName, const QDateTime &date,
                             const QString &root, const AppSettings &settings,
                             const std::optional<FilingProfile> &profile)
{
    // Learned folders and the learned name style both need the setting and a profile; without
    // either one, the built-in rules alone apply.
    const bool learning = settings.learnFromMyFolders && profile;
    std::optional<FilingProfile::Destination> learned;
    if (learning)
        learned = profile->destination(facts, date);

    Target result;
    QString destination;
    if (learned) {
        destination = learned->folder;
        result.rule = learned->rule;
    } else if (const auto builtIn = folder(facts, root, date)) {
        // The built-in folder is consulted only when nothing was learned, so a photo can get a
        // target only through a learned destination.
        destination = *builtIn;
    } else {
        return std::nullopt;
    }

    // With no proposed name the original is kept as it is: neither the learned style nor the byte
    // limit below touches it.
    QString name = originalName;
    if (const auto proposed = proposedName(facts, originalName, date, settings.dateInName, settings.namePattern)) {
        name = *proposed;
        if (learning && settings.useLearnedNameStyle) {
            // Lower case can lengthen a name in bytes ("İ"); keep it within the limit.
            const QString styled = profile->style.apply(name);
            const QString extension = pathExtension(styled);
            const QString stem = fittingStem(deletingPathExtension(styled), extension);
            name = extension.isEmpty() ? stem : stem + u'.' + extension;
        }
    }
    result.path = joined(destination, name);
    return result;
}

QString freePath(const QString &path)
{
    if (!somethingAt(path))
        return path;
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString name = info.fileName();
    const QString base = deletingPathExtension(name);
    const QString extension = pathExtension(name);
    // Numbering starts at 2, the file already there counting as the first: "Bill.pdf" gives "Bill
    // 2.pdf", then "Bill 3.pdf". The number goes before the extension, so the file type is kept.
    for (qint64 number = 2;; ++number) {
        // A name already near the limit loses whole characters of its stem, so that the name
        // with its number still fits; a name too long is never made.
        const QString suffix = u' ' + QString::number(number) + (extension.isEmpty() ? QString() : u'.' + extension);
        const QString candidate = stemWithin(base, nameByteLimit - suffix.toUtf8().size()) + suffix;
        const QString candidatePath = joined(folder, candidate);
        if (!somethingAt(candidatePath))
            return candidatePath;
    }
}

QString move(const QString &from, const QString &to, const FileMover::TemporaryCopyObserver &observer)
{
    // The free path is settled first, since the folders are made for its parent. makeFolders
    // throws on failure, so the file is not moved unless its folder is there. Callers must use the
    // returned path, which may carry a number that the requested one lacked.
    const QString destination = freePath(to);
    makeFolders(QFileInfo(destination).path(), from);
    FileMover::shared().move(from, destination, observer);
    return destination;
}

}
