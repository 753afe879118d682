#pragma once

// JSON text in and out. Objects keep their keys sorted by code point (nlohmann's std::map),
// "/" is written plainly and everything beyond ASCII as UTF-8, so a reply reads the same
// whatever order the code built it in.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace Brenwick::Json {

// The text's UTF-8 bytes as JSON; bare scalars at the top level are accepted. Nothing when the
// text is no JSON, is not valid UTF-8, or nests deeper than a request ever needs.
std::optional<nlohmann::json> parse(std::string_view text);

// One line without any raw line break. Throws nlohmann::json::exception when a text inside is
// not valid UTF-8.
std::string compact(const nlohmann::json &value);

// Indented over several lines, for the text of a tool result. Throws like compact().
std::string indented(const nlohmann::json &value);

} // namespace Brenwick::Json
