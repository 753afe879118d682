// A new document's road: hashing, reading and understanding off the main thread, the
// same-content check, then finishing: destination, label, status, filing at once, the
// store, the reminder, the model pass for the unsure, and the post.

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentReader.h"
#include "HalvernCore/Documents/DocumentTitles.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "HalvernCore/Platform/RegularFile.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"
#include "HalvernCore/Services/Screenshots/OrganizationService.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"
#include "HalvernCore/Support/StoredForms.h"
#include "HalvernCore/Support/Errors.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutex>
#include <QPointer>

#include <cmath>

namespace {

const QString unknownMimeType = QStringLiteral("application/octet-stream");
constexpr double imageDocumentConfidence = 0.7;

// By the name's extension only: the contents of a new download are not trusted to say.
QString mimeTypeOf(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix();
    if (extension.isEmpty())
        return unknownMimeType;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : unknownMimeType;
}

QStringList tagsOf(const DocumentFacts &facts, bool duplicate)
{
    QStringList tags{ toRaw(facts.kind) };
    if (facts.sender)
        tags.append(*facts.sender);
    if (duplicate)
        tags.append(Screenshot::duplicateTag);
    return tags;
}

} // namespace

// The turn of one content: taken by awaiting it, given on to the next arrival of that
// content (from the event loop, never from inside the one that ends) when it goes.
class DocumentPipeline::ContentTurn
{
public:
    ContentTurn(DocumentPipeline &pipeline, QString hash)
        : m_pipeline(&pipeline)
        , m_hash(std::move(hash))
    {
    }
    ContentTurn(const ContentTurn &) = delete;
    ContentTurn &operator=(const ContentTurn &) = delete;

    ~ContentTurn()
    {
        if (!m_held || !m_alive)
            return;
        const auto waiting = m_pipeline->m_contentsUnderWay.find(m_hash);
        if (waiting->isEmpty()) {
            m_pipeline->m_contentsUnderWay.erase(waiting);
            return;
        }
        const std::coroutine_handle<> next = waiting->takeFirst();
        QMetaObject::invokeMethod(m_alive, [next] { next.resume(); }, Qt::QueuedConnection);
    }

    // What is awaited to hold the turn.
    struct Taking
    {
        ContentTurn *turn;

        bool await_ready() const
        {
            DocumentPipeline &pipeline = *turn->m_pipeline;
            turn->m_alive = pipeline.m_context.get();
            turn->m_held = true;
            if (pipeline.m_contentsUnderWay.contains(turn->m_hash))
                return false;
            pipeline.m_contentsUnderWay.insert(turn->m_hash, {});
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            turn->m_pipeline->m_contentsUnderWay[turn->m_hash].append(handle);
        }
        void await_resume() const {}
    };
    Taking take() { return { this }; }

private:
    DocumentPipeline *m_pipeline;
    QString m_hash;
    QPointer<QObject> m_alive; // none once the pipeline is gone
    bool m_held = false;
};

QCoro::Task<ProcessingPipeline::ProcessingResult> DocumentPipeline::process(QString path, FileKind kind)
{
    // A new arrival is a sign the disk may have room again: what an earlier failure left
    // proposed is tried once more (runs on by itself).
    if (!m_waitingForDisk.isEmpty())
        fileWhatWaitsForDisk();
    auto hashing = [path] { return sha256(path); };
    QCoro::Task<QString> hashTask = runInBackground(std::move(hashing));
    const QString hash = co_await std::move(hashTask);
    ContentTurn turn(*this, hash);
    co_await turn.take();

    Screenshot record = ProcessingPipeline::createScreenshotRecord(path, hash, std::nullopt, std::nullopt);
    record.mimeType = mimeTypeOf(record.fileName);
    record.width = 0;
    record.height = 0;

    QString text;
    // A scanned PDF's text is recognised, as an image's is: its misread marks are no money.
    DocumentUnderstanding::TextSource source = DocumentUnderstanding::TextSource::typed;
    try {
        QCoro::Task<DocumentReader::ReadText> reading = DocumentReader::readWithSource(path, kind);
        DocumentReader::ReadText read = co_await std::move(reading);
        text = std::move(read.text);
        source = read.source;
    } catch (const std::exception &) {
        text.clear(); // an unreadable file is read as no text
    }
    const QString fileName = QFileInfo(path).fileName();
    // The library's copy is looked up on the same pool thread right after understanding, off
    // the main thread (a content many records share makes that read long), with no return
    // to the main thread in between.
    auto understanding = [text, fileName, kind, source, now = m_clock(), library = &m_library, hash, path] {
        std::pair<DocumentFacts, std::optional<Screenshot>> understood{
            DocumentUnderstanding::understand(text, fileName, kind, source, now), std::nullopt };
        try {
            understood.second = library->item(hash, path);
        } catch (const std::exception &) {
        }
        return understood;
    };
    QCoro::Task<std::pair<DocumentFacts, std::optional<Screenshot>>> understandTask
        = runInBackground(std::move(understanding));
    std::pair<DocumentFacts, std::optional<Screenshot>> understood = co_await std::move(understandTask);
    DocumentFacts facts = std::move(understood.first);
    const std::optional<Screenshot> duplicate = std::move(understood.second);
    if (!duplicate && kind == FileKind::other && text.isEmpty())
        facts.confidence = 0;
    QCoro::Task<ProcessingPipeline::ProcessingResult> finishing = finish(record, text, facts, kind, duplicate);
    co_return co_await std::move(finishing);
}

QCoro::Task<ProcessingPipeline::ProcessingResult> DocumentPipeline::processImage(Screenshot record, QString text)
{
    const QString fileName = QFileInfo(record.filePath).fileName();
    auto understanding = [text, fileName, now = m_clock()] {
        return DocumentUnderstanding::understand(text, fileName, FileKind::image, now);
    };
    QCoro::Task<DocumentFacts> understandTask = runInBackground(std::move(understanding));
    DocumentFacts facts = co_await std::move(understandTask);
    // "not at least" so that a confidence that is no number is a photo too.
    if (facts.kind == DocKind::other || !(facts.confidence >= imageDocumentConfidence))
        facts = photoReading(fileName);
    QCoro::Task<ProcessingPipeline::ProcessingResult> finishing
        = finish(std::move(record), std::move(text), facts, FileKind::image, std::nullopt);
    co_return co_await std::move(finishing);
}

QCoro::Task<ProcessingPipeline::ProcessingResult> DocumentPipeline::finish(
    Screenshot record, QString text, DocumentFacts facts, FileKind kind, std::optional<Screenshot> duplicateOf)
{
    // A confidence that is no number cannot be stored; it is no confidence at all.
    if (std::isnan(facts.confidence))
        facts.confidence = 0;
    const AppSettings settings = AppSettings::shared();
    const QString arrivalPath = record.filePath;
    const QString arrivalName = QFileInfo(arrivalPath).fileName();
    const QString root = DocumentFiling::root(arrivalPath, settings);

    std::optional<QString> destination;
    if (duplicateOf) {
        destination = root + QStringLiteral("/Duplicates/") + arrivalName;
    } else if (const auto target = DocumentFiling::target(facts, arrivalName,
                   facts.docDate.value_or(record.createdAt), root, settings, FilingProfile::current())) {
        destination = target->path;
    }

    record.ocrText = text.isEmpty() ? std::nullopt : std::optional(text);
    record.category = facts.shouldFile() ? category(facts.kind) : Screenshot::Category::unknown;
    record.subcategory = toRaw(facts.kind);
    record.confidence = facts.confidence;
    record.suggestedName = destination ? std::optional(QFileInfo(*destination).fileName()) : std::nullopt;
    record.tags = tagsOf(facts, duplicateOf.has_value());

    FileFacts::Status status = FileFacts::Status::left;
    if (destination)
        status = FileFacts::Status::proposed;
    else if (facts.kind == DocKind::other && !text.isEmpty())
        status = FileFacts::Status::review;
    FileFacts stored(record.uuid, kind, facts, destination, arrivalPath, status);

    const bool fileAtOnce = settings.autoFileNewDocuments && mayFileOnArrival() && (facts.shouldFile() || duplicateOf)
        && facts.kind != DocKind::installer && destination
        && isFresh(arrivalPath, m_clock());
    const auto result = [&] {
        return ProcessingPipeline::ProcessingResult{ true, record, duplicateOf.has_value(),
            duplicateOf ? std::optional(ProcessingPipeline::DuplicateType::exact) : std::nullopt, nullptr };
    };
    // The move and the library write run off the main thread: a move across devices copies
    // the whole file, and a write waits for the disk.
    bool filed = false;
    bool waitsForDisk = false;
    if (fileAtOnce) {
        const QDateTime now = m_clock();
        FileMove entry{ std::nullopt, record.uuid, arrivalPath, {},
            QStringLiteral("auto-") + StoredForms::uuidText(QUuid::createUuid()), now, std::nullopt };
        bool storing = false;
        auto filing = [&] {
            // Arrivals finishing at once take their free names one after another. Once the
            // file lies at its name no other arrival can take it, so the library write and
            // the notes after the move run beside the next arrival's filing.
            static QMutex naming;
            QMutexLocker locker(&naming);
            const QString target = DocumentFiling::freePath(*destination);
            const FileStep step{ MovesInFlight::Action::move, arrivalPath, target,
                [&](const FileMover::TemporaryCopyObserver &observer) {
                    const QString reached = moveTo(arrivalPath, target, observer);
                    locker.unlock();
                    return reached;
                },
                [&](const QString &reached, const FileMover::TemporaryCopyObserver &observer) {
                    FileMover::shared().move(reached, arrivalPath, observer);
                } };
            moveAndStore(record.uuid, step, [&](const QString &reached) {
                storing = true;
                Screenshot moved = record;
                moved.filePath = reached;
                moved.fileName = QFileInfo(reached).fileName();
                moved.organizedPath = reached;
                moved.isOrganized = true;
                moved.organizedAt = now;
                FileFacts filedFacts = stored;
                filedFacts.status = FileFacts::Status::filed;
                entry.toPath = reached;
                m_library.writeDocument({ .record = &moved, .move = &entry, .facts = &filedFacts });
                record = moved;
                stored = filedFacts;
            });
        };
        try {
            co_await runInBackground(std::move(filing));
            filed = true;
        } catch (const std::exception &error) {
            // A failed library write has put the file back; its error is the caller's.
            if (storing)
                throw;
            qCCritical(lcDocuments, "Could not file %s: %s", qUtf8Printable(arrivalName), qUtf8Printable(errorDescription(error)));
            waitsForDisk = isDiskFailure(std::current_exception());
        }
    }
    if (!filed) {
        // The mark outlives the run, so a restart takes the filing up again.
        if (waitsForDisk)
            record.tags.append(Screenshot::waitsForDiskTag);
        // What was read may have been swapped for a link or a pipe since: a record must never
        // point at one.
        auto writing = [&] {
            if (!RegularFile::isRegular(arrivalPath))
                return false;
            m_library.writeDocument({ .record = &record, .facts = &stored });
            return true;
        };
        const bool written = co_await runInBackground(std::move(writing));
        if (!written) {
            qCWarning(lcDocuments, "Dropped %s: it was replaced by a link or another file that is not a regular file while it was read",
                qUtf8Printable(arrivalName));
            co_return ProcessingPipeline::ProcessingResult{ false, std::nullopt, false, std::nullopt, nullptr };
        }
        // Only once it is stored: a try that finds no record takes the document for gone.
        if (waitsForDisk)
            waitForDisk(record.uuid, *destination);
    }

    if (filed) {
        tagFile(record.filePath, category(facts.kind));
        const QPointer<QObject> alive = m_context.get();
        QCoro::Task<std::optional<QString>> asking = m_lifeAdmin.addReminder(stored, record.filePath, m_clock());
        const std::optional<QString> reminderID = co_await std::move(asking);
        if (!alive)
            co_return result();
        if (reminderID)
            keepReminder(record.uuid, *reminderID);
    }

    qCInfo(lcDocuments, "Document %s: %s -> %s [%s %f]", qUtf8Printable(toRaw(stored.status)),
        qUtf8Printable(arrivalName), qUtf8Printable(record.fileName), qUtf8Printable(toRaw(facts.kind)),
        facts.confidence);
    if (stored.status == FileFacts::Status::review)
        askModelAboutUnsure();
    postDocumentsChanged();
    co_return result();
}
