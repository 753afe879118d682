#include "Snippet.h"

#include "QueryPieces.h"
#include "Support/Text.h"

#include <algorithm>
#include <vector>

namespace Brenwick {

namespace {

// The folded text with, for each character, where its folded form starts.
struct FoldedCharacters
{
    std::string text;
    std::vector<std::size_t> starts;
};

FoldedCharacters foldEach(const std::vector<std::string_view> &characters)
{
    FoldedCharacters folded;
    folded.starts.reserve(characters.size());
    for (const std::string_view character : characters) {
        folded.starts.push_back(folded.text.size());
        // Most text is ASCII, and the full Unicode fold costs an allocation per character.
        if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
            const char c = character[0];
            folded.text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else {
            folded.text += Text::searchFolded(character);
        }
    }
    return folded;
}

std::size_t firstHit(const std::vector<std::string_view> &characters, std::string_view query)
{
    const std::vector<std::string> words = queryWords(query);
    if (words.empty())
        return 0;
    const FoldedCharacters folded = foldEach(characters);
    std::size_t earliest = std::string::npos;
    for (const std::string &word : words) {
        const std::string foldedWord = Text::searchFolded(word);
        if (foldedWord.empty())
            continue;
        const std::size_t found = folded.text.find(foldedWord);
        if (found != std::string::npos)
            earliest = std::min(earliest, found);
    }
    if (earliest == std::string::npos)
        return 0;
    // The character whose folded form holds the hit's first byte.
    const auto after = std::upper_bound(folded.starts.begin(), folded.starts.end(), earliest);
    return static_cast<std::size_t>(after - folded.starts.begin()) - 1;
}

} // namespace

std::optional<std::string> snippet(
    const std::optional<std::string> &text, std::string_view query, std::size_t length)
{
    if (!text || text->empty())
        return std::nullopt;
    const std::string folded = Text::foldedWhitespace(*text);
    const std::vector<std::string_view> characters = Text::characters(folded);
    if (characters.size() <= length)
        return folded;

    const std::size_t hit = firstHit(characters, query);
    const std::size_t latestStart = characters.size() - length;
    const std::size_t lead = length / 4;
    const std::size_t start = std::min(hit > lead ? hit - lead : 0, latestStart);

    std::string excerpt = start > 0 ? "…" : "";
    for (std::size_t index = start; index < start + length; ++index)
        excerpt.append(characters[index]);
    if (start + length < characters.size())
        excerpt += "…";
    return excerpt;
}

} // namespace Brenwick
