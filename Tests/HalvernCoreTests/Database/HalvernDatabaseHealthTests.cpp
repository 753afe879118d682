/*
 * Checks how the library reports and repairs its own state: rows whose file is missing, several
 * rows for one path, host-like project names and a stale full-text index. Most tests insert
 * records, call tidyLibrary and then look at which rows were retired, that is, marked as deleted
 * but still present. Outside connections plant faults the library's own calls would not produce
 * and count the index entries independently. The health report is taken before tidying and again
 * afterwards, so that its numbers can be held against what tidying did.
 */
#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "LibraryTestSupport.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace LibraryTestSupport;

namespace {

Screenshot stored(
    TestLibrary &library, const QString &path, const QDateTime &createdAt, bool handLabelled = false)
{
    Screenshot record = makeRecord(path, createdAt);
    // This exact tag is what marks a record as labelled by hand, and tidying prefers such rows.
    if (handLabelled)
        record.tags = { "user-corrected" };
    library->insert(record);
    return record;
}

bool isRetired(TestLibrary &library, const Screenshot &record)
{
    // The row is dereferenced without a check: retiring leaves it in the table, so a lookup by
    // uuid still has to find it.
    return library->screenshot(record.uuid)->isDeleted;
}

qint64 fullTextEntries(TestLibrary &library)
{
    return outsideConnection(library.path())->read([](Database &database) {
        return *database.fetchInteger("SELECT COUNT(*) FROM screenshots_fts");
    });
}

} // namespace

TEST(HalvernDatabaseTidyPlan, splitsMissingPathsFromRepeatsInOrderOfPreference)
{
    TestFolder folder;
    const QString present = folder.write("Café.png", "x");
    // Linux keeps both spellings of the name as two files; the plan takes them for one path.
    const QString decomposed = folder.write(QString::fromUtf8("Cafe\u0301.png"), "x");
    const QString otherCase = folder.filePath("CAFÉ.png");
    folder.write("CAFÉ.png", "y");
    const QString gone = folder.filePath("gone.png");
    QDir().mkpath(folder.filePath("a folder"));

    // The pairs are ids and paths, listed with the preferred row first, so the first row of an
    // existing path stays and later ones are duplicates.
    const HalvernDatabase::TidyPlan plan = HalvernDatabase::tidyPlan({
        { 1, gone },
        { 2, present },
        { 3, gone },
        { 4, decomposed },
        { 5, otherCase },
        { 6, present },
        { 7, folder.filePath("a folder") },
    });

    // Row 3 repeats row 1 but counts as missing, not as a duplicate. Rows 4 and 6 fall to row 2,
    // while row 5 differs in case and is a path of its own. Row 7 is a directory, which exists and
    // so is not missing.
    EXPECT_EQ(plan.missing, QList<qint64>({ 1, 3 }));
    EXPECT_EQ(plan.duplicates, QList<qint64>({ 4, 6 }));
}

TEST(HalvernDatabaseHealth, anEmptyLibraryIsHealthyAndTidyingStillRebuildsTheIndex)
{
    TestLibrary library;
    outsideConnection(library.path())->write([](Database &database) {
        // An index entry with no record behind it; it disappears although tidying has no row to
        // retire and returns 0.
        database.execute("INSERT INTO screenshots_fts (uuid, fileName) VALUES ('stale', 'stale')");
    });

    EXPECT_EQ(library->libraryHealth(), HalvernDatabase::LibraryHealth{});
    EXPECT_EQ(library->tidyLibrary(), 0);
    EXPECT_EQ(fullTextEntries(library), 0);
}

TEST(HalvernDatabaseHealth, tidyingKeepsTheHandLabelledRowOfAPathElseTheNewest)
{
    TestLibrary library;
    const QString first = library.existingFile("first.png");
    const QString second = library.existingFile("second.png");
    const Screenshot olderLabelled = stored(library, first, at(2025, 1, 1), true);
    const Screenshot newer = stored(library, first, at(2025, 1, 2));
    const Screenshot olderBothLabelled = stored(library, second, at(2025, 1, 1), true);
    const Screenshot newerBothLabelled = stored(library, second, at(2025, 1, 2), true);

    // The label outweighs the date for the first path. Both rows of the second are labelled, so
    // there the date decides.
    EXPECT_EQ(library->tidyLibrary(), 2);

    EXPECT_FALSE(isRetired(library, olderLabelled));
    EXPECT_TRUE(isRetired(library, newer));
    EXPECT_TRUE(isRetired(library, olderBothLabelled));
    EXPECT_FALSE(isRetired(library, newerBothLabelled));
    EXPECT_TRUE(library->screenshot(newer.uuid)->deletedAt);
    // Four rows went in and two were retired, so the rebuilt index holds the two that stay.
    EXPECT_EQ(fullTextEntries(library), 2);
}

TEST(HalvernDatabaseHealth, reportsWhatTidyingThenRetires)
{
    TestLibrary library;
    const QString gone = library.missingFile("gone.png");
    // Three rows share one missing path. They count as three missing files and add nothing to the
    // duplicates.
    for (int day = 1; day <= 3; ++day)
        stored(library, gone, at(2025, 1, day));
    const QString kept = library.existingFile("kept.png");
    stored(library, kept, at(2025, 1, 1), true);
    stored(library, kept, at(2025, 1, 2));
    Screenshot almostLabelled = makeRecord(library.existingFile("almost.png"), at(2025, 1, 3));
    // The tag merely begins like the hand-label mark, so it must not be counted as one; a plain
    // substring match would report 2.
    almostLabelled.tags = { "user-corrected-2" };
    almostLabelled.category = Screenshot::Category::code;
    library->insert(almostLabelled);
    Screenshot document = makeDocument(library.missingFile("scan.pdf"), at(2025, 1, 4));
    library->insert(document);

    const HalvernDatabase::LibraryHealth health = library->libraryHealth();

    // Seven rows were inserted, of which 4 are missing and 1 is a duplicate, leaving 2: the total
    // already leaves out what tidying would retire.
    EXPECT_EQ(health.total, 2);
    EXPECT_EQ(health.missingFiles, 4);
    EXPECT_EQ(health.duplicateRows, 1);
    EXPECT_EQ(health.handLabelled, 1);
    EXPECT_EQ(health.needsReview, 1);
    EXPECT_EQ(library->tidyLibrary(), health.missingFiles + health.duplicateRows);
    EXPECT_EQ(library->libraryHealth(), (HalvernDatabase::LibraryHealth{ 2, 0, 0, 1, 1 }));
}

TEST(HalvernDatabaseHealth, clearsHostLikeProjectNamesOnEveryRowAndCountsOnlyRetiredRows)
{
    TestLibrary library;
    struct Case
    {
        const char *project;
        bool cleared;
    };
    // A name is cleared when dots join parts of letters or digits, whatever their case. A space,
    // an underscore or the lack of a dot keeps it.
    const Case cases[] = {
        { "alpha.beta", true },
        { "Alpha.BETA", true },
        { "1.2.3", true },
        { "notes.txt", true },
        { "Project X", false },
        { "alpha", false },
        { "alpha_beta.gamma", false },
    };
    QList<Screenshot> records;
    for (const Case &testCase : cases) {
        // Numbering the files gives each record an existing path of its own, so tidying finds
        // nothing to retire here.
        Screenshot record = makeRecord(library.existingFile(QString("%1.png").arg(records.size())));
        record.project = testCase.project;
        library->insert(record);
        records << record;
    }
    Screenshot withdrawn = makeRecord(library.existingFile("withdrawn.png"));
    withdrawn.project = "example.com";
    withdrawn.isDeleted = true;
    library->insert(withdrawn);

    // Clearing a project name does not count towards the result, which is the number of rows
    // retired.
    EXPECT_EQ(library->tidyLibrary(), 0);

    for (qsizetype index = 0; index < records.size(); ++index) {
        const auto project = library->screenshot(records[index].uuid)->project;
        EXPECT_EQ(!project.has_value(), cases[index].cleared) << cases[index].project;
    }
    // The name is cleared on a row that was already retired as well.
    EXPECT_FALSE(library->screenshot(withdrawn.uuid)->project);
}

TEST(HalvernDatabaseHealth, retiresManyRowsInStatementsOfAtMost500IdsEachWithItsOwnTime)
{
    TestLibrary library;
    const QString gone = library.missingFile("gone.png");
    library->write([&](Database &database) {
        // 1201 rows need two full statements of 500 ids and a third with the remaining 201.
        for (int index = 0; index < 1201; ++index) {
            Screenshot record = makeRecord(gone, at(2025, 1, 1).addSecs(index));
            Statement statement
                = database.prepare("INSERT INTO screenshots (uuid, filePath, fileName, fileSize, "
                                   "createdAt, modifiedAt, mimeType, width, height, cryptographicHash, "
                                   "category, confidence, intent, detectedErrors, detectedURLs, "
                                   "detectedCodeBlocks, detectedPII, detectedTickets, tags, collections, "
                                   "redactionRegions) VALUES (?, ?, 'gone.png', 0, ?, ?, 'image/png', 0, "
                                   "0, '', 'unknown', 0, 'unknown', '[]', '[]', '[]', '[]', '[]', '[]', "
                                   "'[]', '[]')");
            statement.bindAll({ StoredForms::uuidBytes(record.uuid), gone,
                StoredForms::dateText(record.createdAt), StoredForms::dateText(record.createdAt) });
            statement.run();
        }
    });
    QStringList statements;
    library->setStatementObserver([&](const QString &sql) { statements << sql; });

    EXPECT_EQ(library->tidyLibrary(), 1201);

    // The observer writes to a local list that is destroyed before the library, so it is removed
    // once the statements are collected.
    library->setStatementObserver({});
    const QStringList retirements = statements.filter("SET isDeleted = 1");
    ASSERT_EQ(retirements.size(), 3);
    QList<qsizetype> sizes;
    for (const QString &sql : retirements)
        sizes << sql.count('?') - 1;
    EXPECT_EQ(sizes, QList<qsizetype>({ 500, 500, 201 }));
    EXPECT_EQ(library->libraryHealth().missingFiles, 0);
}

TEST(HalvernDatabaseHealth, aFailedRetirementRetiresNothingButTheIndexIsStillRebuilt)
{
    TestLibrary library;
    const Screenshot gone = stored(library, library.missingFile("gone.png"), at(2025, 1, 1));
    const Screenshot kept = stored(library, library.existingFile("kept.png"), at(2025, 1, 2));
    outsideConnection(library.path())->write([](Database &database) {
        // The trigger aborts each update of isDeleted, so the retirement of the missing row fails
        // inside the database.
        database.execute("CREATE TRIGGER refuse BEFORE UPDATE OF isDeleted ON screenshots "
                         "BEGIN SELECT RAISE(ABORT, 'retirement refused'); END");
        database.execute("INSERT INTO screenshots_fts (uuid, fileName) VALUES ('stale', 'stale')");
    });

    EXPECT_THROW(library->tidyLibrary(), DatabaseError);

    EXPECT_FALSE(isRetired(library, gone));
    // The index held gone, kept and the stale entry. Two remain, so the rebuild took effect
    // although tidying threw, and the row that could not be retired is still indexed.
    EXPECT_EQ(fullTextEntries(library), 2);
}

TEST(HalvernDatabaseHealth, rebuildingTheIndexKeepsOnlyLiveRows)
{
    TestLibrary library;
    Screenshot live = makeRecord("/tmp/live.png");
    // Both records carry the same text, so the deletion mark alone decides which of them is
    // indexed.
    live.ocrText = "findable";
    library->insert(live);
    Screenshot withdrawn = makeRecord("/tmp/withdrawn.png");
    withdrawn.ocrText = "findable";
    withdrawn.isDeleted = true;
    library->insert(withdrawn);

    library->rebuildFTS();

    EXPECT_EQ(fullTextEntries(library), 1);
    const QString onlyEntry = outsideConnection(library.path())->read([](Database &database) {
        Statement statement = database.prepare("SELECT uuid FROM screenshots_fts");
        statement.step();
        return statement.text(0);
    });
    EXPECT_EQ(onlyEntry, StoredForms::uuidText(live.uuid));
}
