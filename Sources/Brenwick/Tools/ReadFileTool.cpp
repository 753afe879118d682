/*
 * Looks up one record by its stored path and returns its facts and text as JSON. The given path is
 * turned into the spellings it may be stored under, a single query tries them all, and the row
 * found is copied into the result once the read is over. Values the row lacks are left out, except
 * the text, which is then empty. Long text is cut by characters, not bytes, and marked as cut.
 */
#include "Brenwick/Tools/ReadFileTool.h"

#include "Brenwick/Tools/Facts.h"
#include "Brenwick/Support/Json.h"
#include "Brenwick/Support/Paths.h"
#include "Brenwick/Support/Text.h"
#include "Brenwick/Support/ToolError.h"
#include "Brenwick/Tools/Tools.h"

#include <algorithm>

namespace Brenwick::ReadFileTool {

namespace {

constexpr std::size_t maximumTextLength = 20000;

// The path as given, with "~" expanded, and that standardised: the forms under which the app
// may have stored it.
std::vector<std::string> candidatePaths(const std::string &path)
{
    const std::string expanded = Paths::expandingTilde(path, processEnvironment());
    std::vector<std::string> candidates{ path };
    // The path as given comes first and a form already listed is skipped, so the query gets one to
    // three placeholders; a path that neither step changes gives just one.
    for (const std::string &candidate : { expanded, Paths::standardized(expanded) })
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(candidate);
    return candidates;
}

// The stored tags are JSON text and count as a whole or not at all: ["tax", "2023"] is passed on,
// while ["tax", 2023], an empty array or text that does not parse gives nothing, and the result
// then has no "tags".
std::optional<nlohmann::json> textTags(const std::optional<std::string> &stored)
{
    if (!stored)
        return std::nullopt;
    const auto parsed = Json::parse(*stored);
    if (!parsed || !parsed->is_array() || parsed->empty())
        return std::nullopt;
    for (const auto &tag : *parsed)
        if (!tag.is_string())
            return std::nullopt;
    return parsed;
}

// A missing value adds no key, so the client sees no null; an empty string is still written.
void setText(nlohmann::json &result, const char *key, const std::optional<std::string> &value)
{
    if (value)
        result[key] = *value;
}

} // namespace

nlohmann::json definition()
{
    return nlohmann::json::parse(R"({
        "name": "read_file",
        "title": "Read a file",
        "description": "Read the stored text and the known facts (sender, amount, dates) of one file in the library. Only paths returned by the other tools work; it never reads other files on disk.",
        "inputSchema": {
            "type": "object",
            "properties": {
                "path": {"type": "string", "description": "The full path of a file, as returned by search_files or list_documents."}
            },
            "required": ["path"],
            "additionalProperties": false
        },
        "annotations": {"readOnlyHint": true, "openWorldHint": false}
    })");
}

nlohmann::json run(const Tools &tools, const nlohmann::json &arguments)
{
    const auto path = Tools::string(arguments, "path");
    if (!path)
        throw ToolError("\"path\" is required.");
    const std::vector<std::string> candidates = candidatePaths(*path);

    const auto connection = tools.library->open();
    const auto row = connection->read([&] {
        const Facts facts(*connection);
        std::string placeholders;
        std::vector<SqlValue> parameters;
        for (const std::string &candidate : candidates) {
            placeholders += placeholders.empty() ? "?" : ", ?";
            parameters.emplace_back(candidate);
        }
        // The facts are joined with LEFT JOIN because a record without a row in file_facts must
        // still be readable; its f_ columns are then NULL. Without the table the join is dropped,
        // and facts.select() names no column of "f".
        return connection->fetchOne("SELECT " + tools.baseSelect
                + ", s.ocrText AS s_ocrText, s.subcategory AS s_subcategory,\n"
                + "s.fileSize AS s_fileSize, s.tags AS s_tags, " + facts.select() + "\n"
                + "FROM screenshots s\n"
                + (facts.tableExists ? "LEFT JOIN file_facts f ON f.uuid = s.uuid\n" : "")
                + "WHERE s.filePath IN (" + placeholders + ") AND s.isDeleted = 0\n" + "LIMIT 1",
            parameters);
    });
    // A record marked deleted is filtered out by the query and so ends here too, with the same
    // message as an unknown path.
    if (!row)
        throw ToolError("That path is not in the library. Only files the app has indexed can be read; use "
                        "search_files to find them.");

    nlohmann::json result = Tools::item(*row);
    setText(result, "category", row->string("s_category"));
    setText(result, "subcategory", row->string("s_subcategory"));
    if (const auto size = row->integer("s_fileSize"))
        result["sizeBytes"] = *size;
    setText(result, "addedAt", row->string("s_createdAt"));
    if (auto tags = textTags(row->string("s_tags")))
        result["tags"] = std::move(*tags);
    setText(result, "fileKind", row->string("f_fileKind"));
    setText(result, "status", row->string("f_status"));

    const std::string text = row->string("s_ocrText").value_or("");
    // The pieces are views into text, so text must stay alive and unchanged until the cut is
    // built.
    const std::vector<std::string_view> characters = Text::characters(text);
    // Text of exactly 20000 characters is still returned whole and without the two extra keys.
    if (characters.size() <= maximumTextLength) {
        result["text"] = text;
    } else {
        std::string cut;
        // Appending whole characters keeps an accented letter or an emoji of several code points
        // from being split at the cut.
        for (std::size_t index = 0; index < maximumTextLength; ++index)
            cut.append(characters[index]);
        result["text"] = std::move(cut);
        result["textTruncated"] = true;
        // This is the length before the cut: for 25000 characters, "text" holds the first 20000
        // and "textLength" says 25000.
        result["textLength"] = characters.size();
    }
    return result;
}

} // namespace Brenwick::ReadFileTool
