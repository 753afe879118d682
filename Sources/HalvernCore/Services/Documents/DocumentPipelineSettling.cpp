// Settling, at start, the moves a kill interrupted. A note in flight says what was under way
// and where the file may be; the library says whether the step's write committed. A step
// that committed stands; any other is undone, so the file is where its record says.

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Platform/FileSystemCalls.h"
#include "HalvernCore/Platform/Trash.h"
#include "HalvernCore/Support/Logging.h"
#include "HalvernCore/Support/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>

namespace {

const QString trashPrefix = QStringLiteral("trash-");
constexpr qint64 comparePieceSize = 1024 * 1024;

std::optional<struct stat> regularFileAt(const QString &path)
{
    struct stat status = {};
    if (FileSystemCalls::shared().lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status;
}

bool sameInode(const struct stat &first, const struct stat &second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Byte for byte; a file that cannot be read equals nothing.
bool sameBytes(const QString &first, const QString &second)
{
    QFile one(first);
    QFile other(second);
    if (!one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly) || one.size() != other.size())
        return false;
    for (;;) {
        const QByteArray piece = one.read(comparePieceSize);
        if (piece != other.read(comparePieceSize))
            return false;
        if (piece.isEmpty())
            return one.error() == QFileDevice::NoError && other.error() == QFileDevice::NoError;
    }
}

void removeLeftover(const QString &path)
{
    if (FileSystemCalls::shared().unlink(QFile::encodeName(path).constData()) != 0)
        qCWarning(lcDocuments, "Could not remove %s, left by an interrupted move", qUtf8Printable(path));
}

bool isTrashItem(const QString &path)
{
    return QFileInfo(QFileInfo(path).path()).fileName() == QLatin1StringView("files");
}

// The ".trashinfo" of an item, as the trash lays them out: "<trash>/info/<name>.trashinfo".
QString trashInfoPathOf(const QString &itemPath)
{
    const QFileInfo item(itemPath);
    return QFileInfo(item.path()).path() + QStringLiteral("/info/") + item.fileName() + QStringLiteral(".trashinfo");
}

// Gives an item put back into the Trash the ".trashinfo" its trashing wrote, should taking it
// out have removed it already, so the desktop's Trash lists it with its original path again.
void restoreTrashInfo(const QString &itemPath, const QList<FileMove> &journal)
{
    const auto trashing = std::find_if(journal.cbegin(), journal.cend(), [&itemPath](const FileMove &move) {
        return !move.undoneAt && move.batch.startsWith(trashPrefix) && move.toPath == itemPath;
    });
    if (trashing == journal.cend())
        return;
    QFile info(trashInfoPathOf(itemPath));
    if (info.exists() || !info.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(trashing->fromPath, "/") + "\nDeletionDate="
        + trashing->at.toLocalTime().toString(Qt::ISODate).left(19).toLatin1() + '\n');
}

bool differsInCaseOnly(const QString &first, const QString &second)
{
    return first != second && first.toLower() == second.toLower();
}

} // namespace

void DocumentPipeline::settleMovesInFlight()
{
    QList<MovesInFlight::Note> notes;
    try {
        notes = m_notes.pending();
    } catch (const std::exception &error) {
        qCWarning(lcDocuments, "Could not read the notes of moves in flight: %s", qUtf8Printable(errorDescription(error)));
        return;
    }
    // Newest first: a later step on a document is settled before the one it followed.
    std::reverse(notes.begin(), notes.end());
    for (const MovesInFlight::Note &note : std::as_const(notes)) {
        try {
            if (settle(note)) {
                m_notes.clear(note.id);
                continue;
            }
            qCWarning(lcDocuments, "Could not settle the interrupted move of %s to %s: other files hold both places",
                qUtf8Printable(note.from), qUtf8Printable(note.reached.value_or(note.to)));
        } catch (const std::exception &error) {
            qCWarning(lcDocuments, "Could not settle the interrupted move of %s to %s: %s", qUtf8Printable(note.from),
                qUtf8Printable(note.reached.value_or(note.to)), qUtf8Printable(errorDescription(error)));
        }
    }
}

bool DocumentPipeline::settle(const MovesInFlight::Note &note)
{
    const std::optional<Screenshot> record = m_library.screenshot(note.uuid);
    const QList<FileMove> journal = m_library.movesOf(note.uuid);

    bool committed = false;
    if (record && note.action == MovesInFlight::Action::trash) {
        // A trashed document is marked deleted with a journal entry naming its item; a file
        // the organiser trashed as a copy leaves its record living elsewhere.
        const bool trashingStored = record->isDeleted && note.reached
            && std::any_of(journal.cbegin(), journal.cend(), [&note](const FileMove &move) {
                   return !move.undoneAt && move.toPath == *note.reached;
               });
        committed = trashingStored || (!record->isDeleted && record->filePath != note.from);
    } else if (record) {
        // Deleted records are excluded: taking a file out of the Trash lands, more often than
        // not, on the very path the deleted record still names.
        committed = !record->isDeleted && record->filePath == note.reached.value_or(note.to);
    }
    if (committed)
        return true;
    return putBack(note, journal);
}

bool DocumentPipeline::putBack(const MovesInFlight::Note &note, const QList<FileMove> &journal)
{
    const QString &from = note.from;
    // Where else the move may have left the file or a copy of it, the most telling first.
    QStringList places;
    const auto add = [&](const std::optional<QString> &place) {
        if (place && !place->isEmpty() && *place != from && !places.contains(*place))
            places.append(*place);
    };
    add(note.reached);
    add(note.to);
    if (note.action == MovesInFlight::Action::rename)
        add(from + renamingSuffix);
    add(note.temporaryCopy);

    if (!regularFileAt(from)) {
        std::optional<QString> found;
        for (const QString &place : std::as_const(places)) {
            if (regularFileAt(place)) {
                found = place;
                break;
            }
        }
        if (!found && note.action == MovesInFlight::Action::trash) {
            if (const std::optional<Trash::Entry> entry = Trash::shared().entry(from))
                found = entry->itemPath;
        }
        if (!found) {
            qCWarning(lcDocuments, "The file of an interrupted move of %s is in none of the places its note names",
                qUtf8Printable(from));
            return false;
        }
        QDir().mkpath(QFileInfo(from).absolutePath());
        if (note.action == MovesInFlight::Action::trash && isTrashItem(*found))
            Trash::shared().restore(*found, from);
        else if (differsInCaseOnly(*found, from))
            renameCaseOnly(*found, from);
        else
            FileMover::shared().move(*found, from);
        qCInfo(lcDocuments, "Put %s back to %s after an interrupted move", qUtf8Printable(*found), qUtf8Printable(from));
        places.removeAll(*found);
    }

    // The file is at `from` now. What else is left goes only when it is provably the move's:
    // a second name of this very file, a temporary copy the note named, a copy with the same
    // bytes, or the empty placeholder a file system without hard links needs.
    const std::optional<struct stat> source = regularFileAt(from);
    if (!source)
        return false;
    for (const QString &place : std::as_const(places)) {
        const std::optional<struct stat> status = regularFileAt(place);
        if (!status)
            continue;
        if (sameInode(*status, *source)) {
            if (status->st_nlink > 1)
                removeLeftover(place);
            else if (differsInCaseOnly(place, from))
                renameCaseOnly(place, from); // one entry under two spellings: the case goes back
            continue;
        }
        const bool announcedCopy = place == note.temporaryCopy
            && QFileInfo(place).fileName().startsWith(FileMover::temporaryCopyPrefix);
        const bool placeholder = place == note.to && !note.reached && status->st_size == 0;
        if (announcedCopy || placeholder || sameBytes(place, from)) {
            removeLeftover(place);
            continue;
        }
        // The move had landed there, and another file has taken `from` since.
        if (place == note.reached)
            return false;
    }
    if (isTrashItem(from))
        restoreTrashInfo(from, journal);
    return true;
}
