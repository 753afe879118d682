#pragma once

#include "HalvernCore/Support/Errors.h"

// An error SQLite reported, with its result code, its message and the statement that met
// it. Every database operation lets it reach its caller unchanged.
class DatabaseError : public HalvernError
{
public:
    DatabaseError(int resultCode, int extendedResultCode, const QString &message, const QString &sql = {});

    int resultCode() const noexcept { return m_resultCode; }
    int extendedResultCode() const noexcept { return m_extendedResultCode; }
    const QString &message() const noexcept { return m_message; }
    const QString &sql() const noexcept { return m_sql; }
    // The disk is full, read-only or failed to write: a later try may work unchanged.
    bool isDiskFailure() const noexcept;

private:
    int m_resultCode;
    int m_extendedResultCode;
    QString m_message;
    QString m_sql;
};

// An update named a record that has no row: it has no id, or its row is gone.
class RecordNotFound : public HalvernError
{
public:
    RecordNotFound(const QString &table, const QString &key);
};

// A programming error of the access layer itself, such as an access started inside
// another access or a change attempted in a read access.
class DatabaseMisuse : public HalvernError
{
public:
    using HalvernError::HalvernError;
};
