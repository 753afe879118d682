#include "DocumentsShotSupport.h"

#include "Services/DocumentPipeline.h"

#include <stdexcept>

namespace {

class NoLibrary : public DocumentsLibrary
{
public:
    QList<FactsRow> documents(qint64) override { return {}; }
    std::optional<QString> latestBatch() override { return std::nullopt; }
    QList<FileMove> moveHistory(qint64) override { return {}; }
    QList<Screenshot> screenshots(qint64) override { return {}; }
    InstalledApps::Map installedApps() override { return {}; }
};

// Files nothing and trashes nothing: shots only look.
class LookingOnly : public DocumentActions
{
public:
    Moved fileProposed(const std::optional<QSet<QString>> &uuids, const std::optional<QString> &batch, bool) override
    {
        return {batch.value_or(QString()), uuids ? uuids->size() : 0};
    }
    Moved trash(const QSet<QString> &) override { return {}; }
    qint64 undo(const std::optional<QString> &) override { return 0; }
    void relabel(const QUuid &, DocKind) override {}
    void leave(const QUuid &) override {}
    void rename(const QUuid &, const QString &) override {}
};

}

DocumentsServices shotServices(const ShotContext &context, bool emptyLibrary)
{
    DocumentsServices services = DocumentsServices::over(
        [&database = context.library.database()]() -> HalvernDatabase & { return database; },
        []() -> DocumentPipeline & { throw std::logic_error("shots do not act on documents"); });
    if (emptyLibrary)
        services.library = std::make_shared<NoLibrary>();
    services.actions = std::make_shared<LookingOnly>();
    return services;
}

ShotFrame::ShotFrame(const ShotContext &context, Library library)
    : m_timers(context.now)
{
    m_model = std::make_unique<DocumentsModel>(shotServices(context, library == Library::empty), m_timers);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

ShotFrame::~ShotFrame()
{
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}
