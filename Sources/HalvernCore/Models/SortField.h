#pragma once

// The sort key and direction of the library listing. A key's stored name is also the name
// of the "screenshots" column it sorts by, so the listing takes its ORDER BY column from
// this enumeration and never from text.

#include "HalvernCore/Support/StoredEnum.h"

enum class SortField { createdAt, fileName, fileSize, category, project };

enum class SortOrder { ascending, descending };

template <> struct StoredEnumNames<SortField>
{
    static constexpr std::array names{ "createdAt", "fileName", "fileSize", "category", "project" };
};

template <> struct StoredEnumNames<SortOrder>
{
    static constexpr std::array names{ "ascending", "descending" };
};
