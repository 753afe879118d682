#include "HalvernCore/Database/LibraryMigrations.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernCore/Support/Logging.h"

#include <sqlite3.h>

#include <cstdio>

namespace {

// clang-format off
const char *const screenshotsTable = R"(CREATE TABLE IF NOT EXISTS screenshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT NOT NULL UNIQUE ON CONFLICT REPLACE,
    filePath TEXT NOT NULL,
    fileName TEXT NOT NULL,
    fileSize INTEGER NOT NULL,
    createdAt DATETIME NOT NULL,
    modifiedAt DATETIME NOT NULL,
    mimeType TEXT NOT NULL,
    width INTEGER NOT NULL,
    height INTEGER NOT NULL,
    perceptualHash BLOB,
    cryptographicHash TEXT NOT NULL,
    sourceApp TEXT,
    sourceAppName TEXT,
    sourceWindowTitle TEXT,
    sourceURL TEXT,
    sourceBundleID TEXT,
    sourcePID INTEGER,
    displayID INTEGER,
    spaceID INTEGER,
    codeFilePath TEXT,
    codeLineRange TEXT,
    codeLanguage TEXT,
    gitRepo TEXT,
    gitBranch TEXT,
    gitCommit TEXT,
    terminalCommand TEXT,
    terminalOutput TEXT,
    ocrText TEXT,
    ocrLanguage TEXT,
    embedding BLOB,
    embeddingModel TEXT,
    category TEXT NOT NULL,
    subcategory TEXT,
    confidence DOUBLE NOT NULL,
    intent TEXT NOT NULL,
    detectedErrors TEXT NOT NULL,
    detectedURLs TEXT NOT NULL,
    detectedCodeBlocks TEXT NOT NULL,
    detectedPII TEXT NOT NULL,
    detectedTickets TEXT NOT NULL,
    project TEXT,
    tags TEXT NOT NULL,
    collections TEXT NOT NULL,
    customName TEXT,
    suggestedName TEXT,
    organizedPath TEXT,
    isOrganized BOOLEAN NOT NULL DEFAULT 0,
    organizedAt DATETIME,
    hasRedactions BOOLEAN NOT NULL DEFAULT 0,
    redactionRegions TEXT NOT NULL,
    redactedPath TEXT,
    syncStatus TEXT NOT NULL DEFAULT 'pending',
    lastSyncedAt DATETIME,
    notionPageID TEXT,
    linearIssueID TEXT,
    githubIssueID TEXT,
    obsidianPath TEXT,
    viewCount INTEGER NOT NULL DEFAULT 0,
    lastViewedAt DATETIME,
    isFavorite BOOLEAN NOT NULL DEFAULT 0,
    isArchived BOOLEAN NOT NULL DEFAULT 0,
    isDeleted BOOLEAN NOT NULL DEFAULT 0,
    deletedAt DATETIME
))";

const char *const screenshotsIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_screenshots_category ON screenshots(category)",
    "CREATE INDEX IF NOT EXISTS idx_screenshots_project ON screenshots(project)",
    "CREATE INDEX IF NOT EXISTS idx_screenshots_createdAt ON screenshots(createdAt)",
    "CREATE INDEX IF NOT EXISTS idx_screenshots_isFavorite ON screenshots(isFavorite)",
    "CREATE INDEX IF NOT EXISTS idx_screenshots_isDeleted ON screenshots(isDeleted)",
    "CREATE INDEX IF NOT EXISTS idx_screenshots_cryptographicHash ON screenshots(cryptographicHash)",
};

const char *const fileFactsTable = R"(CREATE TABLE IF NOT EXISTS file_facts (
    uuid TEXT PRIMARY KEY,
    fileKind TEXT NOT NULL,
    docKind TEXT NOT NULL,
    confidence DOUBLE NOT NULL DEFAULT 0,
    sender TEXT,
    amount DOUBLE,
    currency TEXT,
    docDate DATETIME,
    dueDate DATETIME,
    expiresAt DATETIME,
    subject TEXT,
    proposedPath TEXT,
    originalPath TEXT NOT NULL,
    status TEXT NOT NULL,
    reminderID TEXT,
    updatedAt DATETIME NOT NULL
))";

const char *const fileMovesTable = R"(CREATE TABLE IF NOT EXISTS file_moves (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT NOT NULL,
    fromPath TEXT NOT NULL,
    toPath TEXT NOT NULL,
    batch TEXT NOT NULL,
    at DATETIME NOT NULL,
    undoneAt DATETIME
))";

// The tokenizer keeps "-_@." inside tokens, so an e-mail address, a snake_case word, a
// dotted version and a UUID with its dashes are each one token. A search cuts its words by
// fullTextTokenizerArguments, which must say the same.
const char *const fullTextTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS screenshots_fts USING fts5("
    "uuid, fileName, ocrText, sourceWindowTitle, sourceURL, "
    "tags, collections, project, detectedErrors, detectedTickets, "
    "tokenize = \"unicode61 remove_diacritics 1 tokenchars '-_@.'\")";
// clang-format on

// An older library keyed its full-text rows by uuid text under rowids of their own. Re-keying
// them reads every indexed text of the library, which takes a minute at 100,000 records, so
// the migration only sets the old table aside, starts an empty one in the current form and
// records where the rebuild stands; HalvernDatabase::rebuildFullTextStep fills the new one in
// batches, and searches read the old one for the records not yet done.
void setTheOldFullTextTableAside(Database &database)
{
    if (!database.tableExists(QStringLiteral("screenshots_fts")))
        return;
    database.execute(QStringLiteral("ALTER TABLE screenshots_fts RENAME TO %1").arg(LibraryMigrations::oldFullTextTable));
    database.execute(QString::fromLatin1(fullTextTable));
    database.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                    "singleton INTEGER PRIMARY KEY CHECK (singleton = 1), "
                                    "doneThroughId INTEGER NOT NULL, lastId INTEGER NOT NULL, "
                                    "doneCount INTEGER NOT NULL, totalCount INTEGER NOT NULL)")
                         .arg(LibraryMigrations::rebuildStateTable));
    database.execute(QStringLiteral("INSERT OR REPLACE INTO %1 SELECT 1, 0, COALESCE(MAX(id), 0), 0, COUNT(*) "
                                    "FROM screenshots")
                         .arg(LibraryMigrations::rebuildStateTable));
}

// Every lookup the library makes goes by a selective index. The isDeleted index matched
// nearly every row, and without statistics the planner still took it over the content-hash
// index: a scan of the whole table for each arriving file.
// clang-format off
const char *const selectiveIndexes[] = {
    "DROP INDEX IF EXISTS idx_screenshots_isDeleted",
    "CREATE INDEX IF NOT EXISTS idx_screenshots_deletedPath ON screenshots(filePath) WHERE isDeleted = 1",
    "CREATE INDEX IF NOT EXISTS idx_screenshots_filePath ON screenshots(filePath)",
    // The content hash with the live mark: the copy check reads the index alone.
    "DROP INDEX IF EXISTS idx_screenshots_cryptographicHash",
    "CREATE INDEX IF NOT EXISTS idx_screenshots_contentHash ON screenshots(cryptographicHash, isDeleted)",
    // A record by uuid with its live mark and content hash: the panel's counts join the
    // documents' facts to their records through this index alone.
    "CREATE INDEX IF NOT EXISTS idx_screenshots_uuidLive ON screenshots(uuid, isDeleted, cryptographicHash)",
    "CREATE INDEX IF NOT EXISTS idx_file_facts_dueDate ON file_facts(dueDate)",
    "CREATE INDEX IF NOT EXISTS idx_file_facts_expiresAt ON file_facts(expiresAt)",
    // A document's moves, and the panel's filed count from the index alone.
    "CREATE INDEX IF NOT EXISTS idx_file_moves_uuid ON file_moves(uuid, undoneAt, batch)",
};
// clang-format on

void printLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

namespace LibraryMigrations {

DatabaseMigrator migrator()
{
    DatabaseMigrator migrator;
    migrator.registerMigration(createScreenshotsTable, [](Database &database) {
        database.execute(QString::fromLatin1(screenshotsTable));
        for (const char *index : screenshotsIndexes)
            database.execute(QString::fromLatin1(index));
    });
    migrator.registerMigration(suggestedCategory, [](Database &database) {
        if (!database.columnNames(QStringLiteral("screenshots"))
                 .contains(QStringLiteral("suggestedCategory")))
            database.execute(QStringLiteral("ALTER TABLE screenshots ADD COLUMN suggestedCategory TEXT"));
    });
    migrator.registerMigration(fileFactsAndMoves, [](Database &database) {
        database.execute(QString::fromLatin1(fileFactsTable));
        database.execute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_file_facts_status ON file_facts(status)"));
        database.execute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_file_facts_docKind ON file_facts(docKind)"));
        database.execute(QString::fromLatin1(fileMovesTable));
        database.execute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_file_moves_batch ON file_moves(batch)"));
    });
    migrator.registerMigration(fullTextRowids, setTheOldFullTextTableAside);
    migrator.registerMigration(selectiveIndexesMigration, [](Database &database) {
        for (const char *statement : selectiveIndexes)
            database.execute(QString::fromLatin1(statement));
        gatherStatistics(database);
    });
    // The documents window's set in came-in order, with all its counts read of the records:
    // its first screen and its pages read this index alone, never the rows.
    migrator.registerMigration(windowIndexMigration, [](Database &database) {
        database.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_screenshots_window "
                                        "ON screenshots(createdAt, isDeleted, category, subcategory, uuid)"));
        gatherStatistics(database);
    });
    // Where each document's text came from. Earlier rows did not say: an image's text was
    // recognised; anything else is taken as typed, since telling a scanned PDF would mean
    // opening every file.
    migrator.registerMigration(textSourceMigration, [](Database &database) {
        if (database.columnNames(QStringLiteral("file_facts")).contains(QStringLiteral("textSource")))
            return;
        database.execute(QStringLiteral("ALTER TABLE file_facts ADD COLUMN textSource TEXT NOT NULL DEFAULT 'typed'"));
        database.execute(QStringLiteral("UPDATE file_facts SET textSource = 'recognised' WHERE fileKind = 'image'"));
    });
    // The panel's ready count walks the proposed documents in uuid order beside the live
    // records' index, never the facts rows themselves.
    migrator.registerMigration(factsStatusIndexMigration, [](Database &database) {
        database.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_file_facts_statusUuid ON file_facts(status, uuid)"));
        gatherStatistics(database);
    });
    // The content hash with the live mark and the uuid: the panel's copies join the records
    // of a shared hash to their facts through this index alone, never the rows. It takes the
    // place of the index on the hash and the live mark, which is its own beginning.
    migrator.registerMigration(contentHashUuidMigration, [](Database &database) {
        database.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_screenshots_contentHashUuid "
                                        "ON screenshots(cryptographicHash, isDeleted, uuid)"));
        database.execute(QStringLiteral("DROP INDEX IF EXISTS idx_screenshots_contentHash"));
        gatherStatistics(database);
    });
    // Texts stored before compatibility characters were folded ("Oﬃce") are folded, and
    // indexed again, by the same batched rebuild an older index takes; searches meanwhile read
    // the index as it was for the records not yet done. A rebuild already under way folds as it
    // goes.
    migrator.registerMigration(foldedTextMigration, [](Database &database) {
        if (!database.tableExists(LibraryMigrations::rebuildStateTable))
            setTheOldFullTextTableAside(database);
    });
    // The index holds its texts in the search form (accents of Latin letters and the sharp s
    // folded, words broken at line ends joined): an older index is rebuilt into it, and a
    // rebuild already under way starts again from the first record, since what it has done
    // so far is in the older form.
    migrator.registerMigration(searchFormMigration, [](Database &database) {
        if (!database.tableExists(LibraryMigrations::rebuildStateTable)) {
            setTheOldFullTextTableAside(database);
            return;
        }
        database.execute(QStringLiteral("UPDATE %1 SET doneThroughId = 0, doneCount = 0, "
                                        "lastId = (SELECT COALESCE(MAX(id), 0) FROM screenshots), "
                                        "totalCount = (SELECT COUNT(*) FROM screenshots)")
                             .arg(LibraryMigrations::rebuildStateTable));
    });
    return migrator;
}

void migrate(DatabaseQueue &queue, const DatabaseMigrator &migrator)
{
    try {
        migrator.migrate(queue);
    } catch (const HalvernError &error) {
        // A file damaged deeper in than its header shows, which no second try mends.
        if (const auto *failed = dynamic_cast<const DatabaseError *>(&error);
            failed && (failed->resultCode() == SQLITE_CORRUPT || failed->resultCode() == SQLITE_NOTADB))
            throw LibraryOpenError(
                DatabaseMigrator::damagedDescription(queue.path(), failed->message()), LibraryOpenError::Reason::damaged);
        const auto *refused = dynamic_cast<const LibraryOpenError *>(&error);
        const LibraryOpenError::Reason reason = refused ? refused->reason() : LibraryOpenError::Reason::other;
        const QString description = error.description().toLower();
        printLine(QStringLiteral("HalvernDatabase: Migration error caught: ") + error.description());
        printLine(QStringLiteral("HalvernDatabase: Error description: ") + description);
        if (description.contains(QLatin1StringView("already exists"))
            || description.contains(QLatin1StringView("table \"screenshots\""))) {
            qCCritical(lcDatabase).noquote()
                << "Database table already exists during migration (race condition), continuing:"
                << error.description();
            printLine(QStringLiteral("HalvernDatabase: Continuing despite migration error"));
            return;
        }
        printLine(QStringLiteral("HalvernDatabase: Fatal error - not a table already exists error"));
        throw LibraryOpenError(QStringLiteral("Failed to migrate database: ") + error.description(), reason);
    }
}

void createFullTextTable(Database &database)
{
    database.execute(QString::fromLatin1(fullTextTable));
}

void gatherStatistics(Database &database)
{
    // A sample of each index is enough for the planner, and keeps this to milliseconds on a
    // library of a million records.
    database.execute(QStringLiteral("PRAGMA analysis_limit = 1000"));
    database.execute(QStringLiteral("ANALYZE"));
}

} // namespace LibraryMigrations
