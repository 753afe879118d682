#pragma once

// What one reading of the welcome needs of each document, and the reading itself from the
// library with only those columns. A full reading decodes 20,000 records with their text
// every 0.7 s while the core is busy filling the library; this one reads eight columns of
// the same rows, in the same order and under the same limit, and fetches whole only the
// three it lists, so it gives the same ReadingState at a fraction of the cost. Any thread.

#include "HalvernCore/Database/FactsRow.h"
#include "HalvernApp/Welcome/ReadingState.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <optional>

class HalvernDatabase;

struct ReadingRow
{
    QUuid uuid;
    FileFacts::Status status = FileFacts::Status::proposed;
    std::optional<QString> proposedPath;
    bool hasSender = false;
    bool hasAmount = false;
    QDateTime updatedAt;
    QString fileName;
    QString hash;

    static ReadingRow of(const FactsRow &row);
};

namespace ReadingQuery {

// The counts of a reading over rows in the query's order, and the positions of the rows
// it lists: at most three proposals that really rename a document (not only its case or
// extension) and name a sender or an amount, newest change first, ties in query order.
struct Tally
{
    ReadingState counts; // latest left empty
    QList<qsizetype> latest;
};
Tally tally(const QList<ReadingRow> &rows, qsizetype latestCount);

// The reading of the newest documents of live records, up to limit, as
// ReadingModel::reading gives it over HalvernDatabase::documents. Throws the database's
// errors. A listed document withdrawn between the two reads is left out.
ReadingState read(const HalvernDatabase &database, qint64 limit, qsizetype latestCount);

}
