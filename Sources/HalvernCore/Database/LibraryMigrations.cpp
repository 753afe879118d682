#include "LibraryMigrations.h"

#include "LibraryOpenError.h"
#include "Support/Logging.h"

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
// dotted version and a UUID with its dashes are each one token.
const char *const fullTextTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS screenshots_fts USING fts5("
    "uuid, fileName, ocrText, sourceWindowTitle, sourceURL, "
    "tags, collections, project, detectedErrors, detectedTickets, "
    "tokenize = \"unicode61 remove_diacritics 1 tokenchars '-_@.'\")";
// clang-format on

const char *const fullTextColumns = "uuid, fileName, ocrText, sourceWindowTitle, sourceURL, "
                                    "tags, collections, project, detectedErrors, detectedTickets";

// Gives each full-text row the rowid of the record it indexes, so a search reaches its
// records by integer. The rows keep their texts; rows of no record are dropped, since
// nothing could ever list them. A record's identifier is matched in either stored form.
void giveFullTextRowsTheirRecordIds(Database &database)
{
    if (!database.tableExists(QStringLiteral("screenshots_fts")))
        return;
    const QString columns = QString::fromLatin1(fullTextColumns);
    database.execute(QStringLiteral(
        "CREATE TEMP TABLE record_ids (hexUuid TEXT PRIMARY KEY, id INTEGER NOT NULL) WITHOUT ROWID"));
    database.execute(QStringLiteral(
        "INSERT OR IGNORE INTO record_ids SELECT CASE WHEN typeof(uuid) = 'blob' THEN hex(uuid) "
        "ELSE replace(upper(uuid), '-', '') END, id FROM screenshots"));
    // On disk, not in memory: the copy holds every indexed text of the library.
    database.execute(QStringLiteral(
        "CREATE TABLE screenshots_fts_rekeyed AS SELECT r.id AS recordId, max(f.rowid) AS entryRowid "
        "FROM screenshots_fts f JOIN record_ids r ON r.hexUuid = replace(upper(f.uuid), '-', '') "
        "GROUP BY r.id"));
    database.execute(QStringLiteral("CREATE TABLE screenshots_fts_copy AS SELECT k.recordId, %1 "
                                    "FROM screenshots_fts_rekeyed k JOIN screenshots_fts f "
                                    "ON f.rowid = k.entryRowid")
                         .arg(columns));
    database.execute(QStringLiteral("DROP TABLE screenshots_fts"));
    database.execute(QString::fromLatin1(fullTextTable));
    database.execute(QStringLiteral("INSERT INTO screenshots_fts (rowid, %1) SELECT recordId, %1 "
                                    "FROM screenshots_fts_copy ORDER BY recordId")
                         .arg(columns));
    database.execute(QStringLiteral("DROP TABLE screenshots_fts_copy"));
    database.execute(QStringLiteral("DROP TABLE screenshots_fts_rekeyed"));
    database.execute(QStringLiteral("DROP TABLE temp.record_ids"));
}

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
    migrator.registerMigration(fullTextRowids, giveFullTextRowsTheirRecordIds);
    return migrator;
}

void migrate(DatabaseQueue &queue, const DatabaseMigrator &migrator)
{
    try {
        migrator.migrate(queue);
    } catch (const HalvernError &error) {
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
        throw LibraryOpenError(QStringLiteral("Failed to migrate database: ") + error.description());
    }
}

void createFullTextTable(Database &database)
{
    database.execute(QString::fromLatin1(fullTextTable));
}

} // namespace LibraryMigrations
