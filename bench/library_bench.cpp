// The library at the scale of a person's years of files: 100,000 records (or as many as
// asked), screenshots and documents mixed, each with a few hundred words of recognised text
// and every field a real record carries. Prints the insert rate as the pipelines insert (one
// write per record), the decoding cost of a 20,000-row listing and the time of searches,
// each next to the bare SQLite figure for the same work from the same run.
//
// Usage: library_bench [record count] [folder]
// The record count defaults to 100000 (1000000 for the large library). The library is built
// in $TMPDIR and removed afterwards; given a folder, it is built there once and reused by later
// runs, which then skip the insert figures.

#include "AppShapedLibrary.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Database/Statement.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Database/WindowRows.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace AppShapedLibrary;

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The median of several runs of work.
double median(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(milliseconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Steps a statement to its end and reads every column by its stored type, as any reader must.
qint64 bareStep(sqlite3 *connection, const QByteArray &sql, const std::vector<QByteArray> &texts,
    const std::vector<qint64> &numbers)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(connection, sql.constData(), -1, &statement, nullptr);
    int index = 1;
    for (const QByteArray &text : texts)
        sqlite3_bind_text(statement, index++, text.constData(), -1, SQLITE_TRANSIENT);
    for (const qint64 number : numbers)
        sqlite3_bind_int64(statement, index++, number);
    qint64 checksum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                checksum += sqlite3_column_int64(statement, column);
                break;
            case SQLITE_FLOAT:
                checksum += qint64(sqlite3_column_double(statement, column));
                break;
            case SQLITE_TEXT:
                sqlite3_column_text(statement, column);
                checksum += sqlite3_column_bytes(statement, column);
                break;
            case SQLITE_BLOB:
                sqlite3_column_blob(statement, column);
                checksum += sqlite3_column_bytes(statement, column);
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(statement);
    return checksum;
}

qint64 countOf(sqlite3 *connection, const QByteArray &sql, const QByteArray &text)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(connection, sql.constData(), -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, text.constData(), -1, SQLITE_TRANSIENT);
    const qint64 count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
}

void printFigure(const char *name, double value, const char *unit, double baseline, const char *baselineName)
{
    std::printf("%-44s %10.2f %-9s baseline (%s) %10.2f %-9s ratio %.2f\n", name, value, unit, baselineName,
        baseline, unit, baseline > 0 ? value / baseline : 0.0);
}

// Fills the library, printing the insert rate against bare SQLite on the way. The library is
// closed for the bulk part, which writes the file on connections of its own, and opened again.
void buildLibrary(std::optional<HalvernDatabase> &opened, const QString &folder, int recordCount,
    const QStringList &words)
{
    HalvernDatabase &library = *opened;
    // Inserts as the pipelines make them, one write per record through the library; the same
    // records through bare SQLite go to a scratch file of the same schema, so every row of the
    // measured library is one the library wrote whole.
    const int sampleCount = std::min(2000, recordCount / 10);
    const double insertTime = milliseconds([&] {
        for (int index = 0; index < sampleCount; ++index) {
            Screenshot record = makeRecord(index, words);
            library.insert(record);
        }
    });
    for (int index = 0; index < sampleCount; ++index) {
        if (isDocument(index))
            library.saveFacts(makeFacts(index, makeRecord(index, words)));
    }
    QTemporaryDir scratchFolder;
    const QString scratchPath = HalvernDatabase(scratchFolder.path()).path();
    sqlite3 *scratch = nullptr;
    sqlite3_open_v2(scratchPath.toUtf8().constData(), &scratch, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(scratch, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    const double bareInsertTime = milliseconds([&] {
        sqlite3_stmt *row = nullptr;
        sqlite3_stmt *entry = nullptr;
        sqlite3_prepare_v2(scratch,
            "INSERT INTO screenshots (uuid, filePath, fileName, fileSize, createdAt, modifiedAt, "
            "mimeType, width, height, cryptographicHash, ocrText, category, confidence, intent, "
            "detectedErrors, detectedURLs, detectedCodeBlocks, detectedPII, detectedTickets, tags, "
            "collections, redactionRegions, embedding) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, 'unknown', '[]', '[]', '[]', '[]', '[]', '[]', '[]', '[]', ?)",
            -1, &row, nullptr);
        sqlite3_prepare_v2(scratch,
            "INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText, sourceWindowTitle, sourceURL, "
            "tags, collections, project, detectedErrors, detectedTickets) VALUES (?, ?, ?, ?, ?, '', "
            "'[]', '[]', '', '[]', '[]')",
            -1, &entry, nullptr);
        for (int index = 0; index < sampleCount; ++index) {
            const Screenshot record = makeRecord(index, words);
            const QByteArray uuid = StoredForms::uuidBytes(record.uuid);
            const QByteArray texts[] = { record.filePath.toUtf8(), record.fileName.toUtf8(),
                StoredForms::dateText(record.createdAt).toUtf8(), record.mimeType.toUtf8(),
                record.cryptographicHash.toUtf8(), record.ocrText->toUtf8(),
                toRaw(record.category).toUtf8() };
            sqlite3_exec(scratch, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_blob(row, 1, uuid.constData(), int(uuid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 2, texts[0].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 3, texts[1].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(row, 4, record.fileSize);
            sqlite3_bind_text(row, 5, texts[2].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 6, texts[2].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 7, texts[3].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(row, 8, record.width);
            sqlite3_bind_int64(row, 9, record.height);
            sqlite3_bind_text(row, 10, texts[4].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 11, texts[5].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 12, texts[6].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(row, 13, record.confidence);
            if (record.embedding)
                sqlite3_bind_blob(
                    row, 14, record.embedding->constData(), int(record.embedding->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(row, 14);
            sqlite3_step(row);
            sqlite3_reset(row);
            const QByteArray uuidText = StoredForms::uuidText(record.uuid).toUtf8();
            const QByteArray title = record.sourceWindowTitle->toUtf8();
            sqlite3_bind_int64(entry, 1, sqlite3_last_insert_rowid(scratch));
            sqlite3_bind_text(entry, 2, uuidText.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, 3, texts[1].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, 4, texts[5].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, 5, title.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(entry);
            sqlite3_reset(entry);
            sqlite3_exec(scratch, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(row);
        sqlite3_finalize(entry);
    });
    sqlite3_close(scratch);
    const double libraryRate = sampleCount / (insertTime / 1000);
    const double bareRate = sampleCount / (bareInsertTime / 1000);
    std::printf("%-44s %10.0f %-9s baseline (%s) %10.0f %-9s ratio %.2f\n", "insert, one write per record",
        libraryRate, "rows/s", "bare SQLite, fewer columns", bareRate, "rows/s", libraryRate / bareRate);

    // The rest of the library in writes of 10,000 records: the library's own binding of every
    // field, each record's full-text entry, and the documents' facts and moves.
    const QString path = library.path();
    opened.reset();
    const double fillTime = milliseconds([&] {
        BulkLibrary::Build build(path, BulkLibrary::OtherConnections::none);
        fill(build, sampleCount, recordCount, words);
    });
    opened.emplace(folder);
    std::printf("records in the library: %d (%d one write each, the rest in %.0f s)\n", recordCount,
        sampleCount, fillTime / 1000);
    const double writesOfOne = (recordCount - sampleCount) / libraryRate;
    std::printf("%-44s %10.0f s         baseline (%s) %10.0f s         ratio %.2f  goal 180 s at 1,000,000\n",
        "building the library", (insertTime + fillTime) / 1000, "one write per record, estimated",
        insertTime / 1000 + writesOfOne, (insertTime + fillTime) / 1000 / (insertTime / 1000 + writesOfOne));

}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int recordCount = argc > 1 ? std::max(20000, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    QTemporaryDir temporaryFolder;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporaryFolder.path();
    const bool reused = argc > 2 && QFile::exists(folder + QStringLiteral("/Tallowin/Tallowin.sqlite"));
    std::optional<HalvernDatabase> opened(std::in_place, folder);
    const QStringList words = vocabulary();
    if (!reused)
        buildLibrary(opened, folder, recordCount, words);
    HalvernDatabase &library = *opened;

    sqlite3 *connection = nullptr;
    sqlite3_open_v2(library.path().toUtf8().constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(connection, "PRAGMA cache_size = -32768; PRAGMA mmap_size = 268435456; PRAGMA temp_store = MEMORY", nullptr, nullptr,
        nullptr);

    // A 20,000-row listing, newest first, decoded into records against bare stepping.
    const QByteArray listingSql
        = "SELECT * FROM screenshots WHERE +isDeleted = 0 ORDER BY createdAt DESC LIMIT ? OFFSET 0";
    // The app's callers hand so long a list to the release thread when done with it, so the
    // call is what they wait for; freeing the list on the caller's thread is shown apart.
    qsizetype listed = 0;
    std::vector<double> listings;
    for (int run = 0; run < 5; ++run) {
        // The last list is gone before the next call, as between the app's calls.
        releasePool()->waitForDone();
        QList<Screenshot> records;
        listings.push_back(milliseconds([&] { records = library.allScreenshots({ .limit = 20000 }); }));
        listed = records.size();
        releaseInBackground(std::move(records));
    }
    std::sort(listings.begin(), listings.end());
    const double listing = listings[listings.size() / 2];
    const double listingFreedHere = median(5, [&] { listed = library.allScreenshots({ .limit = 20000 }).size(); });
    const double bareListing = median(5, [&] { bareStep(connection, listingSql, {}, { 20000 }); });
    std::printf("rows listed: %lld\n", qlonglong(listed));
    printFigure("allScreenshots, 20,000 rows by createdAt", listing, "ms", bareListing, "bare stepping");
    printFigure("... and freeing them on the caller's thread", listingFreedHere, "ms", bareListing, "bare stepping");

    // What the callers list at that length. The window reads its screenshots without the text
    // and the feature print, which it reads on demand; the tray leaves the feature print out.
    // Each beside bare stepping of the statement the library sent for it.
    const auto sentStatement = [&](const std::function<void()> &work) {
        QByteArray sent;
        library.setStatementObserver([&](const QString &sql) {
            if (sql.startsWith(QLatin1String("SELECT")))
                sent = sql.toUtf8();
        });
        work();
        library.setStatementObserver({});
        return sent;
    };
    const WindowRows windowRows(library);
    qsizetype windowListed = 0;
    const auto windowShots = [&] {
        windowListed = 0;
        windowRows.eachScreenshot(20000, [&](const Screenshot &) { ++windowListed; });
    };
    const QByteArray windowSql = sentStatement(windowShots);
    const double windowListing = median(5, windowShots);
    // The library's statement may leave the cut to its caller; the bare one stops at it.
    const QByteArray bareWindowSql = windowSql.contains("LIMIT") ? windowSql : windowSql + " LIMIT ?";
    const double bareWindowListing = median(5, [&] { bareStep(connection, bareWindowSql, {}, { 20000 }); });
    const QByteArray windowName = "window's screenshots, " + QByteArray::number(windowListed) + " rows";
    printFigure(windowName.constData(), windowListing, "ms", bareWindowListing, "bare stepping");
    const auto listingDetail = [&] {
        listed = library.allScreenshots({ .limit = 20000, .detail = HalvernDatabase::Detail::listing }).size();
    };
    const QByteArray listingDetailSql = sentStatement(listingDetail);
    const double listingWithoutPrints = median(5, listingDetail);
    const double bareListingWithoutPrints
        = median(5, [&] { bareStep(connection, listingDetailSql, {}, { 20000, 0 }); });
    printFigure("allScreenshots, 20,000 rows, listing detail", listingWithoutPrints, "ms", bareListingWithoutPrints,
        "bare stepping");

    // Searches. Their words are picked by their real number of full-text matches: a rare
    // word such as a name, three words (the first only a prefix), and a word in a tenth of
    // the records, which meets the 5,000-match cap.
    const QByteArray countSql = "SELECT count(*) FROM screenshots_fts WHERE screenshots_fts MATCH ?";
    const auto matchCount = [&](const QString &query) {
        return countOf(connection, countSql, HalvernDatabase::ftsPattern(query)->toUtf8());
    };
    // Word ranks in the vocabulary fall in frequency, so a bisection finds the word nearest a share.
    const auto wordInShare = [&](double share) {
        const qint64 wanted = qint64(share * recordCount);
        qsizetype low = 0;
        qsizetype high = words.size() - 1;
        while (high - low > 1) {
            const qsizetype middle = (low + high) / 2;
            (matchCount(words[middle]) > wanted ? low : high) = middle;
        }
        return std::abs(matchCount(words[low]) - wanted) < std::abs(matchCount(words[high]) - wanted)
            ? words[low]
            : words[high];
    };
    struct Search
    {
        const char *name;
        QString query;
    };
    const Search searches[] = {
        { "search, one word", wordInShare(0.0015) },
        { "search, three words",
            words[30].left(4) + QLatin1Char(' ') + words[60] + QLatin1Char(' ') + words[3000] },
        { "search, a word in 10% of records", wordInShare(0.10) },
    };
    for (const Search &search : searches) {
        const QByteArray pattern = HalvernDatabase::ftsPattern(search.query)->toUtf8();
        std::printf("%s \"%s\": %lld full-text matches\n", search.name, qPrintable(search.query),
            qlonglong(countOf(connection, countSql, pattern)));
        // The whole result, as a window listing up to 20,000 records would ask, and its first page.
        for (const qint64 limit : { 20000, 100 }) {
            qsizetype found = 0;
            const double time = median(21, [&] {
                found = library.allScreenshots({ .searchQuery = search.query, .limit = limit }).size();
            });
            // The baseline steps, bare, the single statement the library sent before it
            // chose its plan by the number of matches: the full-text lookup inside the listing.
            const QByteArray searchSql
                = "SELECT * FROM screenshots WHERE id IN (SELECT id FROM screenshots WHERE +isDeleted = 0 AND id IN "
                  "(SELECT rowid FROM screenshots_fts WHERE screenshots_fts MATCH ? ORDER BY rowid DESC LIMIT 5000) "
                  "ORDER BY createdAt DESC LIMIT ? OFFSET ?) ORDER BY createdAt DESC";
            const double bare
                = median(21, [&] { bareStep(connection, searchSql, { pattern }, { limit, 0 }); });
            const QByteArray name = QByteArray(search.name) + ", limit " + QByteArray::number(limit) + ": "
                + QByteArray::number(found) + " records";
            printFigure(name.constData(), time, "ms median", bare, "one statement, bare");
        }
    }

    // The lookups each arriving file and the tray panel make, beside their goals.
    const Screenshot known = makeRecord(recordCount / 2, words);
    const double copyCheck = median(21, [&] { library.item(known.cryptographicHash, QStringLiteral("/elsewhere")); });
    std::printf("%-44s %10.2f ms median goal %10.2f ms\n", "copy check by content hash (item)", copyCheck, 1.0);
    // The panel's counts: counted whole once (at start, and after a write too broad to follow,
    // which an empty write of the caller's own is), then kept from the writes.
    HalvernDatabase::DocumentSummary summary;
    const double whole = median(3, [&] {
        library.write([](Database &) {});
        summary = library.documentSummary();
    });
    const double counts = median(5, [&] { summary = library.documentSummary(); });
    printFigure("tray panel counts (documentSummary), kept", counts, "ms median", whole, "counted whole");
    std::printf("%-44s %10.2f ms median goal %10.2f ms  (%lld ready, %lld filed, %lld copies)\n",
        "tray panel counts (documentSummary)", counts, 150.0, qlonglong(summary.ready), qlonglong(summary.filed),
        qlonglong(summary.copies));
    const QString common = searches[2].query;
    const double firstScreen = median(21, [&] {
        library.allScreenshots({ .searchQuery = common, .limit = 100, .detail = HalvernDatabase::Detail::listing });
    });
    std::printf("%-44s %10.2f ms median goal %10.2f ms\n", "search, word in 10%, first screen (100 rows)", firstScreen,
        25.0);
    const double rest = median(5, [&] {
        for (qint64 offset = 100; offset < 5000; offset += 500)
            library.allScreenshots(
                { .searchQuery = common, .limit = 500, .offset = offset, .detail = HalvernDatabase::Detail::listing });
    });
    std::printf("%-44s %10.2f ms median (the rest of 5,000 in pages of 500, listing detail)\n",
        "search, word in 10%, the rest", rest);
    sqlite3_close(connection);
    return 0;
}
