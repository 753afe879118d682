/*
 * Creates a SQLite library file and fills it with made-up files. The constructor opens the
 * connection, sets the journal mode and then creates the tables that the chosen Schema calls for.
 * After that, add wraps one write around a call to insert per file. insert spreads a file over
 * screenshots, screenshots_fts and, where the file has facts and the schema has the table,
 * file_facts. The three rows are tied together by the file's uuid, held as bytes in the ordinary
 * tables and as text in the full-text one.
 */
#include "Brenwick/SelfTest/FixtureLibrary.h"

namespace Brenwick {

namespace {

// Columns, declared types, constraints and indexes exactly as the app's migrations leave
// them; FixtureLibrarySchemaTests compares them with a library the app makes.
const char *const screenshotsSchema = R"sql(
CREATE TABLE screenshots (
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
  deletedAt DATETIME,
  suggestedCategory TEXT
);
CREATE INDEX IF NOT EXISTS idx_screenshots_category ON screenshots(category);
CREATE INDEX IF NOT EXISTS idx_screenshots_project ON screenshots(project);
CREATE INDEX IF NOT EXISTS idx_screenshots_createdAt ON screenshots(createdAt);
CREATE INDEX IF NOT EXISTS idx_screenshots_isFavorite ON screenshots(isFavorite);
CREATE INDEX IF NOT EXISTS idx_screenshots_deletedPath ON screenshots(filePath) WHERE isDeleted = 1;
CREATE INDEX IF NOT EXISTS idx_screenshots_filePath ON screenshots(filePath);
CREATE INDEX IF NOT EXISTS idx_screenshots_uuidLive ON screenshots(uuid, isDeleted, cryptographicHash);
CREATE INDEX IF NOT EXISTS idx_screenshots_window ON screenshots(createdAt, isDeleted, category, subcategory, uuid);
CREATE INDEX IF NOT EXISTS idx_screenshots_contentHashUuid ON screenshots(cryptographicHash, isDeleted, uuid);
CREATE VIRTUAL TABLE IF NOT EXISTS screenshots_fts USING fts5(
  uuid, fileName, ocrText, sourceWindowTitle, sourceURL,
  tags, collections, project, detectedErrors, detectedTickets,
  tokenize = "unicode61 remove_diacritics 1 tokenchars '-_@.'"
);
)sql";

// Run after screenshotsSchema, and for Schema::Current alone. insert fills file_facts but never
// file_moves, which is here so that the set of tables is complete. The CREATE TABLE statements
// have no IF NOT EXISTS, so the script fails on a file that already holds these tables.
const char *const factsSchema = R"sql(
CREATE TABLE file_facts (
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
  updatedAt DATETIME NOT NULL,
  textSource TEXT NOT NULL DEFAULT 'typed'
);
CREATE INDEX IF NOT EXISTS idx_file_facts_status ON file_facts(status);
CREATE INDEX IF NOT EXISTS idx_file_facts_docKind ON file_facts(docKind);
CREATE INDEX IF NOT EXISTS idx_file_facts_dueDate ON file_facts(dueDate);
CREATE INDEX IF NOT EXISTS idx_file_facts_expiresAt ON file_facts(expiresAt);
CREATE INDEX IF NOT EXISTS idx_file_facts_statusUuid ON file_facts(status, uuid);
CREATE TABLE file_moves (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL,
  fromPath TEXT NOT NULL,
  toPath TEXT NOT NULL,
  batch TEXT NOT NULL,
  at DATETIME NOT NULL,
  undoneAt DATETIME
);
CREATE INDEX IF NOT EXISTS idx_file_moves_batch ON file_moves(batch);
CREATE INDEX IF NOT EXISTS idx_file_moves_uuid ON file_moves(uuid, undoneAt, batch);
)sql";

// Turns an empty optional into SQL NULL, so a fact that was not given stays distinct from an empty
// text or a zero amount.
template <typename T> SqlValue optionalValue(const std::optional<T> &value)
{
    if (!value)
        return std::monostate{};
    return *value;
}

// Gives the raw bytes of the identifier. SQLite's TEXT affinity leaves a blob as it is, so the
// uuid columns hold bytes although they are declared TEXT, and a lookup by dashed text would not
// match them.
Blob bytesOf(const Uuid &uuid)
{
    return Blob(uuid.bytes.begin(), uuid.bytes.end());
}

} // namespace

// The path should name a new file: the tables are created without IF NOT EXISTS, so a second run
// over the same file fails.
FixtureLibrary::FixtureLibrary(const std::string &path, Schema schema)
    : m_connection(SqliteConnection::uriFor(path), SqliteConnection::Access::ReadWriteCreate)
    , m_schema(schema)
{
    // SQLite cannot switch to write-ahead logging inside a transaction, so this stands before the
    // write. The mode is kept in the file and holds for later connections too.
    m_connection.executeScript("PRAGMA journal_mode = WAL");
    m_connection.write([&] {
        m_connection.executeScript(screenshotsSchema);
        // Without this step file_facts does not exist, which is why insert tests m_schema again
        // before it writes facts.
        if (m_schema == Schema::Current)
            m_connection.executeScript(factsSchema);
    });
}

// Each file needs a uuid of its own. A repeated one replaces the earlier screenshots row through
// ON CONFLICT REPLACE, yet adds a second full-text row, and with facts it breaks the primary key
// of file_facts.
void FixtureLibrary::add(const std::vector<FixtureFile> &files)
{
    m_connection.write([&] {
        for (const FixtureFile &file : files)
            insert(file);
    });
}

// Must run inside the write that add opens. The order of the values in each list has to follow the
// question marks of its statement.
void FixtureLibrary::insert(const FixtureFile &file)
{
    // The column list covers every NOT NULL column that has no default, so a new one in the schema
    // needs a value here as well. createdAt is bound twice because it also serves as modifiedAt.
    // The type is application/pdf whatever the file name says, and isDeleted is bound as the
    // integer 1 or 0.
    m_connection.execute(
        "INSERT INTO screenshots (uuid, filePath, fileName, fileSize, createdAt, modifiedAt, mimeType, "
        "width, "
        "height, cryptographicHash, ocrText, category, subcategory, confidence, intent, detectedErrors, "
        "detectedURLs, detectedCodeBlocks, detectedPII, detectedTickets, tags, collections, "
        "redactionRegions, "
        "isDeleted) VALUES (?, ?, ?, ?, ?, ?, 'application/pdf', 0, 0, '', ?, ?, ?, 0.9, 'unknown', '[]', "
        "'[]', "
        "'[]', '[]', '[]', ?, '[]', '[]', ?)",
        { bytesOf(file.uuid), file.filePath, file.fileName, file.fileSize, file.createdAt, file.createdAt,
            optionalValue(file.ocrText), file.category, optionalValue(file.subcategory), file.tags,
            std::int64_t{ file.isDeleted ? 1 : 0 } });
    // The full-text table holds its own copy of the text, and nothing in the schema keeps it in
    // step with screenshots, so it gets its row here. Deleted files get one too: a search has to
    // leave them out by isDeleted, not by expecting no match.
    m_connection.execute(
        "INSERT INTO screenshots_fts (uuid, fileName, ocrText, sourceWindowTitle, sourceURL, tags, "
        "collections, project, detectedErrors, detectedTickets) "
        "VALUES (?, ?, ?, '', '', ?, '[]', '', '[]', '[]')",
        { file.uuid.text(), file.fileName, optionalValue(file.ocrText), file.tags });
    // A file without facts, or a library without file_facts, ends here with its first two rows
    // already written.
    if (!file.facts || m_schema != Schema::Current)
        return;
    const FixtureFacts &facts = *file.facts;
    // confidence and textSource are left to their defaults, 0 and 'typed', and proposedPath and
    // reminderID stay NULL. originalPath repeats filePath, as for a file that has not been moved.
    m_connection.execute(
        "INSERT INTO file_facts (uuid, fileKind, docKind, sender, amount, currency, docDate, dueDate, "
        "expiresAt, originalPath, status, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        { bytesOf(file.uuid), facts.fileKind, facts.docKind, optionalValue(facts.sender),
            optionalValue(facts.amount), optionalValue(facts.currency), optionalValue(facts.docDate),
            optionalValue(facts.dueDate), optionalValue(facts.expiresAt), file.filePath, facts.status,
            facts.updatedAt });
}

} // namespace Brenwick
