#pragma once

#include "Brenwick/Database/Row.h"
#include "Brenwick/Database/SqlValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

    // Steps to the next row without copying it, for reading very many rows of few columns:
    // false once the statement is done. Throws DatabaseError. What the readers below give
    // holds until the next step.
    bool step();
    std::int64_t integerAt(int column) const;
    // A blob's or a text's bytes as stored; empty for anything else.
    std::basic_string_view<unsigned char> bytesAt(int column) const;

private:
    sqlite3 *m_connection;
    sqlite3_stmt *m_statement = nullptr;
    std::shared_ptr<const std::vector<std::string>> m_columnNames;
};

} // namespace Brenwick
