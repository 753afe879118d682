/*
 * Computes the counts and the listed proposals of one reading. read() loads light rows through a
 * single statement, tally() counts them and picks positions, and read() then fetches the full
 * records for those positions only. tally() works on plain rows without a database, so rows made
 * by ReadingRow::of() are counted by the same rules.
 */
#include "HalvernApp/Welcome/ReadingQuery.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Documents/DocumentFiling.h"

#include <QHash>

#include <algorithm>

namespace {

// Lower case and no extension, so "Bill.PDF" and "bill.pdf" compare as equal.
QString plainStem(const QString &fileName)
{
    return DocumentFiling::deletingPathExtension(fileName).toLower();
}

QString lastComponent(const QString &path)
{
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and the whole text is
    // returned.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// A proposal that keeps the download's name ("bill.pdf" filed as "bill.pdf") names nothing.
bool givesNewName(const ReadingRow &row)
{
    if (row.status != FileFacts::Status::proposed || !row.proposedPath)
        return false;
    return plainStem(lastComponent(*row.proposedPath)) != plainStem(row.fileName);
}

bool renames(const ReadingRow &row)
{
    return givesNewName(row) && (row.hasSender || row.hasAmount);
}

// The same rows, order and limit as HalvernDatabase::documents without a status or kinds.
const QString readingSql = QStringLiteral(
    "SELECT f.uuid, f.status, f.proposedPath, f.sender IS NOT NULL, f.amount IS NOT NULL, f.updatedAt,\n"
    "       s.fileName, s.cryptographicHash\n"
    "FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid\n"
    "WHERE s.isDeleted = 0 ORDER BY COALESCE(f.docDate, s.createdAt) DESC LIMIT ?");

}

ReadingRow ReadingRow::of(const FactsRow &row)
{
    // Filled by position, so the order here must follow the fields of ReadingRow.
    return ReadingRow{row.facts.uuid,         row.facts.status,   row.facts.proposedPath,
                      bool(row.facts.sender), bool(row.facts.amount), row.facts.updatedAt,
                      row.item.fileName,      row.item.cryptographicHash};
}

namespace ReadingQuery {

Tally tally(const QList<ReadingRow> &rows, qsizetype latestCount)
{
    Tally tally;
    tally.counts.read = rows.size();
    QHash<QString, qint64> digests;
    QList<qsizetype> renaming;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const ReadingRow &row = rows[index];
        if (row.status == FileFacts::Status::proposed)
            ++tally.counts.ready;
        if (givesNewName(row))
            ++tally.counts.named;
        // Rows without a hash are left out, or all of them would pass for copies of each other.
        if (!row.hash.isEmpty())
            ++digests[row.hash];
        if (renames(row))
            renaming.append(index);
    }
    // Three documents with one hash add 2, a document on its own adds 0.
    for (qint64 size : std::as_const(digests))
        tally.counts.copies += size - 1;
    // Positions are sorted rather than rows, and the stable sort leaves equal times in query
    // order.
    std::stable_sort(renaming.begin(), renaming.end(),
                     [&rows](qsizetype a, qsizetype b) { return rows[a].updatedAt > rows[b].updatedAt; });
    // first() must not be asked for more than the list holds.
    tally.latest = renaming.first(std::min(renaming.size(), latestCount));
    return tally;
}

ReadingState read(const HalvernDatabase &database, qint64 limit, qsizetype latestCount)
{
    const QList<ReadingRow> rows = database.read([limit](Database &connection) {
        Statement statement = connection.prepare(readingSql);
        StoredValues::bind(statement, 1, limit);
        QList<ReadingRow> found;
        while (statement.step()) {
            ReadingRow row;
            // The column numbers follow the SELECT list of readingSql, counted from 0; a change
            // there has to be made here too.
            StoredValues::read(statement, 0, row.uuid, "uuid");
            StoredValues::read(statement, 1, row.status, "status");
            // A null column leaves the optional unset, which givesNewName() tells apart from a
            // path.
            if (!statement.isNull(2))
                row.proposedPath = statement.text(2);
            row.hasSender = statement.integer(3) != 0;
            row.hasAmount = statement.integer(4) != 0;
            StoredValues::read(statement, 5, row.updatedAt, "updatedAt");
            row.fileName = statement.text(6);
            row.hash = statement.text(7);
            found.append(std::move(row));
        }
        return found;
    });
    const Tally counted = tally(rows, latestCount);
    ReadingState state = counted.counts;
    // The counts stay those of the first read, even if a listed document drops out here.
    for (qsizetype index : counted.latest) {
        const QUuid &uuid = rows[index].uuid;
        std::optional<FileFacts> facts = database.facts(uuid);
        std::optional<Screenshot> item = database.screenshot(uuid);
        if (facts && item && !item->isDeleted)
            state.latest.append(FactsRow{std::move(*facts), std::move(*item)});
    }
    return state;
}

}
