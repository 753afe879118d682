/*
 * Backs the model's three service interfaces with the real database, document pipeline and engine.
 * The database and the pipeline are held as functions that are called on each use, so building the
 * services opens neither. Library reads mostly go through a WindowRows made for that one call, and
 * errors pass to the caller except in trash. The defaults are built by over() with the shared
 * instances, and then gain the save dialog.
 */
#include "HalvernApp/Documents/DocumentsServices.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/WindowRows.h"
#include "HalvernApp/Platform/SavePanel.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"

#include <QApplication>

namespace {

// Midnight in local time, whatever zone the moment is in: 22:30 UTC on 3 May, seen from UTC+2,
// gives 4 May 00:00. firstCounts and firstRows both use it, so the Coming Up figure and its rows
// start from the same point.
QDateTime todaysStart(const QDateTime &now)
{
    return QDateTime(now.toLocalTime().date(), QTime(0, 0));
}

class DatabaseLibrary : public DocumentsLibrary
{
public:
    // Opened on first use, so a library that cannot be opened reads as empty.
    explicit DatabaseLibrary(std::function<HalvernDatabase &()> database)
        : m_database(std::move(database))
    {
    }

    // The cutoff is worked out from the limit first and then bounds the read. The text reads below
    // do the same, so the same limit should be passed to both for the texts to fit the rows.
    QList<FactsRow> documents(qint64 limit) override
    {
        const WindowRows rows(m_database());
        return rows.documents(rows.cutoff(limit));
    }
    // The base version reads all the rows and hands them over as one page; here the receiver goes
    // down to the read itself, so they need not be in memory together.
    void eachDocumentPage(qint64 limit, const std::function<void(QList<FactsRow> page)> &received) override
    {
        const WindowRows rows(m_database());
        rows.documents(rows.cutoff(limit), 2000, received);
    }
    std::optional<QString> latestBatch() override { return m_database().latestBatch(); }
    qint64 standingFilingMoves(qint64 limit) override { return m_database().standingFilingMoves(limit); }
    QList<Screenshot> screenshots(qint64 limit) override
    {
        return WindowRows(m_database()).screenshots(limit);
    }
    void eachScreenshot(qint64 limit, const std::function<void(Screenshot record)> &received) override
    {
        WindowRows(m_database()).eachScreenshot(limit, received);
    }
    QHash<QString, QString> shotTexts(qint64 limit, qsizetype characters) override
    {
        return WindowRows(m_database()).screenshotTexts(limit, characters);
    }
    // Replaces the base version, which first builds a hash of all the texts. The receiver runs
    // during the read, so what it throws comes out through here.
    void eachShotText(qint64 limit, qsizetype characters, const TextReceiver &received) override
    {
        WindowRows(m_database()).eachScreenshotText(limit, characters, received);
    }
    std::optional<Screenshot> wholeShot(const QUuid &uuid) override { return m_database().screenshot(uuid); }
    InstalledApps::Map installedApps() override { return InstalledApps::list(); }
    // Each call looks for the programs again and makes a new lookup; a caller that wants to keep
    // one must hold on to it.
    std::shared_ptr<InstalledPackages::Lookup> installedPackages() override
    {
        return std::make_shared<InstalledPackages::Lookup>(InstalledPackages::Programs::found());
    }

    std::optional<QHash<FilesPlace, qint64>> firstCounts(const QDateTime &now, qint64 limit) override
    {
        // The call gives a cutoff and the counts; only the counts are needed here.
        const WindowRows::Counts counts = WindowRows(m_database()).cutoffAndCounts(limit, todaysStart(now)).second;
        QHash<FilesPlace, qint64> places{
            {FilesPlace::ready(), counts.byStatus.value(FileFacts::Status::proposed)},
            {FilesPlace::notSure(), counts.byStatus.value(FileFacts::Status::review)},
            {FilesPlace::recent(), counts.byStatus.value(FileFacts::Status::filed)},
            {FilesPlace::comingUp(), counts.comingUp},
            {FilesPlace::all(), counts.all},
        };
        // Adds one place per document kind. A kind with no documents still gets an entry, so its
        // figure reads as 0 rather than as unknown.
        for (Screenshot::Category label : FilesPlace::kinds)
            places.insert(FilesPlace::kind(label), counts.byCategory.value(label));
        return places;
    }
    std::optional<QList<FactsRow>> firstRows(const FilesPlace &place, const QDateTime &now, qint64 limit,
                                             qint64 count) override
    {
        // A page starts with no restriction set here, and each branch narrows it. The place for
        // all documents matches no branch and so keeps the defaults. The count is how many rows to
        // give, while the limit bounds the documents they are picked from.
        WindowRows::Page page;
        page.rows = count;
        if (place == FilesPlace::ready()) {
            page.status = FileFacts::Status::proposed;
        } else if (place == FilesPlace::notSure()) {
            page.status = FileFacts::Status::review;
        } else if (place == FilesPlace::recent()) {
            page.status = FileFacts::Status::filed;
            page.order = WindowRows::Page::Order::filedLately;
        } else if (place == FilesPlace::comingUp()) {
            page.order = WindowRows::Page::Order::comingSoonest;
            // Bounded by midnight and not by the present moment, so that at 15:00 something dated
            // 09:00 today is not cut off.
            page.from = todaysStart(now);
        } else if (const std::optional<Screenshot::Category> label = place.label(); label && place.which() == FilesPlace::Case::kind) {
            // The label alone is not enough to get here, because a screenshot place can carry one
            // too; the test of the case keeps those out.
            page.category = *label;
        } else if (place != FilesPlace::all()) {
            // Clean Up needs every row; the screenshot places list no documents.
            return std::nullopt;
        }
        return WindowRows(m_database()).firstRows(page, limit);
    }
    QHash<QString, QString> texts(qint64 limit, std::optional<FileFacts::Status> status,
                                  qsizetype characters) override
    {
        const WindowRows rows(m_database());
        return rows.texts(rows.cutoff(limit), status, characters);
    }
    void eachText(qint64 limit, std::optional<FileFacts::Status> status, qsizetype characters,
                  const TextReceiver &received) override
    {
        const WindowRows rows(m_database());
        rows.eachText(rows.cutoff(limit), status, characters, received);
    }

private:
    std::function<HalvernDatabase &()> m_database;
};

// Passes each call on to the pipeline, fetched anew through the function, and copies its result
// into the interface's own type.
class PipelineActions : public DocumentActions
{
public:
    explicit PipelineActions(std::function<DocumentPipeline &()> pipeline)
        : m_pipeline(std::move(pipeline))
    {
    }

    Moved fileProposed(const std::optional<QSet<QString>> &uuids, const std::optional<QString> &batch,
                       bool notify) override
    {
        const DocumentPipeline::FilingResult result = m_pipeline().fileProposed(uuids, batch, notify);
        return {result.batch, result.count};
    }
    Moved trash(const QSet<QString> &uuids) override
    {
        // Keeps the interface's promise not to throw. A failure comes back as an empty batch and a
        // count of 0, so the caller should go by the count.
        try {
            const DocumentPipeline::FilingResult result = m_pipeline().trashBatch(uuids);
            return {result.batch, result.count};
        } catch (const std::exception &) {
            // Only opening the library can fail here: nothing was trashed.
            return {};
        }
    }
    qint64 undo(const std::optional<QString> &batch) override { return m_pipeline().undo(batch); }
    void relabel(const QUuid &uuid, DocKind kind) override { m_pipeline().relabel(uuid, kind); }
    void leave(const QUuid &uuid) override { m_pipeline().leave(uuid); }
    void rename(const QUuid &uuid, const QString &name) override { m_pipeline().rename(uuid, name); }

private:
    std::function<DocumentPipeline &()> m_pipeline;
};

// Takes no accessor, unlike the other two: it goes to the shared engine even when over() is given
// another database.
class EngineLabels : public ShotLabels
{
public:
    Screenshot relabel(const Screenshot &record, Screenshot::Category label) override
    {
        return HalvernCoreEngine::shared().relabel(record, label);
    }
    Screenshot undoRelabel(const Screenshot &before, const Screenshot &current) override
    {
        return HalvernCoreEngine::shared().undoRelabel(before, current);
    }
};

}

DocumentsServices DocumentsServices::defaults()
{
    // shared() is called inside the lambdas, so neither instance is touched until a service is
    // first used.
    DocumentsServices services
        = over([]() -> HalvernDatabase & { return HalvernDatabase::shared(); },
               []() -> DocumentPipeline & { return DocumentPipeline::shared(); });
    // The active window is looked up when the dialog is asked for, not when the services are
    // built.
    services.chooseSaveLocation = [](const QString &proposedName, const QString &filter) {
        return SavePanel::choose(QApplication::activeWindow(), proposedName, filter);
    };
    return services;
}

DocumentsServices DocumentsServices::over(std::function<HalvernDatabase &()> database,
                                          std::function<DocumentPipeline &()> pipeline)
{
    // chooseSaveLocation stays empty here. Calling an empty std::function throws, so a caller must
    // test it first.
    DocumentsServices services;
    services.library = std::make_shared<DatabaseLibrary>(std::move(database));
    services.actions = std::make_shared<PipelineActions>(std::move(pipeline));
    services.labels = std::make_shared<EngineLabels>();
    return services;
}
