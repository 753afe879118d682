#pragma once

#include <set>
#include <string>
#include <vector>

namespace Brenwick {

class SqliteConnection;

// What the library holds of the optional table "file_facts": older libraries lack the table
// or some of its columns, and every query selects the missing ones as NULL instead of failing.
// Probed anew in every tool call, so a library the app upgrades meanwhile is seen at once.
struct Facts
{
    bool tableExists = false;
    std::set<std::string> presentColumns;

    // The fact columns the tools read, in select order.
    static const std::vector<std::string> columns;

    // Throws DatabaseError.
    explicit Facts(SqliteConnection &connection);

    bool has(const std::string &column) const { return presentColumns.count(column) > 0; }
    // "f.c AS f_c" for every present column, "NULL AS f_c" for every missing one.
    std::string select() const;
};

} // namespace Brenwick
