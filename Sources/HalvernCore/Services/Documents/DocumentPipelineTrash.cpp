// Trash and undo. Undo tells a batch by the prefix of its identifier: "trash-" puts a file
// back from the Trash, "rename-" takes back a renaming of a filed document, and every other
// batch is a filing.

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Platform/MadeFolders.h"
#include "HalvernCore/Platform/Trash.h"
#include "HalvernCore/Support/Logging.h"
#include "HalvernCore/Support/StoredForms.h"
#include "HalvernCore/Support/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString trashPrefix = QStringLiteral("trash-");
const QString renamePrefix = QStringLiteral("rename-");

// The item's ".trashinfo" as it is, so the item can be put back into the Trash whole.
std::optional<std::pair<QString, QByteArray>> trashInfo(const QString &itemPath, const QString &originalPath)
{
    const std::optional<Trash::Entry> entry = Trash::shared().entry(originalPath);
    if (!entry || QFileInfo(entry->itemPath).absoluteFilePath() != QFileInfo(itemPath).absoluteFilePath())
        return std::nullopt;
    QFile info(entry->infoPath);
    if (!info.open(QIODevice::ReadOnly))
        return std::nullopt;
    return std::pair(entry->infoPath, info.readAll());
}

// The person put the trashed file back with the desktop's own trash: it is where it was
// trashed from, with the same content.
bool putBackByThePerson(const FileMove &entry, const std::optional<Screenshot> &record)
{
    if (!entry.batch.startsWith(trashPrefix) || !record || !record->isDeleted || record->filePath != entry.fromPath
        || !QFileInfo(entry.fromPath).isFile())
        return false;
    try {
        return DocumentPipeline::sha256(entry.fromPath) == record->cryptographicHash;
    } catch (const FileHashError &) {
        return false;
    }
}

} // namespace

qint64 DocumentPipeline::trash(const QSet<QString> &uuids)
{
    return trashBatch(uuids).count;
}

DocumentPipeline::FilingResult DocumentPipeline::trashBatch(const QSet<QString> &uuids)
{
    const QString batch = trashPrefix + StoredForms::uuidText(QUuid::createUuid());
    qint64 count = 0;
    for (const QString &text : uuids) {
        const std::optional<QUuid> uuid = StoredForms::uuidFromText(text);
        if (!uuid)
            continue;
        std::optional<Screenshot> record;
        try {
            record = m_library.screenshot(*uuid);
        } catch (const HalvernError &) {
            continue;
        }
        if (!record || !QFileInfo::exists(record->filePath))
            continue;
        try {
            trashOne(*record, batch);
            ++count;
        } catch (const std::exception &error) {
            qCCritical(lcDocuments, "Could not move %s to the Trash: %s", qUtf8Printable(record->fileName),
                qUtf8Printable(errorDescription(error)));
        }
    }
    postDocumentsChanged();
    return { batch, count };
}

void DocumentPipeline::trashOne(Screenshot record, const QString &batch)
{
    const QString from = record.filePath;
    // The Trash takes folders too; only the document's own file may go.
    const QFileInfo file(from);
    if (file.isSymLink() || !file.isFile())
        throw FileOperationError(FileOperationError::Case::notARegularFile, 0, QStringLiteral("trash"), from);

    FileMove entry{ std::nullopt, record.uuid, from, {}, batch, m_clock(), std::nullopt };
    const FileStep step{ MovesInFlight::Action::trash, from, from, [&](const FileMover::TemporaryCopyObserver &) { return Trash::shared().moveToTrash(from); },
        [&](const QString &reached, const FileMover::TemporaryCopyObserver &) { Trash::shared().restore(reached, from); } };
    moveAndStore(record.uuid, step, [&](const QString &reached) {
        entry.toPath = reached;
        record.isDeleted = true;
        m_library.writeDocument({ .record = &record, .move = &entry });
    });
}

qint64 DocumentPipeline::undo(const std::optional<QString> &batch)
{
    const quint64 generation = passesGeneration.load();
    const std::optional<QString> undone = batch ? batch : m_library.latestBatch();
    if (!undone)
        return 0;
    qint64 count = 0;
    for (const FileMove &entry : m_library.moves(*undone)) {
        // A long undo on a worker ends with the app: each entry is whole, and those not
        // reached stay standing for the next undo of the batch.
        if (passStopped(generation))
            break;
        if (undoOne(entry))
            ++count;
    }
    postDocumentsChanged();
    return count;
}

bool DocumentPipeline::undoOne(const FileMove &entry)
{
    std::optional<Screenshot> record = m_library.screenshot(entry.uuid);
    std::optional<FileFacts> facts = record ? m_library.facts(entry.uuid) : std::nullopt;

    const bool fromTrash = entry.batch.startsWith(trashPrefix);
    // Once the document has moved on, another file may hold the entry's place: only the
    // document's own file is taken back.
    const bool itsOwnFile = !record
        || (fromTrash ? record->isDeleted && record->filePath == entry.fromPath
                      : !record->isDeleted && record->filePath == entry.toPath);
    if (!itsOwnFile || !QFileInfo::exists(entry.toPath)) {
        if (putBackByThePerson(entry, record)) {
            record->isDeleted = false;
            m_library.writeDocument({ .record = &*record, .undone = &entry });
            return true;
        }
        // Marked undone all the same: a lost entry must not hide the batches before it.
        qCWarning(lcDocuments, "Undo could not restore %s: the file is gone",
            qUtf8Printable(QFileInfo(entry.fromPath).fileName()));
        m_library.writeDocument({ .undone = &entry });
        return false;
    }

    const bool renamed = entry.batch.startsWith(renamePrefix);
    FileStep step;
    step.action = renamed ? MovesInFlight::Action::rename : MovesInFlight::Action::move;
    step.from = entry.toPath;
    // Chosen before the note is written, so the note names where the file lands.
    step.to = DocumentFiling::freePath(entry.fromPath);
    if (fromTrash) {
        const auto info = trashInfo(entry.toPath, entry.fromPath);
        step.move = [&entry, &step](const FileMover::TemporaryCopyObserver &) {
            QDir().mkpath(QFileInfo(step.to).absolutePath());
            Trash::shared().restore(entry.toPath, step.to);
            return step.to;
        };
        step.moveBack = [&entry, info](const QString &reached, const FileMover::TemporaryCopyObserver &observer) {
            FileMover::shared().move(reached, entry.toPath, observer);
            if (info) {
                QFile restored(info->first);
                if (restored.open(QIODevice::NewOnly))
                    restored.write(info->second);
            }
        };
    } else {
        step.move = [&entry, &step](const FileMover::TemporaryCopyObserver &observer) {
            return moveTo(entry.toPath, step.to, observer);
        };
        step.moveBack = [&entry](const QString &reached, const FileMover::TemporaryCopyObserver &observer) {
            FileMover::shared().move(reached, entry.toPath, observer);
        };
    }

    moveAndStore(entry.uuid, step, [&](const QString &reached) {
        const QDateTime now = m_clock();
        const FileFacts *changedFacts = nullptr;
        if (record) {
            record->filePath = reached;
            record->fileName = QFileInfo(reached).fileName();
            if (fromTrash) {
                record->isDeleted = false;
            } else if (renamed) {
                record->organizedPath = reached;
                if (!record->tags.contains(Screenshot::userCorrectedTag))
                    record->tags.append(Screenshot::userCorrectedTag);
                if (facts) {
                    facts->proposedPath = reached;
                    facts->updatedAt = now;
                    changedFacts = &*facts;
                }
            } else {
                record->isOrganized = false;
                record->organizedPath = std::nullopt;
                if (facts) {
                    facts->status = FileFacts::Status::proposed;
                    facts->updatedAt = now;
                    changedFacts = &*facts;
                }
            }
        }
        m_library.writeDocument({ .record = record ? &*record : nullptr, .facts = changedFacts, .undone = &entry });
    });
    // The folders that filing made for the file and that it leaves empty go with it.
    if (!fromTrash)
        MadeFolders::removeEmpty(QFileInfo(entry.toPath).path());
    return true;
}
