// The query pieces of Tools: the JSON form of one library item and the kind filter.

#include "Brenwick/Tools/Tools.h"

#include "Brenwick/Support/DecimalSum.h"
#include "Brenwick/Support/Text.h"
#include "Brenwick/Support/ToolError.h"

#include <cmath>

namespace Brenwick {

namespace {

// Stored dates begin with their UTC day.
std::string dayOf(const std::string &storedDate)
{
    return Text::prefix(storedDate, 10);
}

// A missing value leaves its key out of the item instead of storing a null.
void setText(nlohmann::json &item, const char *key, const std::optional<std::string> &value)
{
    if (value)
        item[key] = *value;
}

} // namespace

nlohmann::json Tools::item(const Row &row)
{
    nlohmann::json item = nlohmann::json::object();
    setText(item, "name", row.string("s_fileName"));
    setText(item, "path", row.string("s_filePath"));
    // s_category stands in only when f_docKind has no value; with neither, the item has no kind.
    if (const auto kind = row.string("f_docKind"))
        item["kind"] = *kind;
    else
        setText(item, "kind", row.string("s_category"));
    setText(item, "sender", row.string("f_sender"));
    // JSON has no infinity; such an amount is as good as none.
    if (const auto amount = row.real("f_amount"); amount && std::isfinite(*amount))
        item["amount"] = DecimalSum::roundToCents(*amount);
    setText(item, "currency", row.string("f_currency"));
    if (const auto date = row.string("f_docDate"))
        item["date"] = dayOf(*date);
    else if (const auto created = row.string("s_createdAt"))
        item["date"] = dayOf(*created);
    if (const auto due = row.string("f_dueDate"))
        item["dueDate"] = dayOf(*due);
    if (const auto expires = row.string("f_expiresAt"))
        item["expiresAt"] = dayOf(*expires);
    return item;
}

// Builds a condition to append to an existing WHERE: two kinds on f.docKind give " AND
// lower(f.docKind) IN (?, ?)". Only the column side is lowered, so the kinds must arrive in lower
// case to match. The expression goes into the SQL as it stands, so it must come from code and not
// from a tool's arguments. The values returned are in the order of the placeholders.
std::pair<std::string, std::vector<SqlValue>> Tools::kindClause(
    const std::vector<std::string> &kinds, const std::string &expression)
{
    // No kinds means no filter: an empty fragment and nothing to bind.
    if (kinds.empty())
        return {};
    if (kinds.size() > maximumKinds)
        throw ToolError("\"kind\" lists too many kinds.");
    std::string fragment = " AND lower(" + expression + ") IN (";
    std::vector<SqlValue> arguments;
    for (std::size_t index = 0; index < kinds.size(); ++index) {
        fragment += index == 0 ? "?" : ", ?";
        arguments.emplace_back(kinds[index]);
    }
    fragment += ")";
    return { fragment, arguments };
}

} // namespace Brenwick
