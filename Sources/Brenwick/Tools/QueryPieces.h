#pragma once

// How the person's words become parts of a query: the kinds a "kind" argument stands for, and
// the full-text pattern of a search.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Brenwick {

// Comma-separated kinds, lower-cased, each plural also as its singular ("receipts" gives
// receipt and receipts); sorted, without duplicates.
std::vector<std::string> kindCandidates(std::string_view text);

// Every word quoted, so the full-text query language's operators are plain words, and each a
// prefix; nothing when the query holds no word.
std::optional<std::string> ftsPattern(std::string_view query);

// The words of a query as both the pattern and the snippet see them: double quotes are blanks.
std::vector<std::string> queryWords(std::string_view query);

} // namespace Brenwick
