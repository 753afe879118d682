#include "Brenwick/Tools/SearchFilesTool.h"

#include "Brenwick/Tools/Facts.h"
#include "Brenwick/Tools/QueryPieces.h"
#include "Brenwick/Tools/SearchRanking.h"
#include "Brenwick/Tools/Snippet.h"
#include "Brenwick/Support/ToolError.h"
#include "Brenwick/Support/Uuid.h"
#include "Brenwick/Tools/Tools.h"

#include <array>
#include <set>
#include <vector>

namespace Brenwick::SearchFilesTool {

namespace {

constexpr std::size_t snippetLength = 200;
// Where an older library's index waits while the app rebuilds it in the current form.
constexpr const char *oldIndex = "screenshots_fts_old";

} // namespace

nlohmann::json definition()
{
    return nlohmann::json::parse(R"({
        "name": "search_files",
        "title": "Search files",
        "description": "Search every file in the library by words in its name or its text (receipts, bills, PDFs, screenshots). Returns the best matches with who sent it, the amount, the date and a short piece of text around the match.",
        "inputSchema": {
            "type": "object",
            "properties": {
                "query": {"type": "string", "description": "Words to look for, for example \"uber march\" or \"passport\"."},
                "kind": {"type": "string", "description": "Only this kind of document, for example receipt, invoice, bill, identity, ticket."},
                "limit": {"type": "integer", "minimum": 1, "maximum": 100, "default": 20, "description": "How many results to return."}
            },
            "required": ["query"],
            "additionalProperties": false
        },
        "annotations": {"readOnlyHint": true, "openWorldHint": false}
    })");
}

nlohmann::json run(const Tools &tools, const nlohmann::json &arguments)
{
    auto query = Tools::string(arguments, "query");
    if (!query)
        throw ToolError("\"query\" is required.");
    query = boundedQuery(*query);
    const auto pattern = ftsPattern(*query);
    if (!pattern)
        throw ToolError("\"query\" has no words to search for.");
    const auto limit = static_cast<std::size_t>(Tools::integer(arguments, "limit", 20, 100));
    const std::vector<std::string> kinds = Tools::kinds(arguments, "kind");

    const auto connection = tools.library->open();
    return connection->read([&] {
        if (!connection->tableExists("screenshots_fts"))
            throw ToolError("The library has no search index yet. Open the app once so it can build it.");
        const Facts facts(*connection);
        const auto [kindFilter, kindArguments] = Tools::kindClause(
            kinds, facts.has("docKind") ? "coalesce(f.docKind, s.category)" : "s.category");

        // The index holds identifiers as dashed text, the records as 16 bytes. Joining on
        // hex(s.uuid) would scan every record for every hit; instead the hits are ranked by
        // rowid alone (fetching each hit's identifier before ranking costs more than ranking),
        // and each hit, in rank order, is looked up through the unique index on the bytes until
        // the limit is met. The ranking comes from the index's term list where it can, and from
        // bm25() itself otherwise.
        auto ranking = SearchRanking::rank(*connection, *pattern);
        const auto matches = ranking ? nullptr
                                     : connection->prepare("SELECT rowid AS fts_rowid, bm25(screenshots_fts) AS score "
                                                           "FROM screenshots_fts WHERE screenshots_fts MATCH ?\n"
                                                           "ORDER BY score");
        if (matches)
            matches->bind({ *pattern });
        const auto nextNew = [&]() -> std::optional<SearchRanking::Match> {
            if (ranking)
                return ranking->nextMatch();
            const auto match = matches->next();
            if (!match || !match->integer("fts_rowid"))
                return std::nullopt;
            return SearchRanking::Match{ match->real("score").value_or(0.0), *match->integer("fts_rowid") };
        };
        // While the app rebuilds an older library's index, the records it has not reached yet
        // are found through the old one, ranked with the new one's matches by score.
        const bool rebuilding = connection->tableExists(oldIndex);
        const auto oldMatches = rebuilding
            ? connection->prepare(std::string("SELECT rowid AS fts_rowid, bm25(") + oldIndex + ") AS score FROM "
                                  + oldIndex + " WHERE " + oldIndex + " MATCH ? ORDER BY score")
            : nullptr;
        if (oldMatches)
            oldMatches->bind({ *pattern });
        const auto nextOld = [&]() -> std::optional<SearchRanking::Match> {
            const auto match = oldMatches ? oldMatches->next() : std::nullopt;
            if (!match || !match->integer("fts_rowid"))
                return std::nullopt;
            return SearchRanking::Match{ match->real("score").value_or(0.0), *match->integer("fts_rowid") };
        };
        std::optional<SearchRanking::Match> pendingNew = nextNew();
        std::optional<SearchRanking::Match> pendingOld = nextOld();
        struct Hit
        {
            std::int64_t rowid;
            bool old;
        };
        const auto nextMatch = [&]() -> std::optional<Hit> {
            if (!pendingNew && !pendingOld)
                return std::nullopt;
            if (pendingNew && (!pendingOld || pendingNew->score <= pendingOld->score)) {
                const Hit hit{ pendingNew->rowid, false };
                pendingNew = nextNew();
                return hit;
            }
            const Hit hit{ pendingOld->rowid, true };
            pendingOld = nextOld();
            return hit;
        };
        const auto identifier
            = connection->prepare("SELECT uuid AS fts_uuid FROM screenshots_fts WHERE rowid = ?");
        const auto oldIdentifier = rebuilding
            ? connection->prepare(std::string("SELECT uuid AS fts_uuid FROM ") + oldIndex + " WHERE rowid = ?")
            : nullptr;
        // A record the new index holds is found there, with its text as it is now.
        const auto rebuilt = rebuilding ? connection->prepare(
                                 "SELECT 1 AS done FROM screenshots s JOIN screenshots_fts n ON n.rowid = s.id "
                                 "WHERE s.uuid = ?")
                                        : nullptr;
        // Kept as fixed-size arrays: with vectors GCC 12 bounds their inlined comparison by the
        // largest size a vector could have and warns of an over-read that cannot happen.
        std::set<std::array<unsigned char, 16>> found;
        const auto record = connection->prepare("SELECT " + tools.baseSelect + ", s.ocrText AS s_ocrText, "
            + facts.select() + "\n" + "FROM screenshots s\n"
            + (facts.tableExists ? "LEFT JOIN file_facts f ON f.uuid = s.uuid\n" : "")
            + "WHERE s.uuid = ? AND s.isDeleted = 0" + kindFilter);
        nlohmann::json results = nlohmann::json::array();
        while (results.size() < limit) {
            const auto match = nextMatch();
            if (!match)
                break;
            const auto &lookup = match->old ? oldIdentifier : identifier;
            lookup->bind({ match->rowid });
            const auto hit = lookup->next();
            const auto uuidText = hit ? hit->string("fts_uuid") : std::nullopt;
            const auto uuid = uuidText ? Uuid::fromText(*uuidText) : std::nullopt;
            if (!uuid)
                continue;
            const std::vector<unsigned char> bytes(uuid->bytes.begin(), uuid->bytes.end());
            if (match->old) {
                rebuilt->bind({ Blob(bytes.begin(), bytes.end()) });
                if (rebuilt->next())
                    continue;
            }
            if (rebuilding && !found.insert(uuid->bytes).second)
                continue;
            std::vector<SqlValue> recordArguments{ Blob(uuid->bytes.begin(), uuid->bytes.end()) };
            recordArguments.insert(recordArguments.end(), kindArguments.begin(), kindArguments.end());
            record->bind(recordArguments);
            while (results.size() < limit) {
                const auto row = record->next();
                if (!row)
                    break;
                nlohmann::json item = Tools::item(*row);
                if (auto excerpt = snippet(row->string("s_ocrText"), *query, snippetLength))
                    item["snippet"] = std::move(*excerpt);
                results.push_back(std::move(item));
            }
        }
        return nlohmann::json{ { "query", *query }, { "count", results.size() }, { "results", results } };
    });
}

} // namespace Brenwick::SearchFilesTool
