#include "Brenwick/Tools/QueryPieces.h"

#include "Brenwick/Support/Text.h"

#include <algorithm>

namespace Brenwick {

namespace {

constexpr std::size_t maximumQueryWords = 32;
constexpr std::size_t maximumQueryCharacters = 256;

// A NUL would end the full-text query's text early ("unterminated string"), and a double quote
// would end a quoted word.
bool separatesQueryWords(char32_t codePoint)
{
    return codePoint == U'"' || codePoint == 0 || Text::isWhitespace(codePoint);
}

} // namespace

std::vector<std::string> kindCandidates(std::string_view text)
{
    std::vector<std::string> candidates;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string kind = Text::lowercased(Text::trimmedSpacesAndTabs(text.substr(0, comma)));
        if (!kind.empty()) {
            candidates.push_back(kind);
            if (kind.back() == 's' && Text::characterCount(kind) > 1)
                candidates.push_back(kind.substr(0, kind.size() - 1));
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return candidates;
}

std::string boundedQuery(std::string_view query)
{
    const std::string_view words = Text::firstWords(query, maximumQueryWords, &separatesQueryWords);
    return std::string(words.substr(0, Text::prefixLength(words, maximumQueryCharacters)));
}

std::vector<std::string> queryWords(std::string_view query)
{
    std::string blanked(query);
    std::replace_if(
        blanked.begin(), blanked.end(), [](char c) { return c == '"' || c == '\0'; }, ' ');
    return Text::splitAtWhitespace(blanked);
}

std::optional<std::string> ftsPattern(std::string_view query)
{
    // The app's index holds its texts in the search form; one it made before that, and has
    // not rebuilt yet, holds them with only their compatibility forms folded. A word whose two
    // forms differ beyond letter case is searched in either, so both kinds of index find it.
    const std::vector<std::string> words = queryWords(boundedQuery(Text::compatibilityFolded(query)));
    // The tokenizer keeps "." inside tokens, so the text's "airport." is one token: only a
    // prefix query finds it from the word airport. Hence "*" after every word, not just the last.
    std::vector<std::string> parts;
    bool eitherForm = false;
    for (const std::string &word : words) {
        const std::string searched = Text::searchFolded(word);
        if (searched.empty())
            continue;
        if (searched == Text::lowercased(word)) {
            parts.push_back('"' + searched + "\"*");
            continue;
        }
        parts.push_back("(\"" + searched + "\"* OR \"" + word + "\"*)");
        eitherForm = true;
    }
    if (parts.empty())
        return std::nullopt;
    // FTS5 joins a group in parentheses to its neighbours only by an explicit AND.
    std::string pattern;
    for (const std::string &part : parts) {
        if (!pattern.empty())
            pattern += eitherForm ? " AND " : " ";
        pattern += part;
    }
    return pattern;
}

} // namespace Brenwick
