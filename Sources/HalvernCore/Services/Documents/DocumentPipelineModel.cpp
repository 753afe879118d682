// The on-device model's pass over the documents the rules could not place. It runs as a
// coroutine on the main thread: the library's reads and writes go to the thread pool, each
// model answer is awaited, and every write is checked against what the person did meanwhile.

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Documents/DocumentModelReader.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

// Caps the rows read before isCandidate filters them, so documents already tried count towards it
// too.
constexpr qint64 candidateLimit = 50'000;
constexpr qsizetype minimumTextLength = 40; // characters
// Fifteen minutes, compared strictly: a document created 600,000 ms ago is fresh, one created
// exactly 900,000 ms ago is not.
constexpr qint64 autoFilingAgeMilliseconds = 900'000;
constexpr qsizetype refreshEvery = 15;

// The tried tag keeps later passes from asking about the same document again.
bool isCandidate(const FactsRow &row)
{
    return !row.item.tags.contains(DocumentModelReader::triedTag) && !row.item.tags.contains(Screenshot::userCorrectedTag);
}

} // namespace

void DocumentPipeline::askModelAboutUnsure()
{
    if (m_modelRunning || !DocumentModelReader::isAvailable())
        return;
    // Set before the coroutine starts, so a second call made while the pass is suspended returns
    // above.
    m_modelRunning = true;
    // Captures nothing: the closure dies when this function returns, while parameters are kept in
    // the coroutine's own frame across each suspension.
    auto run = [](DocumentPipeline *pipeline, QPointer<QObject> alive, AppSettings settings) -> QCoro::Task<> {
        QCoro::Task<qint64> pass = pipeline->modelPass(std::move(settings));
        const qint64 placed = co_await std::move(pass);
        // Checked before the pipeline is touched, since it may have been destroyed during the
        // await.
        if (!alive)
            co_return;
        pipeline->m_modelRunning = false;
        if (placed > 0)
            pipeline->postDocumentsChanged();
    };
    run(this, m_context.get(), AppSettings::shared());
}

// Settings come by value, so the whole pass works from one copy that outlives its suspensions.
// Returns how many documents gained a stored proposal.
QCoro::Task<qint64> DocumentPipeline::modelPass(AppSettings settings)
{
    // The pass stops between documents once the pipeline is gone or the app quits.
    const QPointer<QObject> alive = m_context.get();
    // Read before the first suspension, so passStopped is asked about the generation the pass
    // began under.
    const quint64 generation = passesGeneration.load();
    HalvernDatabase &library = m_library;

    QList<FactsRow> rows;
    try {
        auto query = [&library] { return library.documents(FileFacts::Status::review, std::nullopt, candidateLimit); };
        QCoro::Task<QList<FactsRow>> reading = runInBackground(std::move(query), m_passes.get());
        rows = co_await std::move(reading);
    } catch (const std::exception &) {
        // A failed read becomes an empty list: the loop does not run and the pass returns 0.
        rows.clear();
    }
    rows.removeIf([](const FactsRow &row) { return !isCandidate(row); });
    std::stable_sort(rows.begin(), rows.end(),
        [](const FactsRow &a, const FactsRow &b) { return a.item.createdAt > b.item.createdAt; });

    qint64 placed = 0;
    // A model whose server went away mid-pass leaves the rest untried, for the pass that
    // starts when it is back.
    for (qsizetype position = 0;
         position < rows.size() && alive && !passStopped(generation) && DocumentModelReader::isAvailable(); ++position) {
        const FactsRow &row = rows[position];
        const QString text = row.item.ocrText.value_or(QString());
        Screenshot record = row.item;
        // Only the copy is tagged. The row stays as it was read, because the conditional writes
        // below are checked against it. Both of those writes carry the tag.
        record.tags.append(DocumentModelReader::triedTag);

        std::optional<DocumentModelReader::Reading> reading;
        // Text under 40 characters is not sent to the model, yet the document still ends up tagged
        // as tried.
        if (DocumentText::characterCount(text) >= minimumTextLength) {
            try {
                QCoro::Task<std::optional<DocumentModelReader::Reading>> asking
                    = DocumentModelReader::read(text, record.fileName);
                reading = co_await std::move(asking);
            } catch (const std::exception &) {
                // An error counts as no reading, so the document is tagged below like one the
                // model could not place.
                reading.reset();
            }
        }
        // Leaving here writes nothing, so this document stays untagged and a later pass can take
        // it up.
        if (!alive || passStopped(generation))
            break;
        const FileKind fileKind = fromRaw<FileKind>(row.facts.fileKind).value_or(FileKind::other);
        const std::optional<DocumentFacts> understood = reading
            ? DocumentModelReader::facts(*reading, text, record.fileName, fileKind, row.facts.textSource, m_clock())
            : std::nullopt;
        if (!understood) {
            // Capturing locals by reference holds because the coroutine awaits the write, keeping
            // its frame alive meanwhile.
            auto tag = [&library, &row, &record] { library.writeDocumentIfUnchanged(row, { .record = &record }); };
            try {
                QCoro::Task<> tagging = runInBackground(std::move(tag), m_passes.get());
                co_await std::move(tagging);
            } catch (const std::exception &) {
            }
            continue;
        }

        const std::optional<DocumentFiling::Target> target = targetFor(*understood, record, settings);
        // A target makes the document proposed. Without one it stays in review, though the new
        // kind and confidence are still stored.
        FileFacts facts(record.uuid, fileKind, *understood, target ? std::optional(target->path) : std::nullopt,
            row.facts.originalPath, target ? FileFacts::Status::proposed : FileFacts::Status::review);
        // The facts are built anew, so the identifier is carried over by hand; without it the
        // document would be reminded again when filed.
        facts.reminderID = row.facts.reminderID;
        record.category = category(understood->kind);
        record.subcategory = toRaw(understood->kind);
        record.confidence = understood->confidence;
        record.suggestedName = target ? std::optional(QFileInfo(target->path).fileName()) : std::nullopt;

        bool stored = false;
        try {
            auto store = [&library, &row, &record, &facts] {
                return library.writeDocumentIfUnchanged(row, { .record = &record, .facts = &facts });
            };
            QCoro::Task<bool> storing = runInBackground(std::move(store), m_passes.get());
            stored = co_await std::move(storing);
        } catch (const std::exception &) {
            stored = false;
        }
        // A document that changed meanwhile, or whose write failed, is neither counted nor filed.
        if (!stored || !alive)
            continue;

        if (target) {
            ++placed;
            const bool fresh = record.createdAt.msecsTo(m_clock()) < autoFilingAgeMilliseconds;
            if (settings.autoFileNewDocuments && mayFileOnArrival() && understood->kind != DocKind::installer
                && fresh) {
                try {
                    // Without a batch given, each document filed here gets a batch of its own.
                    // Errors in moving it are caught inside fileProposed.
                    fileProposed(QSet<QString>{ facts.id() }, std::nullopt, true);
                } catch (const std::exception &) {
                    // It stays proposed, ready to be filed by the person.
                }
            }
        }
        // Positions start at 0, so this comes true at 14, 29, 44 and so on, for documents that
        // were stored.
        if (position % refreshEvery == refreshEvery - 1)
            postDocumentsChanged();
    }
    // The total is the candidates left after filtering, including those not reached if the pass
    // stopped early.
    qCInfo(lcModel, "Model placed %lld of %lld unsure files", static_cast<long long>(placed),
        static_cast<long long>(rows.size()));
    co_return placed;
}
