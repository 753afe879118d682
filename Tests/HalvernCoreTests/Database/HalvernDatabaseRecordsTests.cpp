/*
 * Checks that a library's screenshots table and its full-text table change together on insert,
 * update and remove, and that typed text is turned into a valid FTS5 query. The record tests each
 * build their own TestLibrary, act through it, and then look at the tables through
 * outsideConnection on the same path, which also serves to damage them. A record has to be
 * inserted before its id is used, since insert fills the id into the record it is given. The
 * pattern tests call ftsPattern directly, then confirm its effect with real searches.
 */
#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "LibraryTestSupport.h"
#include "HalvernCore/Support/StoredForms.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace LibraryTestSupport;

namespace {

// Matches on uuid, not row id, so it also answers for a record whose insert or update failed.
// COUNT(*) yields one row even when nothing matches, so the result can be dereferenced.
qint64 entriesOf(TestLibrary &library, const Screenshot &record)
{
    return outsideConnection(library.path())->read([&](Database &database) {
        return *database.fetchInteger(
            "SELECT COUNT(*) FROM screenshots_fts WHERE uuid = ?", { StoredForms::uuidText(record.uuid) });
    });
}

// Has no condition on the deleted mark, so rows marked deleted count too.
qint64 rowCount(TestLibrary &library)
{
    return outsideConnection(library.path())->read([](Database &database) {
        return *database.fetchInteger("SELECT COUNT(*) FROM screenshots");
    });
}

// The limit lies far above the number of records a test here stores, so the size of the result is
// the number of matches.
QList<Screenshot> search(TestLibrary &library, const QString &text)
{
    return library->allScreenshots({ .searchQuery = text, .limit = 100 });
}

// Drops the table while the library is open, so the library meets the loss only at its next
// statement.
void dropFullTextTable(TestLibrary &library)
{
    outsideConnection(library.path())->write([](Database &database) {
        database.execute("DROP TABLE screenshots_fts");
    });
}

} // namespace

TEST(HalvernDatabaseRecords, insertGivesTheRecordItsRowIdSoThatAnUpdateRightAfterSucceeds)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/one.png");

    library->insert(record);
    // Asserted, not expected, because the following lines dereference the id.
    ASSERT_TRUE(record.id);
    EXPECT_GT(*record.id, 0);
    record.customName = "renamed";
    library->update(record);

    EXPECT_EQ(library->screenshot(*record.id)->customName, "renamed");
}

TEST(HalvernDatabaseRecords, anUpdateWithoutARowFailsAndChangesNothing)
{
    TestLibrary library;
    Screenshot stored = makeRecord("/tmp/stored.png");
    library->insert(stored);

    // Keeps the uuid of the stored row: an update that fell back to matching by uuid would land,
    // and the comparison at the end would show it.
    Screenshot withoutId = stored;
    withoutId.id.reset();
    withoutId.customName = "should not land";
    EXPECT_THROW(library->update(withoutId), RecordNotFound);

    Screenshot gone = makeRecord("/tmp/gone.png");
    // Only one row exists, so an id 100 above it belongs to none.
    gone.id = *stored.id + 100;
    EXPECT_THROW(library->update(gone), RecordNotFound);

    EXPECT_EQ(*library->screenshot(stored.uuid), stored);
    EXPECT_EQ(entriesOf(library, gone), 0);
}

TEST(HalvernDatabaseRecords, anInsertThatBreaksAConstraintStoresNothing)
{
    TestLibrary library;
    Screenshot first = makeRecord("/tmp/first.png");
    library->insert(first);

    Screenshot takenId = makeRecord("/tmp/taken.png");
    // The row id is what collides here; unlike a repeated uuid without an id, it must fail and not
    // replace the row.
    takenId.id = first.id;
    Screenshot noDate = makeRecord("/tmp/nodate.png");
    noDate.createdAt = QDateTime();

    EXPECT_THROW(library->insert(takenId), DatabaseError);
    EXPECT_THROW(library->insert(noDate), DatabaseError);
    EXPECT_EQ(rowCount(library), 1);
    EXPECT_EQ(entriesOf(library, takenId), 0);
}

TEST(HalvernDatabaseRecords, aRecordHasExactlyOneFullTextEntryAfterItsRowIsReplaced)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/replaced.png");
    record.ocrText = "first reading";
    library->insert(record);
    Screenshot again = record;
    // With the id cleared, the insert clashes only on values such as the uuid, which replaces the
    // stored row.
    again.id.reset();
    again.ocrText = "second reading";

    library->insert(again);

    // If the replaced row's entry stayed behind, the count would be 2 and "first" would still be
    // found.
    EXPECT_EQ(entriesOf(library, record), 1);
    EXPECT_TRUE(search(library, "first").isEmpty());
    EXPECT_EQ(search(library, "second").size(), 1);
}

TEST(HalvernDatabaseRecords, aWordOnlyInTheRemovedTextIsNoLongerFound)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/text.png");
    record.ocrText = "quarterly invoice";
    library->insert(record);
    ASSERT_EQ(search(library, "quarterly").size(), 1);

    record.ocrText.reset();
    library->update(record);

    EXPECT_TRUE(search(library, "quarterly").isEmpty());
    // The update rewrites the entry without its text; it does not drop it, so the other columns
    // stay searchable.
    EXPECT_EQ(entriesOf(library, record), 1);
}

TEST(HalvernDatabaseRecords, writesTheTenValuesOfTheFullTextEntry)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/entry.png");
    record.sourceURL = "https://example.com/a";
    record.collections = { "Work/2025" };
    record.detectedErrors = { "TypeError" };
    library->insert(record);

    const QStringList entry = outsideConnection(library.path())->read([](Database &database) {
        Statement statement = database.prepare("SELECT * FROM screenshots_fts");
        // Moves to the only entry; the column values can't be read before this step.
        statement.step();
        QStringList values;
        for (int column = 0; column < statement.columnCount(); ++column)
            values << statement.columnName(column) + "=" + statement.text(column);
        return values;
    });

    // SELECT * makes the column order part of the check. Missing values are stored as empty text
    // and lists as JSON, where an empty list is [] and a slash is escaped, so Work/2025 becomes
    // Work\/2025.
    EXPECT_EQ(entry,
        QStringList({ "uuid=" + StoredForms::uuidText(record.uuid), "fileName=entry.png",
            "ocrText=", "sourceWindowTitle=", "sourceURL=https://example.com/a", "tags=[]",
            "collections=[\"Work\\/2025\"]", "project=", "detectedErrors=[\"TypeError\"]",
            "detectedTickets=[]" }));
}

TEST(HalvernDatabaseRecords, fetchesFindRowsMarkedDeleted)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/deleted.png");
    record.isDeleted = true;
    library->insert(record);

    EXPECT_TRUE(library->screenshot(record.uuid));
    EXPECT_TRUE(library->screenshot(*record.id));
    EXPECT_FALSE(library->screenshot(QUuid::createUuid()));
    EXPECT_FALSE(library->screenshot(*record.id + 1));
}

TEST(HalvernDatabaseRecords, removingARecordTakesItsRowAndEntryAndASecondRemoveIsNoError)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/removed.png");
    library->insert(record);

    library->remove(record);
    // The record still carries its old id and uuid, which now match no row.
    EXPECT_NO_THROW(library->remove(record));

    EXPECT_EQ(rowCount(library), 0);
    EXPECT_EQ(entriesOf(library, record), 0);
}

TEST(HalvernDatabaseRecords, withoutTheFullTextTableInsertAndUpdateFailAndLeaveNothingBehind)
{
    TestLibrary library;
    Screenshot stored = makeRecord("/tmp/stored.png");
    library->insert(stored);
    dropFullTextTable(library);

    Screenshot fresh = makeRecord("/tmp/fresh.png");
    EXPECT_THROW(library->insert(fresh), DatabaseError);
    // The id reaches the caller's record only when the whole insert succeeds, so a failed one can
    // be retried as new.
    EXPECT_FALSE(fresh.id);
    Screenshot changed = stored;
    changed.customName = "changed";
    EXPECT_THROW(library->update(changed), DatabaseError);

    // Still 1, because the row is not kept when its full-text entry can't be written.
    EXPECT_EQ(rowCount(library), 1);
    EXPECT_EQ(*library->screenshot(stored.uuid), stored);
    // Listing still works without a search text; a search fails.
    EXPECT_EQ(library->allScreenshots({ .limit = 10 }).size(), 1);
    EXPECT_THROW(search(library, "anything"), DatabaseError);
    // Blank text gives no pattern, so this is a plain listing that never touches the dropped
    // table.
    EXPECT_TRUE(search(library, "   ").size() == 1);
}

TEST(HalvernDatabaseRecords, aRowThatCannotBeDecodedFailsTheFetch)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/bad.png");
    library->insert(record);
    outsideConnection(library.path())->write([](Database &database) {
        // No WHERE is needed with a single row. The fetch must throw, since an empty result would
        // read as "not found".
        database.execute("UPDATE screenshots SET category = 'no such label'");
    });

    EXPECT_THROW(library->screenshot(record.uuid), DecodingError);
}

TEST(HalvernDatabaseFtsPattern, quotesEveryWordAsAPrefixPhrase)
{
    struct Case
    {
        QString text;
        // Empty when the text holds no word at all, which means no search, not a search that finds
        // nothing.
        std::optional<QString> pattern;
    };
    // Whitespace, double quotes and NUL separate words, and accents are folded. A word is cut
    // after 256 characters, counting a surrogate pair as one: after 255 letters the emoji is kept
    // and the "b" dropped, after 256 the emoji goes too.
    const Case cases[] = {
        { "", std::nullopt },
        { " \t\n \u2003", std::nullopt },
        { "\"\"\"", std::nullopt },
        { "invoice 2024", "\"invoice\"* \"2024\"*" },
        { "  two\nwords  ", "\"two\"* \"words\"*" },
        { "in\"voice", "\"in\"* \"voice\"*" },
        { "a AND b", "\"a\"* \"AND\"* \"b\"*" },
        { "NEAR(x y)", "\"NEAR(x\"* \"y)\"*" },
        { "ocrText:secret", "\"ocrText:secret\"*" },
        { "Café", "\"Cafe\"*" },
        { "Straße", "\"Strasse\"*" },
        { QString::fromUtf16(u"in\u0000voice\u0000", 9), "\"in\"* \"voice\"*" },
        { QString(3, QChar(0)), std::nullopt },
        { "x" + QString(300, 'y'), "\"x" + QString(255, 'y') + "\"*" },
        { QString(255, 'a') + QString::fromUtf16(u"\U0001F600b"),
            "\"" + QString(255, 'a') + QString::fromUtf16(u"\U0001F600") + "\"*" },
        { QString(256, 'a') + QString::fromUtf16(u"\U0001F600"), "\"" + QString(256, 'a') + "\"*" },
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(HalvernDatabase::ftsPattern(testCase.text), testCase.pattern) << qPrintable(testCase.text);
}

TEST(HalvernDatabaseFtsPattern, searchesOnlyTheFirst32Words)
{
    QStringList words;
    for (int word = 1; word <= 64000; ++word)
        words.append(QString::number(word));
    const QString firstThirtyTwo = words.mid(0, 32).join(' ');

    EXPECT_EQ(HalvernDatabase::ftsPattern(words.join(' ')), HalvernDatabase::ftsPattern(firstThirtyTwo));
    // The numbers contain no star themselves, so each one counted closes a word.
    EXPECT_EQ(HalvernDatabase::ftsPattern(firstThirtyTwo)->count(QLatin1Char('*')), 32);

    TestLibrary library;
    Screenshot record = makeRecord("/tmp/words.png");
    // Holds just 1 to 32. Every word of a pattern must match, so if the 33rd were kept, the search
    // below would find nothing.
    record.ocrText = firstThirtyTwo;
    library->insert(record);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(library->allScreenshots({ .searchQuery = words.join(' '), .limit = 10 }).size(), 1);
    // A generous bound: FTS5 took most of a minute over all 64,000 words.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

TEST(HalvernDatabaseFtsPattern, operatorsAndColumnFiltersTypedByThePersonAreSearchedAsPlainWords)
{
    TestLibrary library;
    Screenshot record = makeRecord("/tmp/ops.png");
    record.ocrText = "cats AND dogs";
    library->insert(record);

    // Unquoted, many of these are FTS5 syntax or errors; here they only have to run, whatever they
    // find.
    for (const char *text : { "AND", "NEAR", "*", "(", ")", "OR NOT", "^cats", "ocrText:cats", "uuid:x", "-",
             "\"", "'", "{ocrText}", "cats + dogs", "NEAR(cats dogs)" }) {
        EXPECT_NO_THROW(search(library, text)) << text;
    }
    // Found because the text contains the word "AND"; no word in it begins with "or", so the next
    // search is empty.
    EXPECT_EQ(search(library, "AND").size(), 1);
    EXPECT_TRUE(search(library, "OR").isEmpty());
}
