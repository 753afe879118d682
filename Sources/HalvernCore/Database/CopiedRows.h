#pragma once

#include "HalvernCore/Database/SharedTexts.h"
#include "HalvernCore/Database/Statement.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <vector>

// Rows of a statement copied out of SQLite, column by column as they were stored, so that
// another thread can decode them while the statement steps on. A row reads as the
// statement's current row read: the same types, values and texts (a number read from a text
// or blob is 0; the library reads numbers by their stored type). Filled on one thread, then
// read on one thread at a time.
class CopiedRows
{
    // A number as it was stored (a whole number stays one), or where a text's or blob's bytes lie.
    struct Value
    {
        Statement::ColumnType type = Statement::ColumnType::null;
        qsizetype size = 0;
        union {
            qint64 integer;
            double real;
            qsizetype offset = 0;
        };
    };

public:
    // Room is made at once for the rows to come and for their texts' and blobs' bytes.
    explicit CopiedRows(int columnCount, qsizetype expectedRows = 0, qsizetype expectedBytes = 0);

    // Copies the statement's current row after the rows copied so far.
    void append(const Statement &statement);
    // Forgets the rows, keeping the room they took.
    void clear();
    qsizetype size() const { return m_rowCount; }
    // The bytes of texts and blobs held.
    qsizetype byteCount() const { return qsizetype(m_bytes.size()); }

    class Row
    {
    public:
        Statement::ColumnType columnType(int column) const { return value(column).type; }
        bool isNull(int column) const { return columnType(column) == Statement::ColumnType::null; }
        qint64 integer(int column) const;
        double real(int column) const;
        QString text(int column) const { return QString::fromUtf8(bytes(column)); }
        // As Statement::sharedText, shared among the rows copied together.
        QString sharedText(int column) const;
        QByteArray blob(int column) const { return bytes(column).toByteArray(); }
        QByteArrayView bytes(int column) const;

    private:
        friend class CopiedRows;
        Row(const CopiedRows &rows, qsizetype first)
            : m_rows(&rows)
            , m_first(first)
        {
        }
        const Value &value(int column) const { return m_rows->m_values[std::size_t(m_first + column)]; }

        const CopiedRows *m_rows;
        qsizetype m_first;
    };

    Row row(qsizetype index) const { return Row(*this, index * m_columnCount); }

private:
    int m_columnCount;
    qsizetype m_rowCount = 0;
    std::vector<Value> m_values;
    std::vector<char> m_bytes;
    mutable SharedTexts m_sharedTexts;
};
