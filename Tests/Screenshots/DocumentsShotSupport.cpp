/*
 * Supplies the document services and the frame widget behind the screenshots. shotServices starts
 * from services over the demo database, swaps or wraps the library to suit the state wanted, and
 * replaces the actions with ones that change nothing. ShotFrame builds its model from those
 * services and lays out the views placed in it. The context's demo library must outlive the
 * services, which refer to its database.
 */
#include "DocumentsShotSupport.h"

#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include <stdexcept>

namespace {

// Each override answers as a library with nothing in it; texts is not overridden, so the base
// class's version serves.
class NoLibrary : public DocumentsLibrary
{
public:
    QList<FactsRow> documents(qint64) override { return {}; }
    std::optional<QString> latestBatch() override { return std::nullopt; }
    qint64 standingFilingMoves(qint64) override { return 0; }
    QList<Screenshot> screenshots(qint64) override { return {}; }
    std::optional<Screenshot> wholeShot(const QUuid &) override { return std::nullopt; }
    InstalledApps::Map installedApps() override { return {}; }
};

// The demo library with texts of the shot's own for some documents, or with its proposals
// filed already.
class ChangedLibrary : public DocumentsLibrary
{
public:
    // The texts are keyed by document id. Holding the wrapped library by shared pointer keeps it
    // alive once the services point to this wrapper instead.
    ChangedLibrary(std::shared_ptr<DocumentsLibrary> library, QHash<QString, QString> texts, bool withoutProposals)
        : m_library(std::move(library))
        , m_texts(std::move(texts))
        , m_withoutProposals(withoutProposals)
    {
    }
    QList<FactsRow> documents(qint64 limit) override
    {
        // The limit is applied before the proposed rows are dropped, so fewer rows than the limit
        // can come back.
        QList<FactsRow> rows = m_library->documents(limit);
        if (m_withoutProposals)
            rows.removeIf([](const FactsRow &row) { return row.facts.status == FileFacts::Status::proposed; });
        return rows;
    }
    std::optional<QString> latestBatch() override { return m_library->latestBatch(); }
    qint64 standingFilingMoves(qint64 limit) override { return m_library->standingFilingMoves(limit); }
    QList<Screenshot> screenshots(qint64 limit) override { return m_library->screenshots(limit); }
    std::optional<Screenshot> wholeShot(const QUuid &uuid) override { return m_library->wholeShot(uuid); }
    InstalledApps::Map installedApps() override { return m_library->installedApps(); }
    QHash<QString, QString> texts(qint64 limit, std::optional<FileFacts::Status> status, qsizetype characters) override
    {
        QHash<QString, QString> texts = m_library->texts(limit, status, characters);
        // The shot's own texts replace those read for the same ids, and they are added whatever
        // the status, limit or length asked for.
        texts.insert(m_texts);
        return texts;
    }

private:
    std::shared_ptr<DocumentsLibrary> m_library;
    QHash<QString, QString> m_texts;
    bool m_withoutProposals;
};

// Files nothing and trashes nothing: shots only look.
class LookingOnly : public DocumentActions
{
public:
    Moved fileProposed(const std::optional<QSet<QString>> &uuids, const std::optional<QString> &batch, bool) override
    {
        // Echoes the batch and the number of documents asked for, so the caller gets an answer
        // though nothing was moved; without a set of ids the number is 0.
        return {batch.value_or(QString()), uuids ? uuids->size() : 0};
    }
    Moved trash(const QSet<QString> &) override { return {}; }
    qint64 undo(const std::optional<QString> &) override { return 0; }
    void relabel(const QUuid &, DocKind) override {}
    void leave(const QUuid &) override {}
    void rename(const QUuid &, const QString &) override {}
};

}

DocumentsServices shotServices(const ShotContext &context, ShotFrame::Library library)
{
    // The database is captured by reference. The pipeline getter throws, so a shot that does reach
    // for the pipeline fails loudly.
    DocumentsServices services = DocumentsServices::over(
        [&database = context.library.database()]() -> HalvernDatabase & { return database; },
        []() -> DocumentPipeline & { throw std::logic_error("shots do not act on documents"); });
    if (library == ShotFrame::Library::empty)
        services.library = std::make_shared<NoLibrary>();
    if (library == ShotFrame::Library::allFiled)
        services.library = std::make_shared<ChangedLibrary>(services.library, QHash<QString, QString>(), true);
    if (library == ShotFrame::Library::guessed) {
        QHash<QString, QString> texts;
        // Files a text under the document's id, found by its file name; a name the demo library
        // lacks is skipped.
        const auto read = [&](const char *file, const char *text) {
            if (const auto document = context.library.document(QString::fromLatin1(file)))
                texts.insert(document->id(), QString::fromLatin1(text));
        };
        read("document(3).pdf", "Receipt for invoice 4471-B, please keep for your records");
        read("IMG_4402.pdf", "Payslip, net pay for March. Tax year 2025");
        // The wrapper takes its share of the current library before the pointer is replaced, so
        // calls still reach the demo data.
        services.library = std::make_shared<ChangedLibrary>(services.library, texts, false);
    }
    services.actions = std::make_shared<LookingOnly>();
    return services;
}

ShotFrame::ShotFrame(const ShotContext &context, Library library)
    : m_timers(context.now)
{
    // m_timers is set up in the initializer list, from the context's fixed time, because the model
    // is handed it here.
    m_model = std::make_unique<DocumentsModel>(shotServices(context, library), m_timers);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

ShotFrame::~ShotFrame()
{
    // The views must go while m_model still exists: left to the QWidget destructor, they would be
    // deleted only after this class's members. Only direct children are listed, since each deletes
    // its own children and a nested widget would otherwise be deleted twice.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}
