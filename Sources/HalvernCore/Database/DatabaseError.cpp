/*
 * Builds the text of database errors once, at construction, and keeps the codes, message and
 * statement apart so callers can test them.
 */
#include "HalvernCore/Database/DatabaseError.h"

#include <sqlite3.h>

namespace {

QString describe(int resultCode, const QString &message, const QString &sql)
{
    QString text = QStringLiteral("SQLite error %1: %2").arg(resultCode).arg(message);
    // Appended separately, so a "%1" inside SQLite's message is never filled with the statement.
    if (!sql.isEmpty())
        text += QStringLiteral(" - while executing `%1`").arg(sql);
    return text;
}

} // namespace

DatabaseError::DatabaseError(
    int resultCode, int extendedResultCode, const QString &message, const QString &sql)
    : HalvernError(describe(resultCode, message, sql))
    , m_resultCode(resultCode)
    , m_extendedResultCode(extendedResultCode)
    , m_message(message)
    , m_sql(sql)
{
}

RecordNotFound::RecordNotFound(const QString &table, const QString &key)
    : HalvernError(QStringLiteral("Record not found in table %1: %2").arg(table, key))
{
}

bool DatabaseError::isDiskFailure() const noexcept
{
    // Compares primary codes only: an extended 778 (SQLITE_IOERR_WRITE) matches only once masked,
    // 778 & 0xff = 10.
    return m_resultCode == SQLITE_FULL || m_resultCode == SQLITE_READONLY || m_resultCode == SQLITE_IOERR;
}
