/*
 * Probes on construction which fact columns exist, and builds from that a select list with the
 * same names in the same order for any library.
 */
#include "Brenwick/Tools/Facts.h"

#include "Brenwick/Database/SqliteConnection.h"

namespace Brenwick {

const std::vector<std::string> Facts::columns
    = { "fileKind", "docKind", "sender", "amount", "currency", "docDate", "dueDate", "expiresAt", "status" };

Facts::Facts(SqliteConnection &connection)
{
    tableExists = connection.tableExists("file_facts");
    if (!tableExists)
        return;
    for (const std::string &name : connection.columnNames("file_facts"))
        presentColumns.insert(name);
}

std::string Facts::select() const
{
    std::string terms;
    for (const std::string &column : columns) {
        if (!terms.empty())
            terms += ", ";
        // Without the table every term is NULL, so the list works in a query that has no "f".
        terms += (has(column) ? "f." + column : std::string("NULL")) + " AS f_" + column;
    }
    return terms;
}

} // namespace Brenwick
