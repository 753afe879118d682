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

// The query as far as it is searched: its first 32 words, and at most 256 characters of them.
// A query of thousands of words would hold the full-text index for many seconds; no person
// types one.
std::string boundedQuery(std::string_view query);

// Every word of the bounded query quoted, so the full-text query language's operators are plain words, and
// each a prefix; nothing when the query holds no word.
std::optional<std::string> ftsPattern(std::string_view query);

// The words of a query as both the pattern and the snippet see them: double quotes and NUL
// characters are blanks.
std::vector<std::string> queryWords(std::string_view query);

} // namespace Brenwick
