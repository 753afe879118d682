/*
 * Answers a listing of documents from one SQL query put together piece by piece. The arguments are
 * read before the library is opened; inside the read, Facts decides which columns the query may
 * name, and the fetched rows become JSON items. Each piece of SQL with a "?" is appended along
 * with its value, so the text and the parameters must keep the same order.
 */
#include "Brenwick/Tools/ListDocumentsTool.h"

#include "Brenwick/Tools/Facts.h"
#include "Brenwick/Tools/Tools.h"

namespace Brenwick::ListDocumentsTool {

nlohmann::json definition()
{
    return nlohmann::json::parse(R"({
        "name": "list_documents",
        "title": "List documents",
        "description": "List documents the app has recognised (receipts, bills, payslips, tickets, IDs and more), newest first. Filter by kind and by date range.",
        "inputSchema": {
            "type": "object",
            "properties": {
                "kind": {"type": "string", "description": "Document kind, for example receipt, invoice, bill, bankStatement, payslip, taxForm, ticket, identity, insurance, warranty, contract."},
                "since": {"type": "string", "format": "date", "description": "Earliest date, YYYY-MM-DD."},
                "until": {"type": "string", "format": "date", "description": "Latest date, YYYY-MM-DD."},
                "limit": {"type": "integer", "minimum": 1, "maximum": 200, "default": 50, "description": "How many documents to return."}
            },
            "additionalProperties": false
        },
        "annotations": {"readOnlyHint": true, "openWorldHint": false}
    })");
}

nlohmann::json run(const Tools &tools, const nlohmann::json &arguments)
{
    const std::vector<std::string> kinds = Tools::kinds(arguments, "kind");
    const auto since = Tools::day(arguments, "since");
    const auto until = Tools::day(arguments, "until");
    const auto limit = Tools::integer(arguments, "limit", 50, 200);

    const auto connection = tools.library->open();
    return connection->read([&] {
        const Facts facts(*connection);
        // The query below starts from file_facts and would fail without that table, so an empty
        // list with a note is returned instead.
        if (!facts.tableExists)
            return nlohmann::json{ { "count", 0 }, { "documents", nlohmann::json::array() },
                { "note", "The app has not sorted any documents yet." } };

        // A document without a date of its own is dated by the day it came into the library.
        const std::string date = facts.has("docDate") ? "coalesce(f.docDate, s.createdAt)" : "s.createdAt";
        // The clause lands behind the first WHERE condition, so its values open the parameters,
        // ahead of the dates and the limit.
        auto [sql, parameters] = Tools::kindClause(kinds, facts.has("docKind") ? "f.docKind" : "s.category");
        sql = "SELECT " + tools.baseSelect + ", " + facts.select() + "\nFROM file_facts f\n"
            + "JOIN screenshots s ON s.uuid = f.uuid\n" + "WHERE s.isDeleted = 0" + sql;
        if (since) {
            // Only the first ten characters are compared, so a time of day does not matter:
            // "2024-03-31 09:15" sorts after "2024-03-31" and would otherwise miss an "until" of
            // that day.
            sql += " AND substr(" + date + ", 1, 10) >= ?";
            parameters.emplace_back(*since);
        }
        if (until) {
            sql += " AND substr(" + date + ", 1, 10) <= ?";
            parameters.emplace_back(*until);
        }
        sql += " ORDER BY " + date + " DESC LIMIT ?";
        parameters.emplace_back(limit);

        nlohmann::json documents = nlohmann::json::array();
        for (const Row &row : connection->fetchAll(sql, parameters))
            documents.push_back(Tools::item(row));
        // The count is taken after LIMIT: it tells how many documents are returned, not how many
        // match.
        return nlohmann::json{ { "count", documents.size() }, { "documents", documents } };
    });
}

} // namespace Brenwick::ListDocumentsTool
