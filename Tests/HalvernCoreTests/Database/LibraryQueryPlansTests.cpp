// Every lookup of the library goes by a selective index, on a fresh library (no statistics)
// and on one whose statistics have been gathered: the plans SQLite picks for the statements
// the library really sends, over a library shaped like a person's (mostly live screenshots,
// documents with facts and moves, a few deleted records).

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/WindowRows.h"

#include "LibraryTestSupport.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace LibraryTestSupport;

namespace {

// A filled library together with the documents put into it, from which the lookups take a uuid, an
// id and a hash that exist.
struct Shaped
{
    TestLibrary library;
    QList<Screenshot> documents;
};

// Inserts 600 records an hour apart, which span 25 days. Each third one is a document, so there
// are 200 documents with facts and 400 plain screenshots.
void fill(Shaped &shaped)
{
    HalvernDatabase &library = *shaped.library;
    for (int index = 0; index < 600; ++index) {
        const bool isDocument = index % 3 == 0;
        const QString name = QStringLiteral("%1-%2.%3").arg(isDocument ? "doc" : "shot").arg(index).arg(isDocument ? "pdf" : "png");
        Screenshot record = isDocument ? makeDocument("/home/ada/" + name, at(2024, 1, 1).addSecs(index * 3600))
                                       : makeRecord("/home/ada/" + name, at(2024, 1, 1).addSecs(index * 3600));
        // The hashes repeat after 550 records, so the last 50 share theirs with the first 50:
        // record 560 has the hash of record 10, "a" in hex padded with zeros to 64 characters.
        record.cryptographicHash = QString::number(index % 550, 16).rightJustified(64, QLatin1Char('0'));
        // "common" is in all 600 texts, while each numbered word is in 12 of them. The searches
        // below use one of each kind.
        record.ocrText = QStringLiteral("word%1 common text").arg(index % 50);
        // Marks seven records deleted: 0, 97, 194 and so on up to 582. The live mark is therefore
        // nearly useless for narrowing a lookup.
        record.isDeleted = index % 97 == 0;
        library.insert(record);
        if (!isDocument)
            continue;
        DocumentFacts understood;
        understood.kind = DocKind::invoice;
        understood.docDate = at(2024, 6, 1).addDays(index % 90);
        // Documents are multiples of 3, so this holds for the multiples of 15, 40 of the 200.
        if (index % 5 == 0)
            understood.dueDate = at(2026, 1, 1);
        // Of the 200 documents, the 50 whose index is a multiple of 12 are proposed and the other
        // 150 are filed.
        const auto status = index % 4 == 0 ? FileFacts::Status::proposed : FileFacts::Status::filed;
        const FileFacts facts(record.uuid, FileKind::pdf, understood, record.filePath + ".filed", record.filePath, status);
        // Only filed documents store their move, so no batch number is a multiple of 4. That
        // leaves 15 batches of 10 moves, among them "batch-3" and several that begin with
        // "batch-1".
        FileMove move{ std::nullopt, record.uuid, record.filePath, record.filePath + ".filed",
            QStringLiteral("batch-%1").arg(index % 20), at(2024, 7, 1), std::nullopt };
        // The write holds pointers to the facts and the move above, so both must live until
        // writeDocument returns.
        HalvernDatabase::DocumentWrite write;
        write.facts = &facts;
        if (status == FileFacts::Status::filed)
            write.move = &move;
        library.writeDocument(write);
        // Appended after the insert, since the test reads the record's id and nothing before the
        // insert sets one.
        shaped.documents.append(record);
    }
}

// The statements an operation sends.
QStringList statementsOf(HalvernDatabase &library, const std::function<void()> &operation)
{
    // Keeps the texts that begin with SELECT, in the order they are sent, and leaves out what else
    // the operation runs.
    QStringList statements;
    library.setStatementObserver([&](const QString &sql) {
        if (sql.trimmed().startsWith(QLatin1StringView("SELECT"), Qt::CaseInsensitive))
            statements.append(sql);
    });
    operation();
    // The observer refers to the local list, so it must be taken off before this function returns;
    // a later statement would otherwise write to a list that is gone.
    library.setStatementObserver({});
    return statements;
}

// Asks SQLite how it would run the statement without running it, so no parameters are bound. The
// fourth column of each row, index 3, holds the readable step, such as "SEARCH ... USING INDEX
// ...".
QStringList planOf(HalvernDatabase &library, const QString &sql)
{
    return library.read([&](Database &database) {
        Statement statement = database.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        QStringList lines;
        while (statement.step())
            lines.append(statement.text(3));
        return lines;
    });
}

// A line of the plan that reads a whole table row by row, or goes by the live mark that
// nearly every record shares.
bool scansATable(const QString &line)
{
    // The brackets matter: they match an index used by the live mark alone. "(cryptographicHash=?
    // AND isDeleted=?)" does not contain this text and passes.
    if (line.contains(QLatin1StringView("(isDeleted=?)")))
        return true;
    // The single letters stand beside the table names because a plan shows a table's alias when
    // the statement gives it one. A space or the end must follow the name, so "SCAN
    // screenshots_fts ..." is not taken for a scan of screenshots.
    static const QRegularExpression tableScan(
        QStringLiteral("^SCAN (screenshots|file_facts|file_moves|[sfdlo])( |$)"));
    // A scan that walks an index is let through, so a lookup may read in an index's order.
    return tableScan.match(line).hasMatch() && !line.contains(QLatin1StringView("USING INDEX"))
        && !line.contains(QLatin1StringView("USING COVERING INDEX"));
}

} // namespace

TEST(LibraryQueryPlans, everyLookupGoesByASelectiveIndexWithAndWithoutStatistics)
{
    Shaped shaped;
    fill(shaped);
    // This is record 21: live, filed in "batch-1", and with the same hash as record 571, so the
    // lookups made with it have something to find.
    const Screenshot document = shaped.documents.at(7);

    // Each operation gets the library as an argument and does not capture it, because the library
    // object is replaced when it is reopened below. A lookup with nullptr for its index is still
    // checked for table scans.
    const struct
    {
        const char *name;
        std::function<void(HalvernDatabase &)> operation;
        const char *index; // the index the lookup must use, when one is named
        bool sortsNothing = false; // reads in an index's order, with no temporary sort or grouping
    } lookups[] = {
        { "the copy check by content hash", [&](HalvernDatabase &library) { library.item(document.cryptographicHash, "/elsewhere"); },
            "idx_screenshots_contentHashUuid" },
        { "a record by uuid", [&](HalvernDatabase &library) { library.screenshot(document.uuid); }, nullptr },
        { "a record by id", [&](HalvernDatabase &library) { library.screenshot(*document.id); }, nullptr },
        { "facts by uuid", [&](HalvernDatabase &library) { library.facts(document.uuid); }, nullptr },
        { "documents by status", [&](HalvernDatabase &library) { library.documents(FileFacts::Status::proposed, std::nullopt, 2000); },
            "idx_file_facts_status" },
        { "a document's moves", [&](HalvernDatabase &library) { library.movesOf(document.uuid); }, "idx_file_moves_uuid" },
        { "a batch's moves", [&](HalvernDatabase &library) { library.moves("batch-3"); }, "idx_file_moves_batch" },
        { "the moves of batches by prefix", [&](HalvernDatabase &library) { library.movesInBatchesBeginning("batch-1"); },
            "idx_file_moves_batch" },
        { "filed documents' paths", [&](HalvernDatabase &library) { library.documentPaths(FileFacts::Status::filed, 50'000); },
            "idx_file_facts_status" },
        { "the panel's counts", [&](HalvernDatabase &library) { library.documentSummary(); }, "idx_screenshots_contentHashUuid",
            true },
        { "documents due from now on", [&](HalvernDatabase &library) { library.documentCounts(); }, nullptr },
        { "paths held only by deleted records", [&](HalvernDatabase &library) { library.deletedOnlyFileHashes(); }, nullptr },
        { "a search, first screen", [&](HalvernDatabase &library) { library.allScreenshots({ .searchQuery = "common", .limit = 100 }); },
            nullptr },
        { "a search for a rare word", [&](HalvernDatabase &library) { library.allScreenshots({ .searchQuery = "word7", .limit = 100 }); },
            nullptr },
        { "records between two dates",
            [&](HalvernDatabase &library) {
                // About 25 of the 600 records fall in this day, few enough for the index on the
                // date to pay.
                library.allScreenshots({ .dateRange = HalvernDatabase::DateRange{ at(2024, 1, 2), at(2024, 1, 3) },
                    .limit = 100 });
            },
            "idx_screenshots_createdAt" },
        // The documents window's reads, over the newest 100 records of the set.
        { "the window's cut and counts",
            [&](HalvernDatabase &library) { WindowRows(library).cutoffAndCounts(100, at(2024, 6, 1)); },
            "idx_screenshots_window" },
        { "the window's counts within its cut",
            [&](HalvernDatabase &library) {
                // The cut is worked out inside the operation, so the statement that finds it is
                // planned and checked too.
                const WindowRows rows(library);
                rows.counts(rows.cutoff(100), at(2024, 6, 1));
            },
            "idx_screenshots_window" },
        { "the window's first screen of a status, newest first",
            [&](HalvernDatabase &library) {
                WindowRows(library).firstRows({ .status = FileFacts::Status::proposed, .rows = 40 }, 100);
            },
            "idx_screenshots_window" },
        { "the window's first screen of a label",
            [&](HalvernDatabase &library) {
                WindowRows(library).firstRows({ .category = Screenshot::Category::finance, .rows = 40 }, 100);
            },
            nullptr },
        { "the window's first screen filed lately",
            [&](HalvernDatabase &library) {
                WindowRows(library).firstRows({ .status = FileFacts::Status::filed, .order = WindowRows::Page::Order::filedLately, .rows = 40 },
                    100);
            },
            nullptr },
        { "the window's first screen coming up",
            [&](HalvernDatabase &library) {
                WindowRows(library).firstRows({ .order = WindowRows::Page::Order::comingSoonest, .from = at(2025, 1, 1), .rows = 40 },
                    100);
            },
            nullptr },
        { "the window's documents in pages",
            [&](HalvernDatabase &library) {
                // The callback drops its rows, as only the statements sent matter here.
                const WindowRows rows(library);
                rows.documents(rows.cutoff(100), 30, [](QList<FactsRow>) {});
            },
            "idx_screenshots_window" },
        { "the window's texts of a status",
            [&](HalvernDatabase &library) {
                const WindowRows rows(library);
                rows.texts(rows.cutoff(100), FileFacts::Status::proposed, 200);
            },
            nullptr },
        { "the window's screenshots", [&](HalvernDatabase &library) { WindowRows(library).screenshots(100); },
            "idx_screenshots_window", true },
        { "the window's screenshot texts", [&](HalvernDatabase &library) { WindowRows(library).screenshotTexts(100, 200); },
            nullptr },
        { "the window's newest of a status",
            [&](HalvernDatabase &library) { WindowRows(library).newestIdentifiers(FileFacts::Status::proposed, 10); }, nullptr },
        { "the window's whole rows by identifier",
            [&](HalvernDatabase &library) {
                // The identifier is passed as the uuid in capitals without braces.
                WindowRows(library).whole({ document.uuid.toString(QUuid::WithoutBraces).toUpper() }, std::nullopt);
            },
            nullptr },
    };

    for (const bool withStatistics : { false, true }) {
        if (withStatistics)
            shaped.library->refreshStatistics();
        else
            shaped.library->write([](Database &database) {
                // The table is there only once statistics have been gathered, and deleting from a
                // missing table would be an error.
                if (database.tableExists("sqlite_stat1"))
                    database.execute("DELETE FROM sqlite_stat1");
            });
        shaped.library.reopen(); // the planner reads the statistics when the schema loads
        // Taken after reopen, which destroys the previous library object; a reference from before
        // would dangle.
        HalvernDatabase &reopened = *shaped.library;
        for (const auto &lookup : lookups) {
            SCOPED_TRACE(std::string(lookup.name) + (withStatistics ? ", with statistics" : ", without statistics"));
            const QStringList statements = statementsOf(reopened, [&] { lookup.operation(reopened); });
            // With no statements there would be no plan lines, and the scan check below would pass
            // without having looked at anything.
            ASSERT_FALSE(statements.isEmpty());
            // The plans of all the operation's statements are put together. The named index need
            // appear in just one of them, while the rules against scans and sorts hold for every
            // line.
            QStringList plan;
            for (const QString &sql : statements)
                plan += planOf(reopened, sql);
            for (const QString &line : plan)
                EXPECT_FALSE(scansATable(line)) << qPrintable(line) << "\n" << qPrintable(statements.join("\n"));
            if (lookup.index) {
                EXPECT_TRUE(plan.join('\n').contains(QLatin1StringView(lookup.index))) << qPrintable(plan.join("\n"));
            }
            // SQLite names a temporary B-tree in the plan when it has to sort or group rows that
            // no index delivers in order.
            if (lookup.sortsNothing) {
                EXPECT_FALSE(plan.join('\n').contains(QLatin1StringView("TEMP B-TREE"))) << qPrintable(plan.join("\n"));
            }
        }
    }
}

TEST(LibraryQueryPlans, samplesTheLibraryAgainOnlyOnceItHasGrownByHalf)
{
    TestLibrary library;
    // Adds rows by plain SQL within a single write. The count starts from 0 on each call, so paths
    // and hashes repeat between calls and only the random uuid tells those records apart.
    const auto addRecords = [&](int count) {
        library->write([&](Database &database) {
            for (int index = 0; index < count; ++index) {
                Screenshot record = makeRecord(QStringLiteral("/tmp/r%1.png").arg(index));
                Statement statement = database.prepare(
                    "INSERT INTO screenshots (uuid, filePath, fileName, fileSize, createdAt, modifiedAt, mimeType, "
                    "width, height, cryptographicHash, category, confidence, intent, detectedErrors, detectedURLs, "
                    "detectedCodeBlocks, detectedPII, detectedTickets, tags, collections, redactionRegions) VALUES "
                    "(randomblob(16), ?, ?, 1, '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', 'image/png', 1, "
                    "1, ?, 'unknown', 0, 'unknown', '[]', '[]', '[]', '[]', '[]', '[]', '[]', '[]')");
                statement.bindAll({ record.filePath, record.fileName, QString::number(index) });
                statement.run();
            }
        });
    };
    // The stat text begins with the number of rows in the index, followed by further figures. The
    // cast keeps the leading number, so "2000 1" gives 2000. With no such row the result is -1,
    // far outside the ranges expected below.
    const auto sampledRecords = [&] {
        return library->read([](Database &database) {
            return database
                .fetchInteger("SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE idx = 'idx_screenshots_uuidLive'")
                .value_or(-1);
        });
    };

    addRecords(500);
    EXPECT_FALSE(library->refreshStatisticsIfStale()) << "a small library needs no figures";
    // Brings the library to 2000 records, the first size at which figures are gathered.
    addRecords(1500);
    EXPECT_TRUE(library->refreshStatisticsIfStale());
    EXPECT_NEAR(double(sampledRecords()), 2000, 500); // sampled, so near
    // Now 2900 records. Half as many again as the 2000 sampled would be 3000, so this stays just
    // short.
    addRecords(900);
    EXPECT_FALSE(library->refreshStatisticsIfStale()) << "grown by less than half";
    // Now 4900 records, well past 3000, so the figures are gathered again.
    addRecords(2000);
    EXPECT_TRUE(library->refreshStatisticsIfStale());
    EXPECT_NEAR(double(sampledRecords()), 4900, 1200);
}
