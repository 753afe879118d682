#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/LibraryMigrations.h"
#include "BrenwickSearch.h"
#include "LibraryTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

using namespace LibraryTestSupport;

namespace {

QStringList names(const QList<Screenshot> &records)
{
    QStringList list;
    for (const Screenshot &record : records)
        list << record.fileName;
    list.sort();
    return list;
}

QStringList libraryFinds(TestLibrary &library, const QString &query)
{
    return names(library->allScreenshots({ .searchQuery = query, .limit = 100 }));
}

Screenshot documentWithText(TestLibrary &library, const QString &name, const QString &text)
{
    Screenshot record = makeDocument(library.existingFile(name));
    record.ocrText = text;
    library->insert(record);
    return record;
}

// The full-text entries as a version before the search form wrote them: every text as it was
// stored, under its record's rowid.
const char *const entriesAsStored
    = "INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText, sourceWindowTitle, sourceURL, tags, "
      "collections, project, detectedErrors, detectedTickets) "
      "SELECT id, substr(hex(uuid), 1, 8) || '-' || substr(hex(uuid), 9, 4) || '-' || substr(hex(uuid), 13, 4) || "
      "'-' || substr(hex(uuid), 17, 4) || '-' || substr(hex(uuid), 21), fileName, COALESCE(ocrText, ''), "
      "COALESCE(sourceWindowTitle, ''), COALESCE(sourceURL, ''), tags, collections, COALESCE(project, ''), "
      "detectedErrors, detectedTickets FROM screenshots";

// Leaves the library as a version before the search form did: its index as that version
// wrote it and the migration to the search form not run.
void makeItOlder(TestLibrary &library)
{
    const QString path = library.path();
    library.database.reset();
    outsideConnection(path)->write([](Database &database) {
        database.execute("DELETE FROM screenshots_fts");
        database.execute(entriesAsStored);
        database.execute(QStringLiteral("DELETE FROM %1 WHERE identifier = '%2'")
                             .arg(DatabaseMigrator::tableName, LibraryMigrations::searchFormMigration));
    });
}

void finishRebuild(TestLibrary &library)
{
    while (library->rebuildFullTextStep(1)) {
    }
}

} // namespace

// Every text of a record that the index holds besides its recognised text (its name, its
// window title, address, project and lists) is found by the plain words its ligatures and
// accents stand for, however its entry came to be written.
TEST(HalvernDatabaseSearchForm, namesAndTitlesAreFoundByTheirFoldedWordsHoweverTheirEntryWasWritten)
{
    struct Case
    {
        const char *query;
        std::function<void(Screenshot &)> set;
    };
    const Case cases[] = {
        { "final", [](Screenshot &r) { r.fileName = QStringLiteral("ﬁnal-notice.pdf"); } },
        { "hauptstrasse", [](Screenshot &r) { r.fileName = QStringLiteral("Hauptstraße-lease.pdf"); } },
        { "office", [](Screenshot &r) { r.sourceWindowTitle = QStringLiteral("Oﬃce portal"); } },
        { "flights", [](Screenshot &r) { r.sourceURL = QStringLiteral("https://example.com/ﬂights"); } },
        { "effort", [](Screenshot &r) { r.project = QStringLiteral("Eﬀort"); } },
        { "staff", [](Screenshot &r) { r.tags = { QStringLiteral("Staﬀ") }; } },
        { "grosse", [](Screenshot &r) { r.collections = { QStringLiteral("Größe") }; } },
        { "offline", [](Screenshot &r) { r.detectedErrors = { QStringLiteral("Oﬄine") }; } },
        { "fix-12", [](Screenshot &r) { r.detectedTickets = { QStringLiteral("ﬁx-12") }; } },
    };
    TestLibrary library;
    QStringList expected;
    int index = 0;
    for (const Case &testCase : cases) {
        Screenshot record = makeDocument(library.existingFile(QStringLiteral("record-%1.pdf").arg(index++)));
        record.ocrText = QStringLiteral("A letter about the garden.");
        testCase.set(record);
        library->insert(record);
        expected << record.fileName;
    }
    const auto findsEach = [&](const char *way) {
        SCOPED_TRACE(way);
        for (qsizetype position = 0; position < expected.size(); ++position) {
            const QString query = QString::fromUtf8(cases[position].query);
            SCOPED_TRACE(query.toStdString());
            EXPECT_EQ(libraryFinds(library, query), QStringList{ expected[position] });
            EXPECT_EQ(brenwickFinds(library.path(), query), QStringList{ expected[position] });
        }
    };

    findsEach("as each record was stored");
    library->rebuildFTS();
    findsEach("rebuilt by the clean-up");
    makeItOlder(library);
    library.reopen();
    ASSERT_TRUE(library->fullTextRebuild());
    finishRebuild(library);
    findsEach("rebuilt in batches after an upgrade");
}

// A library an older version made keeps being found as it was, by brenwick before the app
// opens it and by both while its index is rebuilt; then its accented words are found by their
// plain letters and its words broken at line ends whole, and its texts stay as printed.
TEST(HalvernDatabaseSearchForm, anOlderLibraryIsFoundAsBeforeWhileItsIndexIsRebuiltAndThenInTheSearchForm)
{
    TestLibrary library;
    const QString printed[] = {
        QStringLiteral("Dinner at Café Rouge"),
        QStringLiteral("Lange Straße 5, Berlin"),
        QStringLiteral("Please send the reim-\nbursement form"),
    };
    documentWithText(library, "cafe.pdf", printed[0]);
    documentWithText(library, "street.pdf", printed[1]);
    documentWithText(library, "claim.pdf", printed[2]);
    const QString path = library.path();
    makeItOlder(library);

    struct Search
    {
        const char *query;
        const char *found;
    };
    const auto findsAll = [&](std::initializer_list<Search> searches, bool alsoTheApp) {
        for (const Search &search : searches) {
            SCOPED_TRACE(search.query);
            const QStringList expected = *search.found ? QStringList{ search.found } : QStringList();
            EXPECT_EQ(brenwickFinds(path, QString::fromUtf8(search.query)), expected);
            if (alsoTheApp) {
                EXPECT_EQ(libraryFinds(library, QString::fromUtf8(search.query)), expected);
            }
        }
    };
    // What the older index has always found.
    const std::initializer_list<Search> asBefore
        = { { "cafe", "cafe.pdf" }, { "Café", "cafe.pdf" }, { "straße", "street.pdf" }, { "reim", "claim.pdf" },
              { "bursement", "claim.pdf" } };

    {
        SCOPED_TRACE("brenwick before the app has opened it");
        findsAll(asBefore, false);
    }
    library.reopen();
    ASSERT_EQ(library->fullTextRebuild(), (HalvernDatabase::FullTextProgress{ 0, 3 }));
    {
        SCOPED_TRACE("while the index is rebuilt");
        findsAll(asBefore, true);
        library->rebuildFullTextStep(1);
        findsAll(asBefore, true);
    }
    finishRebuild(library);
    {
        SCOPED_TRACE("rebuilt");
        findsAll(asBefore, true);
        findsAll({ { "strasse", "street.pdf" }, { "STRASSE", "street.pdf" }, { "reimbursement", "claim.pdf" },
                     { "reim-bursement", "claim.pdf" } },
            true);
    }
    QStringList stored;
    for (const Screenshot &record : library->allScreenshots({ .limit = 10, .sortBy = SortField::fileName,
             .sortOrder = SortOrder::descending }))
        stored << record.ocrText.value_or(QString());
    EXPECT_EQ(stored, QStringList({ printed[1], printed[2], printed[0] }));
}

// A rebuild an older version began is started again from the first record when the index
// takes the search form, so the records it had done are indexed in that form too.
TEST(HalvernDatabaseSearchForm, aRebuildUnderWayStartsAgainSoEveryRecordIsIndexedInTheSearchForm)
{
    TestLibrary library;
    const Screenshot first = documentWithText(library, "first.pdf", "Lange Straße 1");
    documentWithText(library, "second.pdf", "Lange Straße 2");
    const Screenshot third = documentWithText(library, "third.pdf", "Lange Straße 3");
    const QString path = library.path();
    library.database.reset();
    // Set aside as the older version did, the first record done already in its form.
    outsideConnection(path)->write([&](Database &database) {
        database.execute(QStringLiteral("DROP TABLE screenshots_fts"));
        database.execute(QStringLiteral("CREATE VIRTUAL TABLE screenshots_fts USING fts5(uuid, fileName, ocrText, "
                                        "sourceWindowTitle, sourceURL, tags, collections, project, detectedErrors, "
                                        "detectedTickets, tokenize = \"unicode61 remove_diacritics 1 tokenchars "
                                        "'-_@.'\")"));
        database.execute(QString::fromLatin1(entriesAsStored));
        database.execute(QStringLiteral("ALTER TABLE screenshots_fts RENAME TO %1").arg(LibraryMigrations::oldFullTextTable));
        LibraryMigrations::createFullTextTable(database);
        database.execute(QString::fromLatin1(entriesAsStored) + QStringLiteral(" WHERE id = ?"), { *first.id });
        database.execute(QStringLiteral("CREATE TABLE %1 (singleton INTEGER PRIMARY KEY CHECK (singleton = 1), "
                                        "doneThroughId INTEGER NOT NULL, lastId INTEGER NOT NULL, doneCount INTEGER "
                                        "NOT NULL, totalCount INTEGER NOT NULL)")
                             .arg(LibraryMigrations::rebuildStateTable));
        database.execute(QStringLiteral("INSERT INTO %1 VALUES (1, ?, ?, 1, 3)").arg(LibraryMigrations::rebuildStateTable),
            { *first.id, *third.id });
        database.execute(QStringLiteral("DELETE FROM %1 WHERE identifier = '%2'")
                             .arg(DatabaseMigrator::tableName, LibraryMigrations::searchFormMigration));
    });

    library.reopen();
    EXPECT_EQ(library->fullTextRebuild(), (HalvernDatabase::FullTextProgress{ 0, 3 }));
    finishRebuild(library);

    EXPECT_EQ(libraryFinds(library, "strasse"), QStringList({ "first.pdf", "second.pdf", "third.pdf" }));
    EXPECT_EQ(brenwickFinds(path, "strasse"), QStringList({ "first.pdf", "second.pdf", "third.pdf" }));
}
