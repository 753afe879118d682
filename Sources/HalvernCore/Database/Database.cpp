/*
 * Runs SQL on the connection of one access. Each method that takes or builds SQL goes through
 * prepare(), where a read access is held to reading, then binds its values and steps a statement
 * of its own.
 */
#include "HalvernCore/Database/Database.h"

#include "HalvernCore/Database/DatabaseError.h"

#include <sqlite3.h>

Statement Database::prepare(const QString &sql)
{
    Statement statement(m_connection, sql);
    // SQLite judges the compiled statement, which has not been stepped yet, so a refused one has
    // changed nothing.
    if (m_readOnly && !statement.isReadOnly())
        throw DatabaseMisuse(QStringLiteral("A read access cannot change the library: %1").arg(sql));
    return statement;
}

void Database::execute(const QString &sql, const QVariantList &arguments)
{
    Statement statement = prepare(sql);
    statement.bindAll(arguments);
    statement.run();
}

// No row and a NULL both give no value: MAX over an empty table does return a row, but a NULL one.
std::optional<qint64> Database::fetchInteger(const QString &sql, const QVariantList &arguments)
{
    Statement statement = prepare(sql);
    statement.bindAll(arguments);
    if (!statement.step() || statement.isNull(0))
        return std::nullopt;
    return statement.integer(0);
}

qint64 Database::lastInsertedRowId() const
{
    return sqlite3_last_insert_rowid(m_connection);
}

qint64 Database::changes() const
{
    return sqlite3_changes64(m_connection);
}

// A view of that name does not count.
bool Database::tableExists(const QString &table)
{
    Statement statement
        = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    statement.bindText(1, table);
    return statement.step();
}

QStringList Database::columnNames(const QString &table)
{
    Statement statement = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
    statement.bindText(1, table);
    QStringList names;
    while (statement.step())
        names.append(statement.text(0));
    return names;
}
