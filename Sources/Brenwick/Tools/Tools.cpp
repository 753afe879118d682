/*
 * Maps tool names to their handlers and builds the catalogue clients are shown. One table feeds
 * both: call() looks a name up in it and runs the handler, turning a lock error into a message for
 * the person, while definitions() collects each handler's description and names() reads the names
 * back out of those. A tool added to the table therefore appears in all three.
 */
#include "Brenwick/Tools/Tools.h"

#include "Brenwick/Database/DatabaseError.h"
#include "Brenwick/Library/Library.h"
#include "Brenwick/Tools/ListDocumentsTool.h"
#include "Brenwick/Tools/ReadFileTool.h"
#include "Brenwick/Tools/SearchFilesTool.h"
#include "Brenwick/Tools/SpendingSummaryTool.h"
#include "Brenwick/Support/ToolError.h"
#include "Brenwick/Tools/UpcomingTool.h"

#include <array>
#include <string_view>

namespace Brenwick {

namespace {

struct ToolEntry
{
    std::string_view name;
    nlohmann::json (*definition)();
    nlohmann::json (*run)(const Tools &, const nlohmann::json &arguments);
};

// The catalogue's order is the order "tools/list" shows.
constexpr std::array toolTable{
    ToolEntry{ "search_files", &SearchFilesTool::definition, &SearchFilesTool::run },
    ToolEntry{ "read_file", &ReadFileTool::definition, &ReadFileTool::run },
    ToolEntry{ "list_documents", &ListDocumentsTool::definition, &ListDocumentsTool::run },
    ToolEntry{ "spending_summary", &SpendingSummaryTool::definition, &SpendingSummaryTool::run },
    ToolEntry{ "upcoming", &UpcomingTool::definition, &UpcomingTool::run },
};

// A read that still met a writer's lock after the busy timeout is the person's to try again,
// not a failure of the library.
nlohmann::json runWaitingForWriters(nlohmann::json (*run)(const Tools &, const nlohmann::json &),
    const Tools &tools, const nlohmann::json &arguments)
{
    try {
        return run(tools, arguments);
    } catch (const DatabaseError &error) {
        if (SqliteConnection::isBusy(error))
            throw ToolError(Library::busyMessage);
        // A bare throw passes other database errors on with their own type, which callers of
        // call() can tell from a ToolError.
        throw;
    }
}

} // namespace

// The aliases carry the table's prefix, so in a row joined with file_facts they do not clash with
// names such as f_sender.
const std::string Tools::standardBaseSelect
    = "s.uuid AS s_uuid, s.fileName AS s_fileName, s.filePath AS s_filePath, "
      "s.category AS s_category, s.createdAt AS s_createdAt";

Clock systemClock()
{
    return [] { return std::chrono::system_clock::now(); };
}

nlohmann::json Tools::call(const std::string &name, const nlohmann::json &arguments) const
{
    for (const ToolEntry &entry : toolTable)
        if (entry.name == name)
            return runWaitingForWriters(entry.run, *this, arguments);
    throw ToolError("Unknown tool: " + name);
}

const nlohmann::json &Tools::definitions()
{
    // Built on the first call and kept from then on. Initialisation of a local static is
    // thread-safe, and the returned reference stays valid between calls.
    static const nlohmann::json catalogue = [] {
        nlohmann::json tools = nlohmann::json::array();
        for (const ToolEntry &entry : toolTable)
            tools.push_back(entry.definition());
        return tools;
    }();
    return catalogue;
}

const std::vector<std::string> &Tools::names()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> collected;
        // Names come from the definitions, while call() matches against the table's own name
        // field, so the two have to agree for a listed tool to be callable.
        for (const auto &definition : definitions())
            if (definition.contains("name") && definition["name"].is_string())
                collected.push_back(definition["name"].get<std::string>());
        return collected;
    }();
    return list;
}

} // namespace Brenwick
