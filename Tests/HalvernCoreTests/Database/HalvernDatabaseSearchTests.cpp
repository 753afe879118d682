/*
 * Checks what a library lists, finds and counts, each test filling a library of its own and then
 * asking for records by condition, sort, page or search words. Listing and searching share the
 * call allScreenshots, so conditions, full-text match and paging can be combined in one request. A
 * state that cannot be reached through the library, such as an index left by an older version, is
 * written through a second connection to the same file. For the rebuild the order matters: close,
 * alter the file, reopen, then step until no progress comes back.
 */
#include "HalvernCore/Database/HalvernDatabase.h"

#include "LibraryTestSupport.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace LibraryTestSupport;
using Category = Screenshot::Category;

namespace {

// Keeps the order of the listing, so a comparison with its result checks the sort as well as the
// choice of records.
QStringList names(const QList<Screenshot> &records)
{
    QStringList list;
    for (const Screenshot &record : records)
        list << record.fileName;
    return list;
}

// The change runs before the insert, so what it sets is stored and indexed with the record. The
// returned copy already has the id that the insert gave it.
Screenshot stored(TestLibrary &library, const QString &name, const QDateTime &createdAt,
    const std::function<void(Screenshot &)> &change = {})
{
    Screenshot record = makeRecord("/tmp/" + name, createdAt);
    if (change)
        change(record);
    library->insert(record);
    return record;
}

} // namespace

// By date the order is c, b, a, by size b, a, c and by name a, b, c, so a sort by the wrong field
// fails. The deleted row is the newest and would come first if it were let through.
TEST(HalvernDatabaseListing, listsTheRowsNotMarkedDeletedSortedAndPaged)
{
    TestLibrary library;
    stored(library, "b.png", at(2025, 1, 2), [](Screenshot &r) { r.fileSize = 300; });
    stored(library, "c.png", at(2025, 1, 3), [](Screenshot &r) { r.fileSize = 100; });
    stored(library, "a.png", at(2025, 1, 1), [](Screenshot &r) { r.fileSize = 200; });
    stored(library, "deleted.png", at(2025, 1, 4), [](Screenshot &r) { r.isDeleted = true; });

    EXPECT_EQ(names(library->allScreenshots({ .limit = 10 })), QStringList({ "c.png", "b.png", "a.png" }));
    EXPECT_EQ(names(library->allScreenshots({ .limit = 1, .offset = 1 })), QStringList({ "b.png" }));
    EXPECT_EQ(names(library->allScreenshots(
                  { .limit = 10, .sortBy = SortField::fileName, .sortOrder = SortOrder::ascending })),
        QStringList({ "a.png", "b.png", "c.png" }));
    EXPECT_EQ(names(library->allScreenshots(
                  { .limit = 10, .sortBy = SortField::fileSize, .sortOrder = SortOrder::descending })),
        QStringList({ "b.png", "a.png", "c.png" }));
    // The arguments are category, project, favourite and archived; an empty one sets no condition.
    EXPECT_EQ(library->countScreenshots({}, {}, {}, {}), 3);
}

// The collection name needs-review is a special case: it selects the records whose category is
// unknown and ignores their collections. A record that carries the name in its list but is
// labelled code is therefore not found.
TEST(HalvernDatabaseListing, needsReviewMeansTheLabelUnknownWhateverTheCollections)
{
    TestLibrary library;
    stored(library, "unlabelled.png", at(2025, 1, 1));
    stored(library, "labelled.png", at(2025, 1, 2), [](Screenshot &r) {
        r.category = Category::code;
        r.collections = { "needs-review" };
    });

    EXPECT_EQ(names(library->allScreenshots({ .collection = "needs-review", .limit = 10 })),
        QStringList({ "unlabelled.png" }));
    EXPECT_TRUE(
        library->allScreenshots({ .category = Category::code, .collection = "needs-review", .limit = 10 })
            .isEmpty());
}

// Lists are stored as JSON text with the slash escaped, so receipts/2025 has to be matched in that
// form. A match on part of the text would also find user-corrected inside user-corrected-2, and
// Taxes inside Taxes 2025.
TEST(HalvernDatabaseListing, tagsAndCollectionsMatchWholeElementsOnly)
{
    TestLibrary library;
    stored(library, "tagged.png", at(2025, 1, 1), [](Screenshot &r) {
        r.tags = { "user-corrected", "receipts/2025" };
        r.collections = { "Taxes 2025" };
    });
    stored(library, "other.png", at(2025, 1, 2), [](Screenshot &r) { r.tags = { "user-corrected-2" }; });

    EXPECT_EQ(names(library->allScreenshots({ .tag = "user-corrected", .limit = 10 })),
        QStringList({ "tagged.png" }));
    EXPECT_EQ(names(library->allScreenshots({ .tag = "receipts/2025", .limit = 10 })),
        QStringList({ "tagged.png" }));
    EXPECT_TRUE(library->allScreenshots({ .tag = "receipts", .limit = 10 }).isEmpty());
    EXPECT_EQ(names(library->allScreenshots({ .collection = "Taxes 2025", .limit = 10 })),
        QStringList({ "tagged.png" }));
    EXPECT_TRUE(library->allScreenshots({ .collection = "Taxes", .limit = 10 }).isEmpty());
}

// A condition left out does not narrow the listing, so the archived record still appears where
// archiving is not asked about. False is a condition of its own: it asks for the records that are
// not favourites.
TEST(HalvernDatabaseListing, appliesEveryOtherCondition)
{
    TestLibrary library;
    stored(library, "jan.png", at(2025, 1, 1, 0, 0, 0, 0), [](Screenshot &r) {
        r.category = Category::bug;
        r.project = "Tallowin";
        r.isFavorite = true;
    });
    stored(library, "feb.png", at(2025, 2, 1, 23, 59, 59, 999), [](Screenshot &r) {
        r.project = "tallowin";
        r.isArchived = true;
    });
    stored(library, "mar.png", at(2025, 3, 1));

    // Both ends belong to the range: jan.png lies on its first millisecond and feb.png on its
    // last, so an exclusive comparison at either end would lose one.
    const HalvernDatabase::DateRange januaryToFebruary{ at(2025, 1, 1, 0, 0, 0, 0),
        at(2025, 2, 1, 23, 59, 59, 999) };
    EXPECT_EQ(names(library->allScreenshots({ .dateRange = januaryToFebruary, .limit = 10 })),
        QStringList({ "feb.png", "jan.png" }));
    EXPECT_EQ(names(library->allScreenshots({ .category = Category::bug, .limit = 10 })),
        QStringList({ "jan.png" }));
    // Projects are compared with their case, so feb.png, whose project is tallowin, stays out.
    EXPECT_EQ(
        names(library->allScreenshots({ .project = "Tallowin", .limit = 10 })), QStringList({ "jan.png" }));
    EXPECT_EQ(names(library->allScreenshots({ .isFavorite = false, .limit = 10 })),
        QStringList({ "mar.png", "feb.png" }));
    EXPECT_EQ(
        names(library->allScreenshots({ .isArchived = true, .limit = 10 })), QStringList({ "feb.png" }));
    EXPECT_EQ(library->countScreenshots(std::nullopt, QString("tallowin"), std::nullopt, true), 1);
    EXPECT_EQ(library->countScreenshots(Category::bug, std::nullopt, false, std::nullopt), 0);
}

TEST(HalvernDatabaseListing, searchesByWordPrefixIgnoringCaseAndAccents)
{
    TestLibrary library;
    stored(library, "cafe.png", at(2025, 1, 1), [](Screenshot &r) { r.ocrText = "Receipt from Café Noir"; });
    stored(library, "window.png", at(2025, 1, 2),
        [](Screenshot &r) { r.sourceWindowTitle = "Invoice 2024-113"; });
    stored(library, "tagged.png", at(2025, 1, 3), [](Screenshot &r) { r.tags = { "Quarterly" }; });

    struct Case
    {
        const char *query;
        QStringList found;
    };
    // The words are all required, in whatever order: "noir receipt" finds the café text, while
    // "receipt window" finds nothing because its words belong to different records. A query of
    // spaces holds no word, so it is no search and the whole listing comes back, newest first.
    const Case cases[] = {
        { "cafe", { "cafe.png" } },
        { "CAF", { "cafe.png" } },
        { "noir receipt", { "cafe.png" } },
        { "receipt window", {} },
        { "inv", { "window.png" } },
        { "2024", { "window.png" } },
        { "quart", { "tagged.png" } },
        { "cafe.png", { "cafe.png" } },
        { "nothingmatches", {} },
        { "   ", { "tagged.png", "window.png", "cafe.png" } },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(
            names(library->allScreenshots({ .searchQuery = testCase.query, .limit = 10 })), testCase.found)
            << testCase.query;
}

// A search finds what FTS5's own prefix query finds, whether a word begins one word of the
// index, a few or many, holds characters the tokenizer folds or keeps, or is cut in two.
TEST(HalvernDatabaseListing, searchesFindWhatThePrefixQueryFinds)
{
    TestLibrary library;
    const QStringList texts = {
        "Café au lait",
        "two cafés",
        "the cafeteria",
        "CAFE receipt for ada@example.com",
        "snake_case names and version 1.2.3",
        "foo/bar path and FOOBAR shouting",
        "Ærøskøbing ferry timetable",
        "déjà vu, deja-vu",
        "prefix with a quote\"inside",
    };
    int index = 0;
    for (const QString &text : texts) {
        stored(library, QString("text%1.png").arg(index), at(2025, 1, 1).addSecs(index), [&](Screenshot &r) { r.ocrText = text; });
        ++index;
    }
    // More words beginning "many" than a prefix is ever written out as, one per record.
    for (int word = 0; word < 40; ++word)
        stored(library, QString("many%1.png").arg(word), at(2025, 2, 1).addSecs(word),
            [&](Screenshot &r) { r.ocrText = QString("many%1 things").arg(word, 2, 10, QLatin1Char('0')); });

    // Asks the index directly, with the pattern the library itself builds from the query. The
    // rowids can be compared with record ids because an entry is stored under its record's id. The
    // pattern is used unchecked, so a query added below must be one that yields a pattern.
    const auto prefixQueryIds = [&](const QString &query) {
        return library->read([&](Database &database) {
            Statement statement = database.prepare("SELECT rowid FROM screenshots_fts WHERE screenshots_fts MATCH ?");
            statement.bindText(1, *HalvernDatabase::ftsPattern(query));
            QSet<qint64> ids;
            while (statement.step())
                ids.insert(statement.integer(0));
            return ids;
        });
    };
    // The numbers in the second group of texts have two digits, so many1 begins the ten words
    // many10 to many19, while many begins all forty.
    const char *const queries[] = { "caf", "café", "CAFES", "cafeteria", "ada@", "ada@example.com", "snake_", "1.2",
        "foo/bar", "foo", "aerø", "ærø", "deja", "déjà-v", "many", "many1", "many0 things", "thin", "quote",
        "nothing", "caf nothing", "text", "png", "a", "e" };
    for (const char *query : queries) {
        // There are 49 records and the limit is 100, so a difference between the sets cannot come
        // from a cut-off listing.
        QSet<qint64> found;
        for (const Screenshot &record : library->allScreenshots({ .searchQuery = query, .limit = 100 }))
            found.insert(*record.id);
        EXPECT_EQ(found, prefixQueryIds(query)) << query;
    }
}

TEST(HalvernDatabaseListing, capsSearchMatchesAtTheNewest5000WhateverTheSort)
{
    TestLibrary library;
    // Stored newest first by date, so the records written last are the oldest by date: the
    // cap follows the order of writing, not the sort.
    for (int index = 0; index < 5100; ++index)
        stored(library, QString("match%1.png").arg(index), at(2025, 1, 1).addSecs(-index),
            [](Screenshot &r) { r.ocrText = "common"; });
    stored(library, "other.png", at(2026, 1, 1), [](Screenshot &r) { r.ocrText = "rare"; });

    const QList<Screenshot> found = library->allScreenshots({ .searchQuery = "common", .limit = 20000 });

    // Of match0 to match5099 the 5000 written last are match100 to match5099. Sorted newest first,
    // match100 leads, and match0 to match99 are missing although their dates are newer.
    ASSERT_EQ(found.size(), 5000);
    EXPECT_EQ(found.first().fileName, "match100.png");
    EXPECT_EQ(found.last().fileName, "match5099.png");
    // Paging works inside the capped set: offset 4998 of 5000 leaves the last two.
    const QList<Screenshot> page
        = library->allScreenshots({ .searchQuery = "common", .limit = 2, .offset = 4998 });
    EXPECT_EQ(names(page), QStringList({ "match5098.png", "match5099.png" }));
}

// Follows a rebuild from its start through a first batch, an edit, a reopening and the last
// batches. Progress is a pair, records done and records in total; an absent value means that no
// rebuild is pending.
TEST(HalvernDatabaseListing, anOlderLibraryIsSearchableWhileItsIndexIsRebuiltInBatchesThatSurviveAKill)
{
    TestLibrary library;
    const QStringList words{ "alpha", "beta", "gamma", "delta" };
    for (const QString &word : words)
        stored(library, "n-" + word + ".png", at(2025, 1, 1), [&](Screenshot &r) { r.ocrText = word; });
    const QString path = library.path();
    library.database.reset();
    // As an older version left it: entries numbered in their own order (here reversed, so
    // each entry's rowid is another record's id), a stale entry, and the migrations not run.
    outsideConnection(path)->write([](Database &database) {
        // The rowid is copied under a name of its own because the star does not include it.
        database.execute("CREATE TABLE old AS SELECT rowid AS r, * FROM screenshots_fts");
        database.execute("DELETE FROM screenshots_fts");
        // With ids 1 to 4, 5 - r puts alpha's entry under rowid 4, which is delta's id. A search
        // that took the rowid for the record's id would return the wrong record.
        database.execute("INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText) "
                         "SELECT 5 - r, uuid, fileName, ocrText FROM old");
        // Neither the rowid nor the uuid of this entry belongs to a record, so a search for alpha
        // has to pass over it.
        database.execute("INSERT INTO screenshots_fts (rowid, uuid, ocrText) VALUES (9, 'stale', 'alpha')");
        database.execute("DROP TABLE old");
        database.execute("DELETE FROM tallowin_migrations WHERE identifier IN ('v4_full_text_rowids', "
                         "'v5_selective_indexes')");
    });
    const auto findsEachWordOnce = [&](const char *when) {
        for (const QString &word : words)
            EXPECT_EQ(names(library->allScreenshots({ .searchQuery = word, .limit = 10 })),
                QStringList({ "n-" + word + ".png" }))
                << when;
    };

    library.reopen();
    // The total is 4, the number of records, not the 5 entries of the old index.
    EXPECT_EQ(library->fullTextRebuild(), (HalvernDatabase::FullTextProgress{ 0, 4 }));
    findsEachWordOnce("before the rebuild");

    EXPECT_EQ(library->rebuildFullTextStep(1), (HalvernDatabase::FullTextProgress{ 1, 4 }));
    // A record changed while the rebuild runs is found by its new text only.
    Screenshot changed = library->allScreenshots({ .searchQuery = "gamma", .limit = 1 }).value(0);
    changed.ocrText = "epsilon";
    library->update(changed);
    EXPECT_TRUE(library->allScreenshots({ .searchQuery = "gamma", .limit = 10 }).isEmpty());
    EXPECT_EQ(names(library->allScreenshots({ .searchQuery = "epsilon", .limit = 10 })), QStringList({ "n-gamma.png" }));
    // Puts the text back, since the later checks look for gamma again.
    changed.ocrText = "gamma";
    library->update(changed);

    // A kill between batches: the next opening goes on from where the last batch ended.
    library.reopen();
    EXPECT_EQ(library->fullTextRebuild(), (HalvernDatabase::FullTextProgress{ 1, 4 }));
    findsEachWordOnce("half way");
    // One done and a batch of two make 3. The next batch takes the last record and reports the end
    // with an absent value.
    EXPECT_EQ(library->rebuildFullTextStep(2), (HalvernDatabase::FullTextProgress{ 3, 4 }));
    EXPECT_EQ(library->rebuildFullTextStep(2), std::nullopt);
    EXPECT_EQ(library->fullTextRebuild(), std::nullopt);
    findsEachWordOnce("after the rebuild");

    // Joins entries to records by rowid alone, so an entry under another record's id shows up
    // beside the wrong id, and one without a record shows "none".
    const auto entries = outsideConnection(path)->read([](Database &database) {
        Statement statement = database.prepare(
            "SELECT f.uuid, s.id FROM screenshots_fts f LEFT JOIN screenshots s ON s.id = f.rowid");
        QStringList pairs;
        while (statement.step())
            pairs << statement.text(0) + " " + (statement.isNull(1) ? "none" : statement.text(1));
        return std::pair(pairs, database.tableExists("screenshots_fts_old"));
    });
    QStringList expected;
    for (const Screenshot &record : library->allScreenshots({ .limit = 10 }))
        expected << StoredForms::uuidText(record.uuid) + " " + QString::number(*record.id);
    EXPECT_EQ(QSet<QString>(entries.first.begin(), entries.first.end()), QSet<QString>(expected.begin(), expected.end()));
    // The sets above would hide an entry written twice, so the number is checked on its own.
    EXPECT_EQ(entries.first.size(), 4);
    EXPECT_FALSE(entries.second);
}

// Two rows share one path and give one element. The row marked deleted still gives its path,
// unlike in a listing.
TEST(HalvernDatabaseListing, knownFilePathsHoldEveryPathOnceDeletedRowsIncluded)
{
    TestLibrary library;
    stored(library, "kept.png", at(2025, 1, 1));
    stored(library, "kept.png", at(2025, 1, 2));
    stored(library, "deleted.png", at(2025, 1, 3), [](Screenshot &r) { r.isDeleted = true; });

    EXPECT_EQ(library->knownFilePaths(), QSet<QString>({ "/tmp/kept.png", "/tmp/deleted.png" }));
}

// A path counts once, by its newest row, and only if its file exists. That leaves the bug row of
// shared.png and the data row of moved.png; the two favourites are an older row and a row whose
// file is missing, so favourites come to 0.
TEST(HalvernDatabaseCounts, countTheNewestRowOfEachPathWhoseFileExists)
{
    TestLibrary library;
    const QString shared = library.existingFile("shared.png");
    const QString gone = library.missingFile("gone.png");
    auto add = [&](const QString &path, const QDateTime &createdAt, Category category, bool favorite) {
        Screenshot record = makeRecord(path, createdAt);
        record.category = category;
        record.isFavorite = favorite;
        library->insert(record);
    };
    add(shared, at(2025, 1, 1), Category::code, true);
    add(shared, at(2025, 1, 2), Category::bug, false);
    add(gone, at(2025, 1, 3), Category::design, true);
    // The newest row of this path has lost its file, so the older one counts.
    const QString moved = library.existingFile("moved.png");
    add(moved, at(2025, 1, 4), Category::data, false);
    Screenshot newerGone = makeRecord(moved, at(2025, 1, 5));
    library->insert(newerGone);
    outsideConnection(library.path())->write([&](Database &database) {
        database.execute("UPDATE screenshots SET filePath = ? WHERE id = ?", { gone, *newerGone.id });
    });
    Screenshot document = makeDocument(library.existingFile("scan.pdf"), at(2025, 1, 6));
    library->insert(document);

    const HalvernDatabase::LibraryCounts counts = library->libraryCounts();

    // The document's file exists too, but documents are not part of these figures, so the total is
    // 2 and not 3.
    EXPECT_EQ(counts.total, 2);
    EXPECT_EQ(counts.favorites, 0);
    EXPECT_EQ(counts.byCategory, (QMap<Category, qint64>{ { Category::bug, 1 }, { Category::data, 1 } }));
}

// Projects are listed once each and sorted without regard to case. The names example.com,
// Docs.Example.ORG and notes.txt are left out as host-like, while alpha_beta.gamma stays in spite
// of its dot.
TEST(HalvernDatabaseCounts, listProjectsAlphabeticallyWithoutHostLikeNames)
{
    TestLibrary library;
    const QStringList projects{ "gamma", "Beta", "alpha", "example.com", "Docs.Example.ORG", "notes.txt",
        "Project X", "alpha_beta.gamma", "", "alpha" };
    for (const QString &project : projects) {
        // The present count makes the file name, p0.png, p1.png and so on, so every record has a
        // path of its own and no row hides another.
        Screenshot record = makeRecord(
            library.existingFile(QString("p%1.png").arg(library->countScreenshots({}, {}, {}, {}))));
        if (!project.isEmpty())
            record.project = project;
        library->insert(record);
    }
    Screenshot unknownLabel = makeRecord(library.existingFile("unknown.png"));
    library->insert(unknownLabel);
    outsideConnection(library.path())->write([&](Database &database) {
        database.execute(
            "UPDATE screenshots SET category = 'retired label' WHERE id = ?", { *unknownLabel.id });
    });

    const HalvernDatabase::LibraryCounts counts = library->libraryCounts();

    EXPECT_EQ(counts.projects, QStringList({ "alpha", "alpha_beta.gamma", "Beta", "gamma", "Project X" }));
    // Ten records without a label and the one with a label the program does not know make 11.
    // Leaving a project out of the list does not take its records out of the figures.
    EXPECT_EQ(counts.byCategory.value(Category::unknown), 11);
    EXPECT_EQ(counts.total, 11);
}

// An empty table must give zeros and empty lists, not an error.
TEST(HalvernDatabaseCounts, anEmptyLibraryHasNoFigures)
{
    TestLibrary library;

    EXPECT_EQ(library->libraryCounts(), HalvernDatabase::LibraryCounts{});
}
