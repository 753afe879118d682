/*
 * Copies SQLite rows into two flat buffers and reads them back by stored type. append() adds one
 * Value per column to m_values and puts text and blob bytes end to end in m_bytes; a Row finds its
 * cells by position, so with 3 columns row 2 starts at value 6. Texts are kept as offsets because
 * m_bytes may move as it grows.
 */
#include "HalvernCore/Database/CopiedRows.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>

// The expected figures only reserve room; more rows than foreseen make the buffers grow.
CopiedRows::CopiedRows(int columnCount, qsizetype expectedRows, qsizetype expectedBytes)
    : m_columnCount(columnCount)
{
    m_values.reserve(std::size_t(expectedRows * columnCount));
    m_bytes.reserve(std::size_t(expectedBytes));
}

// The statement must stand on a row and have at least m_columnCount columns.
void CopiedRows::append(const Statement &statement)
{
    // One call per column for SQLite's value, instead of one for each of its type, bytes and
    // size: at tens of thousands of wide rows the calls themselves add up.
    sqlite3_stmt *handle = statement.m_statement;
    const std::size_t first = m_values.size();
    m_values.resize(first + std::size_t(m_columnCount));
    for (int column = 0; column < m_columnCount; ++column) {
        sqlite3_value *stored = sqlite3_column_value(handle, column);
        Value &value = m_values[first + std::size_t(column)];
        switch (sqlite3_value_type(stored)) {
        case SQLITE_INTEGER:
            value.type = Statement::ColumnType::integer;
            value.integer = sqlite3_value_int64(stored);
            break;
        case SQLITE_FLOAT:
            value.type = Statement::ColumnType::real;
            value.real = sqlite3_value_double(stored);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            value.type = sqlite3_value_type(stored) == SQLITE_TEXT ? Statement::ColumnType::text
                                                                   : Statement::ColumnType::blob;
            // Asked as a blob, a text comes as it is stored, without a conversion.
            const auto *data = static_cast<const char *>(sqlite3_value_blob(stored));
            value.size = sqlite3_value_bytes(stored);
            // Taken before the bytes go in: "ab" then "cde" in empty storage gives offset 0 with
            // size 2, then offset 2 with size 3.
            value.offset = qsizetype(m_bytes.size());
            m_bytes.insert(m_bytes.end(), data, data + value.size);
            break;
        }
        // NULL needs no work, since a new Value starts as null.
        default:
            break;
        }
    }
    ++m_rowCount;
}

// Byte views handed out earlier must not be used after this. The shared texts are kept.
void CopiedRows::clear()
{
    m_values.clear();
    m_bytes.clear();
    m_rowCount = 0;
}

qint64 CopiedRows::Row::integer(int column) const
{
    const Value &stored = value(column);
    switch (stored.type) {
    case Statement::ColumnType::integer:
        return stored.integer;
    case Statement::ColumnType::real:
        // As SQLite converts: toward zero, held to the range.
        if (std::isnan(stored.real))
            return 0;
        if (stored.real <= double(std::numeric_limits<qint64>::min()))
            return std::numeric_limits<qint64>::min();
        // The largest qint64 rounds up to 2^63 as a double, one past the range, so equality must
        // be caught here too; casting it would be undefined. Within the range, -2.7 becomes -2.
        if (stored.real >= double(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(stored.real);
    default:
        return 0;
    }
}

double CopiedRows::Row::real(int column) const
{
    const Value &stored = value(column);
    switch (stored.type) {
    case Statement::ColumnType::integer:
        // Whole numbers beyond 2^53 may be rounded.
        return double(stored.integer);
    case Statement::ColumnType::real:
        return stored.real;
    default:
        return 0;
    }
}

// Reading here goes through the mutable m_sharedTexts, so even const rows must not be read on two
// threads at once.
QString CopiedRows::Row::sharedText(int column) const
{
    return m_rows->m_sharedTexts.text(bytes(column));
}

// The type is tested first because a number shares its storage with the offset and would be taken
// for a position. The view points into m_bytes and holds only until the next append() or clear().
QByteArrayView CopiedRows::Row::bytes(int column) const
{
    const Value &stored = value(column);
    if (stored.type != Statement::ColumnType::text && stored.type != Statement::ColumnType::blob)
        return {};
    return QByteArrayView(m_rows->m_bytes.data() + stored.offset, stored.size);
}
