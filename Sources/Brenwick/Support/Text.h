#pragma once

// Unicode text as brenwick handles it: UTF-8 in std::string, characters counted as the person
// sees them (extended grapheme clusters), white space as Unicode defines it. utf8proc does the
// Unicode work; nothing here depends on the locale.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Brenwick::Text {

// Every byte sequence that is not valid UTF-8 becomes U+FFFD, so the text can always be
// written as JSON.
std::string repairUtf8(std::string_view text);

// Unicode white space and line breaks (the White_Space property).
bool isWhitespace(char32_t codePoint);

std::string trimmedWhitespace(std::string_view text);
// Only spaces and tabs; line breaks stay.
std::string trimmedSpacesAndTabs(std::string_view text);
// Pieces between runs of white space; empty pieces dropped.
std::vector<std::string> splitAtWhitespace(std::string_view text);
// Every run of white space becomes one space; nothing is trimmed.
std::string foldedWhitespace(std::string_view text);

// Characters as the person sees them.
std::vector<std::string_view> characters(std::string_view text);
std::size_t characterCount(std::string_view text);
// The first `count` characters.
std::string prefix(std::string_view text, std::size_t count);
// The byte length of the first `count` characters, reading no further than they reach.
std::size_t prefixLength(std::string_view text, std::size_t count);
// The text up to the end of its `count`-th word when it holds more words, else the whole text;
// words are what lies between separators. Reads no further than the start of the next word.
std::string_view firstWords(std::string_view text, std::size_t count, bool (*isSeparator)(char32_t));

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// The form the app searches texts in, and keeps its full-text index in: compatibility
// characters folded (NFKC), lower case, "ß" as "ss", soft hyphens dropped and the marks of
// Latin letters removed (cafe finds Café, office finds Oﬃce, strasse finds Straße). The app
// makes it by the same steps; the marks of other scripts stay, as the index keeps them.
std::string searchFolded(std::string_view text);
// Compatibility characters folded to what they stand for (NFKC: "ﬃ" is "ffi"), the form the
// app keeps the library's texts in, and an index made before the search form its words.
std::string compatibilityFolded(std::string_view text);
// Canonical composition (NFC), so equal texts compare equal by code points.
std::string canonical(std::string_view text);

} // namespace Brenwick::Text
