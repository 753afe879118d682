// Filing a screenshot into the organised tree and refiling it after its label changed: the
// destination chosen, the file moved, copied or (when its content already lies there)
// trashed with a note in flight, and the record changed only once that has happened.

#include "HalvernCore/Services/Screenshots/OrganizationService.h"

#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Platform/RegularFile.h"
#include "HalvernCore/Platform/Trash.h"
#include "HalvernCore/Services/Screenshots/Redactor.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

using Category = Screenshot::Category;
using Action = MovesInFlight::Action;

// Keeps the chosen name apart from the final path: a search for a free name may add a suffix, but
// the record's suggested name stays the one chosen here.
struct OrganizationService::Placement
{
    QString folder; // the folder the naming rules chose
    QString name; // the name they chose
    QString wanted; // the two joined, before any "-n" suffix
};

namespace {

// Bounds the memory a copy takes, whatever the size of the file.
constexpr qint64 copyPieceSize = 1024 * 1024;

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).path();
}

// The path as the file system resolves it: its deepest existing part made canonical, the
// parts not made yet appended as they are.
QString resolved(const QString &path)
{
    // Climbs until something exists, collecting the names passed on the way. With /org/link
    // leading to /other and no folder 2024 in it, /org/link/2024 gives /other/2024, so a link
    // shows its true place before the folder is made.
    QString existing = QDir::cleanPath(path);
    QStringList missing;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/") && !existing.isEmpty()) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = folderOf(existing);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    const QString base = canonical.isEmpty() ? existing : canonical;
    return missing.isEmpty() ? base
                             : QDir::cleanPath(base + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

// Both sides are resolved first, so links in either are compared by where they lead. The added
// slash keeps /org2 from counting as inside /org.
bool liesInside(const QString &path, const QString &root)
{
    const QString inside = resolved(path);
    const QString top = resolved(root);
    return inside == top || inside.startsWith(top.endsWith(QLatin1Char('/')) ? top : top + QLatin1Char('/'));
}

// Compares the files' identity, not the paths' text, so two names of one file match. A path that
// cannot be examined gives false.
bool isSameFile(const QString &first, const QString &second)
{
    std::error_code error;
    return std::filesystem::equivalent(nativePath(first), nativePath(second), error) && !error;
}

// Both regular files, with equal bytes as they are now.
bool sameContent(const QString &first, const QString &second)
{
    // Hashes both files anew at each call. One that cannot be read counts as different, so doubt
    // never sends a source to the Trash.
    try {
        return OrganizationService::computeFileHash(first) == OrganizationService::computeFileHash(second);
    } catch (const HalvernError &) {
        return false;
    }
}

// Looks at the name itself, not at what a link points to. When the lookup fails for another reason
// than absence, the name counts as taken.
bool existsAt(const QString &path)
{
    std::error_code error;
    return std::filesystem::symlink_status(nativePath(path), error).type()
        != std::filesystem::file_type::not_found;
}

// Makes the missing parents too; a folder that is there already is no error.
void makeFolder(const QString &folder)
{
    std::error_code error;
    std::filesystem::create_directories(nativePath(folder), error);
    if (error)
        throw FileOperationError(
            FileOperationError::Case::failed, error.value(), QStringLiteral("create the folder"), folder);
}

// The record follows the file to its destination, also when that is a copy and the original stays
// behind. With a suffix the two names differ: fileName becomes bug-1.png while suggestedName stays
// bug.png. The old filePath is lost here, so callers save it first.
void takeLocation(Screenshot &record, const QString &destination, const QString &chosenName)
{
    record.filePath = destination;
    record.organizedPath = destination;
    record.fileName = QFileInfo(destination).fileName();
    record.suggestedName = chosenName;
    record.isOrganized = true;
    record.organizedAt = QDateTime::currentDateTimeUtc();
}

// With no change in the result, commit and putBack have nothing to do on it.
OrganizationService::OrganizationResult unmoved(const Screenshot &record)
{
    return { record.filePath, record.filePath, std::nullopt, folderOf(record.filePath), record.fileName,
        std::nullopt };
}

// a.png gives a.redacted.png.
QString redactedName(const QString &path)
{
    // The same dot rule as for numbered names: .png has no extension here and gives .png.redacted.
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString redacted = dot > 0 ? name.left(dot) + QStringLiteral(".redacted") + name.mid(dot)
                                     : name + QStringLiteral(".redacted");
    return info.dir().filePath(redacted);
}

// Lies in the destination's own folder, so the final move stays within one folder; the random part
// keeps simultaneous copies apart.
QString temporaryName(const QString &folder)
{
    return QDir(folder).filePath(FileMover::temporaryCopyPrefix + QUuid::createUuid().toString(QUuid::Id128));
}

// Flushed and synced, so the file is whole on disk before it takes its name.
void finishWriting(QFile &file, const QString &from, const QString &to)
{
    // Qt's buffer has to reach the descriptor first, since fsync knows only what the system was
    // already given.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw FileOperationError(FileOperationError::Case::failed, errno, QStringLiteral("copy"), from, to);
    file.close();
}

// A copy under a temporary name in the destination's folder, whole on disk before the
// no-overwrite mover gives it the destination's name.
void copyFile(const QString &from, const QString &to, const FileMover::TemporaryCopyObserver &observer)
{
    const QString temporary = temporaryName(folderOf(to));
    // Told before the file exists, so that the note in flight names the temporary file even if the
    // process ends during the copy.
    observer(temporary);
    // The descriptor checked to be a regular file is the one copied: a link or a pipe
    // swapped in for the screenshot since it was read is neither followed nor waited on.
    const std::unique_ptr<QFile> source = RegularFile::open(from);
    if (!source)
        throw FileOperationError(FileOperationError::Case::sourceMissing, 0, QStringLiteral("copy"), from, to,
            RegularFile::failureReason(from));
    // Asked of the open descriptor, so mode and times belong to the very file whose bytes are
    // copied.
    struct stat status {};
    if (::fstat(source->handle(), &status) != 0)
        throw FileOperationError(FileOperationError::Case::failed, errno, QStringLiteral("copy"), from, to);
    QFile copy(temporary);
    // NewOnly refuses an existing name. The open comes before the try block, so the cleanup there
    // removes only a file this call has made.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileOperationError(
            FileOperationError::Case::failed, 0, QStringLiteral("copy"), from, to, copy.errorString());
    try {
        QByteArray piece(copyPieceSize, Qt::Uninitialized);
        // Zero ends the loop at the end of the file, a negative count is a failed read, and a
        // short write counts as a failure too. A file of 2.5 MiB is usually read as 1, 1 and 0.5
        // MiB, then 0.
        for (qint64 count; (count = source->read(piece.data(), piece.size())) != 0;) {
            if (count < 0 || copy.write(piece.constData(), count) != count)
                throw FileOperationError(FileOperationError::Case::failed, 0, QStringLiteral("copy"), from,
                    to, count < 0 ? source->errorString() : copy.errorString());
        }
        // Flushed before the times are set: bytes still buffered would be written afterwards and
        // give the copy a new modification time.
        if (!copy.flush())
            throw FileOperationError(
                FileOperationError::Case::failed, 0, QStringLiteral("copy"), from, to, copy.errorString());
        ::fchmod(copy.handle(), status.st_mode & 07777);
        // The source's access and modification times, in the order futimens expects.
        const struct timespec times[2] = { status.st_atim, status.st_mtim };
        ::futimens(copy.handle(), times);
        finishWriting(copy, from, to);
        // Inside the try block because the name can be taken by now: the temporary file is then
        // removed and the mover's error goes on to place, which may choose another name.
        FileMover::shared().move(temporary, to);
    } catch (...) {
        copy.close();
        QFile::remove(temporary);
        throw;
    }
}

// The picture with its private lines pixellated, beside the organised file; none when
// recognition finds nothing to hide, the name is taken or the format cannot be written.
std::optional<QString> writeRedaction(const QString &organizedPath, TextRecognizer *recognizer)
{
    const QString target = redactedName(organizedPath);
    // Checked before recognition, which is the costly part. The move at the end still refuses a
    // name taken in the meantime.
    if (existsAt(target))
        return std::nullopt;
    const std::optional<Redactor::Redaction> redaction = recognizer
        ? Redactor::redactedImage(organizedPath, *recognizer)
        : Redactor::redactedImage(organizedPath);
    // A copy without hidden lines would only repeat the organised file.
    if (!redaction || redaction->hidden == 0)
        return std::nullopt;

    const QString temporary = temporaryName(folderOf(target));
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return std::nullopt;
    try {
        // The target's extension picks the format, so a.PNG is written as png. A format Qt cannot
        // write fails in write below and ends as no copy.
        QImageWriter writer(&file, QFileInfo(target).suffix().toLower().toLatin1());
        if (!writer.write(redaction->image))
            throw FileOperationError(FileOperationError::Case::failed, 0, QStringLiteral("write"), target, {},
                writer.errorString());
        finishWriting(file, organizedPath, target);
        FileMover::shared().move(temporary, target);
    } catch (const HalvernError &) {
        file.close();
        QFile::remove(temporary);
        return std::nullopt;
    }
    return target;
}

} // namespace

// Decides on paths only and makes nothing on disk. A root that is not absolute is refused with
// invalidPath, since its folders would otherwise depend on the working directory.
OrganizationService::Placement OrganizationService::placement(const Screenshot &record,
    const ClassificationService::ClassificationResult &classification, const AppSettings &settings,
    const QString &root) const
{
    if (!QDir::isAbsolutePath(root))
        throw OrganizationError(OrganizationError::Case::invalidPath);
    QString folder = generateFolderPath(
        root, settings.folderStructure, classification.category, classification.project, record.createdAt);
    // A project level that resolves outside the root (through a link) is left out.
    if (!liesInside(folder, root))
        folder = generateFolderPath(
            root, settings.folderStructure, classification.category, std::nullopt, record.createdAt);
    const QString name
        = generateFileName(record, classification, settings.namingPattern, settings.customNamingTemplate);
    return { folder, name, QDir(folder).filePath(name) };
}

// Does not pass on the notes' HalvernError: by now the file change is settled, and an error thrown
// here would make the caller take it for a failed one.
void OrganizationService::clearNote(const QUuid &note)
{
    try {
        m_notes.clear(note);
    } catch (const HalvernError &error) {
        // The record stands; the next start finds it stored and drops the note.
        qCWarning(lcOrganizationService, "Could not clear a note of a move: %s",
            qUtf8Printable(error.description()));
    }
}

// Keeps the order note, change, outcome. The note is entered before the file is touched, so a
// failure to enter it leaves the file alone. When the change throws, the note is cleared and the
// error goes on to the caller; when it succeeds, the note learns the place the file really reached
// and stays open until commit or putBack.
OrganizationService::FileChange OrganizationService::noted(const Screenshot &record, Action action,
    const QString &to, const std::function<QString(const QUuid &note)> &change)
{
    const QUuid note = m_notes.begin(record.uuid, action, record.filePath, to);
    QString reached;
    try {
        reached = change(note);
    } catch (...) {
        clearNote(note);
        throw;
    }
    try {
        m_notes.reached(note, reached);
    } catch (const HalvernError &error) {
        // The note already names where the file was meant to go; the change stands.
        qCWarning(lcOrganizationService, "Could not note where %s went: %s", qUtf8Printable(record.filePath),
            qUtf8Printable(error.description()));
    }
    return { action, note, record.filePath, reached };
}

// Tries up to three times, and only a taken destination earns another try. If shot.png is taken in
// between, the next round may use shot-1.png; a third refusal is thrown. The note of a failed try
// is already cleared by noted, so each round starts with its own. The destination is updated in
// place, and callers must read it afterwards.
std::optional<OrganizationService::FileChange> OrganizationService::place(
    const Screenshot &record, const QString &wanted, QString &destination, Placing how)
{
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (m_beforePlacing)
            m_beforePlacing(destination);
        try {
            return placeOnce(record, destination, how);
        } catch (const FileOperationError &error) {
            if (error.errorCase() != FileOperationError::Case::destinationTaken || attempt == attempts)
                throw;
        }
        destination = resolveDuplicate(wanted, record);
        makeFolder(folderOf(destination));
    }
}

std::optional<OrganizationService::FileChange> OrganizationService::placeOnce(
    const Screenshot &record, const QString &destination, Placing how)
{
    const bool copying = how == Placing::copy;
    const QString &from = record.filePath;
    // The destination holds this very file, the same content (then that file is the
    // organised one), or nothing. The content was compared when the name was chosen; it is
    // compared again now, since whatever lies there may have been written since, and
    // the source goes to the Trash only when that file still holds its content.
    if (isSameFile(destination, from))
        return std::nullopt;
    // Same content means there is nothing to place. A copy then leaves the disk as it is, while a
    // move still has to take the source away.
    if (existsAt(destination)) {
        const auto taken = [&] {
            return FileOperationError(FileOperationError::Case::destinationTaken, EEXIST,
                copying ? QStringLiteral("copy") : QStringLiteral("move"), from, destination);
        };
        if (!sameContent(destination, from))
            throw taken();
        if (copying)
            return std::nullopt;
        // The place in the Trash is not known beforehand, so the note starts with the source's own
        // path and gets the real one from moveToTrash. The contents are compared once more after
        // the note is entered, right before the source goes; a difference throws, which clears the
        // note and lets place look for another name.
        return noted(record, Action::trash, from, [&](const QUuid &) {
            if (!sameContent(destination, from))
                throw taken();
            return Trash::shared().moveToTrash(from);
        });
    }
    return noted(record, copying ? Action::copy : Action::move, destination, [&](const QUuid &note) {
        // Ties the temporary file of a running copy to this note.
        const auto observer = [&](const QString &temporary) { m_notes.copying(note, temporary); };
        if (copying)
            copyFile(from, destination, observer);
        else
            FileMover::shared().move(from, destination, observer);
        return destination;
    });
}

QCoro::Task<std::optional<QString>> OrganizationService::writeRedactedCopy(QString organizedPath) const
{
    // The task gets its own path and its own share of the recognizer, so the background thread
    // touches neither the service nor the record. Failures end as no copy, because the file is
    // already filed by then.
    std::shared_ptr<TextRecognizer> recognizer = m_recognizer;
    auto work = [organizedPath, recognizer]() -> std::optional<QString> {
        try {
            return writeRedaction(organizedPath, recognizer.get());
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    auto writing = runInBackground(std::move(work));
    co_return co_await std::move(writing);
}

QCoro::Task<OrganizationService::OrganizationResult> OrganizationService::performOrganization(
    Screenshot &record, ClassificationService::ClassificationResult classification)
{
    // Taken once, so that the root, the naming and the copy settings agree even though the task
    // can be suspended below.
    const AppSettings settings = AppSettings::shared();
    if (!classification.shouldOrganize || classification.category == Category::unknown) {
        const QString description = generateDescription(record, classification);
        // generateDescription falls back to the label's name. That says nothing new about the
        // picture, so it does not replace an earlier suggestion.
        if (description != toRaw(classification.category))
            record.suggestedName = description;
        ClassificationService::copyLabel(classification, record);
        co_return unmoved(record);
    }

    const Placement chosen = placement(
        record, classification, settings, AppSettings::expandingTilde(settings.organizedRootPath));
    QString destination = resolveDuplicate(chosen.wanted, record);
    makeFolder(folderOf(destination));

    // From here on destination is where the file really lies, which can differ from the name first
    // found. An exception leaves before the record is touched.
    const std::optional<FileChange> change
        = place(record, chosen.wanted, destination, settings.keepOriginals ? Placing::copy : Placing::move);

    std::optional<QString> redacted;
    // Works on the placed file and needs the setting, the flag and at least one region. The task
    // can be suspended here with the file already moved and the record still naming the old path.
    if (settings.createRedactedCopies && record.hasRedactions && !record.redactionRegions.isEmpty()) {
        auto writing = writeRedactedCopy(destination);
        redacted = co_await std::move(writing);
    }

    // Saved before takeLocation overwrites it; the result needs the old path.
    const QString original = record.filePath;
    takeLocation(record, destination, chosen.name);
    ClassificationService::copyLabel(classification, record);
    // When no copy was made, a path recorded earlier stays.
    if (redacted)
        record.redactedPath = redacted;
    applyFinderTag(destination, classification.category);
    qCInfo(
        lcOrganizationService, "Organized: %s -> %s", qUtf8Printable(original), qUtf8Printable(destination));
    co_return OrganizationResult{ original, destination, redacted, chosen.folder, chosen.name, change };
}

OrganizationService::OrganizationResult OrganizationService::refile(Screenshot &record,
    const ClassificationService::ClassificationResult &classification, const std::optional<QString> &root)
{
    const AppSettings settings = AppSettings::shared();
    if (!QFileInfo::exists(record.filePath))
        throw OrganizationError(OrganizationError::Case::fileNotFound);
    const QString top = root ? *root : AppSettings::expandingTilde(settings.organizedRootPath);
    const Placement chosen = placement(record, classification, settings, top);
    // Compares the text of the paths and ends early, before folders, notes or tags are touched.
    if (QDir::cleanPath(chosen.wanted) == QDir::cleanPath(record.filePath))
        return unmoved(record);

    // A file lying at x-1.png because x.png holds other content wants x.png again, finds it taken
    // and gets its own path back. place then reports no change, though the record's names and the
    // tag are still brought up to date.
    QString destination = resolveDuplicate(chosen.wanted, record);
    makeFolder(folderOf(destination));
    const std::optional<FileChange> change = place(record, chosen.wanted, destination, Placing::move);

    const QString original = record.filePath;
    takeLocation(record, destination, chosen.name);
    applyFinderTag(destination, classification.category);
    if (change) {
        // Without a change the file still lies in its folder, so the cleanup runs only after a
        // real one.
        removeEmptyFolders(folderOf(original), top);
        qCInfo(lcOrganizationService, "Refiled: %s -> %s", qUtf8Printable(original),
            qUtf8Printable(destination));
    }
    return { original, destination, std::nullopt, chosen.folder, chosen.name, change };
}

// Looks for no free name: the path is taken literally, so a taken one ends in the mover's error
// with the note cleared and the file where it was.
OrganizationService::OrganizationResult OrganizationService::moveTo(
    const Screenshot &record, const QString &path)
{
    makeFolder(folderOf(path));
    const FileChange change = noted(record, Action::move, path, [&](const QUuid &note) {
        FileMover::shared().move(
            record.filePath, path, [&](const QString &temporary) { m_notes.copying(note, temporary); });
        return path;
    });
    return { record.filePath, path, std::nullopt, folderOf(path), QFileInfo(path).fileName(), change };
}

// A result without a change left no note to clear.
void OrganizationService::commit(const OrganizationResult &result)
{
    if (result.change)
        clearNote(result.change->note);
}

void OrganizationService::putBack(const OrganizationResult &result)
{
    // Done before the check for a change, since a redacted copy can exist even when the file
    // itself did not move.
    if (result.redactedPath)
        QFile::remove(*result.redactedPath);
    if (!result.change)
        return;
    const FileChange &change = *result.change;
    // Each action is undone by its opposite. An error thrown in here skips the lines below, so the
    // note stays as the record of where the file is. A copy that is already gone counts as
    // removed.
    switch (change.action) {
    case Action::move:
        // The way back may need a temporary copy too, which is entered under the same note.
        FileMover::shared().move(change.to, change.from,
            [&](const QString &temporary) { m_notes.copying(change.note, temporary); });
        break;
    case Action::copy:
        // Our own copy, made moments ago; the original never left its place.
        if (::unlink(QFile::encodeName(change.to).constData()) != 0 && errno != ENOENT)
            throw FileOperationError(
                FileOperationError::Case::failed, errno, QStringLiteral("remove"), change.to);
        break;
    case Action::trash:
        Trash::shared().restore(change.to, change.from);
        break;
    // Nothing is done on disk for this action; only its note is cleared.
    case Action::rename:
        break;
    }
    clearNote(change.note);
    // Runs last, once the file has left the folder. For a trashed file the folder is the Trash's,
    // and removeEmptyFolders does nothing to a folder outside the organised root.
    removeEmptyFolders(
        folderOf(change.to), AppSettings::expandingTilde(AppSettings::shared().organizedRootPath));
}
