#include "Library/Library.h"

#include "TestFolder.h"

#include "Database/DatabaseError.h"
#include "Database/SqliteConnection.h"
#include "SelfTest/FixtureLibrary.h"
#include "Support/ToolError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Brenwick;

namespace {

const std::string notFound = "Library not found. Open the app once so it can build its library.";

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
    FixtureLibrary fixture(path);
    FixtureFile file;
    file.fileName = "a.pdf";
    file.filePath = "/Users/test/a.pdf";
    fixture.add({ file });
}

// A writer that holds the file's exclusive lock, so a normal read-only open gets "database is
// locked" while an immutable one, which takes no locks, still reads. In rollback-journal mode
// the write-ahead log stays absent.
class LockingWriter
{
public:
    explicit LockingWriter(const std::string &path, const char *journalMode = "DELETE")
        : m_connection(SqliteConnection::uriFor(path), SqliteConnection::Access::ReadWriteCreate)
    {
        m_connection.executeScript(std::string("PRAGMA journal_mode = ") + journalMode);
        m_connection.executeScript("PRAGMA locking_mode = EXCLUSIVE; PRAGMA wal_autocheckpoint = 0;"
                                   "BEGIN EXCLUSIVE; UPDATE screenshots SET fileSize = fileSize + 1;");
    }

    SqliteConnection &connection() { return m_connection; }

private:
    SqliteConnection m_connection;
};

} // namespace

TEST(BrenwickLibrary, reportsAMissingFileAsNotFound)
{
    TestFolder folder;
    Library library(folder.file("nope.sqlite"));
    EXPECT_EQ(openFailure(library), notFound);
    Library empty("");
    EXPECT_EQ(openFailure(empty), notFound);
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
    std::ofstream(folder.file("garbage.sqlite")) << std::string(8192, 'x');
    Library library(folder.file("garbage.sqlite"));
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
    EXPECT_EQ(connection->fetchOne("SELECT count(*) AS n FROM screenshots")->integer("n"), 1);
}

TEST(BrenwickLibrary, refusesWhatACraftedSchemaWouldMakeAReaderDo)
{
    TestFolder folder;
    const std::string path = folder.file("crafted.sqlite");
    makeLibrary(path);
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
    {
        LockingWriter writer(path);
        ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
        Library library(path);
        const auto immutable = library.open();
        EXPECT_EQ(immutable->fetchOne("SELECT count(*) AS n FROM screenshots")->integer("n"), 1);
        EXPECT_NE(library.open(), immutable);
    }
    Library library(path);
    const auto normal = library.open();
    EXPECT_EQ(library.open(), normal);
}

TEST(BrenwickLibrary, turnsToANormalConnectionOnceTheFileOpensAgain)
{
    TestFolder folder;
    const std::string path = folder.file("library.sqlite");
    makeLibrary(path);
    Library library(path);
    std::shared_ptr<SqliteConnection> immutable;
    {
        LockingWriter writer(path);
        immutable = library.open();
    }
    const auto normal = library.open();
    EXPECT_NE(normal, immutable);
    EXPECT_EQ(library.open(), normal);
}

TEST(BrenwickLibrary, refusesTheImmutableFallbackWhileTheLogHoldsWrites)
{
    TestFolder folder;
    const std::string path = folder.file("library.sqlite");
    makeLibrary(path);
    LockingWriter writer(path, "WAL");
    writer.connection().executeScript("COMMIT; BEGIN EXCLUSIVE; UPDATE screenshots SET fileSize = 5;");
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);

    Library library(path);
    testing::internal::CaptureStderr();
    const std::string failure = openFailure(library);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failure, "Could not open the library: SQLite error 5: database is locked");
    EXPECT_EQ(diagnostics, "[brenwick] open failed: SQLite error 5: database is locked\n");
}

TEST(BrenwickLibrary, treatsEveryCharacterOfThePathAsPartOfTheFileName)
{
    TestFolder folder;
    const std::string real = folder.file("real.sqlite");
    makeLibrary(real);

    Library withParameters(real + "?mode=rwc");
    EXPECT_EQ(openFailure(withParameters), notFound);
    Library withFragment(real + "#x");
    EXPECT_EQ(openFailure(withFragment), notFound);

    for (const std::string name : { "odd?immutable=0.sqlite", "50% off#2.sqlite", "tab\tname.sqlite" }) {
        const std::string odd = folder.file(name);
        makeLibrary(odd);
        {
            Library library(odd);
            EXPECT_EQ(openFailure(library), "opened") << name;
        }
        LockingWriter writer(odd);
        Library locked(odd);
        EXPECT_EQ(openFailure(locked), "opened") << "immutable open of " << name;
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
    std::filesystem::current_path(previous);
}
