/*
 * Cuts an excerpt out of a long text, placed by the earliest hit of a query word. White space is
 * folded first, and a text that then fits is returned whole. Otherwise snippet() takes one of two
 * paths: plain ASCII is searched and cut by bytes, other text by the characters Text::characters
 * splits it into. Each path yields a hit index in its own unit, and excerpt() turns it into a
 * window the same way for both.
 */
#include "Brenwick/Tools/Snippet.h"

#include "Brenwick/Tools/QueryPieces.h"
#include "Brenwick/Support/Text.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace Brenwick {

namespace {

// The folded text with, for each character, where its folded form starts.
struct FoldedCharacters
{
    std::string text;
    std::vector<std::size_t> starts;
};

// A folded form can differ in length from its character, so a position in the folded text is no
// index into the characters until firstHit() maps it back through starts.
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

std::size_t firstHit(const std::vector<std::string_view> &characters, const std::vector<std::string> &words)
{
    const FoldedCharacters folded = foldEach(characters);
    std::size_t earliest = std::string::npos;
    for (const std::string &word : words) {
        const std::string foldedWord = Text::searchFolded(word);
        // find() reports an empty string at position 0, which would pin every excerpt to the
        // start.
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
    // Starts of 0, 1, 3 and a hit at 2 make upper_bound stop at index 2, so the result is 1. The
    // first start is 0, so there is always an entry to step back to.
    return static_cast<std::size_t>(after - folded.starts.begin()) - 1;
}

// Folded ASCII text has one character per byte (its only two-byte cluster, "\r\n", is a run of
// white space), so it is cut by bytes.
std::size_t firstAsciiHit(const std::string &text, const std::vector<std::string> &words)
{
    std::string lower = text;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::size_t earliest = std::string::npos;
    for (const std::string &word : words) {
        const std::string foldedWord = Text::searchFolded(word);
        if (foldedWord.empty())
            continue;
        const std::size_t found = lower.find(foldedWord);
        if (found != std::string::npos)
            earliest = std::min(earliest, found);
    }
    return earliest == std::string::npos ? 0 : earliest;
}

std::string excerpt(std::size_t count, std::size_t hit, std::size_t length,
    const std::function<std::string(std::size_t start)> &charactersFrom)
{
    // Unsigned arithmetic: count must be at least length, which snippet() ensures by returning
    // shorter texts early. With 1000 characters and a length of 200 the lead is 50, so a hit at
    // 500 starts the window at 450, while one at 980 is held back to 800 to keep the excerpt full.
    const std::size_t latestStart = count - length;
    const std::size_t lead = length / 4;
    const std::size_t start = std::min(hit > lead ? hit - lead : 0, latestStart);
    return (start > 0 ? "…" : "") + charactersFrom(start) + (start + length < count ? "…" : "");
}

} // namespace

std::optional<std::string> snippet(
    const std::optional<std::string> &text, std::string_view query, std::size_t length)
{
    if (!text || text->empty())
        return std::nullopt;
    const std::string folded = Text::foldedWhitespace(*text);
    // No more bytes than the length means no more characters either.
    if (folded.size() <= length)
        return folded;
    const std::vector<std::string> words = queryWords(query);

    const bool isAscii = std::all_of(
        folded.begin(), folded.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (isAscii) {
        const std::size_t hit = words.empty() ? 0 : firstAsciiHit(folded, words);
        return excerpt(
            folded.size(), hit, length, [&](std::size_t start) { return folded.substr(start, length); });
    }

    const std::vector<std::string_view> characters = Text::characters(folded);
    // Characters of several bytes can take a text over the limit in bytes while it still fits in
    // characters.
    if (characters.size() <= length)
        return folded;
    const std::size_t hit = words.empty() ? 0 : firstHit(characters, words);
    return excerpt(characters.size(), hit, length, [&](std::size_t start) {
        std::string part;
        for (std::size_t index = start; index < start + length; ++index)
            part.append(characters[index]);
        return part;
    });
}

} // namespace Brenwick
