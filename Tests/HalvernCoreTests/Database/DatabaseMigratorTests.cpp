/*
 * Checks which files the migrator and the library accept, and that a refused file stays as it was.
 * Helpers make files through plain SQLite, so that the code under test has no part in preparing
 * them. The tests follow one pattern: make a file, record its state, try to open it, then compare.
 * Some call `DatabaseMigrator` directly with two small migrations, others go through
 * `HalvernDatabase` and its real ones. The later cases add damaged files and write-ahead logs,
 * where merely opening a database can create or remove files.
 */
#include "HalvernCore/Database/DatabaseMigrator.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/LibraryMigrations.h"
#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernCore/Services/Migration/LegacyMigration.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sqlite3.h>

namespace {

// A database file made by some other program, as it would make it: rollback journal, its
// own tables, no record of our migrations.
void makeFile(const QString &path, const QStringList &statements)
{
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(path).path());
    sqlite3 *connection = nullptr;
    // A failed assertion returns from this helper alone; the calling test goes on, with the
    // failure recorded.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &connection), SQLITE_OK);
    for (const QString &statement : statements)
        ASSERT_EQ(sqlite3_exec(connection, statement.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << statement.toStdString() << ": " << sqlite3_errmsg(connection);
    sqlite3_close(connection);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the file's schema holds, read without our connection settings.
QStringList schemaOf(const QString &path)
{
    sqlite3 *connection = nullptr;
    QStringList names;
    // Read-only mode neither creates a missing file nor changes an existing one.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(connection, "SELECT type || ' ' || name FROM sqlite_master ORDER BY name", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        // A statement left unfinalized would make `sqlite3_close` fail and leave the connection
        // open.
        sqlite3_finalize(statement);
    }
    // Stands outside the branch because SQLite normally hands back a connection even when opening
    // fails, and that one needs closing too.
    sqlite3_close(connection);
    return names;
}

const QStringList foreignSchema{
    "CREATE TABLE accounts (id INTEGER PRIMARY KEY, owner TEXT)",
    "INSERT INTO accounts (owner) VALUES ('someone else')",
};

// Records one change that `twoMigrations` knows, "first", and one it does not. A single unknown
// identifier is enough to make the file count as newer.
QStringList newerLibrary()
{
    return {
        QStringLiteral("CREATE TABLE %1 (identifier TEXT NOT NULL PRIMARY KEY, migrated_at DATETIME)")
            .arg(DatabaseMigrator::tableName),
        QStringLiteral("INSERT INTO %1 (identifier) VALUES ('first'), ('v99_from_a_newer_version')")
            .arg(DatabaseMigrator::tableName),
        "CREATE TABLE a (x)",
    };
}

DatabaseMigrator twoMigrations()
{
    DatabaseMigrator migrator;
    migrator.registerMigration("first", [](Database &database) { database.execute("CREATE TABLE a (x)"); });
    migrator.registerMigration("second", [](Database &database) { database.execute("CREATE TABLE b (x)"); });
    return migrator;
}

} // namespace

TEST(DatabaseMigrator, aForeignOrNewerFileIsRefusedWithAClearMessageAndNeverWritten)
{
    const struct {
        const char *what;
        QStringList statements;
        const char *message;
    } cases[] = {
        { "another program's tables", foreignSchema, "is not a Tallowin library" },
        { "a change this version does not know", newerLibrary(), "newer version of Tallowin" },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        TestFolder folder;
        const QString path = folder.filePath("other.sqlite");
        makeFile(path, test.statements);
        const QByteArray before = bytesOf(path);
        const DatabaseMigrator migrator = twoMigrations();

        // Checked on its own before anything opens the file for writing ...
        try {
            migrator.refuseForeignOrNewer(path);
            ADD_FAILURE() << "the check let the file through";
        } catch (const LibraryOpenError &error) {
            EXPECT_TRUE(error.description().contains(test.message)) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
        }
        EXPECT_EQ(bytesOf(path), before);

        // ... and by the migration run itself, before its first write.
        {
            // The inner block closes the queue before the bytes are read again, so anything
            // written on closing would show up in the comparison.
            DatabaseQueue queue(path);
            EXPECT_THROW(migrator.migrate(queue), LibraryOpenError);
        }
        EXPECT_EQ(bytesOf(path), before);
    }
}

TEST(DatabaseMigrator, aLibraryOfOursOrAnEmptyFileIsLetThrough)
{
    TestFolder folder;
    const DatabaseMigrator migrator = twoMigrations();
    // A path with no file must pass, or a new library could never be made.
    EXPECT_NO_THROW(migrator.refuseForeignOrNewer(folder.filePath("missing.sqlite")));

    const QString path = folder.filePath("library.sqlite");
    // Leaves a file of zero bytes; the temporary `QFile` closes it at the end of the statement.
    QFile(path).open(QIODevice::WriteOnly);
    EXPECT_NO_THROW(migrator.refuseForeignOrNewer(path));
    {
        DatabaseQueue queue(path);
        migrator.migrate(queue);
        // A library that has had only some of the changes gets the rest.
        queue.write([](Database &database) {
            // The record and the table have to go together. With the record gone but the table
            // still there, the second migration would run again and fail on `CREATE TABLE b`.
            database.execute(QStringLiteral("DELETE FROM %1 WHERE identifier = 'second'").arg(DatabaseMigrator::tableName));
            database.execute("DROP TABLE b");
        });
    }
    EXPECT_NO_THROW(migrator.refuseForeignOrNewer(path));
    DatabaseQueue queue(path);
    migrator.migrate(queue);
    // Both identifiers must be back, which shows that "second" ran again while "first" was not
    // repeated: its `CREATE TABLE a` would have failed.
    EXPECT_EQ(queue.read([](Database &database) { return DatabaseMigrator::appliedIdentifiers(database); }),
        QStringList({ "first", "second" }));
}

TEST(DatabaseMigrator, theLibraryRefusesAForeignFileAndAddsNothingToItsSchema)
{
    for (const QStringList &statements : { foreignSchema, newerLibrary() }) {
        TestFolder folder;
        // `HalvernDatabase` is given only the data folder, so the file has to lie exactly where it
        // looks for its library.
        const QString path = folder.filePath(LegacyMigration::folderName + "/" + LegacyMigration::libraryFileName);
        makeFile(path, statements);
        const QStringList schema = schemaOf(path);
        // Read access for group and others serves as a marker: if opening narrowed the mode before
        // refusing, the check below would notice.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();

        EXPECT_THROW(HalvernDatabase library(folder.path()), LibraryOpenError);

        EXPECT_EQ(schemaOf(path), schema);
        // Not touched at all: same bytes (no journal switch), same mode, no log files beside it.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup | QFile::ReadOther);
        EXPECT_FALSE(QFile::exists(path + "-wal"));
        EXPECT_FALSE(QFile::exists(path + "-shm"));
    }
}

TEST(DatabaseMigrator, theLibrarySaysWhatIsWrongWithAFileItRefusesAndTouchesNothing)
{
    using Reason = LibraryOpenError::Reason;
    // Forty blobs of 4000 bytes give at least 160,000 bytes, so the file spans many pages. Random
    // content fills them, and the table has no record of migrations.
    QStringList manyPages{ "CREATE TABLE screenshots (id INTEGER PRIMARY KEY, ocrText BLOB)" };
    for (int row = 0; row < 40; ++row)
        manyPages << "INSERT INTO screenshots (ocrText) VALUES (randomblob(4000))";
    // The new bytes are worked out before this runs, so a caller can pass part of the old contents
    // even though opening truncates the file.
    const auto overwrite = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    QByteArray randomBytes(64 * 1024, '\0');
    // A fixed formula gives the same bytes on every run. They begin with 13 and 151, which does
    // not match the text that opens an SQLite file.
    for (qsizetype index = 0; index < randomBytes.size(); ++index)
        randomBytes[index] = char((index * 7919 + 13) % 251);
    // The first two files start out without migration records, yet the expected reason is damage
    // and not a foreign library: damage has to win. Cutting to two fifths keeps the header, which
    // still describes the longer file. The last two need no spoiling, since write-ahead-log mode
    // is stored in the file itself and survives closing.
    const struct
    {
        const char *what;
        QStringList statements;
        std::function<void(const QString &)> spoil;
        Reason reason;
        const char *message;
    } cases[] = {
        { "cut short", manyPages,
            [&](const QString &path) { overwrite(path, bytesOf(path).left(bytesOf(path).size() * 2 / 5)); },
            Reason::damaged, "is damaged" },
        { "zeroed", manyPages, [&](const QString &path) { overwrite(path, QByteArray(bytesOf(path).size(), '\0')); },
            Reason::damaged, "is damaged" },
        { "random bytes", {}, [&](const QString &path) { overwrite(path, randomBytes); }, Reason::damaged,
            "is damaged" },
        { "another program's, in write-ahead-log mode", QStringList{ "PRAGMA journal_mode = WAL" } + foreignSchema,
            [](const QString &) {}, Reason::notALibrary, "is not a Tallowin library" },
        { "a newer version's, in write-ahead-log mode", QStringList{ "PRAGMA journal_mode = WAL" } + newerLibrary(),
            [](const QString &) {}, Reason::newerVersion, "newer version of Tallowin" },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        TestFolder folder;
        const QString path = folder.filePath(LegacyMigration::folderName + "/" + LegacyMigration::libraryFileName);
        makeFile(path, test.statements);
        test.spoil(path);
        // Closing the last connection writes the log back and removes it. With none here at the
        // start, one found afterwards must come from the attempt to open the library.
        ASSERT_FALSE(QFile::exists(path + "-wal"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        const QByteArray before = bytesOf(path);

        // Caught by hand and not with `EXPECT_THROW`, so that the reason and the message can be
        // checked. The message must also name the file.
        try {
            HalvernDatabase library(folder.path());
            ADD_FAILURE() << "the library opened";
        } catch (const LibraryOpenError &error) {
            EXPECT_EQ(error.reason(), test.reason) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(test.message)) << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
        }

        EXPECT_EQ(bytesOf(path), before);
        EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup | QFile::ReadOther);
        // Even a reader can create these two files when the database is in write-ahead-log mode,
        // so unchanged bytes alone would not prove that nothing was touched.
        EXPECT_FALSE(QFile::exists(path + "-wal"));
        EXPECT_FALSE(QFile::exists(path + "-shm"));
    }
}

namespace {

// Every file in the folder with its mode and bytes, to tell that nothing was made or changed.
QStringList filesIn(const QString &folder)
{
    // Sorting by name makes two listings comparable, and hidden files are included so that a stray
    // one is noticed. A digest stands for the contents, which keeps a failure message readable.
    QStringList files;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        files << QStringLiteral("%1 %2 %3")
                     .arg(file.fileName())
                     .arg(int(file.permissions()), 0, 16)
                     .arg(QString::fromLatin1(QCryptographicHash::hash(bytesOf(file.filePath()), QCryptographicHash::Sha256).toHex()));
    return files;
}

// A library whose newer version recorded its change in the write-ahead log and was killed
// before the log was written back: the file at path, its "-wal" and, when asked, its "-shm",
// copied while the writing connection was still open.
void leftByAKilledNewerVersion(const QString &path, bool withSharedMemory)
{
    // The work happens under another name, so that the connection's own cleanup on closing cannot
    // reach the copies at `path`.
    const QString writing = path + ".writing";
    // The main file holds only an identifier the real migrations know. Read without its log, it
    // would pass for a library of ours.
    makeFile(writing, { QStringLiteral("CREATE TABLE %1 (identifier TEXT NOT NULL PRIMARY KEY, migrated_at DATETIME)")
                            .arg(DatabaseMigrator::tableName),
                          QStringLiteral("INSERT INTO %1 (identifier) VALUES ('%2')")
                              .arg(DatabaseMigrator::tableName, LibraryMigrations::migrator().identifiers().first()) });
    sqlite3 *connection = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(writing).constData(), &connection), SQLITE_OK);
    // With automatic checkpoints off, the unknown identifier stays in the log and does not reach
    // the main file.
    for (const QString &statement : { QStringLiteral("PRAGMA journal_mode = WAL"), QStringLiteral("PRAGMA wal_autocheckpoint = 0"),
             QStringLiteral("INSERT INTO %1 (identifier) VALUES ('v99_from_a_newer_version')").arg(DatabaseMigrator::tableName) })
        ASSERT_EQ(sqlite3_exec(connection, statement.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << statement.toStdString() << ": " << sqlite3_errmsg(connection);
    // These copies must be made before `sqlite3_close`, which would write the log back into the
    // main file and delete it.
    ASSERT_TRUE(QFile::copy(writing, path));
    ASSERT_TRUE(QFile::copy(writing + "-wal", path + "-wal"));
    // Without this file a reader has to rebuild the log's index, which normally means creating a
    // new "-shm". The test must catch that as well.
    if (withSharedMemory) {
        ASSERT_TRUE(QFile::copy(writing + "-shm", path + "-shm"));
    }
    sqlite3_close(connection);
    // Closing has usually removed the log and shared memory already; removing a missing file does
    // no harm here.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(writing + suffix);
}

} // namespace

TEST(DatabaseMigrator, aNewerLibraryInWriteAheadLogModeIsRefusedWithNothingMadeOrChangedBesideIt)
{
    // In both killed cases the newer identifier is found only by taking the log into account, and
    // that must happen without leaving a trace in the folder.
    const struct
    {
        const char *what;
        std::function<void(const QString &)> make;
    } cases[] = {
        { "closed cleanly",
            [](const QString &path) { makeFile(path, QStringList{ "PRAGMA journal_mode = WAL" } + newerLibrary()); } },
        { "killed, its change still in the log",
            [](const QString &path) { leftByAKilledNewerVersion(path, true); } },
        { "killed, its change in the log and its shared memory gone",
            [](const QString &path) { leftByAKilledNewerVersion(path, false); } },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        TestFolder folder;
        const QString library = folder.filePath(LegacyMigration::folderName);
        const QString path = library + "/" + LegacyMigration::libraryFileName;
        QDir().mkpath(library);
        test.make(path);
        // Not every case has all three files; for a missing one the call just returns false.
        for (const char *suffix : { "", "-wal", "-shm" })
            QFile::setPermissions(path + suffix, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // Taken after the modes are set, so that the listing differs later only if the attempt to
        // open changed something.
        const QStringList before = filesIn(library);

        try {
            HalvernDatabase opened(folder.path());
            ADD_FAILURE() << "the library opened";
        } catch (const LibraryOpenError &error) {
            EXPECT_TRUE(error.description().contains("newer version of Tallowin")) << error.description().toStdString();
        }

        // Compares the whole folder, which catches a log that was created, written back or deleted
        // as well as a changed library file.
        EXPECT_EQ(filesIn(library), before);
    }
}
