// The person's three corrections of one document: its kind, leaving it where it is, and
// the name it is to be filed under.

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Models/AppSettings.h"

#include <QFileInfo>

namespace {

// The tag is added once however many corrections follow. takeUpWhatWaitedForDisk leaves out
// records that carry it, so a corrected document is not queued again there.
void markCorrected(Screenshot &record)
{
    if (!record.tags.contains(Screenshot::userCorrectedTag))
        record.tags.append(Screenshot::userCorrectedTag);
}

} // namespace

// Gives both rows or nothing, so the corrections never work on a record without facts. The caller
// gets its own copy: a change lasts only once it goes through update and saveFacts.
std::optional<FactsRow> DocumentPipeline::storedDocument(const QUuid &uuid) const
{
    std::optional<Screenshot> record = m_library.screenshot(uuid);
    if (!record)
        return std::nullopt;
    std::optional<FileFacts> facts = m_library.facts(uuid);
    if (!facts)
        return std::nullopt;
    return FactsRow{ std::move(*facts), std::move(*record) };
}

// Reads the stored text again with the kind fixed by the person, then replaces the facts and the
// proposal. No file moves here. A filed document is accepted too, and its status becomes proposed
// or left.
void DocumentPipeline::relabel(const QUuid &uuid, DocKind kind)
{
    std::optional<FactsRow> document = storedDocument(uuid);
    if (!document)
        return;
    Screenshot &record = document->item;
    const FileFacts &earlier = document->facts;
    const AppSettings settings = AppSettings::shared();

    const FileKind fileKind = fromRaw<FileKind>(earlier.fileKind).value_or(FileKind::other);
    // Read as it was read on arrival: a scanned PDF's recognised text keeps its doubts.
    DocumentFacts understood = DocumentUnderstanding::understand(record.ocrText.value_or(QString()), record.fileName,
        fileKind, earlier.textSource, m_clock(), kind);
    // The person's choice counts as certain whatever the reading gave. It is set before targetFor,
    // which works from these facts.
    understood.confidence = 1.0;
    const std::optional<DocumentFiling::Target> target = targetFor(understood, record, settings);

    FileFacts facts(uuid, fileKind, understood, target ? std::optional(target->path) : std::nullopt,
        earlier.originalPath, target ? FileFacts::Status::proposed : FileFacts::Status::left);
    // The facts are built anew, so the reminder has to be carried over or saving them would lose
    // its ID.
    facts.reminderID = earlier.reminderID;
    record.category = category(kind);
    record.subcategory = toRaw(kind);
    record.confidence = 1.0;
    record.suggestedName = target ? std::optional(QFileInfo(target->path).fileName()) : std::nullopt;
    markCorrected(record);

    m_library.update(record);
    m_library.saveFacts(facts);
    postDocumentsChanged();
}

// With the status left, a later disk retry passes the document over, since it takes only proposed
// ones. The proposed path stays stored.
void DocumentPipeline::leave(const QUuid &uuid)
{
    std::optional<FactsRow> document = storedDocument(uuid);
    if (!document || document->facts.status == FileFacts::Status::filed)
        return;
    Screenshot &record = document->item;
    FileFacts &facts = document->facts;
    facts.status = FileFacts::Status::left;
    facts.updatedAt = m_clock();
    markCorrected(record);

    m_library.update(record);
    m_library.saveFacts(facts);
    postDocumentsChanged();
}

void DocumentPipeline::rename(const QUuid &uuid, const QString &name)
{
    std::optional<FactsRow> document = storedDocument(uuid);
    if (!document || document->facts.status == FileFacts::Status::filed)
        return;
    Screenshot &record = document->item;
    FileFacts &facts = document->facts;
    // sanitize also drops the dots at either end, so "." and ".." never become a name.
    const QString typed = DocumentFiling::sanitize(name.trimmed());
    if (typed.isEmpty())
        return;

    const QString extension = extensionOf(record.fileName);
    QString stem = typed;
    const QString typedExtension = extensionOf(typed);
    // The file keeps its own extension. For scan.pdf, a typed "Rent.PDF" loses four characters and
    // becomes "Rent.pdf", while "Rent.v2" becomes "Rent.v2.pdf".
    if (!extension.isEmpty() && typedExtension.compare(extension, Qt::CaseInsensitive) == 0)
        stem.chop(typedExtension.size() + 1);
    // The same cut as proposed names: whole characters, within what Linux takes.
    stem = DocumentFiling::fittingStem(stem, extension);
    // Checked again because the cuts above can use up a name that was not empty when typed.
    if (stem.isEmpty())
        return;
    const QString newName = extension.isEmpty() ? stem : stem + u'.' + extension;
    // Only the name changes: the proposed folder stays, or the file's present folder where nothing
    // was proposed.
    const QString folder = QFileInfo(facts.proposedPath.value_or(record.filePath)).absolutePath();

    facts.proposedPath = folder + u'/' + newName;
    facts.status = FileFacts::Status::proposed;
    facts.updatedAt = m_clock();
    record.suggestedName = newName;
    markCorrected(record);

    m_library.update(record);
    m_library.saveFacts(facts);
    // Posted after both writes, so whoever reads the library in answer finds record and facts in
    // step.
    postDocumentsChanged();
}
