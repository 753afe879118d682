#pragma once

#include "Row.h"
#include "SqlValue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Brenwick {

// One prepared statement on a connection, reusable: bind arguments, step through the rows,
// bind again. Owned by whoever prepared it and used on that connection's thread only.
class Statement
{
public:
    Statement(sqlite3 *connection, const std::string &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Resets the statement and binds the positional arguments afresh.
    void bind(const std::vector<SqlValue> &arguments);
    // The next row, or nothing once the statement is done. Throws DatabaseError.
    std::optional<Row> next();

private:
    sqlite3 *m_connection;
    sqlite3_stmt *m_statement = nullptr;
    std::shared_ptr<const std::vector<std::string>> m_columnNames;
};

} // namespace Brenwick
