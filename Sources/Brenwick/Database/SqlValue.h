#pragma once

// A value as SQLite stores it or takes it as an argument: NULL, a 64-bit integer, a real,
// a text (UTF-8) or a blob. Flags go in as the integers 0 and 1, identifiers as 16-byte blobs.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Brenwick {

using Blob = std::vector<unsigned char>;
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

} // namespace Brenwick
