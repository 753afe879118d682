#pragma once

// The small typed SQLite layer of brenwick: one connection, used by one thread, with reads
// and write transactions run synchronously on it. The server only ever opens read-only
// connections; the self test's fixture is the one writer.

#include "Brenwick/Database/Row.h"
#include "Brenwick/Database/SqlValue.h"
#include "Brenwick/Database/Statement.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace Brenwick {

class DatabaseError;

class SqliteConnection
{
public:
    enum class Access {
        ReadOnly,
        ReadWriteCreate, // Creates the file when it is missing; only for fixtures.
    };

    // How long a statement waits for another connection's lock before it fails as busy.
    static constexpr std::chrono::milliseconds busyTimeout{ 2000 };

    // Opens a URI filename made by uriFor(). Throws DatabaseError.
    SqliteConnection(const std::string &uri, Access access);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // A "file:" URI naming exactly this path: the path is made absolute and every character
    // that means something in a URI is percent-encoded, so no path can add a parameter of its
    // own. The query (such as "immutable=1") is appended as given.
    static std::string uriFor(const std::string &path, const std::string &query = {});

    // What a failure says about the file. Busy: another connection held a lock for longer than
    // busyTimeout. Cannot lock: the file or its folder is read-only, so SQLite cannot take or
    // share locks there (a read-only medium).
    static bool isBusy(const DatabaseError &error);
    static bool cannotLock(const DatabaseError &error);

    // Statements
    std::unique_ptr<Statement> prepare(const std::string &sql);
    void execute(const std::string &sql, const std::vector<SqlValue> &arguments = {});
    void executeScript(const std::string &sql);
    std::vector<Row> fetchAll(const std::string &sql, const std::vector<SqlValue> &arguments = {});
    std::optional<Row> fetchOne(const std::string &sql, const std::vector<SqlValue> &arguments = {});

    // Schema
    bool tableExists(const std::string &name);
    std::vector<std::string> columnNames(const std::string &table);

    // Runs work inside one read transaction, so every statement in it sees the same snapshot.
    template <typename Work> auto read(Work &&work) -> decltype(work())
    {
        return inTransaction("BEGIN DEFERRED", std::forward<Work>(work));
    }

    // Runs work inside one write transaction, committed when it returns, rolled back when it
    // throws.
    template <typename Work> auto write(Work &&work) -> decltype(work())
    {
        return inTransaction("BEGIN IMMEDIATE", std::forward<Work>(work));
    }

private:
    // Runs work after the begin statement, commits when it returns and hands back its result.
    template <typename Work> auto inTransaction(const char *begin, Work &&work) -> decltype(work())
    {
        Transaction transaction(*this, begin);
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            transaction.commit();
        } else {
            auto result = work();
            transaction.commit();
            return result;
        }
    }

    // Rolls back when its scope ends without commit(); a failed rollback is logged.
    class Transaction
    {
    public:
        Transaction(SqliteConnection &connection, const char *begin);
        ~Transaction();
        void commit();

    private:
        SqliteConnection &m_connection;
        bool m_isOpen = true;
    };

    sqlite3 *m_handle = nullptr;
};

} // namespace Brenwick
