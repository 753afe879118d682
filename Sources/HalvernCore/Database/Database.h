#pragma once

#include "HalvernCore/Database/Statement.h"

#include <QStringList>

#include <functional>
#include <optional>

struct sqlite3;

// The open connection as the work of one access sees it. Only a DatabaseQueue makes one,
// and it hands it to one access at a time. In a read access every statement that could
// change the file is refused before it runs.
class Database
{
public:
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Statements
    Statement prepare(const QString &sql); // throws DatabaseError, DatabaseMisuse
    void execute(const QString &sql, const QVariantList &arguments = {});
    // The first column of the first row, if there is a row and its value is not NULL.
    std::optional<qint64> fetchInteger(const QString &sql, const QVariantList &arguments = {});

    qint64 lastInsertedRowId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;

    // Schema
    bool tableExists(const QString &table);
    QStringList columnNames(const QString &table);

    bool isReadOnly() const { return m_readOnly; }
    sqlite3 *handle() const { return m_connection; }

private:
    friend class DatabaseQueue;
    explicit Database(sqlite3 *connection)
        : m_connection(connection)
    {
    }

    sqlite3 *m_connection;
    bool m_readOnly = false;
};
