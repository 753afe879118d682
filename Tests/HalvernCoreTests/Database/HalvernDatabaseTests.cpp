/*
 * Checks how a library opens, what its file then holds and whether long listings come back whole.
 * Opening tests put a folder or file into some state, open the library on it and look at
 * permissions, migrations, schema or log, mostly through a second connection that sees the file
 * and not the library's own view. Listing tests store many records and compare what comes back
 * with the copies kept in memory. A new migration or column means changing the list of identifiers
 * and the counts 11 and 65 here.
 */
#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/DatabaseMigrator.h"
#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "CapturedLog.h"
#include "LibraryTestSupport.h"
#include "QtPrinters.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LibraryTestSupport;

namespace {

// Returns only the permission bits. A path that cannot be examined gives 0, which equals none of
// the modes expected here, so a missing file fails the check.
mode_t permissions(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Sets or clears the immutable flag, which no chmod, create or write gets past, not even the
// owner's: a read-only disk in one folder. False where the file system or the user cannot.
bool setImmutable(const QString &path, bool immutable)
{
    // Reading is enough for the ioctl calls, and a file that is already immutable could not be
    // opened for writing to clear its flag.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    int flags = 0;
    // The present flags are read first and one bit is changed, so the file's other flags survive
    // being written back.
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
}

QStringList appliedMigrations(const QString &path)
{
    return outsideConnection(path)->read(
        [](Database &database) { return DatabaseMigrator::appliedIdentifiers(database); });
}

// Sorted by type and name, so the order in which the objects were made does not show when two
// schemas are compared.
QString schemaText(const QString &path)
{
    return outsideConnection(path)->read([](Database &database) {
        Statement statement
            = database.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
        QStringList lines;
        while (statement.step())
            lines << statement.text(0) + " " + statement.text(1) + " " + statement.text(2);
        return lines.join('\n');
    });
}

// Gives every field of a record a value unlike its default, one type at a time.
struct EveryFieldSetter
{
    // Goes up by one with each field visited. A setter that starts at another number gives a
    // record other values.
    int index = 0;

    // Called once for each field visited. The field's type picks the overload of set, so a field
    // of a new type does not compile until it has an overload.
    template <typename T> void operator()(const char *name, T &field)
    {
        ++index;
        set(QString::fromLatin1(name), field);
    }

    void set(const QString &name, QString &text) { text = name + " / é " + QString::number(index); }
    void set(const QString &, bool &flag) { flag = true; }
    void set(const QString &, double &number) { number = 0.25 + index; }
    void set(const QString &, qint64 &number) { number = 1000 + index; }
    void set(const QString &, qint32 &number) { number = -index; }
    // Above 2147483647, so a value squeezed through a signed 32-bit integer would come back
    // changed.
    void set(const QString &, quint32 &number) { number = 4000000000u; }
    void set(const QString &, QUuid &uuid) { uuid = QUuid::createUuid(); }
    void set(const QString &, QDateTime &date) { date = at(2024, 2, 29, 23, 59, 58, index); }
    // The length is given because the bytes begin with a zero, where a C string would already end.
    void set(const QString &, QByteArray &bytes) { bytes = QByteArray("\x00\x01\xff\x7f", 4); }
    void set(const QString &, Screenshot::Category &category) { category = Screenshot::Category::media; }
    void set(const QString &, Screenshot::Intent &intent) { intent = Screenshot::Intent::debug; }
    void set(const QString &, Screenshot::SyncStatus &status) { status = Screenshot::SyncStatus::conflict; }
    // Slashes, quotes and letters outside ASCII are what an encoding of the list as text could get
    // wrong on the way to the file and back.
    void set(const QString &name, QStringList &list) { list = { name + "/1", "ünïcode \"quoted\"" }; }
    void set(const QString &, QList<Screenshot::CodeBlock> &list)
    {
        list = { { "swift", "let url = \"https://a/b\"", 3, 9, 0.75 } };
    }
    void set(const QString &, QList<Screenshot::PIIEntity> &list)
    {
        list = { { Screenshot::PIIEntity::PIIType::apiKey, "sk-123", { 4, 6 }, 0.5, true } };
    }
    void set(const QString &, QList<Screenshot::RedactionRegion> &list)
    {
        list = { { 0.1, 0.2, 0.3, 0.4, "apiKey", Screenshot::PIIEntity::PIIType::apiKey } };
    }
    // Makes a value of the inner type, lets the matching overload fill it and stores it, so no
    // optional field that is visited stays absent.
    template <typename T> void set(const QString &name, std::optional<T> &field)
    {
        T value{};
        set(name, value);
        field = value;
    }
};

} // namespace

TEST(HalvernDatabaseOpening, createsAnOwnerOnlyFolderAndFileWithTheMigrationsAndTheFullTextTable)
{
    TestFolder folder;
    HalvernDatabase library(folder.path());
    Screenshot record = makeRecord("/tmp/a.png");
    library.insert(record); // a write brings the -wal file

    const QString libraryFolder = folder.filePath("Tallowin");
    EXPECT_EQ(library.path(), libraryFolder + "/Tallowin.sqlite");
    EXPECT_EQ(permissions(libraryFolder), 0700u);
    // In WAL mode the database file has two companions, and the -wal file holds records too, so
    // they must be as closed to others as the file itself.
    for (const char *suffix : { "", "-wal", "-shm" }) {
        ASSERT_TRUE(QFileInfo::exists(library.path() + suffix)) << suffix;
        EXPECT_EQ(permissions(library.path() + suffix), 0600u) << suffix;
    }
    // Compared in order, so a new migration has to be added here in its place, and the count of 11
    // in the tests below raised with it.
    EXPECT_EQ(appliedMigrations(library.path()),
        QStringList({ "v1_create_screenshots_table", "v2_suggested_category", "v3_file_facts_and_moves",
            "v4_full_text_rowids", "v5_selective_indexes", "v6_window_index", "v7_text_source",
            "v8_facts_status_index", "v9_content_hash_uuid_index", "v10_folded_text", "v11_search_form" }));
    const bool hasFullText = outsideConnection(library.path())->read([](Database &database) {
        return database.tableExists("screenshots_fts");
    });
    EXPECT_TRUE(hasFullText);
}

TEST(HalvernDatabaseOpening, narrowsAnExistingFolderAndFileThatOthersCouldRead)
{
    TestFolder folder;
    // SQLite takes an empty file for a new database, so the library fills this one in place and
    // keeps the file that others could read.
    const QString file = folder.write("Tallowin/Tallowin.sqlite", "");
    // The hexadecimal digits stand for Qt's owner, user, group and others, so 0x7755 is mode 0755.
    QFile::setPermissions(folder.filePath("Tallowin"), QFileDevice::Permissions(0x7755));
    ::chmod(QFile::encodeName(file).constData(), 0644);

    HalvernDatabase library(folder.path());

    EXPECT_EQ(permissions(folder.filePath("Tallowin")), 0700u);
    EXPECT_EQ(permissions(file), 0600u);
}

// Where a mode cannot be changed, what counts is whether it already keeps others out: 0700 must
// bring no complaint about restricting, and 0755 must bring one. The opening may still fail for
// another reason on such a disk, so only the text of the error is compared.
TEST(HalvernDatabaseOpening, aLibraryOnADiskThatCannotBeChangedIsNotSaidToBeUnrestrictedWhenItIsOwnerOnly)
{
    const struct
    {
        const char *name;
        mode_t folderMode;
        bool restricted;
    } cases[] = {
        { "owner-only already", 0700, true },
        { "open to others", 0755, false },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TestFolder folder;
        const QString library = folder.filePath("Tallowin");
        const QString file = library + "/Tallowin.sqlite";
        { HalvernDatabase made(folder.path()); }
        ::chmod(QFile::encodeName(library).constData(), testCase.folderMode);
        // Declared after the folder and so run before the folder's own end, when immutable files
        // could not be removed.
        const auto unfrozen = qScopeGuard([&] {
            setImmutable(library, false);
            setImmutable(file, false);
        });
        if (!setImmutable(file, true) || !setImmutable(library, true))
            GTEST_SKIP() << "this file system or user cannot make a file immutable";
        // Starts after the library was made, so only the second opening is heard.
        CapturedLog log;

        QString failure;
        try {
            HalvernDatabase opened(folder.path());
        } catch (const HalvernError &error) {
            failure = error.description();
        }

        EXPECT_EQ(failure.contains("Could not restrict"), !testCase.restricted) << failure.toStdString();
        if (testCase.restricted) {
            EXPECT_EQ(log.matching("Could not restrict"), QStringList());
        }
        EXPECT_EQ(permissions(library), testCase.folderMode);
        EXPECT_EQ(permissions(file), 0600u);
    }
}

// With a umask of 0 nothing is taken away from the mode a folder is made with, so 0700 can only
// come from the library itself and not from the user's settings.
TEST(HalvernDatabaseOpening, makesTheMissingDataFoldersOwnerOnlyWhateverTheUmask)
{
    TestFolder folder;
    QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7755));
    const QString dataHome = folder.filePath("home/.local/share");
    // The umask belongs to the whole process, so the old one is kept and put back as soon as the
    // library is open.
    const mode_t previous = ::umask(0);

    HalvernDatabase library(dataHome);
    ::umask(previous);

    EXPECT_EQ(permissions(folder.filePath("home")), 0700u);
    EXPECT_EQ(permissions(folder.filePath("home/.local")), 0700u);
    EXPECT_EQ(permissions(dataHome), 0700u);
    EXPECT_EQ(permissions(dataHome + "/Tallowin"), 0700u);
    // Only the missing folders are made owner-only; the one that was already there keeps 0755.
    EXPECT_EQ(permissions(folder.path()), 0755u);
}

// A pipe or a folder in the place of the library file must end in an error. Opening a pipe can
// wait for its other end, so a test that hangs here points to an open before the kind of file was
// checked.
TEST(HalvernDatabaseOpening, refusesALibraryPathThatIsNoRegularFile)
{
    TestFolder folder;
    QDir().mkpath(folder.filePath("pipe/Tallowin"));
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(folder.filePath("pipe/Tallowin/Tallowin.sqlite")).constData(), 0600), 0);
    QDir().mkpath(folder.filePath("folder/Tallowin/Tallowin.sqlite"));

    for (const char *dataHome : { "pipe", "folder" })
        EXPECT_THROW(HalvernDatabase(folder.filePath(dataHome)), LibraryOpenError) << dataHome;
}

// Settings such as foreign_keys and cache_size belong to a connection, not to the file, so they
// are read through the library's own connection; another one would show its own.
TEST(HalvernDatabaseOpening, runsTheConnectionSettings)
{
    TestLibrary library;

    const QStringList settings = library->write([](Database &database) {
        QStringList values;
        for (const char *pragma :
            { "page_size", "journal_mode", "foreign_keys", "synchronous", "cache_size", "temp_store", "mmap_size" }) {
            Statement statement = database.prepare(QStringLiteral("PRAGMA ") + pragma);
            values << (statement.step() ? statement.value(0).toString() : QString());
        }
        return values;
    });

    // In SQLite's terms synchronous 1 is NORMAL, a negative cache_size counts KiB, so -32768 is 32
    // MiB, temp_store 2 is memory, and mmap_size 0 turns memory mapping off.
    EXPECT_EQ(settings, QStringList({ "16384", "wal", "1", "1", "-32768", "2", "0" }));
}

TEST(HalvernDatabaseOpening, aLibraryMadeWithSmallerPagesKeepsThemAndItsRecords)
{
    TestLibrary library;
    const QString path = library.path();
    Screenshot before = makeRecord(library.existingFile("before.png"));
    library->insert(before);
    library.database.reset();
    // As an earlier build made it.
    sqlite3 *older = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &older), SQLITE_OK);
    // SQLite changes the page size of an existing file only in a VACUUM, and not in WAL mode. So
    // the journal mode is switched away first, the file is rewritten with 4096-byte pages, and WAL
    // is set again.
    ASSERT_EQ(sqlite3_exec(older, "PRAGMA journal_mode = DELETE; PRAGMA page_size = 4096; VACUUM; PRAGMA journal_mode = WAL",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(older);

    library.reopen();
    Screenshot after = makeRecord(library.existingFile("after.png"));
    library->insert(after);
    library.reopen();

    // A new library gets pages of 16384 bytes, but an existing file keeps its size, also after the
    // writes and the second reopening.
    EXPECT_EQ(library->read([](Database &database) { return database.fetchInteger("PRAGMA page_size"); }), 4096);
    for (const Screenshot &record : { before, after }) {
        const std::optional<Screenshot> read = library->screenshot(record.uuid);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->fileName, record.fileName);
    }
}

TEST(HalvernDatabaseOpening, aSecondOpeningRunsNoMigration)
{
    TestLibrary library;
    const QString path = library.path();
    // Were the first migration run again, it would put this index back.
    outsideConnection(path)->write(
        [](Database &database) { database.execute("DROP INDEX idx_screenshots_category"); });
    // Taken after the index was dropped, so an equal schema afterwards means that the index stayed
    // away. The recorded identifiers decide whether a migration runs, not the objects it would
    // make.
    const QString schemaBefore = schemaText(path);

    library.reopen();

    EXPECT_EQ(schemaText(path), schemaBefore);
    EXPECT_EQ(appliedMigrations(path).size(), 11);
}

// The number is reported in the log and otherwise left alone. Applied migrations are recorded by
// identifier in a table of their own, so a foreign user_version neither stops the opening nor
// makes a migration run again.
TEST(HalvernDatabaseOpening, aUserVersionSetByAnotherHandIsSaidAndLeftAsItIsThroughWritesAndCompaction)
{
    TestLibrary library;
    const QString path = library.path();
    library.database.reset();
    const auto userVersion = [&] {
        return outsideConnection(path)->read(
            [](Database &database) { return database.fetchInteger("PRAGMA user_version").value_or(-1); });
    };
    outsideConnection(path)->writeWithoutTransaction([](Database &database) { database.execute("PRAGMA user_version = 99"); });
    ASSERT_EQ(userVersion(), 99);

    CapturedLog log;
    library.database = std::make_unique<HalvernDatabase>(library.folder.path());
    Screenshot record = makeRecord(library.existingFile("kept.png"));
    library->insert(record);
    // Compaction writes the file anew, so the number has to come through that as well.
    library->vacuum();
    library.reopen();

    // One line for each of the two openings since the number was set.
    EXPECT_EQ(log.matching("user_version 99").size(), 2) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(library->screenshot(record.uuid));
    EXPECT_EQ(appliedMigrations(path).size(), 11);
    library.database.reset();
    EXPECT_EQ(userVersion(), 99);
}

// Takes back the two file tables and every identifier but the first, and leaves the other objects
// in place, so the later migrations run over a schema that already has part of their work. With
// suggestedCategory still there, the second migration must not add it again, because a repeated
// ADD COLUMN is an error in SQLite.
TEST(HalvernDatabaseOpening, aLibraryWithOnlyTheFirstMigrationGetsTheRest)
{
    struct Case
    {
        const char *name;
        bool hasSuggestedCategory;
    };
    for (const Case &testCase : { Case{ "column already there", true }, Case{ "column missing", false } }) {
        SCOPED_TRACE(testCase.name);
        TestLibrary library;
        const QString path = library.path();
        library.database.reset();
        outsideConnection(path)->write([&](Database &database) {
            database.execute("DROP TABLE file_facts");
            database.execute("DROP TABLE file_moves");
            if (!testCase.hasSuggestedCategory)
                database.execute("ALTER TABLE screenshots DROP COLUMN suggestedCategory");
            database.execute(
                QStringLiteral("DELETE FROM %1 WHERE identifier != 'v1_create_screenshots_table'")
                    .arg(DatabaseMigrator::tableName));
        });

        library.reopen();

        const auto [columns, tables] = outsideConnection(path)->read([](Database &database) {
            return std::pair(database.columnNames("screenshots"),
                QList<bool>{ database.tableExists("file_facts"), database.tableExists("file_moves") });
        });
        EXPECT_EQ(columns.size(), 65);
        // ALTER TABLE adds a column at the end, so suggestedCategory is the last of the 65 whether
        // it was there before or has just been added.
        EXPECT_EQ(columns.last(), "suggestedCategory");
        EXPECT_EQ(tables, QList<bool>({ true, true }));
        EXPECT_EQ(appliedMigrations(path).size(), 11);
    }
}

// The migrations still stand as applied, so the table does not come back by running them again. It
// is made but not filled: afterwards there is one record and no entry for it.
TEST(HalvernDatabaseOpening, recreatesADroppedFullTextTableEmptyAndKeepsTheRows)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/kept.png");
    record.ocrText = "invoice";
    library->insert(record);
    const QString path = library.path();
    library.database.reset();
    outsideConnection(path)->write(
        [](Database &database) { database.execute("DROP TABLE screenshots_fts"); });

    library.reopen();

    const auto [rows, entries] = outsideConnection(path)->read([](Database &database) {
        return std::pair(database.fetchInteger("SELECT COUNT(*) FROM screenshots").value_or(-1),
            database.fetchInteger("SELECT COUNT(*) FROM screenshots_fts").value_or(-1));
    });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(entries, 0);
}

TEST(HalvernDatabaseOpening, aMigrationThatCannotRunEndsTheOpeningWithAnOrderlyError)
{
    TestFolder folder;
    // A table of that name from something else, without the columns the indexes need.
    const QString path = folder.write("Tallowin/Tallowin.sqlite", "");
    outsideConnection(path)->write(
        [](Database &database) { database.execute("CREATE TABLE screenshots (id INTEGER)"); });

    // The SQLite message has to arrive inside a LibraryOpenError. An exception of another type
    // passes this catch and fails the test.
    try {
        HalvernDatabase library(folder.path());
        FAIL() << "the library opened";
    } catch (const LibraryOpenError &error) {
        EXPECT_TRUE(error.description().startsWith("Failed to migrate database: "))
            << qPrintable(error.description());
        EXPECT_TRUE(error.description().contains("no such column")) << qPrintable(error.description());
    }
}

TEST(HalvernDatabaseOpening, movesALibraryLeftUnderAnOlderNameIntoPlace)
{
    TestFolder older;
    Screenshot record = makeRecord("/tmp/old.png");
    {
        // The inner block closes the library. When its last connection closes, SQLite moves the
        // WAL into the main file, so copying that one file takes the record along.
        HalvernDatabase library(older.path());
        library.insert(record);
    }
    TestFolder folder;
    QDir().mkpath(folder.filePath("Dunmarrow"));
    ASSERT_TRUE(QFile::copy(
        older.filePath("Tallowin/Tallowin.sqlite"), folder.filePath("Dunmarrow/Dunmarrow.sqlite")));

    HalvernDatabase library(folder.path());

    // Both the folder and the file get the new name, and no second library may stay behind under
    // the old one.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Dunmarrow")));
    const auto found = library.screenshot(record.uuid);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filePath, "/tmp/old.png");
}

TEST(HalvernDatabaseSchema, theRecordsFieldListNamesExactlyTheColumnsOfTheTable)
{
    TestLibrary library;

    const QStringList columns = outsideConnection(library.path())->read([](Database &database) {
        return database.columnNames("screenshots");
    });
    const QStringList &fields = RecordCoding::columnNames<Screenshot>();

    // The sizes are checked besides the sets, because a set would hide a name listed twice. The
    // names are compared as sets since the two orders differ.
    EXPECT_EQ(columns.size(), 65);
    EXPECT_EQ(fields.size(), 65);
    EXPECT_EQ(QSet<QString>(columns.begin(), columns.end()), QSet<QString>(fields.begin(), fields.end()));
    // Only the file shows that detectedErrors comes before detectedURLs.
    EXPECT_LT(columns.indexOf("detectedErrors"), columns.indexOf("detectedURLs"));
}

TEST(HalvernDatabaseSchema, declaresTheStoredTypesThatGiveTheColumnsTheirAffinity)
{
    TestLibrary library;

    const auto declared = outsideConnection(library.path())->read([](Database &database) {
        // The name notnull is quoted because SQLite also knows NOTNULL as an operator.
        Statement statement = database.prepare(
            "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('screenshots')");
        QMap<QString, QString> types;
        // Joins what is declared for a column into one text. For syncStatus that is TEXT, NOT NULL
        // and DEFAULT 'pending', where the quotes are part of the default as SQLite reports it.
        while (statement.step())
            types[statement.text(0)] = statement.text(1) + (statement.integer(2) ? " NOT NULL" : "")
                + (statement.isNull(3) ? "" : " DEFAULT " + statement.text(3))
                + (statement.integer(4) ? " PK" : "");
        return types;
    });

    const std::pair<const char *, const char *> expected[] = {
        { "id", "INTEGER PK" },
        { "uuid", "TEXT NOT NULL" },
        { "createdAt", "DATETIME NOT NULL" },
        { "perceptualHash", "BLOB" },
        { "embedding", "BLOB" },
        { "confidence", "DOUBLE NOT NULL" },
        { "isOrganized", "BOOLEAN NOT NULL DEFAULT 0" },
        { "syncStatus", "TEXT NOT NULL DEFAULT 'pending'" },
        { "viewCount", "INTEGER NOT NULL DEFAULT 0" },
        { "deletedAt", "DATETIME" },
        { "suggestedCategory", "TEXT" },
    };
    for (const auto &[column, type] : expected)
        EXPECT_EQ(declared.value(column), type) << column;
}

TEST(HalvernDatabaseSchema, aRecordWithEveryFieldSetComesBackEqual)
{
    TestLibrary library;
    Screenshot record;
    Screenshot::visitFields(record, EveryFieldSetter{});
    // Cleared so that the insert gives the id. The insert writes it into this record, which is why
    // the whole records can be compared below.
    record.id.reset();

    library->insert(record);
    const auto byUuid = library->screenshot(record.uuid);
    const auto byId = library->screenshot(*record.id);

    ASSERT_TRUE(byUuid);
    EXPECT_EQ(*byUuid, record);
    ASSERT_TRUE(byId);
    EXPECT_EQ(*byId, record);
}

// A library of count records, newest first as a listing returns them: every other one with
// every field set, the rest with the optional fields absent.
QList<Screenshot> fillWithRecords(TestLibrary &library, int count)
{
    QList<Screenshot> records;
    for (int index = 0; index < count; ++index) {
        Screenshot record = makeRecord(QStringLiteral("/tmp/listing/%1.png").arg(index));
        // Starting at the record's own index makes the values differ from record to record, so a
        // listing that mixes up fields of two rows does not pass.
        if (index % 2 == 0)
            Screenshot::visitFields(record, EveryFieldSetter{ index });
        // The setter has also written the id, the deleted flag and the creation date, so these are
        // set again. A row marked deleted would be missing from the listing, and the dates must
        // rise for the order to be known.
        record.id.reset();
        record.isDeleted = false;
        record.createdAt = at(2024, 1, 1).addSecs(index);
        library->insert(record);
        records.prepend(record);
    }
    return records;
}

// Past its first rows a long listing is decoded on other threads, in batches: each limit
// below ends at or near the edge of the rows decoded in place or of a batch.
TEST(HalvernDatabaseListing, aLongListingComesBackWholeAndInOrder)
{
    TestLibrary library;
    const QList<Screenshot> newestFirst = fillWithRecords(library, 800);

    for (const qint64 limit : { 255, 256, 257, 512, 513, 768, 800 }) {
        const QList<Screenshot> listed = library->allScreenshots({ .limit = limit });

        // Ends the test when rows are missing or too many, since the loop below reads both lists
        // by the same index.
        ASSERT_EQ(listed.size(), limit);
        for (qsizetype index = 0; index < listed.size(); ++index)
            ASSERT_EQ(listed[index], newestFirst[index]) << "limit " << limit << ", row " << index;
    }
}

TEST(HalvernDatabaseListing, aRowThatCannotBeDecodedFailsTheListingWhereverItLies)
{
    TestLibrary library;
    const QList<Screenshot> newestFirst = fillWithRecords(library, 800);
    // The first rows, a batch decoded on another thread, and the last rows, which the caller decodes.
    for (const qsizetype row : { 10, 600, 799 }) {
        // One statement spoils the chosen row and mends the rest, including the row spoilt in the
        // round before, so there is a single bad row each time.
        outsideConnection(library.path())->write([&](Database &database) {
            database.execute("UPDATE screenshots SET tags = CASE WHEN id = ? THEN 'no list' ELSE '[]' END",
                { *newestFirst[row].id });
        });

        // The error must reach the caller even when it arises on another thread. A list without
        // the bad row would look complete.
        EXPECT_THROW(library->allScreenshots({ .limit = 800 }), DecodingError) << "row " << row;
    }
}

TEST(HalvernDatabaseListing, aLongListingComesBackWholeWhileEveryDecodingThreadIsBusy)
{
    TestLibrary library;
    const QList<Screenshot> newestFirst = fillWithRecords(library, 3000);
    QThreadPool *pool = RecordCoding::decodingPool();
    // The first semaphore tells that a pool thread is taken; the second holds it there until the
    // listing is done.
    QSemaphore started;
    QSemaphore finish;
    for (int thread = 0; thread < pool->maxThreadCount(); ++thread)
        pool->start([&] {
            started.release();
            finish.acquire();
        });
    // Waits for as many tasks as the pool has threads. Without this the listing could still find a
    // free one and the test would prove nothing.
    started.acquire(pool->maxThreadCount());

    // The pool's threads are let go only after this call, so it returns only if the caller decodes
    // the waiting batches itself. A listing that waited for the pool would hang here.
    const QList<Screenshot> listed = library->allScreenshots({ .limit = 3000 });
    finish.release(pool->maxThreadCount());
    // The tasks hold the two semaphores by reference, so they must have ended before the test
    // returns.
    pool->waitForDone();

    // Compared as a truth value, so that a failure does not print 3000 records.
    EXPECT_TRUE(listed == newestFirst);
}

// A long listing is handed on as it is read, not held whole until its last row: a reader
// that keeps few of the records (the window, comparing with what it shows) then holds few.
TEST(HalvernDatabaseListing, aLongListingHandsOnItsRecordsWhileItStillSteps)
{
    TestLibrary library;
    const QList<Screenshot> newestFirst = fillWithRecords(library, 6000);

    const auto [ids, mostBehind] = outsideConnection(library.path())->read([](Database &database) {
        Statement statement = database.prepare("SELECT * FROM screenshots ORDER BY createdAt DESC, id DESC");
        qsizetype stepped = 0;
        qsizetype behind = 0;
        QList<QUuid> received;
        // The first function counts a row as it is stepped and returns true to go on; the second
        // receives the decoded records in the order of the listing.
        RecordCoding::eachWhile<Screenshot>(
            statement, [&](const Statement &) { return ++stepped, true; },
            [&](Screenshot &&record) {
                received.append(record.uuid);
                // Rows stepped but not yet received. Holding the listing back to its end would
                // bring this close to 6000, while handing it on in batches keeps it low.
                behind = std::max(behind, stepped - received.size());
            });
        return std::pair(received, behind);
    });

    QList<QUuid> expected;
    for (const Screenshot &record : newestFirst)
        expected.append(record.uuid);
    EXPECT_EQ(ids, expected);
    // A few batches may wait for a thread; never most of the listing.
    EXPECT_LT(mostBehind, 3000);
}

// More listings than decoding threads, each of more batches than wait for a thread at most.
TEST(HalvernDatabaseListing, longListingsOnSeveralThreadsAtOnceEachComeBackWhole)
{
    TestLibrary library;
    const QList<Screenshot> newestFirst = fillWithRecords(library, 3000);

    std::vector<std::thread> readers;
    // Sized before a thread starts, so each reader writes to an element of its own and the vector
    // does not move meanwhile.
    std::vector<QList<Screenshot>> listed(6);
    for (std::size_t reader = 0; reader < listed.size(); ++reader)
        readers.emplace_back([&, reader] { listed[reader] = library->allScreenshots({ .limit = 3000 }); });
    // The lists may be read only after the threads have ended, and a thread still joinable when it
    // is destroyed would end the program.
    for (std::thread &reader : readers)
        reader.join();

    for (const QList<Screenshot> &list : listed)
        EXPECT_TRUE(list == newestFirst);
}

// Reads the columns as SQLite holds them, without decoding a record. A change of form on both the
// writing and the reading side would go unseen when a record is merely stored and read back.
TEST(HalvernDatabaseSchema, writesTheStoredFormsThatOtherReadersRelyOn)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/forms.png", at(2025, 3, 31, 9, 5, 7, 250));
    record.tags = { "a/b", "Café" };
    record.isFavorite = true;
    record.embedding = QByteArray(8, '\x01');
    library->insert(record);

    const QVariantList stored = outsideConnection(library.path())->read([](Database &database) {
        Statement statement
            = database.prepare("SELECT typeof(uuid), length(uuid), createdAt, tags, typeof(isFavorite), "
                               "isFavorite, typeof(embedding), "
                               "detectedPII, typeof(confidence), typeof(sourceApp) FROM screenshots");
        statement.step();
        QVariantList values;
        for (int column = 0; column < statement.columnCount(); ++column)
            values << statement.value(column);
        return values;
    });

    // The column is declared TEXT, but SQLite does not convert a blob to suit that affinity, so
    // the uuid stays 16 raw bytes.
    EXPECT_EQ(stored[0].toString(), "blob");
    EXPECT_EQ(stored[1].toInt(), 16);
    EXPECT_EQ(stored[2].toString(), "2025-03-31 09:05:07.250");
    // The slash is escaped and the é is not, so whatever looks for a tag in the column's text has
    // to use the same form.
    EXPECT_EQ(stored[3].toString(), "[\"a\\/b\",\"Café\"]");
    EXPECT_EQ(stored[4].toString(), "integer");
    EXPECT_EQ(stored[5].toInt(), 1);
    EXPECT_EQ(stored[6].toString(), "blob");
    // A list without elements is stored as an empty JSON list, not as null. An optional field
    // without a value, here sourceApp, is null.
    EXPECT_EQ(stored[7].toString(), "[]");
    EXPECT_EQ(stored[8].toString(), "real");
    EXPECT_EQ(stored[9].toString(), "null");
}

// A record is known by its uuid. Inserting the same uuid again removes the old row and writes a
// new one under a new id, so an id kept from before finds nothing, while the uuid finds the new
// contents.
TEST(HalvernDatabaseSchema, insertingARowWithAnExistingUuidReplacesIt)
{
    TestLibrary library;
    Screenshot first = makeRecord("/tmp/first.png");
    library->insert(first);
    Screenshot second = first;
    // Cleared so that the copy does not bring the first row's id along.
    second.id.reset();
    second.filePath = "/tmp/second.png";

    library->insert(second);

    EXPECT_NE(*second.id, *first.id);
    EXPECT_EQ(library->countScreenshots({}, {}, {}, {}), 1);
    EXPECT_FALSE(library->screenshot(*first.id));
    EXPECT_EQ(library->screenshot(first.uuid)->filePath, "/tmp/second.png");
}
