/*
 * Pins down the form in which values are kept in SQLite, and that reading gives back what was
 * written. Two helpers send a value through a bound parameter of a SELECT, with no table involved:
 * one shows the type and bytes SQLite holds, the other decodes the value again. Decoding is
 * checked both from the live statement and from a copied row, which must agree on values and on
 * refusals. The last test looks at memory instead: which texts read from one statement share a
 * buffer.
 */
#include "HalvernCore/Database/StoredValues.h"

#include "HalvernCore/Database/CopiedRows.h"
#include "HalvernCore/Database/DatabaseQueue.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Support/StoredForms.h"
#include "TestEnvironment.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace {

// Binds one value and reads back what SQLite holds: its type and its text or bytes.
template <typename T> std::pair<QString, QByteArray> stored(const T &value)
{
    // Being static in a template, the folder and database are made once for each type T and kept
    // until the program ends. The folder comes first so that it is destroyed after the queue that
    // has its file open.
    static TestFolder folder;
    static DatabaseQueue queue(folder.filePath("values.sqlite"));
    return queue.read([&](Database &database) {
        // Both uses of ?1 take the same bound value. The cast gives the bytes of a text as they
        // are and a number as its digits, so -7 comes out as "-7".
        Statement statement = database.prepare("SELECT typeof(?1), CAST(?1 AS BLOB)");
        StoredValues::bind(statement, 1, value);
        statement.step();
        return std::pair(statement.text(0), statement.blob(1));
    });
}

// Returns the value decoded from the statement, and on the way checks the copied row, so each use
// of this helper tests both paths.
template <typename T> T readBack(const T &value)
{
    static TestFolder folder;
    static DatabaseQueue queue(folder.filePath("values.sqlite"));
    return queue.read([&](Database &database) {
        Statement statement = database.prepare("SELECT ?");
        StoredValues::bind(statement, 1, value);
        statement.step();
        T result{};
        StoredValues::read(statement, 0, result, "value");
        // A row copied out to be decoded elsewhere reads the same.
        CopiedRows copied(1);
        // Copies the row the statement stands on, so it has to come after step.
        copied.append(statement);
        T fromCopy{};
        StoredValues::read(copied.row(0), 0, fromCopy, "value");
        EXPECT_EQ(fromCopy, result);
        return result;
    });
}

// Changes the time zone of the whole process for as long as the object lives, then puts the old
// one back, so later tests are not affected.
class ProcessTimeZone
{
public:
    explicit ProcessTimeZone(const char *zone)
        : m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own reading of TZ, so it must be told to look again after each
        // change.
        tzset();
    }
    ~ProcessTimeZone()
    {
        // A null array means TZ was not set at all. That differs from a TZ set to an empty text,
        // so it is unset again and not written back as empty.
        if (m_saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_saved);
        tzset();
    }

private:
    QByteArray m_saved;
};

} // namespace

TEST(StoredValues, writesEachTypeInItsStoredForm)
{
    const QUuid uuid("{0f8fad5b-d9cb-469f-a165-70867728950e}");

    // The uuid is kept as its 16 bytes, in the order in which they are written out.
    EXPECT_EQ(
        stored(uuid), std::pair(QString("blob"), QByteArray::fromHex("0f8fad5bd9cb469fa16570867728950e")));
    EXPECT_EQ(stored(true), std::pair(QString("integer"), QByteArray("1")));
    EXPECT_EQ(stored(false), std::pair(QString("integer"), QByteArray("0")));
    EXPECT_EQ(stored(0.5), std::pair(QString("real"), QByteArray("0.5")));
    EXPECT_EQ(stored(qint32(-7)), std::pair(QString("integer"), QByteArray("-7")));
    EXPECT_EQ(
        stored(Screenshot::Category::documentation), std::pair(QString("text"), QByteArray("documentation")));
    // Empty is not the same as missing: an empty byte array stays a blob and a null QString
    // becomes an empty text. Only an empty optional is stored as NULL.
    EXPECT_EQ(stored(QByteArray()), std::pair(QString("blob"), QByteArray()));
    EXPECT_EQ(stored(QString()), std::pair(QString("text"), QByteArray()));
    EXPECT_EQ(stored(std::optional<QString>()), std::pair(QString("null"), QByteArray()));
    EXPECT_EQ(stored(QStringList()), std::pair(QString("text"), QByteArray("[]")));
}

TEST(StoredValues, writesAPointInTimeAsUtcTextWhateverTheProcessTimeZone)
{
    const QDateTime instant(QDate(2025, 3, 31), QTime(9, 5, 0), Qt::UTC);
    // The local time differs in each zone, 22:05 in Auckland, 06:35 in St John's and 14:50 in
    // Kathmandu, yet the stored text must stay 09:05. Two of the offsets are not whole hours.
    for (const char *zone : { "UTC", "Pacific/Auckland", "America/St_Johns", "Asia/Kathmandu" }) {
        ProcessTimeZone timeZone(zone);
        // Converted after the zone is set, since toLocalTime uses the zone in force at the call.
        const QDateTime local = instant.toLocalTime();

        EXPECT_EQ(stored(local).second, QByteArray("2025-03-31 09:05:00.000")) << zone;
        EXPECT_EQ(readBack(local), instant) << zone;
    }
}

TEST(StoredValues, writesListsAsJsonWithSortedKeysAndEscapedSlashes)
{
    // The missing value leaves its key out of the JSON instead of writing null, and 1.0 is written
    // as 1.
    Screenshot::CodeBlock block{ "c++", "a / b", 1, std::nullopt, 1.0 };
    Screenshot::RedactionRegion region{ 0.5, 0, 10, 20, "email", Screenshot::PIIEntity::PIIType::email };

    EXPECT_EQ(stored(QStringList{ "https://example.com/a", "naïve", "quote \" here" }).second,
        QByteArray("[\"https:\\/\\/example.com\\/a\",\"naïve\",\"quote \\\" here\"]"));
    EXPECT_EQ(stored(QList<Screenshot::CodeBlock>{ block }).second,
        QByteArray("[{\"code\":\"a \\/ b\",\"confidence\":1,\"language\":\"c++\",\"lineStart\":1}]"));
    EXPECT_EQ(stored(QList<Screenshot::RedactionRegion>{ region }).second,
        QByteArray(
            "[{\"height\":20,\"piiType\":\"email\",\"reason\":\"email\",\"width\":10,\"x\":0.5,\"y\":0}]"));
}

TEST(StoredValues, readsBackWhatItWrites)
{
    // The empty text at the end must survive as an element of its own.
    const QStringList list{ "a/b", "ü", "" };
    const QList<Screenshot::PIIEntity> entities{ { Screenshot::PIIEntity::PIIType::ipAddress, "10.0.0.1",
        { 3, 8 }, 0.9, false } };

    EXPECT_EQ(readBack(list), list);
    EXPECT_EQ(readBack(entities), entities);
    EXPECT_EQ(readBack(QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"))),
        QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
    EXPECT_EQ(readBack(std::optional<qint64>(42)), std::optional<qint64>(42));
}

TEST(StoredValues, refusesValuesThatAreNotInTheirStoredForm)
{
    TestFolder folder;
    DatabaseQueue queue(folder.filePath("bad.sqlite"));
    // Each case is read from the statement and from a copy of its row.
    struct Reading
    {
        std::function<void(const Statement &)> fromStatement;
        std::function<void(const CopiedRows::Row &)> fromCopy;
    };
    // Builds both readers from one generic lambda. The blank value fixes the type to decode, and
    // each call works on a fresh copy of it.
    const auto reading = [](auto blank, const char *column) {
        const auto read = [=](const auto &row) {
            auto value = blank;
            StoredValues::read(row, 0, value, column);
        };
        return Reading{ read, read };
    };
    struct Case
    {
        const char *name;
        const char *select;
        Reading read;
    };
    // The last number is 2 to the power of 32. Cut down to 32 bits it would become 0, so the
    // reader has to check the range and not just convert.
    const Case cases[] = {
        { "uuid of 15 bytes", "SELECT x'000102030405060708090a0b0c0d0e'", reading(QUuid{}, "uuid") },
        { "date without milliseconds", "SELECT '2025-03-31 09:05:00'", reading(QDateTime{}, "at") },
        { "date as a number", "SELECT 1743411900", reading(QDateTime{}, "at") },
        { "unknown label", "SELECT 'Code'", reading(Screenshot::Category{}, "category") },
        { "list that is no JSON", "SELECT '[\"a\"'", reading(QStringList{}, "tags") },
        { "list of numbers", "SELECT '[1,2]'", reading(QStringList{}, "tags") },
        { "whole number as text", "SELECT 'seven'", reading(qint64{}, "fileSize") },
        { "pid out of range", "SELECT 4294967296", reading(qint32{}, "sourcePID") },
    };
    for (const Case &testCase : cases) {
        queue.read([&](Database &database) {
            Statement statement = database.prepare(testCase.select);
            statement.step();
            EXPECT_THROW(testCase.read.fromStatement(statement), DecodingError) << testCase.name;
            CopiedRows copied(1);
            copied.append(statement);
            EXPECT_THROW(testCase.read.fromCopy(copied.row(0)), DecodingError) << testCase.name;
        });
    }
}

// Rows a list keeps repeat their kinds and types thousands of times: one statement reads
// each short value once. Longer values, and values past the bound, are read apart, unchanged.
TEST(StoredValues, shortTextsRepeatedOverTheRowsOfOneStatementShareOneString)
{
    TestFolder folder;
    DatabaseQueue queue(folder.filePath("shared.sqlite"));
    // At 41 characters this is too long to be shared, which the comparison of the paths below
    // depends on.
    const QString longValue = QString(41, u'x');
    queue.write([&](Database &database) {
        database.execute("CREATE TABLE t (n INTEGER, kind TEXT, path TEXT)");
        // Even rows get "Größe" and odd rows "application/pdf", so rows 0 and 2 must share a
        // string, as must rows 1 and 599.
        for (int row = 0; row < 600; ++row)
            database.execute("INSERT INTO t VALUES (?, ?, ?)",
                             {row, row % 2 ? QStringLiteral("application/pdf") : QStringLiteral("Größe"), longValue});
    });
    queue.read([&](Database &database) {
        // The third column gives 600 different short texts, and the ordering makes each position
        // in the lists equal to its row number.
        Statement statement = database.prepare("SELECT kind, path, 'one-' || n FROM t ORDER BY n");
        QList<QString> kinds, paths, unique;
        while (statement.step()) {
            // New strings for each row, so any sharing comes from the reader and not from a
            // variable used again.
            QString kind, path, own;
            StoredValues::read(statement, 0, kind, "kind");
            StoredValues::read(statement, 1, path, "path");
            StoredValues::read(statement, 2, own, "own");
            kinds.append(kind);
            paths.append(path);
            unique.append(own);
        }
        ASSERT_EQ(kinds.size(), 600);
        EXPECT_EQ(kinds[2], QStringLiteral("Größe"));
        // Equal pointers show that both strings use one buffer. constData is used because it does
        // not make a string detach and copy its text.
        EXPECT_EQ(kinds[2].constData(), kinds[0].constData());
        EXPECT_EQ(kinds[599], QStringLiteral("application/pdf"));
        EXPECT_EQ(kinds[599].constData(), kinds[1].constData());
        EXPECT_EQ(paths[1], longValue);
        // The same text, but in two separate buffers.
        EXPECT_NE(paths[1].constData(), paths[0].constData());
        // Past 512 distinct values the rest are read apart, still right.
        EXPECT_EQ(unique[599], QStringLiteral("one-599"));
        // All 600 values differ, so no row was handed a string kept for another.
        EXPECT_EQ(std::set<QString>(unique.cbegin(), unique.cend()).size(), 600u);
    });
}
