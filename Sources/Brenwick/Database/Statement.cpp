/*
 * Wraps one prepared statement from compilation to finalizing. The constructor compiles the SQL
 * and reads the column names, bind() rewinds and sets arguments, and then rows are taken either
 * through next(), which copies them into a Row, or through step(), which leaves them in SQLite's
 * memory for integerAt() and bytesAt(). SQLite's failures are thrown as DatabaseError.
 */
#include "Brenwick/Database/Statement.h"

#include "Brenwick/Database/DatabaseError.h"
#include "Brenwick/Support/Text.h"

#include <sqlite3.h>

namespace Brenwick {

namespace {

// Must directly follow the call it checks, because sqlite3_errmsg describes the connection's
// latest call.
void check(sqlite3 *connection, int status)
{
    if (status != SQLITE_OK)
        throw DatabaseError(status, sqlite3_errmsg(connection));
}

SqlValue columnValue(sqlite3_stmt *statement, int column)
{
    // The type is read before any value, since a converting read can leave the reported type
    // undefined.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        // The length is asked for after the text, because fetching the text may convert it to
        // UTF-8 and change its byte count.
        const auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        // The library is another program's file: never let a broken byte reach a reply.
        return Text::repairUtf8(std::string_view(text ? text : "", length));
    }
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(statement, column));
        const auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        // SQLite gives a null pointer for a blob of length zero, which becomes an empty Blob
        // rather than NULL.
        return bytes ? Blob(bytes, bytes + length) : Blob();
    }
    default:
        return std::monostate{};
    }
}

} // namespace

Statement::Statement(sqlite3 *connection, const std::string &sql)
    : m_connection(connection)
{
    // On failure SQLite leaves the statement null, so throwing from the constructor leaks nothing.
    check(m_connection,
        sqlite3_prepare_v2(m_connection, sql.c_str(), static_cast<int>(sql.size()), &m_statement, nullptr));
    auto names = std::make_shared<std::vector<std::string>>();
    const int count = sqlite3_column_count(m_statement);
    for (int column = 0; column < count; ++column) {
        const char *name = sqlite3_column_name(m_statement, column);
        names->emplace_back(name ? name : "");
    }
    // Rows hold this list by shared pointer, so they stay readable after the statement is gone.
    m_columnNames = std::move(names);
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

void Statement::bind(const std::vector<SqlValue> &arguments)
{
    // SQLite refuses to bind while a statement is partway through its rows. The status is ignored
    // because reset only repeats the failure of the last step.
    sqlite3_reset(m_statement);
    // Reset keeps old arguments. Clearing them makes parameters beyond a shorter list NULL instead
    // of leftovers.
    sqlite3_clear_bindings(m_statement);
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        // SQLite counts parameters from 1, so index 0 binds the first. An argument too many fails
        // with SQLITE_RANGE and throws. Texts and blobs are copied, so the caller's vector may go
        // once bind() returns.
        const int position = static_cast<int>(index) + 1;
        const SqlValue &argument = arguments[index];
        int status = SQLITE_OK;
        if (const auto *integer = std::get_if<std::int64_t>(&argument))
            status = sqlite3_bind_int64(m_statement, position, *integer);
        else if (const auto *real = std::get_if<double>(&argument))
            status = sqlite3_bind_double(m_statement, position, *real);
        else if (const auto *text = std::get_if<std::string>(&argument))
            status = sqlite3_bind_text64(
                m_statement, position, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else if (const auto *blob = std::get_if<Blob>(&argument))
            // A null data pointer would bind NULL, not an empty blob.
            status = blob->empty()
                ? sqlite3_bind_zeroblob(m_statement, position, 0)
                : sqlite3_bind_blob64(m_statement, position, blob->data(), blob->size(), SQLITE_TRANSIENT);
        else
            status = sqlite3_bind_null(m_statement, position);
        check(m_connection, status);
    }
}

std::optional<Row> Statement::next()
{
    const int status = sqlite3_step(m_statement);
    // Callers should stop here: stepping a finished statement again normally restarts it from the
    // first row.
    if (status == SQLITE_DONE)
        return std::nullopt;
    if (status != SQLITE_ROW)
        throw DatabaseError(status, sqlite3_errmsg(m_connection));
    std::vector<SqlValue> values;
    values.reserve(m_columnNames->size());
    for (int column = 0; column < static_cast<int>(m_columnNames->size()); ++column)
        values.push_back(columnValue(m_statement, column));
    return Row(m_columnNames, std::move(values));
}

bool Statement::step()
{
    const int status = sqlite3_step(m_statement);
    if (status == SQLITE_DONE)
        return false;
    if (status != SQLITE_ROW)
        throw DatabaseError(status, sqlite3_errmsg(m_connection));
    return true;
}

std::int64_t Statement::integerAt(int column) const
{
    // Columns count from 0. SQLite's own conversion applies, so NULL and non-numeric text read as
    // 0, unlike Row::integer().
    return sqlite3_column_int64(m_statement, column);
}

std::basic_string_view<unsigned char> Statement::bytesAt(int column) const
{
    // Without this check SQLite would turn a number into text and hand back its digits as bytes.
    const int type = sqlite3_column_type(m_statement, column);
    if (type != SQLITE_BLOB && type != SQLITE_TEXT)
        return {};
    // Text taken this way skips the UTF-8 repair that next() applies.
    const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(m_statement, column));
    const auto length = static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column));
    return bytes ? std::basic_string_view<unsigned char>(bytes, length) : std::basic_string_view<unsigned char>();
}

} // namespace Brenwick
