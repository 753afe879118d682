/*
 * Exercises opening a library file for reading and what the caller is told when that fails. The
 * tests build a database in a temporary folder, then bring it into the state of interest: no locks
 * possible beside it, a writer holding it, a log with writes left in it, or an odd name. That
 * order matters, since the state is laid over a finished file. Failures are compared as text
 * through openFailure, while the tests about reuse compare the connections that successive calls
 * to open return.
 */
#include "Brenwick/Library/Library.h"

#include "TestFolder.h"

#include "Brenwick/Database/DatabaseError.h"
#include "Brenwick/Database/SqliteConnection.h"
#include "Brenwick/SelfTest/FixtureLibrary.h"
#include "Brenwick/Support/ToolError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace Brenwick;

namespace {

// One text serves a missing file, an empty path and a database that lacks the library's table.
const std::string notFound = "Library not found. Open the app once so it can build its library.";

// Success becomes the word "opened", so both outcomes can be compared as text. Only a ToolError is
// caught; another exception leaves this function and fails the test.
std::string openFailure(Library &library)
{
    try {
        library.open();
    } catch (const ToolError &error) {
        return error.message();
    }
    return "opened";
}

void makeLibrary(const std::string &path)
{
    // The fixture ends with this function, so the caller finds a closed library without a log
    // beside it, as fallsBackToAnImmutableOpenOnlyForThatCall asserts. Its single entry is the 1
    // that the counting queries expect.
    FixtureLibrary fixture(path);
    FixtureFile file;
    file.fileName = "a.pdf";
    file.filePath = "/Users/test/a.pdf";
    fixture.add({ file });
}

// A library without a write-ahead log, as an app with the log switched off would leave it.
void makeRollbackJournalLibrary(const std::string &path)
{
    // The library has to be finished first, because SQLite leaves write-ahead mode only when no
    // other connection has the file open. The connection below is a temporary and closes at the
    // end of its statement.
    makeLibrary(path);
    SqliteConnection(SqliteConnection::uriFor(path), SqliteConnection::Access::ReadWriteCreate)
        .executeScript("PRAGMA journal_mode = DELETE");
}

// A writer in the middle of a transaction on a rollback-journal library (see
// makeRollbackJournalLibrary): it holds the file's exclusive lock, so no reader can take a
// consistent look until it ends.
class LockingWriter
{
public:
    explicit LockingWriter(const std::string &path)
        : m_connection(SqliteConnection::uriFor(path), SqliteConnection::Access::ReadWriteCreate)
    {
        // In exclusive locking mode SQLite keeps its file lock past the end of a transaction, so
        // the lock lasts as long as this connection. The UPDATE leaves a change pending, not just
        // a lock.
        m_connection.executeScript("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE screenshots SET "
                                   "fileSize = fileSize + 1;");
    }

    // Further statements have to go through this connection, as another one would be locked out by
    // it.
    SqliteConnection &connection() { return m_connection; }

private:
    SqliteConnection m_connection;
};

// Makes the library's shared-memory index impossible to create, as on a read-only medium: a
// link to a folder that cannot exist, which root cannot create either. SQLite then cannot
// share locks on the file and a normal open fails with "unable to open database file".
void cannotLockBeside(const std::string &path)
{
    // create_symlink throws when the name is taken, so a leftover index goes first; removing a
    // file that is not there is no error.
    std::filesystem::remove(path + "-shm");
    std::filesystem::create_symlink("/proc/self/no-such-folder/shm", path + "-shm");
}

} // namespace

TEST(BrenwickLibrary, reportsAMissingFileAsNotFound)
{
    TestFolder folder;
    Library library(folder.file("nope.sqlite"));
    EXPECT_EQ(openFailure(library), notFound);
    Library empty("");
    EXPECT_EQ(openFailure(empty), notFound);
    // A failed open must not leave a new, empty database behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("nope.sqlite")));
}

TEST(BrenwickLibrary, reportsAFileWithoutTheLibraryTableAsNotFound)
{
    TestFolder folder;
    SqliteConnection(
        SqliteConnection::uriFor(folder.file("other.sqlite")), SqliteConnection::Access::ReadWriteCreate)
        .executeScript("CREATE TABLE notes (id INTEGER)");
    Library library(folder.file("other.sqlite"));
    EXPECT_EQ(openFailure(library), notFound);
}

TEST(BrenwickLibrary, reportsAFileThatIsNoDatabaseWithSQLitesWords)
{
    TestFolder folder;
    // There is content enough to read, but not the header SQLite looks for, hence error 26 and not
    // "not found".
    std::ofstream(folder.file("garbage.sqlite")) << std::string(8192, 'x');
    Library library(folder.file("garbage.sqlite"));
    // The failure is told twice, to the caller with a sentence in front and to standard error with
    // the program's tag, so both texts are collected.
    testing::internal::CaptureStderr();
    const std::string failure = openFailure(library);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failure, "Could not open the library: SQLite error 26: file is not a database");
    EXPECT_EQ(diagnostics, "[brenwick] open failed: SQLite error 26: file is not a database\n");
}

TEST(BrenwickLibrary, keepsTheConnectionOfTheFirstNormalOpen)
{
    TestFolder folder;
    makeLibrary(folder.file("library.sqlite"));
    Library library(folder.file("library.sqlite"));
    const auto first = library.open();
    // Equal results mean that the second call hands out the connection of the first instead of
    // opening the file again.
    EXPECT_EQ(library.open(), first);
    EXPECT_TRUE(first->read([&] { return first->tableExists("file_facts"); }));
}

TEST(BrenwickLibrary, neverWritesToTheLibrary)
{
    TestFolder folder;
    makeLibrary(folder.file("library.sqlite"));
    Library library(folder.file("library.sqlite"));
    const auto connection = library.open();
    EXPECT_ANY_THROW(connection->execute("DELETE FROM screenshots"));
    // The row is still there, so the DELETE was refused before it had an effect.
    EXPECT_EQ(connection->fetchOne("SELECT count(*) AS n FROM screenshots")->integer("n"), 1);
}

TEST(BrenwickLibrary, refusesWhatACraftedSchemaWouldMakeAReaderDo)
{
    TestFolder folder;
    const std::string path = folder.file("crafted.sqlite");
    makeLibrary(path);
    // DELETE mode gives the journal check below a known value to find again. Creating the view
    // succeeds here; it is refused only when the library's connection reads it.
    SqliteConnection(SqliteConnection::uriFor(path), SqliteConnection::Access::ReadWriteCreate)
        .executeScript("PRAGMA journal_mode = DELETE;"
                       "CREATE VIEW crafted AS SELECT name FROM pragma_table_info('screenshots');");
    Library library(path);
    const auto connection = library.open();

    std::string viewFailure;
    try {
        connection->fetchAll("SELECT * FROM crafted");
    } catch (const DatabaseError &error) {
        viewFailure = error.what();
    }
    const auto journalMode = connection->fetchOne("PRAGMA journal_mode = OFF");

    // A view in someone else's file may use only what is harmless wherever it runs.
    EXPECT_NE(viewFailure.find("unsafe use"), std::string::npos) << viewFailure;
    // Defensive mode keeps the file's journal, which a reader could otherwise switch off.
    ASSERT_TRUE(journalMode.has_value());
    EXPECT_EQ(journalMode->string("journal_mode"), "delete");
}

TEST(BrenwickLibrary, fallsBackToAnImmutableOpenOnlyForThatCall)
{
    TestFolder folder;
    const std::string path = folder.file("library.sqlite");
    makeLibrary(path);
    // An immutable open ignores a log, so it gives the full content only when there is none.
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
    cannotLockBeside(path);

    Library library(path);
    const auto immutable = library.open();
    EXPECT_EQ(immutable->fetchOne("SELECT count(*) AS n FROM screenshots")->integer("n"), 1);
    // An immutable connection does not notice later changes to the file, so it is not kept for the
    // next call.
    EXPECT_NE(library.open(), immutable);
}

TEST(BrenwickLibrary, turnsToANormalConnectionOnceTheFileCanBeLockedAgain)
{
    TestFolder folder;
    const std::string path = folder.file("library.sqlite");
    makeLibrary(path);
    cannotLockBeside(path);
    Library library(path);
    const auto immutable = library.open();

    // Taking the link away lets SQLite create its index again, and the same Library object must
    // notice that without being rebuilt.
    std::filesystem::remove(path + "-shm");
    const auto normal = library.open();
    EXPECT_NE(normal, immutable);
    EXPECT_EQ(library.open(), normal);
}

TEST(BrenwickLibrary, refusesTheImmutableFallbackWhileTheLogHoldsWrites)
{
    TestFolder folder;
    const std::string path = folder.file("library.sqlite");
    const std::string copy = folder.file("copy.sqlite");
    {
        FixtureLibrary fixture(path);
        // Without automatic checkpoints the added row stays in the log instead of moving into the
        // database file.
        fixture.connection().executeScript("PRAGMA wal_autocheckpoint = 0");
        FixtureFile file;
        file.fileName = "a.pdf";
        file.filePath = "/Users/test/a.pdf";
        fixture.add({ file });
        ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
        // Both files are copied while the fixture is open, since closing the last connection would
        // fold the log into the database and delete it. The copy is thus a library with unmerged
        // writes that no connection holds.
        std::filesystem::copy_file(path, copy);
        std::filesystem::copy_file(path + "-wal", copy + "-wal");
    }
    cannotLockBeside(copy);

    Library library(copy);
    testing::internal::CaptureStderr();
    const std::string failure = openFailure(library);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    // Reading the copy as immutable would miss what the log holds, so the error of the normal open
    // is reported instead.
    EXPECT_EQ(failure, "Could not open the library: SQLite error 14: unable to open database file");
    EXPECT_EQ(diagnostics, "[brenwick] open failed: SQLite error 14: unable to open database file\n");
}

TEST(BrenwickLibrary, waitsForAWriterAndThenReportsTheLibraryAsBusyWithoutReadingItsChanges)
{
    TestFolder folder;
    const std::string path = folder.file("library.sqlite");
    makeRollbackJournalLibrary(path);
    // This connection exists before the writer takes its lock, so the test covers a read on an
    // open library as well as a fresh open.
    Library opened(path);
    const auto connection = opened.open();
    // A small page cache spills the writer's uncommitted pages into the file itself.
    LockingWriter writer(path);
    writer.connection().executeScript(
        "PRAGMA cache_size = 1; UPDATE screenshots SET fileName = 'uncommitted' || printf('%.4000c', 'x');");
    // Without a log the file resembles one that may be opened as immutable. A busy file has to be
    // told apart from that, or the uncommitted names would be read.
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));

    Library fresh(path);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(openFailure(fresh), Library::busyMessage);
    // The lower bound shows that the open waited out the busy timeout and did not give up at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, SqliteConnection::busyTimeout);

    std::string readFailure;
    try {
        connection->read([&] { return connection->fetchAll("SELECT fileName FROM screenshots"); });
    } catch (const DatabaseError &error) {
        // An unexpected error keeps its own text for the failure message, and an empty text would
        // mean that the read went through.
        readFailure = SqliteConnection::isBusy(error) ? "busy" : error.what();
    }
    EXPECT_EQ(readFailure, "busy");
}

TEST(BrenwickLibrary, treatsEveryCharacterOfThePathAsPartOfTheFileName)
{
    TestFolder folder;
    const std::string real = folder.file("real.sqlite");
    makeLibrary(real);

    // In an SQLite URI ? starts the parameters and # the fragment. Left unescaped, both paths
    // would lead to real.sqlite and open; taken literally, they name files that do not exist.
    Library withParameters(real + "?mode=rwc");
    EXPECT_EQ(openFailure(withParameters), notFound);
    Library withFragment(real + "#x");
    EXPECT_EQ(openFailure(withFragment), notFound);

    for (const std::string name : { "odd?immutable=0.sqlite", "50% off#2.sqlite", "tab\tname.sqlite" }) {
        const std::string odd = folder.file(name);
        makeLibrary(odd);
        {
            // The block ends the normal connection before the index beside the file is replaced by
            // the dead link.
            Library library(odd);
            EXPECT_EQ(openFailure(library), "opened") << name;
        }
        cannotLockBeside(odd);
        Library unlockable(odd);
        EXPECT_EQ(openFailure(unlockable), "opened") << "immutable open of " << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("real.sqlite?mode=rwc")));
}

TEST(BrenwickLibrary, opensARelativePathFromTheWorkingFolder)
{
    TestFolder folder;
    makeLibrary(folder.file("library.sqlite"));
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    Library library("library.sqlite");
    EXPECT_EQ(openFailure(library), "opened");
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(previous);
}
