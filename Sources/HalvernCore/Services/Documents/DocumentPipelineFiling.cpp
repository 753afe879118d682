// Filing proposed documents, and the one way the pipeline moves a document's file: with a
// note in flight, one library write, and the file moved back when that write fails.

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/WindowRows.h"
#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Platform/FileSystemCalls.h"
#include "HalvernCore/Platform/MadeFolders.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"
#include "HalvernCore/Services/Screenshots/OrganizationService.h"
#include "HalvernCore/Support/Logging.h"
#include "HalvernCore/Support/StoredForms.h"

#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Support/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most proposed documents one run looks at, newest first.
constexpr qint64 proposedLimit = 2000;

void clearNote(MovesInFlight &notes, const QUuid &note)
{
    try {
        notes.clear(note);
    } catch (const HalvernError &error) {
        // The library write stands; the next start finds it committed and drops the note.
        qCWarning(lcDocuments, "Could not clear a note of a move: %s", qUtf8Printable(error.description()));
    }
}

// Filings at once (arrivals, File All, the disk retry) make and take away folders below one
// root: one making a folder that another, failing, takes away would fail for no fault of
// its own. Held while a move makes its folders, moves and, failing, takes them away.
QMutex &filingFolders()
{
    static QMutex lock;
    return lock;
}

// The folders missing on the way down to folder, the highest first.
QStringList missingFolders(const QString &folder)
{
    QStringList missing;
    for (QString path = folder; !QFileInfo::exists(path) && path != QLatin1String("/"); path = QFileInfo(path).path())
        missing.prepend(path);
    return missing;
}

// Takes away, the deepest first, those of the folders that are there and empty: a folder
// that another file went into meanwhile stays, and so does every one above it.
void removeEmptyFolders(const QStringList &folders)
{
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        if (!QFileInfo::exists(*folder))
            continue;
        if (::rmdir(QFile::encodeName(*folder).constData()) != 0)
            break;
    }
}

} // namespace

QString DocumentPipeline::moveTo(const QString &from, const QString &to, const FileMover::TemporaryCopyObserver &observer)
{
    const QString folder = QFileInfo(to).absolutePath();
    const QMutexLocker locker(&filingFolders());
    // The folders this move makes: a move that fails takes them away again, so a full disk
    // leaves no empty folder tree behind.
    const QStringList made = missingFolders(folder);
    for (const QString &missing : made) {
        if (FileSystemCalls::shared().makeFolder(QFile::encodeName(missing).constData(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            removeEmptyFolders(made);
            throw FileOperationError(FileOperationError::Case::failed, error, QStringLiteral("move"), from, folder,
                QStringLiteral("its folder could not be made"));
        }
    }
    // Marked as ours, so an undo that leaves one empty takes it away again.
    for (const QString &madeFolder : made)
        MadeFolders::mark(madeFolder);
    try {
        FileMover::shared().move(from, to, observer);
    } catch (...) {
        removeEmptyFolders(made);
        throw;
    }
    return to;
}

QString DocumentPipeline::moveAndStore(
    const QUuid &uuid, const FileStep &step, const std::function<void(const QString &reached)> &store)
{
    // What the move makes on its way is taken away again should the file have to go back.
    const QStringList made = missingFolders(QFileInfo(step.to).absolutePath());
    const QUuid note = m_notes.begin(uuid, step.action, step.from, step.to);
    const FileMover::TemporaryCopyObserver observer
        = [this, note](const QString &temporaryPath) { m_notes.copying(note, temporaryPath); };
    QString reached;
    try {
        reached = step.move(observer);
    } catch (...) {
        clearNote(m_notes, note);
        throw;
    }
    try {
        m_notes.reached(note, reached);
        store(reached);
    } catch (...) {
        try {
            step.moveBack(reached, observer);
            const QMutexLocker locker(&filingFolders());
            removeEmptyFolders(made);
            clearNote(m_notes, note);
        } catch (const std::exception &error) {
            // The note stays, so the next start can settle what is left.
            qCCritical(lcDocuments, "Could not put %s back to %s: %s", qUtf8Printable(reached),
                qUtf8Printable(step.from), qUtf8Printable(errorDescription(error)));
        }
        throw;
    }
    clearNote(m_notes, note);
    return reached;
}

void DocumentPipeline::tagFile(const QString &path, Screenshot::Category label) const
{
    OrganizationService::applyFinderTag(path, label);
}

void DocumentPipeline::keepReminder(const QUuid &uuid, const QString &reminderID)
{
    try {
        // The facts as they stand now: an undo may have run while the store was asked.
        std::optional<FileFacts> current = m_library.facts(uuid);
        if (!current || current->reminderID)
            return;
        current->reminderID = reminderID;
        m_library.saveFacts(*current);
    } catch (const HalvernError &) {
        // Without its identifier the document is reminded again when it is next filed.
    }
}

void DocumentPipeline::remindLater(const FileFacts &facts, const QString &filePath)
{
    const QPointer<QObject> alive = m_context.get();
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, alive, facts, filePath] {
            auto remind = [](DocumentPipeline *pipeline, QPointer<QObject> alive, FileFacts facts,
                              QString filePath) -> QCoro::Task<> {
                QCoro::Task<std::optional<QString>> asking = pipeline->m_lifeAdmin.addReminder(facts, filePath, pipeline->m_clock());
                const std::optional<QString> id = co_await std::move(asking);
                if (id && alive)
                    pipeline->keepReminder(facts.uuid, *id);
            };
            remind(this, alive, facts, filePath);
        },
        Qt::QueuedConnection);
}

DocumentPipeline::FilingResult DocumentPipeline::fileProposed(
    const std::optional<QSet<QString>> &uuids, const std::optional<QString> &batch, bool notify)
{
    FilingResult result{ batch.value_or(QStringLiteral("batch-") + StoredForms::uuidText(QUuid::createUuid())), 0 };
    // The documents named are read alone, so filing a chunk costs that chunk, not the list;
    // only those among the newest proposals are looked at.
    QList<FactsRow> rows;
    if (uuids) {
        const WindowRows reads(m_library);
        const std::optional<QSet<QString>> newest
            = reads.newestIdentifiers(FileFacts::Status::proposed, proposedLimit);
        rows = reads.whole(newest ? *uuids & *newest : *uuids, FileFacts::Status::proposed);
    } else {
        rows = m_library.documents(FileFacts::Status::proposed, std::nullopt, proposedLimit);
    }
    for (const FactsRow &row : rows) {
        if ((uuids && !uuids->contains(row.facts.id())) || !row.facts.proposedPath
            || !QFileInfo::exists(row.item.filePath))
            continue;
        try {
            fileOne(row, result.batch);
            ++result.count;
        } catch (const std::exception &error) {
            qCCritical(lcDocuments, "File All skipped %s: %s", qUtf8Printable(row.item.fileName),
                qUtf8Printable(errorDescription(error)));
        }
    }
    if (notify)
        postDocumentsChanged();
    return result;
}

void DocumentPipeline::fileOne(const FactsRow &row, const QString &batch)
{
    const QDateTime now = m_clock();
    const QString from = row.item.filePath;
    const QString destination = DocumentFiling::freePath(*row.facts.proposedPath);
    Screenshot record = row.item;
    record.tags.removeAll(Screenshot::waitsForDiskTag);
    FileFacts facts = row.facts;
    FileMove entry{ std::nullopt, record.uuid, from, {}, batch, now, std::nullopt };

    const FileStep step{ MovesInFlight::Action::move, from, destination,
        [&](const FileMover::TemporaryCopyObserver &observer) { return moveTo(from, destination, observer); },
        [&](const QString &reached, const FileMover::TemporaryCopyObserver &observer) {
            FileMover::shared().move(reached, from, observer);
        } };
    const QString reached = moveAndStore(record.uuid, step, [&](const QString &reached) {
        record.filePath = reached;
        record.fileName = QFileInfo(reached).fileName();
        record.organizedPath = reached;
        record.isOrganized = true;
        record.organizedAt = now;
        entry.toPath = reached;
        facts.status = FileFacts::Status::filed;
        facts.updatedAt = now;
        m_library.writeDocument({ .record = &record, .move = &entry, .facts = &facts });
    });

    tagFile(reached, category(facts.kind()));
    remindLater(facts, reached);
}
