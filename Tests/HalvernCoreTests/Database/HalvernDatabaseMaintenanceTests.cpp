/*
 * Exercises the library's upkeep and its wider queries: forgetting hand labels, resetting,
 * compacting the file, similarity and duplicate searches, listings, statistics and the deletion of
 * old originals. Each test fills a fresh library with records that differ in the one property
 * under test and checks which of them come back. Outside connections are used to break or alter
 * the stored data, while page counts and settings are read through the library's own connection.
 * The remembered corrections live in the standard user defaults, outside the library, so a test
 * that leaves them there has to remove them itself.
 */
#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "LibraryTestSupport.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernCore/Support/FeaturePrintModel.h"
#include "HalvernCore/Support/StoredForms.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <limits>

using namespace LibraryTestSupport;
using Category = Screenshot::Category;

namespace {

// Records of 2,000 characters of text each, enough to fill pages a removal frees.
QList<Screenshot> insertWithText(TestLibrary &library, int count)
{
    QList<Screenshot> records;
    for (int index = 0; index < count; ++index) {
        Screenshot record = makeRecord(QString("/tmp/%1.png").arg(index));
        record.ocrText = QString(2000, QLatin1Char('x'));
        library->insert(record);
        records << record;
    }
    return records;
}

// The file's pages and how many of them are free.
std::pair<qint64, qint64> pagesOf(TestLibrary &library)
{
    // The pair is total pages first, free pages second. Free pages still belong to the file and
    // stay in it until it is compacted.
    return library->write([](Database &database) {
        return std::pair(*database.fetchInteger("PRAGMA page_count"), *database.fetchInteger("PRAGMA freelist_count"));
    });
}

QByteArray printOf(const QList<float> &numbers)
{
    // The print is the floats' raw bytes, four for each number, so { 1, 0 } takes 8 bytes. The
    // buffer may start uninitialized because the copy fills it completely.
    QByteArray bytes(numbers.size() * qsizetype(sizeof(float)), Qt::Uninitialized);
    std::memcpy(bytes.data(), numbers.constData(), size_t(bytes.size()));
    return bytes;
}

Screenshot withPrint(const QString &name, const QList<float> &numbers, Category category = Category::code,
    bool handLabelled = true)
{
    // With the default arguments the record qualifies as a confirmed example; callers then spoil a
    // single property to see it left out.
    Screenshot record = makeRecord("/tmp/" + name);
    record.embedding = printOf(numbers);
    record.embeddingModel = FeaturePrintModel::identifier;
    record.category = category;
    if (handLabelled)
        record.tags = { "user-corrected" };
    return record;
}

void rememberCorrections()
{
    UserDefaults::standard().setDictionary(
        CorrectionStore::storageKey, QJsonObject{ { "Slack:design", "ui" } });
}

bool correctionsRemembered()
{
    return UserDefaults::standard().contains(CorrectionStore::storageKey);
}

} // namespace

TEST(HalvernDatabaseMaintenance, forgettingHandLabelsRemovesTheTagKeepsTheLabelAndThenTheCorrections)
{
    TestLibrary library;
    Screenshot tagged = makeRecord("/tmp/tagged.png");
    // The mark stands here twice and both copies have to go, while the other tag stays.
    tagged.tags = { "user-corrected", "model-read", "user-corrected" };
    tagged.category = Category::design;
    library->insert(tagged);
    Screenshot withdrawn = makeRecord("/tmp/withdrawn.png");
    withdrawn.tags = { "user-corrected" };
    withdrawn.isDeleted = true;
    library->insert(withdrawn);
    rememberCorrections();

    library->forgetHandLabels(CorrectionStore::shared());

    const Screenshot after = *library->screenshot(tagged.uuid);
    EXPECT_EQ(after.tags, QStringList({ "model-read" }));
    // Forgetting removes the mark alone; the category chosen by hand is kept.
    EXPECT_EQ(after.category, Category::design);
    EXPECT_TRUE(library->screenshot(withdrawn.uuid)->tags.isEmpty());
    // The search would still find the records if the tags were changed in the table but not in the
    // index.
    EXPECT_TRUE(library->allScreenshots({ .searchQuery = "user-corrected", .limit = 10 }).isEmpty());
    EXPECT_FALSE(correctionsRemembered());
}

TEST(HalvernDatabaseMaintenance, forgettingHandLabelsClearsTheCorrectionsEvenWithNoTaggedRecord)
{
    TestLibrary library;
    rememberCorrections();

    // No record needs changing here, yet the corrections still have to be cleared.
    library->forgetHandLabels(CorrectionStore::shared());

    EXPECT_FALSE(correctionsRemembered());
}

TEST(HalvernDatabaseMaintenance, whenTheLibraryCannotBeChangedTheCorrectionsAndTagsStay)
{
    TestLibrary library;
    Screenshot first = makeRecord("/tmp/first.png");
    first.tags = { "user-corrected" };
    library->insert(first);
    outsideConnection(library.path())->write([](Database &database) {
        // Without the index table the removal of the tags cannot be carried through, which makes
        // forgetHandLabels fail.
        database.execute("DROP TABLE screenshots_fts");
    });
    rememberCorrections();

    EXPECT_THROW(library->forgetHandLabels(CorrectionStore::shared()), DatabaseError);

    // The corrections may go only after the library has been changed. Cleared first, they would be
    // lost here while the records still carried their tags.
    EXPECT_TRUE(correctionsRemembered());
    EXPECT_EQ(library->screenshot(first.uuid)->tags, QStringList({ "user-corrected" }));
    // The defaults outlive this test's library, so the entry is removed by hand to keep it from
    // later tests.
    UserDefaults::standard().remove(CorrectionStore::storageKey);
}

TEST(HalvernDatabaseMaintenance, resetErasesTheRecordsKeepsTheDocumentTablesAndWorksAtOnce)
{
    TestLibrary library;
    Screenshot old = makeRecord("/tmp/old.png");
    library->insert(old);
    outsideConnection(library.path())->write([](Database &database) {
        // These rows belong to no screenshot record, so what happens to them depends on reset
        // alone.
        database.execute(
            "INSERT INTO file_facts (uuid, fileKind, docKind, originalPath, status, updatedAt) "
            "VALUES (x'00112233445566778899aabbccddeeff', 'pdf', 'invoice', '/tmp/a.pdf', 'filed', "
            "'2025-01-01 00:00:00.000')");
        database.execute(
            "INSERT INTO file_moves (uuid, fromPath, toPath, batch, at) VALUES "
            "(x'00112233445566778899aabbccddeeff', '/a', '/b', 'batch-1', '2025-01-01 00:00:00.000')");
    });

    library->reset();
    Screenshot fresh = makeRecord("/tmp/fresh.png");
    fresh.ocrText = "afterwards";
    // Inserted without reopening: the tables and the index must be usable as soon as reset
    // returns.
    library->insert(fresh);

    EXPECT_FALSE(library->screenshot(old.uuid));
    EXPECT_EQ(library->allScreenshots({ .searchQuery = "afterwards", .limit = 10 }).size(), 1);
    const auto [facts, moves] = outsideConnection(library.path())->read([](Database &database) {
        return std::pair(*database.fetchInteger("SELECT COUNT(*) FROM file_facts"),
            *database.fetchInteger("SELECT COUNT(*) FROM file_moves"));
    });
    EXPECT_EQ(facts, 1);
    EXPECT_EQ(moves, 1);
    // Reopening shows that the reset file is one the library accepts again and that the new record
    // was really stored in it.
    library.reopen();
    EXPECT_TRUE(library->screenshot(fresh.uuid));
}

TEST(HalvernDatabaseMaintenance, vacuumCompactsTheFile)
{
    TestLibrary library;
    const QList<Screenshot> records = insertWithText(library, 200);
    for (const Screenshot &record : records)
        library->remove(record);
    const auto pages = [&] { return pagesOf(library); };
    const auto [pagesBefore, freeBefore] = pages();
    // If the removals had freed no pages, the checks after compacting would prove nothing.
    ASSERT_GT(freeBefore, 0);

    library->vacuum();

    const auto [pagesAfter, freeAfter] = pages();
    EXPECT_EQ(freeAfter, 0);
    EXPECT_LT(pagesAfter, pagesBefore);
}

TEST(HalvernDatabaseMaintenance, aSparseLibraryIsCompactedAndADenseOneLeftAsItIs)
{
    TestLibrary library;
    const QList<Screenshot> records = insertWithText(library, 200);
    const auto pages = [&] { return pagesOf(library); };
    // A few records gone: some pages free, too few to rewrite the file for.
    for (const Screenshot &record : records.first(10))
        library->remove(record);
    const auto [densePages, denseFree] = pages();
    ASSERT_GT(denseFree, 0);
    // The same limit as the 0.1 passed below, in whole numbers: with 200 pages, 10 free ones give
    // 100 < 200 and the file is left alone, while 20 would reach the limit.
    ASSERT_LT(denseFree * 10, densePages);
    EXPECT_FALSE(library->vacuumIfSparse(0.1));
    // The page counts are compared as well as the result, so a rewrite that still returned false
    // would show.
    EXPECT_EQ(pages(), std::pair(densePages, denseFree));

    // Most of them gone: the file shrinks.
    for (const Screenshot &record : records.sliced(10, 150))
        library->remove(record);
    const auto [sparsePages, sparseFree] = pages();
    ASSERT_GE(sparseFree * 10, sparsePages);
    EXPECT_TRUE(library->vacuumIfSparse(0.1));
    const auto [pagesAfter, freeAfter] = pages();
    EXPECT_EQ(freeAfter, 0);
    EXPECT_LT(pagesAfter, sparsePages);
}

TEST(HalvernDatabaseMaintenance, vacuumBuildsItsCopyOutsideMemory)
{
    TestLibrary library;
    // About 80 MB of records kept, well above what the connection's caches may hold.
    const QString text = QString(40000, QLatin1Char('y'));
    for (int index = 0; index < 2000; ++index) {
        Screenshot record = makeRecord(QString("/tmp/kept-%1.png").arg(index));
        // 40,000 one-byte characters in 2,000 records make 80,000,000 bytes of text, and the
        // number at the end keeps the texts distinct.
        record.ocrText = text + QString::number(index);
        library->insert(record);
    }
    const auto temporaryStore = [&] {
        // This setting belongs to a connection and not to the file, so it has to be asked through
        // the library's own connection.
        return library->write([](Database &database) { return *database.fetchInteger("PRAGMA temp_store"); });
    };
    const qint64 storeBefore = temporaryStore();

    sqlite3_int64 current = 0;
    sqlite3_int64 highest = 0;
    // The reset brings SQLite's high-water mark down to the memory in use now. Without it the peak
    // could stem from the insertions above instead of from the compaction.
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, /*reset*/ 1);
    library->vacuum();
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 0);

    const qint64 fileSize = QFileInfo(library.path()).size();
    ASSERT_GT(fileSize, 75'000'000);
    // A copy held in memory would push the peak to at least the size of the file, so a lower peak
    // means the copy went elsewhere.
    EXPECT_LT(highest, fileSize) << "the copy was built in memory";
    EXPECT_EQ(temporaryStore(), storeBefore) << "later sorts keep their own setting";
    EXPECT_EQ(library->write([](Database &database) { return *database.fetchInteger("SELECT COUNT(*) FROM screenshots"); }), 2000);
}

TEST(HalvernDatabaseMaintenance, confirmedExamplesAreLiveHandLabelledPrintsOfOurModel)
{
    TestLibrary library;
    // Only this record meets the conditions. Each of the others fails one: no known category, no
    // hand label, another model, a print of unusable length, or being deleted.
    Screenshot good = withPrint("good.png", { 1, 0 });
    Screenshot unknownLabel = withPrint("unknown.png", { 1, 0 }, Category::unknown);
    Screenshot notLabelled = withPrint("auto.png", { 1, 0 }, Category::code, false);
    Screenshot otherModel = withPrint("other.png", { 1, 0 });
    otherModel.embeddingModel = "vision-featureprint-r2";
    Screenshot shortPrint = withPrint("short.png", {});
    // Six bytes are not a whole number of four-byte floats, so no vector can be made of them.
    shortPrint.embedding = QByteArray(6, '\x01');
    Screenshot withdrawn = withPrint("withdrawn.png", { 1, 0 });
    withdrawn.isDeleted = true;
    // The loop goes over pointers so that insertion works on the variables themselves; the id
    // compared below is read from the original object, not from a copy in the list.
    for (Screenshot *record : { &good, &unknownLabel, &notLabelled, &otherModel, &shortPrint, &withdrawn })
        library->insert(*record);

    const QList<ConfirmedExample> examples = library->confirmedExamples();

    ASSERT_EQ(examples.size(), 1);
    EXPECT_EQ(examples[0].id, good.id);
    EXPECT_EQ(examples[0].category, Category::code);
    EXPECT_EQ(examples[0].vector, QList<float>({ 1, 0 }));
}

TEST(HalvernDatabaseMaintenance, turnsStoredPrintsBackIntoNumbers)
{
    // An empty print is a valid empty list, whereas 6 bytes, one float and a half, give no list at
    // all.
    EXPECT_EQ(toFloatArray(QByteArray()), QList<float>());
    EXPECT_EQ(toFloatArray(QByteArray(6, '\0')), std::nullopt);
    // Both numbers have exact binary forms, so they can be compared for equality.
    EXPECT_EQ(toFloatArray(printOf({ 1.5f, -2.25f })), QList<float>({ 1.5f, -2.25f }));
}

TEST(HalvernDatabaseMaintenance, findsRecordsNearAPrintMostSimilarFirst)
{
    TestLibrary library;
    for (Screenshot record : { withPrint("same.png", { 1, 0, 0 }), withPrint("close.png", { 1, 1, 0 }),
             withPrint("far.png", { 0, 0, 1 }), withPrint("zero.png", { 0, 0, 0 }),
             withPrint("longer.png", { 1, 0, 0, 0 }) })
        library->insert(record);
    // Twice the length of same.png's print but in the same direction, so the similarity is still
    // 1: length does not count.
    const QByteArray query = printOf({ 2, 0, 0 });
    const auto names = [](const QList<std::pair<Screenshot, double>> &pairs) {
        QStringList list;
        for (const auto &[record, similarity] : pairs)
            list << record.fileName;
        return list;
    };

    const auto above = library->screenshotsNearEmbedding(query, 10, 0.5);
    EXPECT_EQ(names(above), QStringList({ "same.png", "close.png" }));
    EXPECT_DOUBLE_EQ(above[0].second, 1.0);
    // For { 1, 1, 0 } the product is 2 and the lengths are 2 and the root of 2, so the similarity
    // is 2 / 2.828 = 0.7071.
    EXPECT_NEAR(above[1].second, 0.70710678, 1e-6);
    // The minimum is inclusive: far.png is at a right angle and scores 0. A zero print and one of
    // another length are also kept at 0 instead of failing, and these ties come back in insertion
    // order.
    EXPECT_EQ(names(library->screenshotsNearEmbedding(query, 10, 0.0)),
        QStringList({ "same.png", "close.png", "far.png", "zero.png", "longer.png" }));
    EXPECT_EQ(names(library->screenshotsNearEmbedding(query, 1, 0.0)), QStringList({ "same.png" }));
    EXPECT_TRUE(library->screenshotsNearEmbedding(query, 0, 0.0).isEmpty());
    // A query print of unusable length finds nothing, while a negative limit is an error.
    EXPECT_TRUE(library->screenshotsNearEmbedding(QByteArray(5, '\0'), 10, 0.0).isEmpty());
    EXPECT_THROW(library->screenshotsNearEmbedding(query, -1, 0.0), HalvernError);
}

TEST(HalvernDatabaseMaintenance, findsDuplicatesByContentHashThenByPerceptualHash)
{
    TestLibrary library;
    Screenshot original = makeRecord("/tmp/original.png");
    original.cryptographicHash = QString(64, 'a');
    original.perceptualHash = "0123456789abcdef";
    library->insert(original);
    auto stored = [&](const QString &name, const QString &contentHash, std::optional<QString> perceptual) {
        Screenshot record = makeRecord("/tmp/" + name);
        record.cryptographicHash = contentHash;
        record.perceptualHash = perceptual;
        library->insert(record);
        return record;
    };
    stored("copy.png", QString(64, 'a'), std::nullopt);
    stored("equal.png", QString(64, 'b'), "0123456789abcdef");
    // Five of the 16 characters differ from the original's hash, in the record below seven, and
    // the last hash is too short to be compared.
    stored("six.png", QString(64, 'c'), "012345678900000f");
    stored("seven.png", QString(64, 'd'), "0123456780000000");
    stored("shorter.png", QString(64, 'e'), "0123");
    const auto names = [](const QList<Screenshot> &records) {
        QStringList list;
        for (const Screenshot &record : records)
            list << record.fileName;
        return list;
    };

    // At 1.0 copy.png is found by its content hash, though it has no perceptual hash, and
    // equal.png by an identical perceptual hash. The original itself is not listed.
    EXPECT_EQ(names(library->findDuplicates(original, 1.0)), QStringList({ "copy.png", "equal.png" }));
    EXPECT_EQ(
        names(library->findDuplicates(original, 0.9)), QStringList({ "copy.png", "equal.png", "six.png" }));
    Screenshot withoutPerceptual = original;
    withoutPerceptual.perceptualHash.reset();
    // Even a threshold of 0 adds nothing when there is no perceptual hash to compare with.
    EXPECT_EQ(names(library->findDuplicates(withoutPerceptual, 0.0)), QStringList({ "copy.png" }));
    EXPECT_THROW(library->findDuplicates(original, std::numeric_limits<double>::infinity()), HalvernError);
}

TEST(HalvernDatabaseMaintenance, measuresHammingDistanceInCharacters)
{
    EXPECT_EQ(hammingDistance("abcd", "abce"), 1);
    EXPECT_EQ(hammingDistance("abcd", "abcd"), 0);
    // Different lengths give the greatest possible distance, so such hashes can't pass as near.
    EXPECT_EQ(hammingDistance("abc", "abcd"), std::numeric_limits<qint64>::max());
    // One user-perceived character each, though of different UTF-16 lengths.
    EXPECT_EQ(hammingDistance(QString::fromUtf8("e\u0301x"), "ex"), 1);
}

TEST(HalvernDatabaseMaintenance, listsProjectsAndTags)
{
    TestLibrary library;
    auto stored = [&](const QString &name, std::optional<QString> project, const QStringList &tags,
                      bool deleted = false) {
        Screenshot record = makeRecord("/tmp/" + name);
        record.project = project;
        record.tags = tags;
        record.isDeleted = deleted;
        library->insert(record);
        return record;
    };
    stored("a.png", "beta", { "alpha", "Zeta" });
    stored("b.png", "Alpha", { "alpha", "Mid" });
    stored("c.png", "", {});
    stored("d.png", "hidden", { "hidden" }, true);
    // Its tags are overwritten with text that is not JSON, so x must not be listed. The row may
    // not make the listing fail, either.
    const Screenshot broken = stored("e.png", "beta", { "x" });
    outsideConnection(library.path())->write([&](Database &database) {
        database.execute("UPDATE screenshots SET tags = 'not json' WHERE id = ?", { *broken.id });
    });

    // A project used twice is listed once; the empty name and that of the deleted record are left
    // out.
    EXPECT_EQ(library->allProjects(), QStringList({ "Alpha", "beta" }));
    // Capitals sort before small letters, which puts Zeta ahead of alpha.
    EXPECT_EQ(library->allTags(), QStringList({ "Mid", "Zeta", "alpha" }));
}

TEST(HalvernDatabaseMaintenance, statsCountTheLibrary)
{
    TestLibrary library;
    // An empty library has to give zeros, including for the sum of sizes, where SQL's SUM over no
    // rows is null.
    const DatabaseStats empty = library->stats();
    EXPECT_EQ(empty.totalScreenshots, 0);
    EXPECT_TRUE(empty.byCategory.isEmpty());
    EXPECT_EQ(empty.totalSizeBytes, 0);

    Screenshot code = makeRecord("/tmp/code.png");
    code.category = Category::code;
    code.fileSize = 1500000;
    code.isFavorite = true;
    code.ocrText = "text";
    library->insert(code);
    Screenshot withdrawn = makeRecord("/tmp/withdrawn.png");
    withdrawn.isDeleted = true;
    withdrawn.isFavorite = true;
    withdrawn.isOrganized = true;
    withdrawn.embedding = QByteArray(4, '\0');
    library->insert(withdrawn);

    const DatabaseStats stats = library->stats();
    EXPECT_EQ(stats.totalScreenshots, 1);
    // The favourite, organised and embedding counts include the deleted record, while the total
    // and the categories cover live records alone. Organised can therefore be 1 although the only
    // live record is not.
    EXPECT_EQ(stats.favoritesCount, 2);
    EXPECT_EQ(stats.organizedCount, 1);
    EXPECT_EQ(stats.withOCRCount, 1);
    EXPECT_EQ(stats.withEmbeddingsCount, 1);
    EXPECT_EQ(stats.byCategory, (QMap<Category, qint64>{ { Category::code, 1 } }));
    EXPECT_EQ(stats.totalSizeBytes, 1500000);
    // Sizes are shown in decimal units: 1,500,000 / 1,000,000 = 1.5, where units of 1,048,576
    // would give 1.4.
    EXPECT_EQ(stats.formattedSize(), "1.5 MB");
}

TEST(HalvernDatabaseMaintenance, deletesOrganisedLiveOriginalsOlderThanTheCutOff)
{
    TestLibrary library;
    auto stored = [&](const QString &name, const QDateTime &createdAt, bool organized, bool deleted) {
        Screenshot record = makeRecord("/tmp/" + name, createdAt);
        record.isOrganized = organized;
        record.isDeleted = deleted;
        library->insert(record);
        return record;
    };
    // Years ahead of the wall clock, so an age counted from it deletes nothing.
    const QDateTime now(QDate(2040, 6, 1), QTime(12, 0), Qt::UTC);
    const Screenshot old = stored("old.png", now.addDays(-40), true, false);
    const Screenshot recent = stored("recent.png", now.addDays(-10), true, false);
    const Screenshot notOrganized = stored("plain.png", now.addDays(-40), false, false);
    const Screenshot withdrawn = stored("withdrawn.png", now.addDays(-40), true, true);

    // Thirty days before 1 June is 2 May. The record of 22 April is deleted and that of 22 May
    // stays; the other two are just as old but are not organised or already marked as deleted.
    EXPECT_EQ(library->deleteOldOriginals(30, now), 1);
    EXPECT_FALSE(library->screenshot(old.uuid));
    EXPECT_TRUE(library->screenshot(notOrganized.uuid));
    EXPECT_TRUE(library->screenshot(withdrawn.uuid));
    // Zero days moves the cut-off to now, so the recent record goes too. A result of 1 shows that
    // the other two are still passed over.
    EXPECT_EQ(library->deleteOldOriginals(0, now), 1);
    EXPECT_FALSE(library->screenshot(recent.uuid));
}
