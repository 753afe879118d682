/*
 * Handles UTF-8 text on top of utf8proc. Most loops walk the text with decodeFirst(), which gives
 * a code point and its length in bytes and moves on by at least one byte, so broken input cannot
 * stall them. Functions that trim, cut or split keep the original bytes of what they return, while
 * the mapping and folding ones write new text in which a broken byte becomes U+FFFD.
 * forEachCharacter() groups code points into grapheme clusters for the counting and prefix
 * functions, and utf8procMap() serves the normalizing ones.
 */
#include "Brenwick/Support/Text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>

namespace Brenwick::Text {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// length counts the bytes taken from the text: 1 for a broken byte, although U+FFFD itself is
// written as three.
struct Decoded
{
    char32_t codePoint;
    std::size_t length;
};

// Reads the code point at the start of text; a broken sequence reads as U+FFFD of one byte.
Decoded decodeFirst(std::string_view text)
{
    utf8proc_int32_t codePoint = 0;
    const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text.data()),
        static_cast<utf8proc_ssize_t>(text.size()), &codePoint);
    if (length <= 0)
        return { replacementCharacter, 1 };
    return { static_cast<char32_t>(codePoint), static_cast<std::size_t>(length) };
}

void appendUtf8(std::string &out, char32_t codePoint)
{
    utf8proc_uint8_t buffer[4];
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(codePoint), buffer);
    out.append(reinterpret_cast<const char *>(buffer), static_cast<std::size_t>(length));
}

// Maps one code point to one code point, so a map cannot turn a letter into two. The result may
// still differ from the input in bytes.
template <typename Map> std::string mapCodePoints(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Decoded decoded = decodeFirst(text);
        appendUtf8(out, map(decoded.codePoint));
        text.remove_prefix(decoded.length);
    }
    return out;
}

std::string utf8procMap(std::string_view text, int options)
{
    // utf8proc_map refuses a text with any invalid sequence, so without the repair one bad byte
    // would leave the whole text unmapped.
    const std::string valid = repairUtf8(text);
    utf8proc_uint8_t *mapped = nullptr;
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(valid.data()),
        static_cast<utf8proc_ssize_t>(valid.size()), &mapped, static_cast<utf8proc_option_t>(options));
    if (length < 0)
        return valid;
    // utf8proc allocates the result with malloc and leaves it to the caller, hence the copy and
    // then free. The explicit length keeps zero bytes inside the text.
    std::string out(reinterpret_cast<const char *>(mapped), static_cast<std::size_t>(length));
    std::free(mapped);
    return out;
}

constexpr char32_t softHyphen = 0x00AD;

template <typename Visit> void forEachCodePoint(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        const Decoded decoded = decodeFirst(text);
        visit(decoded.codePoint);
        text.remove_prefix(decoded.length);
    }
}

std::string lowercasedAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isMark(char32_t codePoint)
{
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(codePoint));
    return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_ME;
}

// The letters of the Latin blocks, as the app counts them: their marks go (é is e), those of
// other scripts stay.
bool isLatinLetter(char32_t codePoint)
{
    if (codePoint < 0x80)
        return (codePoint >= U'a' && codePoint <= U'z') || (codePoint >= U'A' && codePoint <= U'Z');
    // The two code points left out are the multiplication and division signs, which sit among the
    // accented letters.
    return (codePoint >= 0x00C0 && codePoint <= 0x02AF && codePoint != 0x00D7 && codePoint != 0x00F7)
        || (codePoint >= 0x1E00 && codePoint <= 0x1EFF) || (codePoint >= 0x2C60 && codePoint <= 0x2C7F)
        || (codePoint >= 0xA720 && codePoint <= 0xA7FF) || (codePoint >= 0xAB30 && codePoint <= 0xAB6F);
}

} // namespace

std::string repairUtf8(std::string_view text)
{
    // Most stored text is ASCII, which needs no decoding at all.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        utf8proc_int32_t codePoint = 0;
        const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text.data()),
            static_cast<utf8proc_ssize_t>(text.size()), &codePoint);
        // Each broken byte gets its own U+FFFD: a three-byte sequence cut after two bytes becomes
        // two of them.
        if (length <= 0) {
            appendUtf8(out, replacementCharacter);
            text.remove_prefix(1);
            continue;
        }
        out.append(text.substr(0, static_cast<std::size_t>(length)));
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    return out;
}

bool isWhitespace(char32_t codePoint)
{
    // These control characters are listed by hand because Unicode files them under controls, not
    // under the separator categories tested below.
    if ((codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x20 || codePoint == 0x85)
        return true;
    if (codePoint < 0x80)
        return false;
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(codePoint));
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL
        || category == UTF8PROC_CATEGORY_ZP;
}

// Goes forward only, as decoding needs the start of a sequence. end moves to just behind the last
// content seen, so inner blanks stay and trailing ones fall off: "  a b " gives begin 2 and end 5.
std::string trimmedWhitespace(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t position = 0;
    bool seenContent = false;
    while (position < text.size()) {
        const Decoded decoded = decodeFirst(text.substr(position));
        if (!isWhitespace(decoded.codePoint)) {
            if (!seenContent)
                begin = position;
            seenContent = true;
            end = position + decoded.length;
        }
        position += decoded.length;
    }
    return seenContent ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string trimmedSpacesAndTabs(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::vector<std::string> splitAtWhitespace(std::string_view text)
{
    std::vector<std::string> pieces;
    std::string current;
    while (!text.empty()) {
        const Decoded decoded = decodeFirst(text);
        if (isWhitespace(decoded.codePoint)) {
            // The test keeps runs of whitespace, and whitespace at the start, from producing empty
            // pieces.
            if (!current.empty())
                pieces.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is cleared before it is filled
            // again.
            current.clear();
        } else {
            current.append(text.substr(0, decoded.length));
        }
        text.remove_prefix(decoded.length);
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

// Each run of whitespace becomes one space, also at the ends, where it is not trimmed: "\t a \n"
// gives " a ".
std::string foldedWhitespace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        const Decoded decoded = byte < 0x80 ? Decoded{ byte, 1 } : decodeFirst(text);
        if (isWhitespace(decoded.codePoint)) {
            if (!inRun)
                out.push_back(' ');
            inRun = true;
        } else {
            out.append(text.substr(0, decoded.length));
            inRun = false;
        }
        text.remove_prefix(decoded.length);
    }
    return out;
}

namespace {

// Calls visit with each character in order until it returns false.
template <typename Visit> void forEachCharacter(std::string_view text, Visit visit)
{
    // utf8proc's memory between calls: whether two code points belong together can depend on
    // earlier ones, as with flags made of pairs of regional indicators.
    utf8proc_int32_t state = 0;
    char32_t previous = 0;
    std::size_t clusterStart = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const Decoded decoded = decodeFirst(text.substr(position));
        if (position > 0) {
            // Between two ASCII characters there is always a boundary, except inside "\r\n";
            // asking utf8proc only for the rest keeps plain text fast.
            const bool bothAscii = previous < 0x80 && decoded.codePoint < 0x80;
            bool isBreak = false;
            if (bothAscii) {
                isBreak = !(previous == '\r' && decoded.codePoint == '\n');
                state = 0;
            } else {
                isBreak = utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                    static_cast<utf8proc_int32_t>(decoded.codePoint), &state);
            }
            if (isBreak) {
                if (!visit(text.substr(clusterStart, position - clusterStart)))
                    return;
                clusterStart = position;
            }
        }
        previous = decoded.codePoint;
        position += decoded.length;
    }
    // The last cluster has no boundary behind it, so it is handed over here. An empty text visits
    // nothing.
    if (position > clusterStart)
        visit(text.substr(clusterStart, position - clusterStart));
}

} // namespace

// The views point into text, so its bytes must outlive the result.
std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> result;
    forEachCharacter(text, [&](std::string_view character) {
        result.push_back(character);
        return true;
    });
    return result;
}

// Counts what a reader sees as characters: an e followed by a combining accent is one, and so is
// "\r\n".
std::size_t characterCount(std::string_view text)
{
    return characters(text).size();
}

std::string prefix(std::string_view text, std::size_t count)
{
    return std::string(text.substr(0, prefixLength(text, count)));
}

// Gives the length in bytes of the first count characters, so a cut there does not split a
// cluster. For "ab\r\nc" and 3 it is 4, since "\r\n" is one character of two bytes. A shorter text
// gives its full length.
std::size_t prefixLength(std::string_view text, std::size_t count)
{
    std::size_t length = 0;
    forEachCharacter(text, [&](std::string_view character) {
        if (count == 0)
            return false;
        --count;
        length += character.size();
        return true;
    });
    return length;
}

// Cuts behind the last wanted word, without the separators that follow it; the result is a view
// into text. With spaces and commas as separators, "one, two three" and 2 give "one, two". When
// there are no more than count words, the whole text comes back, trailing separators included.
std::string_view firstWords(std::string_view text, std::size_t count, bool (*isSeparator)(char32_t))
{
    std::size_t words = 0;
    std::size_t end = 0;
    bool inWord = false;
    std::size_t position = 0;
    while (position < text.size()) {
        const Decoded decoded = decodeFirst(text.substr(position));
        if (isSeparator(decoded.codePoint)) {
            inWord = false;
        } else {
            // words goes up only at the start of a word, because the left side is tested first.
            if (!inWord && words++ == count)
                return text.substr(0, end);
            inWord = true;
            end = position + decoded.length;
        }
        position += decoded.length;
    }
    return text;
}

std::string lowercased(std::string_view text)
{
    return mapCodePoints(text,
        [](char32_t c) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))); });
}

std::string uppercased(std::string_view text)
{
    return mapCodePoints(text,
        [](char32_t c) { return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))); });
}

// Builds the form in which texts are compared: compatibility forms are resolved, Latin letters
// lose their marks, case is lowered and the rest is composed again. "CAFÉ" becomes "cafe" and
// "Straße" becomes "strasse". Both sides of a comparison have to go through it.
std::string searchFolded(std::string_view text)
{
    // ASCII has no marks or compatibility forms, so lowering the case gives what the long way
    // would.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return lowercasedAscii(text);
    // This turns the ligature "ﬁ" into "fi" and full-width letters into plain ones, so the steps
    // below see ordinary letters.
    const std::string compatible = utf8procMap(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT);
    std::string plain;
    plain.reserve(compatible.size());
    forEachCodePoint(compatible, [&](char32_t codePoint) {
        if (codePoint == softHyphen)
            return;
        // Full case folding writes the sharp s, small or capital, as ss.
        if (codePoint == 0x00DF || codePoint == 0x1E9E) {
            plain += "ss";
            return;
        }
        appendUtf8(plain, codePoint);
    });
    // Case is lowered once the marks are gone: "İ" is I with a dot above, so i.
    const std::string decomposed = utf8procMap(plain, UTF8PROC_STABLE | UTF8PROC_DECOMPOSE);
    std::string kept;
    kept.reserve(decomposed.size());
    bool afterLatinLetter = false;
    forEachCodePoint(decomposed, [&](char32_t codePoint) {
        if (isMark(codePoint)) {
            // A mark leaves afterLatinLetter as it is, so several marks on one letter all go: "ế"
            // decomposes to e and two marks and ends as "e".
            if (!afterLatinLetter)
                appendUtf8(kept, codePoint);
            return;
        }
        afterLatinLetter = isLatinLetter(codePoint);
        appendUtf8(kept, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(codePoint))));
    });
    // Marks that were kept join their letters again: Cyrillic "й" was split into "и" and a breve
    // and becomes one code point once more.
    return utf8procMap(kept, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

// Resolves compatibility forms but, unlike searchFolded(), keeps case and marks: "ﬁ" becomes "fi",
// and "É" stays.
std::string compatibilityFolded(std::string_view text)
{
    // Nothing below U+00A0 has a compatibility form, and most queries are plain ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    return utf8procMap(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT);
}

// Gives equal bytes to texts that differ only in how accents are stored: e with a combining acute
// becomes the single "é". Ligatures and full-width letters stay as they are.
std::string canonical(std::string_view text)
{
    return utf8procMap(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

} // namespace Brenwick::Text
