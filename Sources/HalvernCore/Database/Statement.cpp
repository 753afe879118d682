/*
 * Runs one SQLite statement from its SQL text to its typed results. The constructor compiles the
 * text, the bind calls fill its parameters, step moves to each row, and the column readers take
 * values from the row that step left ready. To run again with other values, a statement goes
 * through reset first. Failing SQLite calls that are checked end in fail, which turns the
 * connection's current error into a DatabaseError carrying the SQL.
 */
#include "HalvernCore/Database/Statement.h"

#include "HalvernCore/Database/DatabaseError.h"

#include <sqlite3.h>

#include <utility>

Statement::Statement(sqlite3 *connection, const QString &sql)
    : m_connection(connection)
    , m_sql(sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    const int result
        = sqlite3_prepare_v2(connection, utf8.constData(), int(utf8.size()), &m_statement, &tail);
    if (result != SQLITE_OK)
        fail(result);
    // Text that is empty or holds only comments compiles without an error but yields no statement.
    if (!m_statement)
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
    // A second statement after the first would be silently ignored; refuse it instead.
    if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";") {
        // The destructor does not run when a constructor throws, so the compiled statement is
        // finalised by hand here.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("more than one statement"), sql);
    }
}

Statement::~Statement()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

// The source is left with a null handle, so its destructor finalises nothing and the handle has
// one owner. The texts shared so far move along with it.
Statement::Statement(Statement &&other) noexcept
    : m_connection(other.m_connection)
    , m_statement(std::exchange(other.m_statement, nullptr))
    , m_sql(std::move(other.m_sql))
    , m_sharedTexts(std::move(other.m_sharedTexts))
{
}

bool Statement::isReadOnly() const
{
    return sqlite3_stmt_readonly(m_statement) != 0;
}

void Statement::fail(int resultCode) const
{
    // The low byte is the primary code: 2067, a broken UNIQUE constraint, gives 19, the general
    // constraint error. The extended code and the message are read from the connection, so no
    // other call on it may come between the failure and this line.
    throw DatabaseError(resultCode & 0xff, sqlite3_extended_errcode(m_connection),
        QString::fromUtf8(sqlite3_errmsg(m_connection)), m_sql);
}

// As with every bind here, an index outside 1 to parameterCount() fails, and so does binding after
// a step without a reset between.
void Statement::bindNull(int index)
{
    if (const int result = sqlite3_bind_null(m_statement, index); result != SQLITE_OK)
        fail(result);
}

void Statement::bindInteger(int index, qint64 value)
{
    if (const int result = sqlite3_bind_int64(m_statement, index, value); result != SQLITE_OK)
        fail(result);
}

void Statement::bindReal(int index, double value)
{
    if (const int result = sqlite3_bind_double(m_statement, index, value); result != SQLITE_OK)
        fail(result);
}

void Statement::bindText(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // A null pointer would be stored as NULL; the empty text must stay a text.
    static const char empty = 0;
    const char *data = utf8.isEmpty() ? &empty : utf8.constData();
    // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone when this
    // method returns.
    const int result = sqlite3_bind_text64(
        m_statement, index, data, sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (result != SQLITE_OK)
        fail(result);
}

void Statement::bindBlob(int index, const QByteArray &value)
{
    // An empty QByteArray may have no data pointer, which SQLite would store as NULL.
    static const char empty = 0;
    const char *data = value.isEmpty() ? &empty : value.constData();
    const int result
        = sqlite3_bind_blob64(m_statement, index, data, sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
    if (result != SQLITE_OK)
        fail(result);
}

void Statement::bind(int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        bindText(index, value.toString());
        break;
    case QMetaType::QByteArray:
        bindBlob(index, value.toByteArray());
        break;
    case QMetaType::Bool:
        bindInteger(index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bindReal(index, value.toDouble());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        bindInteger(index, value.toLongLong());
        break;
    default:
        // Other types, a date for example, are refused rather than turned into text unnoticed; the
        // caller converts them first.
        throw DatabaseError(SQLITE_MISMATCH, SQLITE_MISMATCH,
            QStringLiteral("cannot bind a value of type %1").arg(QLatin1StringView(value.typeName())), m_sql);
    }
}

void Statement::bindAll(const QVariantList &arguments)
{
    // SQLite treats an unbound parameter as NULL, so a list one short would otherwise run with a
    // NULL nobody asked for.
    if (arguments.size() != parameterCount())
        throw DatabaseError(SQLITE_RANGE, SQLITE_RANGE,
            QStringLiteral("%1 arguments for %2 parameters").arg(arguments.size()).arg(parameterCount()),
            m_sql);
    for (int index = 0; index < arguments.size(); ++index)
        bind(index + 1, arguments[index]);
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_statement);
}

// Stop at the first false: a further step would start the statement over, and an INSERT would
// insert again.
bool Statement::step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // The error code of step is generic until the statement is reset.
    sqlite3_reset(m_statement);
    // After the reset the connection still holds the failed step's code and message, which fail
    // reads.
    fail(result);
}

void Statement::run()
{
    while (step()) { }
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
    // Resetting alone keeps the old bindings. Clearing them makes every parameter NULL, so the
    // next run must bind all it needs.
    sqlite3_clear_bindings(m_statement);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

std::optional<int> Statement::columnIndex(const QString &name) const
{
    const QByteArray utf8 = name.toUtf8();
    const int count = columnCount();
    for (int column = 0; column < count; ++column) {
        // The comparison is exact, case included. With columns id, kind, id, looking up "id" gives
        // 0.
        if (utf8 == sqlite3_column_name(m_statement, column))
            return column;
    }
    return std::nullopt;
}

Statement::ColumnType Statement::columnType(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return ColumnType::integer;
    case SQLITE_FLOAT:
        return ColumnType::real;
    case SQLITE_TEXT:
        return ColumnType::text;
    case SQLITE_BLOB:
        return ColumnType::blob;
    default:
        return ColumnType::null;
    }
}

// SQLite converts instead of failing: NULL reads as 0 and the text "12 px" as 12. Where that
// matters, ask columnType or isNull first.
qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // The size is asked after the text, since fetching the text may convert the value and change
    // its length. NULL gives size 0 and so an empty string.
    const int size = sqlite3_column_bytes(m_statement, column);
    return QString::fromUtf8(data, size);
}

QString Statement::sharedText(int column) const
{
    // The lookup is by the raw bytes, so a repeated short value is not decoded again.
    return m_sharedTexts.text(bytes(column));
}

QByteArray Statement::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // This copies the bytes, so the result outlasts the next step. NULL and a zero-length blob
    // both come back empty.
    return QByteArray(data, size);
}

QByteArrayView Statement::bytes(int column) const
{
    // Asked as a blob, SQLite hands over text as it is stored, without a copy or conversion.
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_statement, column));
}

QVariant Statement::value(int column) const
{
    // The type is asked before any read, because a converting read can change what SQLite reports
    // for the column.
    switch (columnType(column)) {
    case ColumnType::integer:
        return QVariant(integer(column));
    case ColumnType::real:
        return QVariant(real(column));
    case ColumnType::text:
        return QVariant(text(column));
    case ColumnType::blob:
        return QVariant(blob(column));
    case ColumnType::null:
        return QVariant();
    }
    return QVariant();
}
