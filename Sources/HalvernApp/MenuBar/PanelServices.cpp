#include "HalvernApp/MenuBar/PanelServices.h"

#include "HalvernCore/Services/DocumentPipeline.h"

namespace {

class LibraryReads : public PanelLibrary
{
public:
    explicit LibraryReads(std::function<HalvernDatabase &()> library)
        : m_library(std::move(library))
    {
    }

    HalvernDatabase::DocumentSummary documentSummary() override { return m_library().documentSummary(); }
    HalvernDatabase::CountedSummary countedSummary() override { return m_library().countedDocumentSummary(); }

    QList<Screenshot> newestRecords(qint64 limit) override
    {
        HalvernDatabase::ListingQuery query;
        query.limit = limit;
        query.sortBy = SortField::createdAt;
        query.sortOrder = SortOrder::descending;
        // The rows show a name, a time and a thumbnail read from the file: no feature print.
        query.detail = HalvernDatabase::Detail::listing;
        return m_library().allScreenshots(query);
    }

    QStringList proposedDocuments(qint64 limit) override
    {
        QStringList identifiers;
        for (const FactsRow &row : m_library().documents(FileFacts::Status::proposed, std::nullopt, limit))
            identifiers.append(row.id());
        return identifiers;
    }

private:
    std::function<HalvernDatabase &()> m_library;
};

class PipelineCalls : public PanelPipeline
{
public:
    explicit PipelineCalls(std::function<DocumentPipeline &()> pipeline)
        : m_pipeline(std::move(pipeline))
    {
    }

    qint64 fileProposed(const QSet<QString> &uuids, const QString &batch, bool notify) override
    {
        return m_pipeline().fileProposed(uuids, batch, notify).count;
    }

    void undo(const QString &batch) override { m_pipeline().undo(batch); }

private:
    std::function<DocumentPipeline &()> m_pipeline;
};

}

std::shared_ptr<PanelLibrary> PanelLibrary::standard()
{
    return over([]() -> HalvernDatabase & { return HalvernDatabase::shared(); });
}

std::shared_ptr<PanelLibrary> PanelLibrary::over(std::function<HalvernDatabase &()> library)
{
    return std::make_shared<LibraryReads>(std::move(library));
}

std::shared_ptr<PanelPipeline> PanelPipeline::standard()
{
    return over([]() -> DocumentPipeline & { return DocumentPipeline::shared(); });
}

std::shared_ptr<PanelPipeline> PanelPipeline::over(std::function<DocumentPipeline &()> pipeline)
{
    return std::make_shared<PipelineCalls>(std::move(pipeline));
}
