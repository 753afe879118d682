/*
 * Runs a library's schema migrations against throwaway database files and checks what is left on
 * disk, in the log and in the migrator's own table. Two tests feed in a made-up migrator of three
 * steps, to see which failures let the opening go on and which stop it. One test looks at the full
 * text table alone, through the searches it answers. The last two run the real migrator to the
 * end, take one step back by hand, both its schema change and its recorded identifier, and migrate
 * again, so that only that step has work to do.
 */
#include "HalvernCore/Database/LibraryMigrations.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernCore/Database/Statement.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// A migrator whose middle migration fails with the given work.
DatabaseMigrator migratorFailingWith(const DatabaseMigrator::Migration &failing)
{
    // The failing step stands between two that would succeed. A list of applied identifiers
    // holding just "first" then shows two things at once: what came before the failure was kept,
    // and what came after it was not reached.
    DatabaseMigrator migrator;
    migrator.registerMigration("first", [](Database &database) { database.execute("CREATE TABLE a (x)"); });
    migrator.registerMigration("second", failing);
    migrator.registerMigration("third", [](Database &database) { database.execute("CREATE TABLE c (x)"); });
    return migrator;
}

QStringList applied(DatabaseQueue &queue)
{
    // The callers compare the whole list, so its order counts as well as its contents.
    return queue.read([](Database &database) { return DatabaseMigrator::appliedIdentifiers(database); });
}

} // namespace

TEST(LibraryMigrations, anErrorAboutAnExistingTableIsLoggedAndOpeningGoesOn)
{
    struct Case
    {
        const char *name;
        DatabaseMigrator::Migration failing;
    };
    // The first case gets its error from SQLite itself, by creating the same table twice. The
    // other two throw a ready-made message, one with "already exists" in mixed case and one
    // without those words that only names the screenshots table.
    const Case cases[] = {
        { "SQLite's own message",
            [](Database &database) {
                // This statement succeeds, which gives the failing migration some work to undo:
                // table b must be gone afterwards.
                database.execute("CREATE TABLE b (x)");
                database.execute("CREATE TABLE b (x)");
            } },
        { "any letter case", [](Database &) { throw HalvernError("Index ALREADY Exists"); } },
        { "the screenshots table named",
            [](Database &) { throw HalvernError("could not alter table \"screenshots\""); } },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new folder for each case, since a file used before would already have "first" recorded
        // and would not start from nothing.
        TestFolder folder;
        DatabaseQueue queue(folder.filePath("library.sqlite"));
        // GoogleTest allows one capture of stdout at a time, so the capture begun here has to be
        // ended below before the next case begins its own.
        testing::internal::CaptureStdout();

        EXPECT_NO_THROW(LibraryMigrations::migrate(queue, migratorFailingWith(testCase.failing)));

        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("HalvernDatabase: Migration error caught: "), std::string::npos);
        EXPECT_NE(output.find("HalvernDatabase: Continuing despite migration error"), std::string::npos);
        // The failed migration and the ones after it are tried again next time.
        EXPECT_EQ(applied(queue), QStringList({ "first" }));
        // This tells something in the first case only, where b was created before the error. The
        // other two never create it.
        const bool rolledBack = queue.read([](Database &database) { return !database.tableExists("b"); });
        EXPECT_TRUE(rolledBack);
    }
}

TEST(LibraryMigrations, anyOtherErrorFailsTheOpening)
{
    TestFolder folder;
    DatabaseQueue queue(folder.filePath("library.sqlite"));
    testing::internal::CaptureStdout();

    // Stays empty if nothing is thrown, which keeps "no error" apart from an error with an empty
    // description. An exception of another type is not caught here and fails the test.
    std::optional<QString> failure;
    try {
        LibraryMigrations::migrate(queue,
            migratorFailingWith([](Database &database) { database.execute("SELECT * FROM nowhere"); }));
    } catch (const LibraryOpenError &error) {
        failure = error.description();
    }
    // The capture ends before the first ASSERT, because a failed ASSERT leaves the function at
    // once and would leave stdout captured for the tests that follow.
    const std::string output = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(failure) << "the migration error was tolerated";
    // Only the start is compared, so the description may go on after the table's name.
    EXPECT_TRUE(failure->startsWith("Failed to migrate database: SQLite error 1: no such table: nowhere"))
        << qPrintable(*failure);
    // The log holds the description in lower case, while the exception keeps "SQLite" as it was
    // written.
    EXPECT_NE(output.find("HalvernDatabase: Error description: sqlite error 1: no such table: nowhere"),
        std::string::npos);
    EXPECT_NE(
        output.find("HalvernDatabase: Fatal error - not a table already exists error"), std::string::npos);
    // "first" stays recorded although the opening failed: a finished migration is not undone by a
    // later one's error.
    EXPECT_EQ(applied(queue), QStringList({ "first" }));
}

TEST(LibraryMigrations, theFullTextTableKeepsAnAddressAVersionAndAUuidAsSingleTokensAndIgnoresAccents)
{
    TestFolder folder;
    DatabaseQueue queue(folder.filePath("library.sqlite"));
    // Only the full text table is created, without the rest of the schema, and the row goes
    // straight into it.
    queue.write([](Database &database) {
        LibraryMigrations::createFullTextTable(database);
        database.execute("INSERT INTO screenshots_fts (uuid, ocrText) VALUES ('1', "
                         "'mail ada@example.com about v1.2.3 and snake_case_name at the Café "
                         "0F8FAD5B-D9CB-469F-A165-70867728950E')");
    });

    struct Case
    {
        const char *pattern;
        bool matches;
    };
    // The inner quotes make each pattern a phrase, so its dots, dashes and @ are not read as query
    // syntax. A phrase would also match a text split into its parts, in the same order, so it is
    // the false cases that prove a token whole: "example", "snake" and "469F" would be found if
    // the address, the name or the uuid were split.
    const Case cases[] = {
        { "\"ada@example.com\"", true },
        { "\"example\"", false },
        { "\"v1.2.3\"", true },
        { "\"snake_case_name\"", true },
        { "\"snake\"", false },
        { "\"cafe\"", true },
        { "\"CAFÉ\"", true },
        { "\"0f8fad5b-d9cb-469f-a165-70867728950e\"", true },
        { "\"469F\"", false },
    };
    for (const Case &testCase : cases) {
        const bool matches = queue.read([&](Database &database) {
            Statement statement
                = database.prepare("SELECT 1 FROM screenshots_fts WHERE screenshots_fts MATCH ?");
            statement.bindText(1, testCase.pattern);
            // A row means a match; with no match the statement ends at once and step gives false.
            return statement.step();
        });
        EXPECT_EQ(matches, testCase.matches) << testCase.pattern;
    }
}

// Rows written before the library kept where a text came from: an image's text was recognised,
// any other file's is taken as typed.
TEST(LibraryMigrations, olderFactsLearnTheirTextSourceFromTheKindOfFile)
{
    TestFolder folder;
    DatabaseQueue queue(folder.filePath("library.sqlite"));
    LibraryMigrations::migrate(queue, LibraryMigrations::migrator());
    queue.write([](Database &database) {
        // The rows are inserted after the column is gone, so they carry no source, like rows of an
        // older library.
        database.execute("ALTER TABLE file_facts DROP COLUMN textSource");
        // Without this the step would still count as applied and the next migrate would pass it
        // over, leaving the column missing.
        database.execute(QStringLiteral("DELETE FROM %1 WHERE identifier = '%2'")
                             .arg(DatabaseMigrator::tableName, LibraryMigrations::textSourceMigration));
        for (const char *row : { "('A', 'image')", "('B', 'pdf')", "('C', 'text')" })
            database.execute(QStringLiteral("INSERT INTO file_facts (uuid, fileKind, docKind, originalPath, status, "
                                            "updatedAt) SELECT column1, column2, 'receipt', '/a', 'left', "
                                            "'2025-03-01 12:00:00.000' FROM (VALUES %1)")
                                 .arg(QLatin1StringView(row)));
    });

    LibraryMigrations::migrate(queue, LibraryMigrations::migrator());

    const QStringList sources = queue.read([](Database &database) {
        Statement statement = database.prepare("SELECT uuid || ' ' || textSource FROM file_facts ORDER BY uuid");
        QStringList rows;
        while (statement.step())
            rows.append(statement.text(0));
        return rows;
    });
    EXPECT_EQ(sources, QStringList({ "A recognised", "B typed", "C typed" }));
    // The list follows the order of recording, so a step forgotten and run again comes last,
    // whatever its place in the migrator.
    EXPECT_EQ(applied(queue).last(), LibraryMigrations::textSourceMigration);
}

// A library from before the index of content hash, live mark and uuid gets it in place of the
// index of hash and live mark, its records untouched; the step runs again without harm, as
// after a crash between its work and its record.
TEST(LibraryMigrations, theContentHashIndexGainsTheUuidInPlaceOfTheNarrowerOne)
{
    TestFolder folder;
    DatabaseQueue queue(folder.filePath("library.sqlite"));
    LibraryMigrations::migrate(queue, LibraryMigrations::migrator());
    queue.write([](Database &database) {
        // Takes the step back: the wide index gives way to the narrow one, and its identifier is
        // forgotten so that it runs again.
        database.execute("DROP INDEX idx_screenshots_contentHashUuid");
        database.execute("CREATE INDEX idx_screenshots_contentHash ON screenshots(cryptographicHash, isDeleted)");
        database.execute(QStringLiteral("DELETE FROM %1 WHERE identifier = '%2'")
                             .arg(DatabaseMigrator::tableName, LibraryMigrations::contentHashUuidMigration));
        database.execute("INSERT INTO screenshots (uuid, filePath, fileName, fileSize, createdAt, modifiedAt, "
                         "mimeType, width, height, cryptographicHash, category, confidence, intent, detectedErrors, "
                         "detectedURLs, detectedCodeBlocks, detectedPII, detectedTickets, tags, collections, "
                         "redactionRegions) VALUES (X'00112233445566778899AABBCCDDEEFF', '/a.pdf', 'a.pdf', 1, "
                         "'2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', 'application/pdf', 0, 0, 'abc', "
                         "'unknown', 0, 'unknown', '[]', '[]', '[]', '[]', '[]', '[]', '[]', '[]')");
    });
    // Gives each index as its name and columns, such as "name:a,b". The columns are sorted by
    // seqno before they are joined, because an index on the same columns in another order would
    // serve other lookups. The LIKE pattern finds both the old and the new name.
    const auto hashIndexes = [&] {
        return queue.read([](Database &database) {
            Statement statement = database.prepare(
                "SELECT i.name || ':' || (SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_index_info(i.name) "
                "ORDER BY seqno)) FROM sqlite_master i WHERE i.type = 'index' AND i.name LIKE 'idx_screenshots_content%' "
                "ORDER BY i.name");
            QStringList indexes;
            while (statement.step())
                indexes.append(statement.text(0));
            return indexes;
        });
    };
    // Proves that the starting point is the old one. Otherwise the checks below could pass with
    // the step having done nothing.
    ASSERT_EQ(hashIndexes(), QStringList({ "idx_screenshots_contentHash:cryptographicHash,isDeleted" }));

    // The first turn finds the narrow index, the second finds the wide one already in place but
    // not recorded.
    for (const char *run : { "first run", "run again" }) {
        SCOPED_TRACE(run);
        LibraryMigrations::migrate(queue, LibraryMigrations::migrator());

        EXPECT_EQ(hashIndexes(), QStringList({ "idx_screenshots_contentHashUuid:cryptographicHash,isDeleted,uuid" }));
        EXPECT_EQ(applied(queue).last(), LibraryMigrations::contentHashUuidMigration);
        // hex() writes the uuid's bytes in capitals without dashes. If the record were lost, the
        // empty string would fail the comparison.
        const QString stored = queue.read([](Database &database) {
            Statement statement = database.prepare("SELECT hex(uuid) || ' ' || cryptographicHash FROM screenshots");
            return statement.step() ? statement.text(0) : QString();
        });
        EXPECT_EQ(stored, "00112233445566778899AABBCCDDEEFF abc");
        // Only the record of the step is removed here; the index stays for the next turn to meet.
        queue.write([](Database &database) {
            database.execute(QStringLiteral("DELETE FROM %1 WHERE identifier = '%2'")
                                 .arg(DatabaseMigrator::tableName, LibraryMigrations::contentHashUuidMigration));
        });
    }
}
