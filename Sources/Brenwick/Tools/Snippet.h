#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Brenwick {

// An excerpt of at most `length` characters of the text, its white space folded, placed so
// that the earliest word of the query (found ignoring case and diacritics) sits a quarter in;
// "…" marks where text was cut. Nothing for an absent or empty text.
std::optional<std::string> snippet(
    const std::optional<std::string> &text, std::string_view query, std::size_t length);

} // namespace Brenwick
