/*
 * Opens a SQLite file and runs SQL on it synchronously. The fetching and executing calls each
 * prepare a Statement, bind, step and finalize it before returning; scripts go straight to
 * sqlite3_exec. Transaction begins in its constructor, ends in commit(), and otherwise rolls back
 * in its destructor. Failures surface as DatabaseError carrying SQLite's code, which isBusy() and
 * cannotLock() classify.
 */
#include "Brenwick/Database/SqliteConnection.h"

#include "Brenwick/Database/DatabaseError.h"
#include "Brenwick/Support/Diagnostics.h"
#include "Brenwick/Support/Paths.h"

#include <sqlite3.h>

namespace Brenwick {

SqliteConnection::SqliteConnection(const std::string &uri, Access access)
{
    // NOMUTEX turns off SQLite's own locking of the handle, so calls must stay on one thread.
    // OPEN_URI makes SQLite parse the "file:" prefix and the query.
    const int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX
        | (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int status = sqlite3_open_v2(uri.c_str(), &m_handle, flags, nullptr);
    if (status != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and must be closed.
        // The text is copied first, and the close happens here because a throwing constructor
        // never reaches the destructor.
        const std::string message = m_handle ? sqlite3_errmsg(m_handle) : sqlite3_errstr(status);
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        throw DatabaseError(status, message);
    }
    // A writer's lock lasts well under this; a reader that meets one waits instead of failing.
    sqlite3_busy_timeout(m_handle, static_cast<int>(busyTimeout.count()));
    // The library is someone else's file: refuse what a crafted schema could make a reader do.
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

SqliteConnection::~SqliteConnection()
{
    // close_v2 puts off freeing the handle until its last statement is finalized, so a Statement
    // from prepare() may be destroyed later.
    sqlite3_close_v2(m_handle);
}

std::string SqliteConnection::uriFor(const std::string &path, const std::string &query)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : Paths::absolute(path)) {
        const auto byte = static_cast<unsigned char>(c);
        // For example "/a?b" becomes "file:/a%3Fb": '?' is 0x3F, giving digits 3 and F. Bytes from
        // 0x80 up pass unchanged, so UTF-8 names survive.
        if (c == '%' || c == '?' || c == '#' || byte < 0x20 || byte == 0x7F) {
            uri.push_back('%');
            uri.push_back(hexDigits[byte >> 4]);
            uri.push_back(hexDigits[byte & 0x0F]);
        } else {
            uri.push_back(c);
        }
    }
    if (!query.empty())
        uri += "?" + query;
    return uri;
}

bool SqliteConnection::isBusy(const DatabaseError &error)
{
    // The low byte is the primary code; extended codes add detail above it. SQLITE_BUSY_SNAPSHOT
    // is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    return (error.code() & 0xff) == SQLITE_BUSY;
}

bool SqliteConnection::cannotLock(const DatabaseError &error)
{
    const int primary = error.code() & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

std::unique_ptr<Statement> SqliteConnection::prepare(const std::string &sql)
{
    return std::make_unique<Statement>(m_handle, sql);
}

void SqliteConnection::execute(const std::string &sql, const std::vector<SqlValue> &arguments)
{
    Statement statement(m_handle, sql);
    statement.bind(arguments);
    // Rows are dropped, but stepping to the end lets the statement finish its work. Only the first
    // statement in the text runs; executeScript() takes several.
    while (statement.next()) { }
}

void SqliteConnection::executeScript(const std::string &sql)
{
    char *message = nullptr;
    // Stops at the first failing statement; the effects of earlier ones stay unless a surrounding
    // transaction is rolled back.
    const int status = sqlite3_exec(m_handle, sql.c_str(), nullptr, nullptr, &message);
    if (status != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errstr(status);
        sqlite3_free(message);
        throw DatabaseError(status, text);
    }
}

std::vector<Row> SqliteConnection::fetchAll(const std::string &sql, const std::vector<SqlValue> &arguments)
{
    Statement statement(m_handle, sql);
    statement.bind(arguments);
    std::vector<Row> rows;
    while (auto row = statement.next())
        rows.push_back(std::move(*row));
    return rows;
}

std::optional<Row> SqliteConnection::fetchOne(const std::string &sql, const std::vector<SqlValue> &arguments)
{
    Statement statement(m_handle, sql);
    statement.bind(arguments);
    // Later rows are never stepped to. The row owns copies of its values, so it outlives the
    // statement finalized here.
    return statement.next();
}

bool SqliteConnection::tableExists(const std::string &name)
{
    const auto row
        = fetchOne("SELECT count(*) AS found FROM sqlite_master WHERE type='table' AND name=?", { name });
    const auto found = row ? row->integer("found") : std::nullopt;
    return found && *found > 0;
}

std::vector<std::string> SqliteConnection::columnNames(const std::string &table)
{
    std::vector<std::string> names;
    for (const Row &row : fetchAll("SELECT name FROM pragma_table_info(?)", { table }))
        if (const auto name = row.string("name"))
            names.push_back(*name);
    return names;
}

SqliteConnection::Transaction::Transaction(SqliteConnection &connection, const char *begin)
    : m_connection(connection)
{
    // If this throws, the destructor does not run, so no rollback is tried for a transaction that
    // never began.
    m_connection.executeScript(begin);
}

SqliteConnection::Transaction::~Transaction()
{
    // SQLite may have ended the transaction itself after an error; then there is nothing to undo.
    if (!m_isOpen || sqlite3_get_autocommit(m_connection.m_handle))
        return;
    // An exception leaving a destructor would end the program, so a failed rollback is only
    // logged.
    try {
        m_connection.executeScript("ROLLBACK");
    } catch (const DatabaseError &error) {
        diagnostic(std::string("rollback failed: ") + error.what());
    }
}

void SqliteConnection::Transaction::commit()
{
    m_connection.executeScript("COMMIT");
    // Cleared only after COMMIT succeeds, so a commit that fails is still rolled back by the
    // destructor.
    m_isOpen = false;
}

} // namespace Brenwick
