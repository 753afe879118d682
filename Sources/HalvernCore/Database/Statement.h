#pragma once

#include "HalvernCore/Database/SharedTexts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement, finalised when it goes out of scope. Parameters are
// numbered from 1, result columns from 0, as in SQLite. A statement belongs to the access
// that prepared it and must not outlive it.
class Statement
{
public:
    enum class ColumnType { integer, real, text, blob, null };

    Statement(sqlite3 *connection, const QString &sql); // throws DatabaseError
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    QString sql() const { return m_sql; }
    bool isReadOnly() const;

    // Binding
    void bindNull(int index);
    void bindInteger(int index, qint64 value);
    void bindReal(int index, double value);
    void bindText(int index, const QString &value);
    void bindBlob(int index, const QByteArray &value);
    // QString: text, QByteArray: blob, bool and whole numbers: integer, double: real,
    // a null or invalid QVariant: NULL.
    void bind(int index, const QVariant &value);
    void bindAll(const QVariantList &arguments);
    int parameterCount() const;

    // Stepping: true while a row is ready, false when done; throws DatabaseError.
    bool step();
    // Steps to the end; for statements that return no rows.
    void run();
    void reset();

    // Reading the current row
    int columnCount() const;
    QString columnName(int column) const;
    std::optional<int> columnIndex(const QString &name) const; // the first column of that name
    ColumnType columnType(int column) const;
    bool isNull(int column) const { return columnType(column) == ColumnType::null; }
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The same, but a short value this statement has read before is that very string: a
    // type, a kind or an app's name repeats over the thousands of rows a list keeps.
    QString sharedText(int column) const;
    QByteArray blob(int column) const;
    // The bytes of a text (UTF-8) or blob column as SQLite holds them, valid until the next
    // step or reset; empty for NULL.
    QByteArrayView bytes(int column) const;
    // The column as SQLite holds it, or a null QVariant for NULL.
    QVariant value(int column) const;

private:
    // Copies whole rows straight from SQLite's values.
    friend class CopiedRows;

    [[noreturn]] void fail(int resultCode) const;

    sqlite3 *m_connection;
    sqlite3_stmt *m_statement = nullptr;
    QString m_sql;
    mutable SharedTexts m_sharedTexts;
};
