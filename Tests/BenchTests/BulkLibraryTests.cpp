/*
 * Fills one library through BulkLibrary and another through HalvernDatabase's own calls, one write
 * at a time, and requires the two to agree. Both get their records from entry(), and lookAt() or
 * structureOf() then opens the finished file over a plain SQLite connection to read its rows,
 * search results and index structure. In the tests that read the file this way, the
 * HalvernDatabase objects live in inner scopes, so they are closed before the reading starts. The
 * other test keeps both libraries open and compares their summaries instead.
 */
#include "BulkLibrary.h"

#include "TestEnvironment.h"

#include <QUuid>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

// Texts the index cuts in different ways: ligatures and compatibility forms the library folds,
// letters with marks the tokenizer strips, the characters it keeps inside a word, scripts
// without spaces, digits, and punctuation.
const QStringList texts = {
    QStringLiteral("Oﬃce supplies, ﬁnal invoice ﬂat rate"),
    QStringLiteral("Ångström café naïve résumé Ærø"),
    QStringLiteral("ada.lovelace@example.com wrote snake_case_name at v1.2.3"),
    QStringLiteral("日本語のテキスト 和文 한국어"),
    QStringLiteral("Привет, мир! Ελληνικά"),
    QStringLiteral("party 🎉 tonight ① ２０２５"),
    QStringLiteral("tabs\tand\nnew lines -- x-ray 3.14 -flag"),
    QStringLiteral("quotes \"double\" and 'single' (brackets) [more]"),
};

// One hour per index, counted in UTC from a fixed start, so two builds get the same times on any
// machine: at(0) is 09:00 on 1 January 2024 and at(15) is midnight of 2 January.
QDateTime at(int index)
{
    return QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(index) * 3600);
}

// Each entry from its index alone, so both libraries get the same records.
BulkLibrary::Entry entry(int index)
{
    // The remainders below decide which optional fields a record has, so the records mix them in
    // many ways. Entry 0 is a document with every optional text and list set; entry 1 is a
    // screenshot with none of them, only an embedding.
    BulkLibrary::Entry made;
    Screenshot &record = made.record;
    // The index is padded to twelve decimal digits, so entry 7 ends in 000000000007. The uuid
    // search in the list below names exactly that record, so it depends on this pattern.
    record.uuid = QUuid::fromString(
        QStringLiteral("{5e1f0000-0000-4000-8000-%1}").arg(index, 12, 10, QLatin1Char('0')));
    const bool isDocument = index % 3 == 0;
    record.fileName = isDocument ? QStringLiteral("Invoice ﬁle %1.pdf").arg(index)
                                 : QStringLiteral("Shot %1.png").arg(index);
    record.filePath = QStringLiteral("/home/ada/Desktop/") + record.fileName;
    record.fileSize = 1000 + index;
    record.createdAt = at(index);
    record.modifiedAt = at(index);
    record.mimeType = isDocument ? QStringLiteral("application/pdf") : QStringLiteral("image/png");
    record.width = isDocument ? 0 : 1440;
    record.height = isDocument ? 0 : 900;
    // Only 40 different hashes exist, so records 40 apart share one: entries 3 and 43 both end in
    // 3. The build therefore has to take repeated hashes just as single writes do.
    record.cryptographicHash = QString::number(index % 40, 16).rightJustified(64, QLatin1Char('0'));
    // The first text changes with every index and the second with every eighth, so a pair comes
    // back only after 64 records. Entry 10 gets texts 2 and 1 around the word record10, which no
    // other entry has.
    record.ocrText = texts.at(index % texts.size()) + QStringLiteral(" record%1 ").arg(index)
        + texts.at((index / 8) % texts.size());
    record.sourceWindowTitle = QStringLiteral("%1 — Firefox").arg(texts.at((index + 3) % texts.size()));
    if (index % 2 == 0)
        record.sourceURL = QStringLiteral("https://example.com/page/%1").arg(index);
    if (index % 5 == 0)
        record.tags = { QStringLiteral("user-corrected") };
    if (index % 7 == 0)
        record.collections = { QStringLiteral("Taxes %1").arg(2020 + index % 4) };
    // Spelled with the ligature on purpose of the search "project : five", which finds these
    // records only if the index holds the folded form.
    if (index % 4 == 0)
        record.project = QStringLiteral("Project ﬁve");
    if (index % 6 == 0)
        record.detectedErrors = { QStringLiteral("TypeError: x is undefined") };
    if (index % 9 == 0)
        record.detectedTickets = { QStringLiteral("ABC-%1").arg(index) };
    if (!isDocument)
        record.embedding = QByteArray(64, char(index % 100));
    // Screenshots end here, with no facts and no moves; writeAsTheApp then makes just the one
    // insert for them.
    if (!isDocument)
        return made;
    DocumentFacts understood;
    understood.kind = DocKind::invoice;
    understood.sender = QStringLiteral("Sender %1").arg(index % 5);
    understood.docDate = at(index).addDays(-2);
    // Documents have indexes divisible by three, so the even ones (0, 6, 12) are filed and the odd
    // ones (3, 9, 15) stay proposed. Only a filed one gets a move below.
    const auto status = index % 2 == 0 ? FileFacts::Status::filed : FileFacts::Status::proposed;
    FileFacts facts(record.uuid, FileKind::pdf, understood,
        QStringLiteral("/home/ada/Filed/") + record.fileName, record.filePath, status);
    facts.updatedAt = at(index);
    made.facts = facts;
    if (status == FileFacts::Status::filed)
        made.moves.append(FileMove{ std::nullopt, record.uuid, record.filePath, *facts.proposedPath,
            QStringLiteral("auto-%1").arg(index), at(index), std::nullopt });
    return made;
}

// Writes the entries as the pipelines do, one write each.
void writeAsTheApp(HalvernDatabase &library, int from, int to)
{
    // The range leaves out its end: 0 to 7 writes entries 0 to 6, and a build can go on at 7
    // without a gap or a repeat. The order of record, facts and moves decides the row ids that are
    // compared later, so it has to stay fixed.
    for (int index = from; index < to; ++index) {
        BulkLibrary::Entry made = entry(index);
        library.insert(made.record);
        if (made.facts)
            library.saveFacts(*made.facts);
        for (FileMove &move : made.moves)
            library.recordMove(move);
    }
}

// After the entries, what a person's later work does: a new record and a removed one.
void changeLater(HalvernDatabase &library, int next)
{
    // Only the record is taken from the entry; facts or moves it might have are not written. With
    // next at 400 it is a screenshot, which has neither.
    Screenshot added = entry(next).record;
    library.insert(added);
    // Entry 1 must have been written before, by either way. The assertion leaves only this helper
    // when it fails, so the calling test still goes on to its comparisons.
    const std::optional<Screenshot> removed = library.screenshot(entry(1).record.uuid);
    ASSERT_TRUE(removed.has_value());
    library.remove(*removed);
}

// Every row the statement gives, each column as its type and bytes.
QStringList rows(sqlite3 *connection, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    // A failed prepare leaves the statement null; stepping it then gives no row, so the caller
    // gets an empty list along with the reported failure. An ASSERT could not be used in a
    // function that returns a value.
    EXPECT_EQ(sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    QStringList found;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
            // The type is one digit in front of the hex, so values with equal bytes but different
            // types stay apart: the blob 0a gives "40a", the text "a" gives "361" and NULL gives
            // just "5". Callers that want the bytes back must drop that first digit.
            columns << QString::number(sqlite3_column_type(statement, column))
                    + QByteArray(bytes, sqlite3_column_bytes(statement, column)).toHex();
        }
        found << columns.join(QLatin1Char('|'));
    }
    sqlite3_finalize(statement);
    return found;
}

// What must be the same in both libraries: the schema, every row of the tables a build
// fills, the full-text index's texts, sizes, totals and settings, and the journal mode.
const char *const comparedContents[] = {
    "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name",
    "SELECT * FROM screenshots ORDER BY id",
    "SELECT rowid, * FROM file_facts ORDER BY rowid",
    "SELECT * FROM file_moves ORDER BY id",
    "SELECT * FROM sqlite_sequence ORDER BY name",
    "SELECT * FROM screenshots_fts_content ORDER BY id",
    "SELECT * FROM screenshots_fts_docsize ORDER BY id",
    "SELECT block FROM screenshots_fts_data WHERE id = 1",
    "SELECT * FROM screenshots_fts_config ORDER BY k",
    "PRAGMA journal_mode",
};

// Words, prefixes, phrases and columns, each a search a person could make.
const char *const searches[] = {
    "office",
    "final",
    "angstrom",
    "cafe",
    "resume",
    "\"ada.lovelace@example.com\"",
    "snake_case_name",
    "\"v1.2.3\"",
    "日本語のテキスト",
    "привет",
    "ελληνικά",
    "record1*",
    "record12",
    "\"quotes double\"",
    "\"x-ray\"",
    "\"3.14\"",
    "rate",
    "uuid : \"5e1f0000-0000-4000-8000-000000000007\"",
    "tags : \"user-corrected\"",
    "project : five",
    "collections : taxes",
    "detectedTickets : abc*",
    "filename : invoice",
    "sourceURL : example*",
    "firefox",
};

QStringList searchResults(sqlite3 *connection)
{
    // group_concat without grouping gives exactly one row, so a single step is enough. Its value
    // is NULL when nothing matches, and the entry then ends in ": ", which the test below looks
    // for. The inner ORDER BY is there to list equal matches in equal order.
    QStringList results;
    for (const char *search : searches) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(connection,
            "SELECT group_concat(rowid) FROM "
            "(SELECT rowid FROM screenshots_fts WHERE screenshots_fts MATCH ? ORDER BY rowid)",
            -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, search, -1, SQLITE_STATIC);
        sqlite3_step(statement);
        const auto *found = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        results << QStringLiteral("%1: %2").arg(
            QString::fromUtf8(search), QString::fromUtf8(found ? found : ""));
        sqlite3_finalize(statement);
    }
    return results;
}

// What one library file holds, copied out so that two files can be compared after their
// connections are closed.
struct Look
{
    // One list of rows for each statement in comparedContents, in the same order; the test uses
    // the shared index to name the statement that differs.
    QList<QStringList> contents;
    QStringList searched;
    bool indexMatchesContent = false;
    // Summed over all levels of the full-text index.
    int segments = 0;
};

Look lookAt(const QString &path)
{
    // The connection must be writable because the integrity check is sent as an INSERT. Without
    // the create flag, a wrong path fails here instead of giving a new, empty file.
    sqlite3 *connection = nullptr;
    EXPECT_EQ(
        sqlite3_open_v2(path.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    Look look;
    for (const char *sql : comparedContents)
        look.contents << rows(connection, sql);
    look.searched = searchResults(connection);
    // FTS5 runs this as a command and adds no row: it checks the index against the stored texts
    // and returns an error when they disagree.
    look.indexMatchesContent
        = sqlite3_exec(connection, "INSERT INTO screenshots_fts (screenshots_fts) VALUES ('integrity-check')",
              nullptr, nullptr, nullptr)
        == SQLITE_OK;
    // FTS5 keeps its list of levels and segments in the row with id 10. That row is not among the
    // compared contents, so the two libraries may divide their indexes differently.
    const QStringList structure = rows(connection, "SELECT block FROM screenshots_fts_data WHERE id = 10");
    // mid(1) drops the type digit that rows() puts before the hex; left in, it would shift every
    // byte by half.
    const QByteArray bytes = QByteArray::fromHex(structure.value(0).mid(1).toLatin1());
    for (const BulkFullText::Level &level : BulkFullText::decodeStructure(bytes).levels)
        look.segments += int(level.segments.size());
    // Encoding what was decoded must give the same bytes, which shows that the decoder lost
    // nothing of the stored structure.
    EXPECT_EQ(BulkFullText::encodeStructure(BulkFullText::decodeStructure(bytes)), bytes);
    sqlite3_close(connection);
    return look;
}

// One way of reaching the same final library; writtenBefore is also the first index the bulk build
// writes.
struct BuildCase
{
    const char *name;
    int writtenBefore; // by the app, before the bulk build
    bool libraryOpen; // the build is given the open library, not its path
    bool changedAfter;
};

const BuildCase buildCases[] = {
    { "an empty library, closed, built alone", 0, false, false },
    { "a library with records, closed, changed after", 7, false, true },
    { "a library with records, open, changed after", 7, true, true },
};

} // namespace

TEST(BulkLibrary, leavesTheLibraryTheAppsOwnWritesLeave)
{
    constexpr int total = 400;
    // Batches so small that each write is several, and each share holds two at a time.
    constexpr int batch = 60;
    for (const BuildCase &buildCase : buildCases) {
        SCOPED_TRACE(buildCase.name);
        TestFolder bulkFolder;
        QString bulkPath;
        {
            // Held in an optional so that one case can close the library before the build and open
            // it again afterwards, while another keeps it open throughout.
            std::optional<HalvernDatabase> library(std::in_place, bulkFolder.path());
            bulkPath = library->path();
            writeAsTheApp(*library, 0, buildCase.writtenBefore);
            // From 0 this is 200; from 7 it is 203, so the two calls write 7 to 202 and 203 to
            // 399.
            const int middle = (buildCase.writtenBefore + total) / 2;
            const auto fill = [&](BulkLibrary::Build &build) {
                // Two calls: the second starts where the first's ids end.
                build.write(buildCase.writtenBefore, middle, entry);
                build.write(middle, total, entry);
            };
            if (buildCase.libraryOpen) {
                // The build ends with this branch, before changeLater writes to the same library.
                BulkLibrary::Build build(*library, batch);
                fill(build);
            } else {
                // The build below is told that no other connection exists, so the library has to
                // be closed first.
                library.reset();
                BulkLibrary::Build build(bulkPath, BulkLibrary::OtherConnections::none, batch);
                fill(build);
            }
            // This also runs when nothing is changed afterwards, so every bulk-built file must
            // stand being opened and closed by the app before it is compared.
            if (!library)
                library.emplace(bulkFolder.path());
            if (buildCase.changedAfter)
                changeLater(*library, total);
        }
        TestFolder appFolder;
        QString appPath;
        {
            HalvernDatabase library(appFolder.path());
            appPath = library.path();
            writeAsTheApp(library, 0, total);
            if (buildCase.changedAfter)
                changeLater(library, total);
        }

        const Look bulk = lookAt(bulkPath);
        const Look app = lookAt(appPath);
        for (qsizetype index = 0; index < app.contents.size(); ++index)
            EXPECT_EQ(bulk.contents.at(index), app.contents.at(index)) << comparedContents[index];
        EXPECT_EQ(bulk.searched, app.searched);
        EXPECT_TRUE(bulk.indexMatchesContent);
        // With a single segment the checks would not cover an index written in several pieces.
        EXPECT_GT(bulk.segments, 1);
        // Two libraries that both find nothing would agree as well, so each search has to match at
        // least one record.
        for (const QString &searched : app.searched)
            EXPECT_FALSE(searched.endsWith(QStringLiteral(": "))) << qPrintable(searched);
        // No file or folder whose name starts with "bulk-" may be left beside the library.
        EXPECT_TRUE(QDir(QFileInfo(bulkPath).absolutePath())
                        .entryList({ QStringLiteral("bulk-*") }, QDir::AllEntries)
                        .isEmpty());
    }
}

TEST(BulkLibrary, leavesTheOpenLibrarysFiguresAsTheAppsOwnWritesLeaveThem)
{
    TestFolder bulkFolder;
    HalvernDatabase bulk(bulkFolder.path());
    writeAsTheApp(bulk, 0, 6);
    // Read before the bulk write, so that figures kept from this call would show up as unchanged
    // below. At this point the documents are entries 0 and 3; by entry 59 there are twenty.
    const HalvernDatabase::DocumentSummary before = bulk.documentSummary();
    TestFolder appFolder;
    HalvernDatabase app(appFolder.path());
    writeAsTheApp(app, 0, 60);

    BulkLibrary::write(bulk, 6, 60, entry);

    EXPECT_NE(bulk.documentSummary(), before);
    EXPECT_EQ(bulk.documentSummary(), app.documentSummary());
}

namespace {

BulkFullText::Structure structureOf(const QString &path)
{
    sqlite3 *connection = nullptr;
    EXPECT_EQ(
        sqlite3_open_v2(path.toUtf8().constData(), &connection, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const QStringList block = rows(connection, "SELECT block FROM screenshots_fts_data WHERE id = 10");
    sqlite3_close(connection);
    return BulkFullText::decodeStructure(QByteArray::fromHex(block.value(0).mid(1).toLatin1()));
}

} // namespace

// A library filled one write at a time holds its large segments on high levels, which later
// writes take many thousands of writes to reach; the bulk build's segments must sit there too,
// or the app's next writes pay for merging the whole index.
TEST(BulkLibrary, leavesNoMergeForTheAppsNextWrites)
{
    TestFolder folder;
    QString path;
    {
        // Opened and closed only to create the file, since the build below is given a path.
        HalvernDatabase library(folder.path());
        path = library.path();
    }
    {
        BulkLibrary::Build build(path, BulkLibrary::OtherConnections::none, 60);
        build.write(0, 400, entry);
    }
    QList<int> built;
    for (const BulkFullText::Level &level : structureOf(path).levels) {
        for (const BulkFullText::Segment &segment : level.segments)
            built << segment.id;
    }
    // Without this, two empty lists would pass the comparison at the end.
    ASSERT_FALSE(built.isEmpty());

    {
        HalvernDatabase library(folder.path());
        writeAsTheApp(library, 400, 416);
    }

    QList<int> kept;
    for (const BulkFullText::Level &level : structureOf(path).levels) {
        for (qsizetype index = 0; index < level.segments.size(); ++index) {
            // The first `merging` segments of a level are inputs of a merge already begun: with
            // merging at 2, indexes 0 and 1 do not count as kept. A built segment counts only if
            // it is still there and no merge has started on it.
            if (built.contains(level.segments.at(index).id) && index >= level.merging)
                kept << level.segments.at(index).id;
        }
    }
    // A level's order says nothing about ids, so both lists are sorted before they are compared.
    std::sort(kept.begin(), kept.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(kept, built);
}
