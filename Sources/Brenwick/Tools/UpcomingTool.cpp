/*
 * Lists library items whose due or expiry day falls between a year ago and the end of the
 * requested window, split at today into upcoming and overdue. Each date column gets its own query
 * over that whole span, and the rows are divided afterwards, so an item with both dates can appear
 * once for each. Days are handled as year-first text throughout, which lets SQL, the split and the
 * sorting compare them as plain strings.
 */
#include "Brenwick/Tools/UpcomingTool.h"

#include "Brenwick/Tools/Facts.h"
#include "Brenwick/Support/Dates.h"
#include "Brenwick/Support/Text.h"
#include "Brenwick/Tools/Tools.h"

#include <algorithm>
#include <array>

namespace Brenwick::UpcomingTool {

namespace {

constexpr std::int64_t lookBackDays = 365;

// The column name serves three times: in the check that the column exists, in the SQL after "f.",
// and in the row key after "f_". The type is the word the client sees.
struct DateColumn
{
    const char *column;
    const char *type;
};

constexpr std::array dateColumns{ DateColumn{ "dueDate", "due" }, DateColumn{ "expiresAt", "expires" } };

// A missing or non-string member gives an empty string, which sorts before any other text.
std::string textMember(const nlohmann::json &item, const char *key)
{
    const auto found = item.find(key);
    return found != item.end() && found->is_string() ? Text::canonical(found->get<std::string>())
                                                     : std::string();
}

// Soonest first; on the same day by name.
bool soonest(const nlohmann::json &a, const nlohmann::json &b)
{
    const std::string whenA = textMember(a, "when");
    const std::string whenB = textMember(b, "when");
    if (whenA != whenB)
        return whenA < whenB;
    return textMember(a, "name") < textMember(b, "name");
}

} // namespace

// The default of 60 and the maximum of 3650 are repeated in run, which does the enforcing; change
// them in both places.
nlohmann::json definition()
{
    return nlohmann::json::parse(R"({
        "name": "upcoming",
        "title": "Upcoming dates",
        "description": "Bills that are due and documents that expire (passports, warranties, policies) in the next few days, soonest first. Anything already overdue or expired in the past year is listed separately.",
        "inputSchema": {
            "type": "object",
            "properties": {
                "days": {"type": "integer", "minimum": 1, "maximum": 3650, "default": 60, "description": "How many days ahead to look."}
            },
            "additionalProperties": false
        },
        "annotations": {"readOnlyHint": true, "openWorldHint": false}
    })");
}

nlohmann::json run(const Tools &tools, const nlohmann::json &arguments)
{
    // Out-of-range values are treated unevenly: 5000 becomes 3650, while 0 throws.
    const std::int64_t days = Tools::integer(arguments, "days", 60, 3650);
    const std::string today = Dates::dayText(tools.now());
    const std::string windowEnd = Dates::addDays(days, today);
    const std::string lookBackStart = Dates::addDays(-lookBackDays, today);

    const auto connection = tools.library->open();
    return connection->read([&] {
        const Facts facts(*connection);
        // One of the two columns is enough to go on. With neither, the reply keeps its usual shape
        // with empty lists and adds a note, so the client gets no error.
        if (!facts.tableExists || (!facts.has("dueDate") && !facts.has("expiresAt")))
            return nlohmann::json{ { "today", today }, { "days", days },
                { "upcoming", nlohmann::json::array() }, { "overdue", nlohmann::json::array() },
                { "note", "The app has not read any due or expiry dates yet." } };

        std::vector<nlohmann::json> upcoming;
        std::vector<nlohmann::json> overdue;
        for (const DateColumn &date : dateColumns) {
            const std::string column = date.column;
            if (!facts.has(column))
                continue;
            // The column name is joined into the SQL because a placeholder cannot stand for an
            // identifier; it comes from dateColumns alone. The substr calls cut off any time of
            // day, so an item dated on the last day of the window still counts.
            const auto rows = connection->fetchAll("SELECT " + tools.baseSelect + ", " + facts.select()
                    + "\nFROM file_facts f\n" + "JOIN screenshots s ON s.uuid = f.uuid\n"
                    + "WHERE s.isDeleted = 0 AND f." + column + " IS NOT NULL\n" + "  AND substr(f." + column
                    + ", 1, 10) >= ? AND substr(f." + column + ", 1, 10) <= ?",
                { lookBackStart, windowEnd });
            for (const Row &row : rows) {
                const auto stored = row.string("f_" + column);
                if (!stored)
                    continue;
                const std::string when = Text::prefix(*stored, 10);
                nlohmann::json item = Tools::item(row);
                item["type"] = date.type;
                item["when"] = when;
                // With today 2025-03-31 and when 2025-03-28 this is -3, reported as 3 daysAgo. If
                // no difference can be worked out it counts as 0.
                const std::int64_t between = Dates::daysBetween(today, when).value_or(0);
                // An item dated today is upcoming, with 0 daysLeft.
                if (when != today && when < today) {
                    item["daysAgo"] = -between;
                    overdue.push_back(std::move(item));
                } else {
                    item["daysLeft"] = between;
                    upcoming.push_back(std::move(item));
                }
            }
        }
        // Stable sorting keeps due ahead of expires when day and name are equal, since the rows
        // were gathered in the order of dateColumns.
        std::stable_sort(upcoming.begin(), upcoming.end(), soonest);
        // Swapping the arguments reverses the order, so the most recently passed day comes first.
        std::stable_sort(overdue.begin(), overdue.end(),
            [](const nlohmann::json &a, const nlohmann::json &b) { return soonest(b, a); });
        return nlohmann::json{ { "today", today }, { "days", days }, { "upcoming", upcoming },
            { "overdue", overdue } };
    });
}

} // namespace Brenwick::UpcomingTool
