#pragma once

// The named collections a screenshot can be grouped into. The classifier writes their
// stored names into a record's collections; the settings keep which ones are enabled.

#include "HalvernCore/Support/StoredEnum.h"

#include <QHashFunctions>
#include <QString>

enum class CollectionType {
    bugs,
    designInspiration,
    documentation,
    codeSnippets,
    dataViz,
    meetings,
    references,
    piiDetected,
    duplicates,
    favorites,
    recent,
};

// The stored names are in records and settings on disk; they never change.
template <> struct StoredEnumNames<CollectionType>
{
    static constexpr std::array names{ "bugs", "design-inspiration", "documentation", "code-snippets",
        "data-viz", "meetings", "references", "pii-detected", "duplicates", "favorites", "recent" };
};

// An emoji, a space and the words, e.g. "🐛 Bug Reports".
QString displayName(CollectionType type);
// A system symbol name.
QString icon(CollectionType type);
QString description(CollectionType type);

inline size_t qHash(CollectionType type, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(type), seed);
}
