#pragma once

// The library database: one SQLite file, "Tallowin/Tallowin.sqlite" in the user's data
// folder, holding a row per file read ("screenshots"), its full-text entry
// ("screenshots_fts"), the facts of each document ("file_facts") and the journal of every
// move ("file_moves"). HalvernDatabase owns the one connection for the whole process; every
// operation is synchronous on the caller's thread and serialised by that connection, and
// every database error reaches the caller unchanged.

#include "HalvernCore/Database/DatabaseQueue.h"
#include "HalvernCore/Database/FactsRow.h"
#include "HalvernCore/Database/FileFacts.h"
#include "HalvernCore/Database/FileMove.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Models/SortField.h"
#include "HalvernCore/Platform/NotificationCenter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class CorrectionStore;

// A hand-labelled record's feature print, for the look-alike vote.
struct ConfirmedExample
{
    ConfirmedExample(std::optional<qint64> id, Screenshot::Category category, QList<float> vector)
        : id(id)
        , category(category)
        , vector(std::move(vector))
    {
    }

    std::optional<qint64> id;
    Screenshot::Category category;
    QList<float> vector;
};

// Figures over the whole library. "Live" rows are those not marked deleted.
struct DatabaseStats
{
    qint64 totalScreenshots = 0; // live rows
    qint64 organizedCount = 0; // this and the next four count deleted rows too
    qint64 favoritesCount = 0;
    qint64 archivedCount = 0;
    qint64 withOCRCount = 0;
    qint64 withEmbeddingsCount = 0;
    QMap<Screenshot::Category, qint64> byCategory; // live rows per label
    qint64 totalSizeBytes = 0; // of live rows

    // The total size in decimal units, as file sizes are shown ("1.5 MB").
    QString formattedSize() const;
};

// A stored feature print back as numbers: 32-bit floats in the machine's byte order; none
// when the length is not a multiple of 4.
std::optional<QList<float>> toFloatArray(const QByteArray &bytes);

// Positions at which two texts of equal length differ, counted in user-perceived
// characters; the largest 64-bit value when their lengths differ.
qint64 hammingDistance(const QString &left, const QString &right);

class HalvernDatabase
{
public:
    // The library as the app opens it, on first use: LegacyMigration's folder move, the
    // folder, the connection settings, the migrations and the full-text table. Throws
    // LibraryOpenError (or the DatabaseError of the connection) when it cannot be opened;
    // the opening is tried once per process and later calls throw the same error again.
    static HalvernDatabase &shared();

    // The library inside the given data folder, opened as shared() opens its own (tests use
    // temporary folders), posting its CountsChange notices to changeCenter (see setChangeCenter),
    // and there too, once, the notice that SQLite finds the file damaged.
    explicit HalvernDatabase(const QString &applicationSupport,
                             NotificationCenter *changeCenter = &NotificationCenter::shared());
    ~HalvernDatabase();
    HalvernDatabase(const HalvernDatabase &) = delete;
    HalvernDatabase &operator=(const HalvernDatabase &) = delete;

    QString path() const;

    // Accesses: the work runs on the caller's thread with the connection to itself.
    template <typename Work> auto read(Work &&work) const { return m_queue->read(std::forward<Work>(work)); }
    // The library cannot tell what such work changes, so its document figures are posted as to
    // be counted again (see CountsChange).
    template <typename Work> auto write(Work &&work)
    {
        QMutexLocker locker(&m_countsMutex);
        if constexpr (std::is_void_v<std::invoke_result_t<Work, Database &>>) {
            m_queue->write(std::forward<Work>(work));
            announce(std::nullopt);
        } else {
            auto result = m_queue->write(std::forward<Work>(work));
            announce(std::nullopt);
            return result;
        }
    }
    // Calls observer with every statement as it runs (diagnostics and tests).
    void setStatementObserver(std::function<void(const QString &sql)> observer);

    // Records and their full-text entries

    // Stores the record as a new row and sets its id; a row with the same uuid is replaced.
    void insert(Screenshot &record);
    // Overwrites the row with the record's id; throws RecordNotFound without an id or row.
    void update(const Screenshot &record);
    // Removes the row with the record's id and its full-text entry; no row is no error.
    void remove(const Screenshot &record);
    // remove, and the document facts of the record's uuid with it, in one write.
    void removeWithFacts(const Screenshot &record);
    // Rows marked deleted are found too.
    std::optional<Screenshot> screenshot(const QUuid &uuid) const;
    std::optional<Screenshot> screenshot(qint64 id) const;

    // The FTS5 pattern for a search text: each word quoted as a prefix phrase, all of them
    // required; none when the text holds no word. No input can reach FTS5's own syntax. Only
    // the first 32 words, within the first 256 characters, are searched; NUL separates words.
    static std::optional<QString> ftsPattern(const QString &text);
    // The words of that pattern, unquoted, in the search form the index holds its texts in.
    static QStringList ftsWords(const QString &text);
    // The same words as an index made before that form holds them, with only their
    // compatibility characters folded: the older index a rebuild reads meanwhile.
    static QStringList olderIndexWords(const QString &text);

    // Listing and search

    // How much of each record a listing reads.
    enum class Detail {
        whole,
        listing, // without the feature print, entities, code blocks and redaction regions
    };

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
        // Listing detail leaves the feature print and the other large fields out.
        Detail detail = Detail::whole;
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
    // The paths held by rows marked deleted and by no other row, each with the content
    // hashes of those rows.
    QHash<QString, QSet<QString>> deletedOnlyFileHashes() const;
    // Screenshot rows only (no documents), the newest row per path whose file exists.
    LibraryCounts libraryCounts() const;

    // True for a project name shaped like a host or file name ("example.com", "notes.txt").
    static bool looksLikeHostName(const QString &project);

    // Health and tidying

    struct LibraryHealth
    {
        qint64 total = 0; // as libraryCounts: live screenshot rows with a file, one per path
        qint64 missingFiles = 0; // live rows of any kind whose file is gone
        qint64 duplicateRows = 0; // live rows whose existing path an earlier (newer) row took
        qint64 handLabelled = 0; // live rows tagged "user-corrected"
        qint64 needsReview = 0; // libraryCounts' figure for the label unknown

        bool operator==(const LibraryHealth &) const = default;
    };

    // Which of the (row id, path) pairs, in order of preference, are missing on disk and
    // which repeat the path of an earlier pair. Paths that differ only in Unicode
    // normalisation are the same path; letter case matters.
    struct TidyPlan
    {
        QList<qint64> missing;
        QList<qint64> duplicates;

        bool operator==(const TidyPlan &) const = default;
    };
    static TidyPlan tidyPlan(const QList<std::pair<qint64, QString>> &rows);

    LibraryHealth libraryHealth() const;
    // Clears host-like project names, retires the rows of missing files and the repeats of
    // a path (hand-labelled and newer rows are kept first), then rebuilds the full-text
    // table. Returns the number of rows retired.
    qint64 tidyLibrary();
    // Empties the full-text table and refills it from every live row; ends a rebuild of an
    // older library's index that was under way.
    void rebuildFTS();

    // The rebuild of an older library's full-text index into the current form, which runs in
    // batches after opening. Searches meanwhile read the old index for the records not yet
    // done; a batch is one write, so a kill loses at most the batch under way.
    struct FullTextProgress
    {
        qint64 done = 0; // records indexed so far
        qint64 total = 0; // records the library held when the rebuild began

        bool operator==(const FullTextProgress &) const = default;
    };
    // None once the index is in the current form.
    std::optional<FullTextProgress> fullTextRebuild() const;
    // Indexes the next batch of records; at the last one the old index is dropped. Gives the
    // progress after the batch, none when the rebuild is done (or there was none).
    std::optional<FullTextProgress> rebuildFullTextStep(qint64 batchSize = 500);
    // Samples every index for the query planner, as after the migrations.
    void refreshStatistics();
    // refreshStatistics when the planner's figures are missing or the library has since grown
    // or shrunk by half; returns whether it ran.
    bool refreshStatisticsIfStale();

    // Maintenance

    // Removes the "user-corrected" tag from every record, then forgets the corrections
    // remembered in that store; labels stay as they are.
    void forgetHandLabels(CorrectionStore &corrections);
    // Drops every record and the full-text table and builds the schema again; the document
    // facts and the move journal are kept.
    void reset();
    // Compacts the file; runs outside any transaction.
    void vacuum();
    // Compacts the file when at least `share` of its pages are free, and says whether it did:
    // a compaction rewrites the whole file, which for a large library takes minutes and as
    // much disk again.
    bool vacuumIfSparse(double share);

    // Similarity

    // Live hand-labelled records with a feature print of our model and a usable label.
    QList<ConfirmedExample> confirmedExamples() const;
    // Live records whose print is at least threshold similar (cosine), most similar first.
    // Throws HalvernError for a negative limit.
    QList<std::pair<Screenshot, double>> screenshotsNearEmbedding(
        const QByteArray &featurePrint, qint64 limit, double threshold) const;
    // The first live record with the same content hash, then every live record whose
    // perceptual hash is within (1 - threshold) x 64 differing characters.
    QList<Screenshot> findDuplicates(const Screenshot &record, double threshold) const;
    QStringList allProjects() const;
    QStringList allTags() const;
    DatabaseStats stats() const;
    // Deletes the rows of organised live records created more than days ago; their
    // full-text entries and files stay. Returns the number of rows deleted. The age is
    // counted back from now, the caller's clock.
    qint64 deleteOldOriginals(qint64 days, const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Document facts and the move journal

    // The menu-bar panel's document figures.
    struct DocumentSummary
    {
        qint64 ready = 0; // proposed and waiting to be filed
        qint64 filed = 0; // with a standing move that is not a move to the Trash
        qint64 copies = 0; // repeating the content of another document
        qint64 installers = 0; // of the ready ones, installers (the app may count some as done with)

        bool operator==(const DocumentSummary &) const = default;
        DocumentSummary &operator+=(const DocumentSummary &other);
    };

    // What one committed write did to the document figures, posted after it as
    // Notifications::documentCountsChanged with this as the object. The changes of one library
    // are numbered without gaps in the order they were committed, so whoever keeps the figures
    // can add them up from a countedDocumentSummary() on and notice one it missed.
    struct CountsChange
    {
        quint64 library = 0; // which open library wrote it
        qint64 sequence = 0; // one more than the change before
        // How each figure moved; none for a change too broad to follow record by record (a
        // tidy, a reset, a write of the caller's own): count again.
        std::optional<DocumentSummary> delta;
    };
    // The figures with the number of the last change they include.
    struct CountedSummary
    {
        DocumentSummary summary;
        quint64 library = 0;
        qint64 sequence = 0;
    };

    // The first live record with that content hash at another path whose file still exists.
    std::optional<Screenshot> item(const QString &withHash, const QString &otherThan) const;
    // Journals the move and sets its id.
    void recordMove(FileMove &move);

    // What one action on a document stores. Each part that is given is written, all in one
    // write access: either everything is stored or nothing is.
    struct DocumentWrite
    {
        Screenshot *record = nullptr; // updated by its id; inserted (and its id set) without one
        FileMove *move = nullptr; // journalled (its id set)
        const FileFacts *facts = nullptr; // saved as saveFacts does
        const FileMove *undone = nullptr; // marked undone now
    };
    void writeDocument(const DocumentWrite &change);
    // writeDocument, but only while the document is still as a background pass read it: its
    // record live, not tagged "user-corrected" and at the same path, its facts of the same
    // status. The check reads inside the same write access, so nothing the person does can
    // slip in between. Gives false, writing nothing, when the document changed.
    bool writeDocumentIfUnchanged(const FactsRow &expected, const DocumentWrite &change);
    // Updates the facts row of the uuid, or inserts it when there is none.
    void saveFacts(const FileFacts &facts);
    std::optional<FileFacts> facts(const QUuid &uuid) const;
    // Marks the move undone now; a move without id changes nothing.
    void markUndone(const FileMove &move);
    // The batch of the newest standing move.
    std::optional<QString> latestBatch() const;
    // The standing moves of the batch, newest first.
    QList<FileMove> moves(const QString &batch) const;
    // The standing moves of every batch whose name begins with the prefix, newest first.
    QList<FileMove> movesInBatchesBeginning(const QString &prefix) const;
    // The newest moves first, undone ones included.
    QList<FileMove> moveHistory(qint64 limit) const;
    // Of the newest moves, those that stand and put a file away (not into the Trash).
    qint64 standingFilingMoves(qint64 limit) const;
    // The document's moves, newest first, undone ones included.
    QList<FileMove> movesOf(const QUuid &uuid) const;
    // Points the record at the path its file now lies at, after the person moved it: the
    // record is read again inside one write access and only its filePath and fileName
    // change (its full-text entry with them). A record that is gone or marked deleted is
    // left alone; returns whether the record was changed.
    bool relocateFile(const QUuid &uuid, const QString &filePath);
    // Documents of live records, newest document date (else record creation) first; an
    // empty set of kinds is no filter.
    QList<FactsRow> documents(std::optional<FileFacts::Status> status,
        const std::optional<QSet<DocKind>> &kinds, qint64 limit, Detail detail = Detail::whole) const;
    // Live records that are not documents (no kind, or an empty one), newest first: the
    // limit counts only them.
    QList<Screenshot> screenshotRecords(qint64 limit, Detail detail) const;
    // Where a document lies and what it is: the few columns learning the person's folders
    // reads, without the record's text or the facts' other fields.
    struct DocumentPlace
    {
        QUuid uuid;
        QString filePath;
        QString fileName;
        qint64 fileSize = 0;
        QString docKind; // as stored; see FileFacts::kind
        std::optional<QString> sender;
    };
    // As documents() lists them, newest document date first.
    QList<DocumentPlace> documentPlaces(std::optional<FileFacts::Status> status, qint64 limit) const;
    // The same documents by identifier and path alone: what a pass over tens of thousands of
    // them holds while it reads each one whole in turn.
    struct DocumentPath
    {
        QUuid uuid;
        QString filePath;
    };
    QList<DocumentPath> documentPaths(std::optional<FileFacts::Status> status, qint64 limit) const;
    DocumentSummary documentSummary() const;
    // documentSummary() as of a known change: no write commits between the moment its reading
    // begins and the moment the sequence is taken.
    CountedSummary countedDocumentSummary() const;
    // Where the library posts its CountsChange notices from now on; none posts nothing. Set before the library is used from other threads.
    void setChangeCenter(NotificationCenter *center);
    // Documents per label, with "proposed" and "upcoming" (a due or expiry date from now on).
    QMap<QString, qint64> documentCounts() const;

    // The record's columns a listing reads, each named as its field; the listing detail reads
    // the large ones as empty, and so do the columns of alsoLeftOut (name, then the SQL of
    // the empty value).
    static QString recordColumns(const QString &table, Detail detail, const QHash<QString, QString> &alsoLeftOut = {});
    // The record as the library keeps it: its text folded, whoever read it. Returns `record`
    // itself when folding changes nothing, else the folded copy it leaves in `folded`.
    static const Screenshot &inStoredForm(const Screenshot &record, std::optional<Screenshot> &folded);
    // The rows of a statement that reads every column of the facts, then the record's, then
    // `trailing` columns of its own, which `eachRow` reads as each row is decoded.
    static QList<FactsRow> factsRows(Database &database, const QString &sql, const QVariantList &arguments,
                                     int trailing = 0, const std::function<void(const Statement &)> &eachRow = {});

private:
    // The record's row and full-text entry, and its facts too when asked, in one followed write.
    void removeRecord(const Screenshot &record, bool withFacts);
    // The writes of one row each, inside the caller's write access.
    static qint64 insertRow(Database &database, const Screenshot &record);
    static void updateRow(Database &database, const Screenshot &record);
    static qint64 insertMoveRow(Database &database, const FileMove &move);
    static void saveFactsRow(Database &database, const FileFacts &facts);
    static void markUndoneRow(Database &database, const FileMove &move);
    static std::optional<Screenshot> fetchRecord(Database &database, const QUuid &uuid);
    static std::optional<FileFacts> fetchFacts(Database &database, const QUuid &uuid);
    bool writeDocumentWhere(const DocumentWrite &change, const std::function<bool(Database &)> &condition);
    // Writes the record's one full-text entry, under the record's rowid, inside the caller's
    // write access.
    static void updateFTS(Database &database, const Screenshot &record, qint64 recordId);
    // The search words of a text already folded: the first 32, within 256 characters.
    static QStringList wordsOf(const QString &text);

    // A write whose effect on the document figures is worked out from the records it touches:
    // touched names them (read inside the write, before work runs); the figures of those
    // records are read before and after the work, and a change that moved any is announced.
    void followedWrite(const std::function<QList<QUuid>(Database &)> &touched,
                       const std::function<void(Database &)> &work);
    // Numbers the change and posts it; the caller holds m_countsMutex and has committed.
    void announce(const std::optional<DocumentSummary> &delta);

    std::unique_ptr<DatabaseQueue> m_queue;
    // Held from before a write that can move the figures until its change is announced, and
    // by a counted read until its snapshot has begun: the two cannot interleave.
    mutable QRecursiveMutex m_countsMutex; // recursive, so a nested access is refused, not deadlocked
    qint64 m_countsSequence = 0;
    // The figures as of change m_keptSummary->sequence, kept up to date by the followed
    // writes; dropped by a change too broad to follow, and counted whole at the next read.
    mutable std::optional<CountedSummary> m_keptSummary;
    quint64 m_libraryNumber = 0;
    NotificationCenter *m_changeCenter = nullptr;
    // Where the damage notice goes; read on the thread of the access that met the damage.
    std::atomic<NotificationCenter *> m_damageCenter = nullptr;
};

Q_DECLARE_METATYPE(HalvernDatabase::CountsChange)
