#pragma once

// One reading of the library during the welcome: how many documents there are, how many
// wait to be filed, how many are surplus copies, and the newest proposals that rename a
// document.

#include "HalvernCore/Database/FactsRow.h"

#include <QList>
#include <QStringList>

struct ReadingState
{
    qint64 read = 0; // documents of live records, at most the query's limit
    qint64 ready = 0; // of those, proposed
    qint64 copies = 0; // over groups of one content digest, the group's size less one
    QList<FactsRow> latest; // at most three, newest change first
    qint64 named = 0; // of the ready ones, those whose proposal gives a new name

    QStringList latestIds() const
    {
        QStringList ids;
        for (const FactsRow &row : latest)
            ids.append(row.id());
        return ids;
    }

    bool operator==(const ReadingState &) const = default;
};
