#pragma once

// The library database: one SQLite file, "Tallowin/Tallowin.sqlite" in the user's data
// folder, holding a row per file read ("screenshots"), its full-text entry
// ("screenshots_fts"), the facts of each document ("file_facts") and the journal of every
// move ("file_moves"). HalvernDatabase owns the one connection for the whole process; every
// operation is synchronous on the caller's thread and serialised by that connection, and
// every database error reaches the caller unchanged.

#include "DatabaseQueue.h"
#include "Models/Screenshot.h"
#include "Models/SortField.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class HalvernDatabase
{
public:
    // The library as the app opens it, on first use: LegacyMigration's folder move, the
    // folder, the connection settings, the migrations and the full-text table. Throws
    // LibraryOpenError (or the DatabaseError of the connection) when it cannot be opened;
    // the opening is tried once per process and later calls throw the same error again.
    static HalvernDatabase &shared();

    // The library inside the given data folder, opened as shared() opens its own (tests use
    // temporary folders).
    explicit HalvernDatabase(const QString &applicationSupport);
    ~HalvernDatabase();
    HalvernDatabase(const HalvernDatabase &) = delete;
    HalvernDatabase &operator=(const HalvernDatabase &) = delete;

    QString path() const;

    // Accesses: the work runs on the caller's thread with the connection to itself.
    template <typename Work> auto read(Work &&work) const { return m_queue->read(std::forward<Work>(work)); }
    template <typename Work> auto write(Work &&work) { return m_queue->write(std::forward<Work>(work)); }
    // Calls observer with every statement as it runs (diagnostics and tests).
    void setStatementObserver(std::function<void(const QString &sql)> observer);

    // Records and their full-text entries

    // Stores the record as a new row and sets its id; a row with the same uuid is replaced.
    void insert(Screenshot &record);
    // Overwrites the row with the record's id; throws RecordNotFound without an id or row.
    void update(const Screenshot &record);
    // Removes the row with the record's id and its full-text entry; no row is no error.
    void remove(const Screenshot &record);
    // Rows marked deleted are found too.
    std::optional<Screenshot> screenshot(const QUuid &uuid) const;
    std::optional<Screenshot> screenshot(qint64 id) const;

    // The FTS5 pattern for a search text: each word quoted as a prefix phrase, all of them
    // required; none when the text holds no word. No input can reach FTS5's own syntax.
    static std::optional<QString> ftsPattern(const QString &text);

    // Listing and search

    struct DateRange
    {
        QDateTime lowerBound; // both bounds included
        QDateTime upperBound;
    };

    // The arguments of allScreenshots; an absent optional means no condition of that kind.
    struct ListingQuery
    {
        std::optional<Screenshot::Category> category;
        std::optional<QString> project;
        // "needs-review" stands for the records labelled unknown.
        std::optional<QString> collection;
        std::optional<QString> tag;
        std::optional<bool> isFavorite;
        std::optional<bool> isArchived;
        std::optional<DateRange> dateRange;
        std::optional<QString> searchQuery;
        qint64 limit = 0;
        qint64 offset = 0;
        SortField sortBy = SortField::createdAt;
        SortOrder sortOrder = SortOrder::descending;
    };

    // The menu-bar panel's figures.
    struct LibraryCounts
    {
        qint64 total = 0;
        qint64 favorites = 0;
        QMap<Screenshot::Category, qint64> byCategory;
        QStringList projects;

        bool operator==(const LibraryCounts &) const = default;
    };

    // The rows not marked deleted that meet every condition, sorted and paged in SQL. A
    // search takes at most 5,000 full-text matches.
    QList<Screenshot> allScreenshots(const ListingQuery &query) const;
    qint64 countScreenshots(std::optional<Screenshot::Category> category, std::optional<QString> project,
        std::optional<bool> isFavorite, std::optional<bool> isArchived) const;
    // Every filePath in the library, deleted rows included.
    QSet<QString> knownFilePaths() const;
    // Screenshot rows only (no documents), the newest row per path whose file exists.
    LibraryCounts libraryCounts() const;

    // True for a project name shaped like a host or file name ("example.com", "notes.txt").
    static bool looksLikeHostName(const QString &project);

private:
    // Writes the record's one full-text entry inside the caller's write access.
    static void updateFTS(Database &database, const Screenshot &record);

    std::unique_ptr<DatabaseQueue> m_queue;
};
