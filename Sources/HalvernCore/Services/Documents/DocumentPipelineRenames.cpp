// Bringing the names of filed documents in line with the current naming rules, and putting
// back the renames of earlier rules. Every rename is a journalled move, so undo takes it back.

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentTitles.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Support/Logging.h"
#include "HalvernCore/Support/StoredForms.h"
#include "HalvernCore/Support/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

constexpr qint64 filedLimit = 50'000;

bool differsInCaseOnly(const QString &a, const QString &b)
{
    return a.toLower() == b.toLower();
}

} // namespace

QString DocumentPipeline::renameCaseOnly(const QString &from, const QString &to, const FileMover::TemporaryCopyObserver &observer)
{
    struct stat source = {};
    struct stat target = {};
    const bool targetThere = lstat(QFile::encodeName(to).constData(), &target) == 0;
    if (!targetThere) {
        // A file system that keeps letter case: one direct rename, which never replaces.
        FileMover::shared().move(from, to, observer);
        return to;
    }
    if (lstat(QFile::encodeName(from).constData(), &source) != 0 || source.st_dev != target.st_dev
        || source.st_ino != target.st_ino)
        throw FileOperationError(FileOperationError::Case::destinationTaken, EEXIST, QStringLiteral("rename"), from, to);
    // The file system ignores letter case, so the new name is the file itself: go round
    // through a name of our own.
    const QString temporary = from + renamingSuffix;
    FileMover::shared().move(from, temporary, observer);
    try {
        FileMover::shared().move(temporary, to, observer);
    } catch (...) {
        FileMover::shared().move(temporary, from, observer);
        throw;
    }
    return to;
}

qint64 DocumentPipeline::revertRenames(const QString &prefix)
{
    return revertRenames(prefix, passesGeneration.load());
}

qint64 DocumentPipeline::revertRenames(const QString &prefix, quint64 generation)
{
    QList<FileMove> moves;
    try {
        moves = m_library.movesInBatchesBeginning(prefix);
    } catch (const std::exception &) {
        moves.clear();
    }

    qint64 count = 0;
    for (const FileMove &move : std::as_const(moves)) {
        if (passStopped(generation))
            break;
        if (!QFileInfo::exists(move.toPath))
            continue;
        // Once the document has moved on, the file at the rename's place is another's.
        try {
            const std::optional<Screenshot> record = m_library.screenshot(move.uuid);
            if (record && (record->isDeleted || record->filePath != move.toPath))
                continue;
        } catch (const std::exception &) {
            continue;
        }
        try {
            const bool caseOnly = differsInCaseOnly(move.toPath, move.fromPath);
            const QString destination = caseOnly ? move.fromPath : DocumentFiling::freePath(move.fromPath);
            const FileStep step{ MovesInFlight::Action::rename, move.toPath, destination,
                [&](const FileMover::TemporaryCopyObserver &observer) {
                    return caseOnly ? renameCaseOnly(move.toPath, destination, observer)
                                    : moveTo(move.toPath, destination, observer);
                },
                [&](const QString &reached, const FileMover::TemporaryCopyObserver &observer) {
                    if (caseOnly)
                        renameCaseOnly(reached, move.toPath, observer);
                    else
                        FileMover::shared().move(reached, move.toPath, observer);
                } };
            moveAndStore(move.uuid, step, [&](const QString &reached) {
                std::optional<Screenshot> record = m_library.screenshot(move.uuid);
                std::optional<FileFacts> facts = m_library.facts(move.uuid);
                if (record) {
                    record->filePath = reached;
                    record->organizedPath = reached;
                    record->fileName = QFileInfo(reached).fileName();
                }
                if (facts)
                    facts->proposedPath = reached;
                m_library.writeDocument({ .record = record ? &*record : nullptr, .facts = facts ? &*facts : nullptr, .undone = &move });
            });
            ++count;
        } catch (const std::exception &error) {
            qCCritical(lcDocuments, "Revert skipped %s: %s", qUtf8Printable(move.toPath), qUtf8Printable(errorDescription(error)));
        }
    }
    return count;
}

std::optional<QString> DocumentPipeline::latestStandingMoveTarget(const QUuid &uuid) const
{
    std::optional<FileMove> latest;
    for (const FileMove &move : m_library.movesOf(uuid)) {
        if (!move.undoneAt && (!latest || move.at > latest->at))
            latest = move;
    }
    return latest ? std::optional(latest->toPath) : std::nullopt;
}

qint64 DocumentPipeline::renameFiledNow(const AppSettings &settings)
{
    return renameFiledNow(settings, passesGeneration.load());
}

qint64 DocumentPipeline::renameFiledNow(const AppSettings &settings, quint64 generation)
{
    const QString root = DocumentFiling::documentsRoot(settings);
    const QString batch = QStringLiteral("rename-v%1-").arg(rulesVersion) + StoredForms::uuidText(QUuid::createUuid());

    // Where each filed document lies, and nothing else: the pass runs beside the window's
    // loads and a burst of new files, and tens of thousands of whole records (or the whole
    // journal of moves) held at once would add to both. A document's moves, and then the
    // document itself, are read on their own when it may be renamed.
    QList<HalvernDatabase::DocumentPath> places;
    try {
        places = m_library.documentPaths(FileFacts::Status::filed, filedLimit);
    } catch (const std::exception &) {
        places.clear();
    }

    qint64 count = 0;
    for (const HalvernDatabase::DocumentPath &place : std::as_const(places)) {
        if (passStopped(generation))
            break;
        // A synced folder may lie inside the documents root: what filing would put below
        // its own Filed folder is not ours to rename either.
        if (!place.filePath.startsWith(root + u'/') || DocumentFiling::root(place.filePath, settings) != root
            || !QFileInfo::exists(place.filePath))
            continue;
        // Moved by hand since its latest standing move: where it lies is the person's choice.
        try {
            if (const std::optional<QString> reached = latestStandingMoveTarget(place.uuid);
                reached && *reached != place.filePath)
                continue;
        } catch (const std::exception &) {
            continue;
        }
        std::optional<FactsRow> stored;
        try {
            stored = storedDocument(place.uuid);
        } catch (const std::exception &) {
            continue;
        }
        // Changed since it was listed: moved, deleted or no longer filed.
        if (!stored || stored->item.isDeleted || stored->facts.status != FileFacts::Status::filed
            || stored->item.filePath != place.filePath)
            continue;
        const FactsRow &row = *stored;
        const Screenshot &record = row.item;
        // A copy keeps the name it arrived under: named like its original, it would pass for
        // the original in Clean Up, where it waits to go.
        if (record.tags.contains(Screenshot::userCorrectedTag) || record.tags.contains(Screenshot::duplicateTag))
            continue;

        const FileKind fileKind = fromRaw<FileKind>(row.facts.fileKind).value_or(FileKind::other);
        const DocumentFacts facts = DocumentUnderstanding::understand(record.ocrText.value_or(QString()),
            record.fileName, fileKind, row.facts.textSource, m_clock(), row.facts.kind());
        const std::optional<QString> proposed = DocumentFiling::proposedName(
            facts, record.fileName, record.createdAt, settings.dateInName, settings.namePattern);
        if (!proposed)
            continue;
        static const QRegularExpression trailingNumber(QStringLiteral(" \\d+$"));
        const QString proposedStem = withoutExtension(*proposed).remove(trailingNumber);
        const QString currentStem = withoutExtension(record.fileName).remove(trailingNumber);
        if (proposedStem == currentStem)
            continue;
        const std::optional<QString> title = DocumentUnderstanding::meaningfulTitle(record.fileName);
        const bool alike = lowerCaseLetters(proposedStem, true) == lowerCaseLetters(currentStem, true);
        if (title && !alike && !(row.facts.kind() == DocKind::identity && DocumentFiling::weakIDName(*title)))
            continue;

        const QString from = record.filePath;
        const QString target = QFileInfo(from).absolutePath() + u'/' + *proposed;
        const bool caseOnly = differsInCaseOnly(target, from);
        try {
            const QString destination = caseOnly ? target : DocumentFiling::freePath(target);
            const FileStep step{ MovesInFlight::Action::rename, from, destination,
                [&](const FileMover::TemporaryCopyObserver &observer) {
                    return caseOnly ? renameCaseOnly(from, destination, observer) : moveTo(from, destination, observer);
                },
                [&](const QString &reached, const FileMover::TemporaryCopyObserver &observer) {
                    if (caseOnly)
                        renameCaseOnly(reached, from, observer);
                    else
                        FileMover::shared().move(reached, from, observer);
                } };
            moveAndStore(record.uuid, step, [&](const QString &reached) {
                const QDateTime now = m_clock();
                Screenshot renamed = record;
                renamed.filePath = reached;
                renamed.organizedPath = reached;
                renamed.fileName = QFileInfo(reached).fileName();
                FileMove entry{ std::nullopt, record.uuid, from, reached, batch, now, std::nullopt };
                FileFacts stored = row.facts;
                stored.proposedPath = reached;
                stored.subject = facts.subject;
                stored.docDate = facts.docDate;
                stored.updatedAt = now;
                // Not a document the person corrected, trashed or moved since it was read.
                if (!m_library.writeDocumentIfUnchanged(row, { .record = &renamed, .move = &entry, .facts = &stored }))
                    throw HalvernError(QStringLiteral("the document changed while it was renamed"));
            });
            ++count;
        } catch (const std::exception &error) {
            qCCritical(lcDocuments, "Rename skipped %s: %s", qUtf8Printable(record.fileName), qUtf8Printable(errorDescription(error)));
        }
    }
    if (count >= 1)
        qCInfo(lcDocuments, "Renamed %lld filed files under rules v%lld", static_cast<long long>(count),
            static_cast<long long>(rulesVersion));
    return count;
}
