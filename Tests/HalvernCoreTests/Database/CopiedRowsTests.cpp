/*
 * Checks that rows copied out of a statement read the same as the statement did while it stood on
 * them. Values of every SQLite storage type go into a table, and each row is both copied into
 * `CopiedRows` and recorded as `Seen` values in the same step. The comparison comes after stepping
 * has ended, so the copies cannot lean on the statement's current row.
 */
#include "HalvernCore/Database/CopiedRows.h"

#include "HalvernCore/Database/DatabaseQueue.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// What a reader can see of one column.
struct Seen
{
    Statement::ColumnType type;
    qint64 integer;
    double real;
    QByteArray bytes;
    QString text;
    QString sharedText;
    QByteArray blob;

    bool operator==(const Seen &) const = default;
};

// A template, so that the statement and the copied row go through the same calls. Numbers are read
// both as integer and as real, text and blobs through all four byte and text readers. Null leaves
// the defaults, and `type` tells it from empty text.
template <typename Row> Seen seen(const Row &row, int column)
{
    const auto type = row.columnType(column);
    const bool number = type == Statement::ColumnType::integer || type == Statement::ColumnType::real;
    const bool bytes = type == Statement::ColumnType::text || type == Statement::ColumnType::blob;
    return { type, number ? row.integer(column) : 0, number ? row.real(column) : 0,
        bytes ? row.bytes(column).toByteArray() : QByteArray(), bytes ? row.text(column) : QString(),
        bytes ? row.sharedText(column) : QString(), bytes ? row.blob(column) : QByteArray() };
}

} // namespace

TEST(CopiedRows, eachCopiedRowReadsAsTheStatementReadItsRow)
{
    TestFolder folder;
    DatabaseQueue queue(folder.filePath("rows.sqlite"));
    queue.write([](Database &database) {
        database.execute("CREATE TABLE t (n, value)");
        // The first number is 2^53 + 1, which a double cannot hold, so a detour through double
        // would show. The others cover non-ASCII, empty and long text, and a blob with a zero byte
        // inside.
        const QVariantList values = { qint64(9007199254740993), qint64(-7), 0.25, -1e300, QString("Größe ünd mehr"),
            QString(""), QString(5000, u'w'), QByteArray("\x00\xff\x01", 3), QByteArray(""), QVariant() };
        for (qsizetype index = 0; index < values.size(); ++index)
            database.execute("INSERT INTO t VALUES (?, ?)", { index, values[index] });
    });

    queue.read([](Database &database) {
        // The third column is computed, such as "0-integer" for the first row, so expressions are
        // copied too.
        Statement statement = database.prepare("SELECT value, n, n || '-' || typeof(value) FROM t ORDER BY n");
        CopiedRows copied(statement.columnCount());
        QList<QList<Seen>> stepped;
        while (statement.step()) {
            copied.append(statement);
            QList<Seen> row;
            for (int column = 0; column < statement.columnCount(); ++column)
                row.append(seen(statement, column));
            stepped.append(row);
        }

        ASSERT_EQ(copied.size(), stepped.size());
        for (qsizetype index = 0; index < copied.size(); ++index) {
            for (int column = 0; column < statement.columnCount(); ++column)
                EXPECT_TRUE(seen(copied.row(index), column) == stepped[index][column])
                    << "row " << index << ", column " << column;
        }
    });
}
