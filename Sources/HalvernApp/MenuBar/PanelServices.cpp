#include "HalvernApp/MenuBar/PanelServices.h"

#include "HalvernApp/Documents/CleanUp.h"
#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

namespace {

class LibraryReads : public PanelLibrary
{
public:
    LibraryReads(std::function<HalvernDatabase &()> library, PanelLibrary::Installed installed)
        : m_library(std::move(library))
        , m_installed(std::move(installed))
    {
    }

    HalvernDatabase::DocumentSummary documentSummary() override { return countedSummary().summary; }

    HalvernDatabase::CountedSummary countedSummary() override
    {
        HalvernDatabase::CountedSummary counted = m_library().countedDocumentSummary();
        // The few installers among the ready ones are looked at one by one: those of something
        // installed wait in Clean Up, not in Ready to File.
        if (counted.summary.installers > 0) {
            const QList<FactsRow> installers = m_library().documents(
                FileFacts::Status::proposed, QSet<DocKind>{ DocKind::installer }, counted.summary.installers);
            counted.summary.ready -= inCleanUp(installers).size();
        }
        return counted;
    }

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
        const QList<FactsRow> rows = m_library().documents(FileFacts::Status::proposed, std::nullopt, limit);
        // An installer of something installed waits in Clean Up, to go: File All leaves it
        // where it is, as the window's Ready to File does.
        QList<FactsRow> installers;
        const QString installer = toRaw(DocKind::installer);
        for (const FactsRow &row : rows) {
            if (row.facts.docKind == installer)
                installers.append(row);
        }
        const QHash<QString, QString> waiting = inCleanUp(std::move(installers));
        QStringList identifiers;
        for (const FactsRow &row : rows) {
            if (!waiting.contains(row.id()))
                identifiers.append(row.id());
        }
        return identifiers;
    }

private:
    // Of these installers, those Clean Up lists, with its reasons, by identifier.
    QHash<QString, QString> inCleanUp(QList<FactsRow> installers) const
    {
        if (installers.isEmpty())
            return {};
        InstalledPackages::Lookup packages(m_installed.packagePrograms);
        return CleanUp::find(documentRows(std::move(installers)), InstalledApps::list(m_installed.appFolders), &packages)
            .reasons;
    }

    std::function<HalvernDatabase &()> m_library;
    PanelLibrary::Installed m_installed;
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

PanelLibrary::Installed PanelLibrary::Installed::found()
{
    return {InstalledApps::applicationFolders(), InstalledPackages::Programs::found()};
}

std::shared_ptr<PanelLibrary> PanelLibrary::over(std::function<HalvernDatabase &()> library, Installed installed)
{
    return std::make_shared<LibraryReads>(std::move(library), std::move(installed));
}

std::shared_ptr<PanelPipeline> PanelPipeline::standard()
{
    return over([]() -> DocumentPipeline & { return DocumentPipeline::shared(); });
}

std::shared_ptr<PanelPipeline> PanelPipeline::over(std::function<DocumentPipeline &()> pipeline)
{
    return std::make_shared<PipelineCalls>(std::move(pipeline));
}
