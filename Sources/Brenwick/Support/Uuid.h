#pragma once

// Record identifiers as the library stores them: 16 raw bytes in "screenshots" and
// "file_facts", upper-case text with dashes (8-4-4-4-12) in "screenshots_fts".

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Brenwick {

struct Uuid
{
    std::array<unsigned char, 16> bytes{};

    // A new random (version 4) identifier.
    static Uuid random();
    // Reads 32 hexadecimal digits in either case; dashes anywhere are ignored, as the
    // library's own join ignores them.
    static std::optional<Uuid> fromText(std::string_view text);

    std::string text() const;

    bool operator==(const Uuid &) const = default;
};

} // namespace Brenwick
