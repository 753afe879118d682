#pragma once

// What the documents window's model uses of the core, as three small interfaces: the
// library reads of a load (run off the main thread), the document pipeline's actions and
// the engine's screenshot relabel with its put-back (both on the main thread). The app's
// come from defaultServices(); tests hand in fakes.

#include "HalvernCore/Database/FactsRow.h"
#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernApp/Platform/InstalledApps.h"
#include "HalvernApp/Platform/InstalledPackages.h"
#include "HalvernApp/Documents/FilesPlace.h"

#include <QDateTime>
#include <QHash>

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class DocumentPipeline;
class HalvernDatabase;

// The reads of one load. Any thread, one load at a time per model; each may throw.
class DocumentsLibrary
{
public:
    virtual ~DocumentsLibrary() = default;

    // Documents of live records with every status and kind: the newest limit by when they
    // came in, newest first, compact (no recognised text, feature print, entities, code or
    // redactions).
    virtual QList<FactsRow> documents(qint64 limit) = 0;
    // The same rows in pages, each handed over as read, so a caller that keeps only some
    // of them never holds them all twice.
    virtual void eachDocumentPage(qint64 limit, const std::function<void(QList<FactsRow> page)> &received)
    {
        received(documents(limit));
    }
    virtual std::optional<QString> latestBatch() = 0;
    // Of the newest moves, those that stand and put a file away (not into the Trash).
    virtual qint64 standingFilingMoves(qint64 limit) = 0;
    // Live records that are not documents, newest first, as lean as the documents: without
    // their recognised text either.
    virtual QList<Screenshot> screenshots(qint64 limit) = 0;
    // The same records, handed over one at a time as read.
    virtual void eachScreenshot(qint64 limit, const std::function<void(Screenshot record)> &received)
    {
        for (Screenshot &record : screenshots(limit))
            received(std::move(record));
    }
    // The start of the recognised text of the records screenshots() gives, by identifier;
    // empty when those records carry it.
    virtual QHash<QString, QString> shotTexts(qint64 limit, qsizetype characters)
    {
        Q_UNUSED(limit) Q_UNUSED(characters) return {};
    }
    // A record of screenshots(), whole as stored (its text, entities, code and redactions,
    // which a write of the lean record would clear); none when it is gone.
    virtual std::optional<Screenshot> wholeShot(const QUuid &uuid) = 0;
    virtual InstalledApps::Map installedApps() = 0;
    // A lookup of what the package managers have installed, asked only as installers need
    // it; none where no package manager is asked.
    virtual std::shared_ptr<InstalledPackages::Lookup> installedPackages() { return nullptr; }

    // For a window that opens: the first rows of one list of the documents a load reads at
    // most, in its order, then the figure of every list but Clean Up from one aggregate over
    // them, so the first screen shows before the counts and both before the whole load. None
    // when this library cannot give them cheaply; the window then waits for the whole load.
    virtual std::optional<QHash<FilesPlace, qint64>> firstCounts(const QDateTime &now, qint64 limit)
    {
        Q_UNUSED(now) Q_UNUSED(limit) return std::nullopt;
    }
    virtual std::optional<QList<FactsRow>> firstRows(const FilesPlace &place, const QDateTime &now, qint64 limit,
                                                     qint64 rows)
    {
        Q_UNUSED(place) Q_UNUSED(now) Q_UNUSED(limit) Q_UNUSED(rows) return std::nullopt;
    }
    // The start of the recognised text of the documents a load reads (of one status when
    // given), by identifier, for rows that documents() gives without their text. Empty when
    // the rows carry it.
    virtual QHash<QString, QString> texts(qint64 limit, std::optional<FileFacts::Status> status, qsizetype characters)
    {
        Q_UNUSED(limit) Q_UNUSED(status) Q_UNUSED(characters) return {};
    }
    // The texts of texts() and shotTexts(), handed over one at a time (identifier, text): a
    // caller that keeps a form of its own never holds all of them twice.
    using TextReceiver = std::function<void(const QString &identifier, const QString &text)>;
    virtual void eachText(qint64 limit, std::optional<FileFacts::Status> status, qsizetype characters,
                          const TextReceiver &received)
    {
        const QHash<QString, QString> all = texts(limit, status, characters);
        for (auto text = all.cbegin(); text != all.cend(); ++text)
            received(text.key(), text.value());
    }
    virtual void eachShotText(qint64 limit, qsizetype characters, const TextReceiver &received)
    {
        const QHash<QString, QString> all = shotTexts(limit, characters);
        for (auto text = all.cbegin(); text != all.cend(); ++text)
            received(text.key(), text.value());
    }
};

// The document pipeline's actions. Main thread, but for fileProposed, which File All runs
// on a worker; each throws what the pipeline throws.
class DocumentActions
{
public:
    struct Moved
    {
        QString batch; // the journal batch of the moves
        qint64 count = 0;
    };

    virtual ~DocumentActions() = default;

    virtual Moved fileProposed(const std::optional<QSet<QString>> &uuids, const std::optional<QString> &batch,
                               bool notify) = 0;
    // Never throws.
    virtual Moved trash(const QSet<QString> &uuids) = 0;
    virtual qint64 undo(const std::optional<QString> &batch) = 0;
    virtual void relabel(const QUuid &uuid, DocKind kind) = 0;
    virtual void leave(const QUuid &uuid) = 0;
    virtual void rename(const QUuid &uuid, const QString &name) = 0;
};

// The engine's relabel of a screenshot and its one-step put-back. Main thread; both throw.
class ShotLabels
{
public:
    virtual ~ShotLabels() = default;

    virtual Screenshot relabel(const Screenshot &record, Screenshot::Category label) = 0;
    virtual Screenshot undoRelabel(const Screenshot &before, const Screenshot &current) = 0;
};

// Asks where to save a file: the proposed name, a filter such as "CSV (*.csv)". None when
// the person cancels.
using SaveLocationChooser = std::function<std::optional<QString>(const QString &proposedName, const QString &filter)>;

struct DocumentsServices
{
    std::shared_ptr<DocumentsLibrary> library;
    std::shared_ptr<DocumentActions> actions;
    std::shared_ptr<ShotLabels> labels;
    SaveLocationChooser chooseSaveLocation;

    // The shared library, pipeline and engine, and the desktop's save dialog.
    static DocumentsServices defaults();
    // A library and a pipeline of the caller's, reached on first use; no save dialog.
    static DocumentsServices over(std::function<HalvernDatabase &()> database,
                                  std::function<DocumentPipeline &()> pipeline);
};
