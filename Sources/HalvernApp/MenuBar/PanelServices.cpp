#include "PanelServices.h"

#include "Services/DocumentPipeline.h"

namespace {

class LibraryReads : public PanelLibrary
{
public:
    HalvernDatabase::DocumentSummary documentSummary() override
    {
        return HalvernDatabase::shared().documentSummary();
    }

    QList<Screenshot> newestRecords(qint64 limit) override
    {
        HalvernDatabase::ListingQuery query;
        query.limit = limit;
        query.sortBy = SortField::createdAt;
        query.sortOrder = SortOrder::descending;
        return HalvernDatabase::shared().allScreenshots(query);
    }

    QStringList proposedDocuments(qint64 limit) override
    {
        QStringList identifiers;
        for (const FactsRow &row : HalvernDatabase::shared().documents(FileFacts::Status::proposed, std::nullopt, limit))
            identifiers.append(row.id());
        return identifiers;
    }
};

class PipelineCalls : public PanelPipeline
{
public:
    qint64 fileProposed(const QSet<QString> &uuids, const QString &batch, bool notify) override
    {
        return DocumentPipeline::shared().fileProposed(uuids, batch, notify).count;
    }

    void undo(const QString &batch) override { DocumentPipeline::shared().undo(batch); }
};

}

std::shared_ptr<PanelLibrary> PanelLibrary::standard()
{
    return std::make_shared<LibraryReads>();
}

std::shared_ptr<PanelPipeline> PanelPipeline::standard()
{
    return std::make_shared<PipelineCalls>();
}
