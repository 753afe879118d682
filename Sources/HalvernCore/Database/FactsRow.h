#pragma once

// One row of the document list: a document's facts with its library record.

#include "HalvernCore/Database/FileFacts.h"
#include "HalvernCore/Models/Screenshot.h"

struct FactsRow
{
    FileFacts facts;
    Screenshot item;

    // The facts' uuid as upper-case text with dashes.
    QString id() const { return facts.id(); }

    bool operator==(const FactsRow &) const = default;
};

inline size_t qHash(const FactsRow &row, size_t seed = 0) noexcept
{
    return qHashMulti(seed, qHash(row.facts), qHash(row.item));
}
