// The queries over the document tables: facts, the move journal and the document list joined
// with the library records.

#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Reads and writes the facts and move rows that sit beside the library records, matched by uuid.
// Each read runs in one queue read. Each public write goes through followedWrite, which first asks
// for the uuids the work can touch, then runs the work in the same transaction and compares their
// figures before and after. The helpers that take an open Database do the row work without a
// transaction of their own, so writeDocumentWhere can join several of them into one commit. A uuid
// missing from the touched list would leave the posted figures wrong.
QVariant optionalId(const std::optional<qint64> &id)
{
    return id ? QVariant(*id) : QVariant();
}

// The uuids a statement of one id gives, beside the one a caller names.
void addStored(QList<QUuid> &uuids, Database &database, const QString &sql, const std::optional<qint64> &id)
{
    // An object not stored yet has no id, so there is no stored row whose uuid could differ from
    // the caller's.
    if (!id)
        return;
    Statement statement = database.prepare(sql);
    statement.bindInteger(1, *id);
    // An id with no row, or a row without a uuid, adds nothing; the uuid named by the caller still
    // stands.
    if (statement.step() && !statement.isNull(0)) {
        QUuid stored;
        StoredValues::read(statement, 0, stored, "uuid");
        uuids.append(stored);
    }
}

const QString recordUuid = QStringLiteral("SELECT uuid FROM screenshots WHERE id = ?");
const QString moveUuid = QStringLiteral("SELECT uuid FROM file_moves WHERE id = ?");

} // namespace

// Builds the select list for the record's columns. A column left out is not dropped but replaced
// by a constant under its own name, so the row still has a column for every field: with table s, a
// listing gives "NULL AS embedding" where the whole record gives "s.embedding". The values of
// alsoLeftOut go into the SQL as they are, so they must be SQL expressions written in code.
QString HalvernDatabase::recordColumns(const QString &table, Detail detail, const QHash<QString, QString> &alsoLeftOut)
{
    if (detail == Detail::whole && alsoLeftOut.isEmpty())
        return table + QStringLiteral(".*");
    static const QHash<QString, QString> listingLeftOut = {
        { QStringLiteral("embedding"), QStringLiteral("NULL") },
        { QStringLiteral("detectedCodeBlocks"), QStringLiteral("'[]'") },
        { QStringLiteral("detectedPII"), QStringLiteral("'[]'") },
        { QStringLiteral("redactionRegions"), QStringLiteral("'[]'") },
    };
    QHash<QString, QString> leftOut = alsoLeftOut;
    // Inserted over the caller's entries, so for a column named in both the listing's constant
    // wins.
    if (detail == Detail::listing)
        leftOut.insert(listingLeftOut);
    QStringList columns;
    for (const QString &name : RecordCoding::columnNames<Screenshot>()) {
        const auto empty = leftOut.constFind(name);
        columns.append(empty == leftOut.constEnd() ? table + u'.' + name : *empty + QStringLiteral(" AS ") + name);
    }
    return columns.join(QStringLiteral(", "));
}

// The statement must select all columns of the facts table first, then the record's, then the
// given number of trailing ones, which eachRow may read. With 20 facts columns, 50 in all and 2
// trailing, the record is decoded from column 20 up to, but not including, 48.
QList<FactsRow> HalvernDatabase::factsRows(Database &database, const QString &sql, const QVariantList &arguments,
                                           int trailing, const std::function<void(const Statement &)> &eachRow)
{
    // The facts are the leading columns of each row; the table's own column count marks
    // where the library record's columns begin.
    const int factsColumns = int(database.columnNames(FileFacts::databaseTableName).size());
    Statement statement = database.prepare(sql);
    statement.bindAll(arguments);
    QList<FactsRow> rows;
    std::optional<RecordCoding::RowDecoder<FileFacts>> factsDecoder;
    std::optional<RecordCoding::RowDecoder<Screenshot>> itemDecoder;
    while (statement.step()) {
        // The decoders are set up once, on the first row, and serve the rows after it; a result
        // without rows never needs them.
        if (!factsDecoder) {
            factsDecoder.emplace(statement, 0, factsColumns);
            itemDecoder.emplace(statement, factsColumns, statement.columnCount() - trailing);
        }
        rows.append(FactsRow{ factsDecoder->decode(statement), itemDecoder->decode(statement) });
        // Called while the statement still stands on this row, so it can read the trailing
        // columns; its calls come in the order of the returned rows.
        if (eachRow)
            eachRow(statement);
    }
    return rows;
}

// Finds a live record with the same content hash at another path. Candidates come lowest id first,
// and the first whose file is on disk is returned; the file check runs inside the read, once for
// each candidate tried.
std::optional<Screenshot> HalvernDatabase::item(const QString &withHash, const QString &otherThan) const
{
    return m_queue->read([&](Database &database) -> std::optional<Screenshot> {
        // The candidates from the content-hash index alone; only the one whose file exists is
        // read whole.
        Statement statement = database.prepare(QStringLiteral(
            "SELECT id, filePath FROM screenshots WHERE cryptographicHash = ? AND isDeleted = 0 "
            "AND filePath != ? ORDER BY id"));
        statement.bindAll({ withHash, otherThan });
        while (statement.step()) {
            // A copy whose file has gone is no copy.
            if (statement.isNull(1) || !QFileInfo::exists(statement.text(1)))
                continue;
            // Read within the same queue read as the candidates, so the record still matches the
            // id just found.
            Statement record = database.prepare(QStringLiteral("SELECT * FROM screenshots WHERE id = ?"));
            record.bindInteger(1, statement.integer(0));
            return RecordCoding::fetchOne<Screenshot>(record);
        }
        return std::nullopt;
    });
}

// An insert can only move the figures of the move's own uuid, so that one is enough for
// followedWrite.
void HalvernDatabase::recordMove(FileMove &move)
{
    qint64 inserted = 0;
    followedWrite([&](Database &) { return QList<QUuid>{ move.uuid }; },
                  [&](Database &database) { inserted = insertMoveRow(database, move); });
    // Set after followedWrite has returned, so the caller's move never carries an id from a write
    // that did not finish.
    move.id = inserted;
}

// Must run inside a caller's write. The id goes back as the result and the move itself stays as it
// was, which lets the caller wait for the commit before setting it.
qint64 HalvernDatabase::insertMoveRow(Database &database, const FileMove &move)
{
    Statement statement = database.prepare(RecordCoding::insertStatement<FileMove>(FileMove::databaseTableName));
    RecordCoding::bindFields(statement, move);
    statement.run();
    // Taken right after the insert on the same connection; another insert in between would replace
    // it.
    return database.lastInsertedRowId();
}

void HalvernDatabase::saveFacts(const FileFacts &facts)
{
    followedWrite([&](Database &) { return QList<QUuid>{ facts.uuid }; },
                  [&](Database &database) { saveFactsRow(database, facts); });
}

// Updates the row of this uuid and inserts one only when there was none. Only columns known to
// both the table and FileFacts are set, so a column the table has beyond those keeps its value,
// which replacing the whole row would lose.
void HalvernDatabase::saveFactsRow(Database &database, const FileFacts &facts)
{
    const QStringList &known = RecordCoding::columnNames<FileFacts>();
    QStringList columns;
    for (const QString &column : database.columnNames(FileFacts::databaseTableName)) {
        if (column != QLatin1StringView("uuid") && known.contains(column))
            columns.append(column);
    }
    QStringList assignments;
    // The placeholders follow the order of columns, and bindNamedFields below is given the same
    // list; the two must stay in step.
    for (const QString &column : columns)
        assignments.append(column + QStringLiteral(" = ?"));
    Statement update = database.prepare(
        QStringLiteral("UPDATE file_facts SET %1 WHERE uuid = ?").arg(assignments.join(QStringLiteral(", "))));
    RecordCoding::bindNamedFields(update, facts, columns);
    // The uuid's placeholder comes after the assignments: with 3 columns set, it is parameter 4.
    StoredValues::bind(update, int(columns.size()) + 1, facts.uuid);
    update.run();
    // SQLite counts a matched row as changed even when its values stay the same, so saving equal
    // facts again does not fall through to the insert.
    if (database.changes() > 0)
        return;

    Statement insert = database.prepare(RecordCoding::insertStatement<FileFacts>(FileFacts::databaseTableName));
    RecordCoding::bindFields(insert, facts);
    insert.run();
}

std::optional<FileFacts> HalvernDatabase::facts(const QUuid &uuid) const
{
    return m_queue->read([&](Database &database) { return fetchFacts(database, uuid); });
}

// Takes an open connection so that facts can be looked up inside a write as well, as
// writeDocumentIfUnchanged does.
std::optional<FileFacts> HalvernDatabase::fetchFacts(Database &database, const QUuid &uuid)
{
    Statement statement = database.prepare(QStringLiteral("SELECT * FROM file_facts WHERE uuid = ?"));
    StoredValues::bind(statement, 1, uuid);
    return RecordCoding::fetchOne<FileFacts>(statement);
}

void HalvernDatabase::markUndone(const FileMove &move)
{
    followedWrite(
        [&](Database &database) {
            // The update goes by id, so the row it changes may hold another uuid than the one in
            // the caller's move. Both are followed; followedWrite drops duplicates when they are
            // the same.
            QList<QUuid> uuids{ move.uuid };
            addStored(uuids, database, moveUuid, move.id);
            return uuids;
        },
        [&](Database &database) { markUndoneRow(database, move); });
}

// The row stays in the journal and is only stamped with the current time. A move without an id
// binds NULL, which equals no id in SQL, so no row changes.
void HalvernDatabase::markUndoneRow(Database &database, const FileMove &move)
{
    database.execute(QStringLiteral("UPDATE file_moves SET undoneAt = ? WHERE id = ?"),
        { StoredForms::dateText(QDateTime::currentDateTimeUtc()), optionalId(move.id) });
}

void HalvernDatabase::writeDocument(const DocumentWrite &change)
{
    writeDocumentWhere(change, [](Database &) { return true; });
}

// Checks and writes in one transaction, so nothing can change between the two. The write is
// refused, with false, when the record or its facts are gone, the record is deleted or carries the
// user-corrected tag, or the file path or facts status differs from the expected one. Changes to
// other fields do not stop it.
bool HalvernDatabase::writeDocumentIfUnchanged(const FactsRow &expected, const DocumentWrite &change)
{
    return writeDocumentWhere(change, [&expected](Database &database) {
        const std::optional<Screenshot> record = fetchRecord(database, expected.item.uuid);
        const std::optional<FileFacts> facts = fetchFacts(database, expected.facts.uuid);
        return record && facts && !record->isDeleted && !record->tags.contains(Screenshot::userCorrectedTag)
            && record->filePath == expected.item.filePath && facts->status == expected.facts.status;
    });
}

// Writes the given parts of a document together, or none of them if the condition fails. In that
// case the figures before and after are equal, so followedWrite announces nothing.
bool HalvernDatabase::writeDocumentWhere(const DocumentWrite &change, const std::function<bool(Database &)> &condition)
{
    // The new ids are handed out only once everything is committed.
    struct Outcome
    {
        bool written = false;
        std::optional<qint64> recordId;
        std::optional<qint64> moveId;
    };
    Outcome outcome;
    const auto touched = [&](Database &database) {
        QList<QUuid> uuids;
        if (change.record) {
            uuids.append(change.record->uuid);
            // An existing record may be stored under another uuid than the one it is about to get,
            // and the figures of both can move.
            addStored(uuids, database, recordUuid, change.record->id);
        }
        if (change.move)
            uuids.append(change.move->uuid);
        if (change.facts)
            uuids.append(change.facts->uuid);
        if (change.undone) {
            uuids.append(change.undone->uuid);
            addStored(uuids, database, moveUuid, change.undone->id);
        }
        return uuids;
    };
    followedWrite(touched, [&](Database &database) {
        // Filled afresh inside the write and copied out as its last step, so work that breaks off
        // midway leaves the outer outcome at not written, without ids.
        Outcome result;
        if (condition(database)) {
            // A record with an id is already stored and is updated; one without is inserted, and
            // only then is there a new id to hand back.
            if (change.record && change.record->id)
                updateRow(database, *change.record);
            else if (change.record)
                result.recordId = insertRow(database, *change.record);
            if (change.move)
                result.moveId = insertMoveRow(database, *change.move);
            if (change.facts)
                saveFactsRow(database, *change.facts);
            if (change.undone)
                markUndoneRow(database, *change.undone);
            result.written = true;
        }
        outcome = result;
    });
    if (outcome.recordId)
        change.record->id = outcome.recordId;
    if (outcome.moveId)
        change.move->id = outcome.moveId;
    return outcome.written;
}

// The batch of the highest-numbered move not undone, whatever its kind, trash batches included.
// Nothing is returned when no move stands or that move has no batch.
std::optional<QString> HalvernDatabase::latestBatch() const
{
    return m_queue->read([](Database &database) -> std::optional<QString> {
        Statement statement = database.prepare(
            QStringLiteral("SELECT batch FROM file_moves WHERE undoneAt IS NULL ORDER BY id DESC LIMIT 1"));
        if (!statement.step() || statement.isNull(0))
            return std::nullopt;
        return statement.text(0);
    });
}

// Only moves still standing, in the reverse of the order they were recorded, so a file moved twice
// in a batch is met at its last move first.
QList<FileMove> HalvernDatabase::moves(const QString &batch) const
{
    return m_queue->read([&](Database &database) {
        Statement statement = database.prepare(
            QStringLiteral("SELECT * FROM file_moves WHERE batch = ? AND undoneAt IS NULL ORDER BY id DESC"));
        statement.bindText(1, batch);
        return RecordCoding::fetchAll<FileMove>(statement);
    });
}

QList<FileMove> HalvernDatabase::movesInBatchesBeginning(const QString &prefix) const
{
    return m_queue->read([&](Database &database) {
        // A range on the batch index rather than LIKE, whose pattern characters a prefix may hold.
        Statement statement = database.prepare(QStringLiteral(
            "SELECT * FROM file_moves WHERE batch >= ?1 AND batch < ?1 || char(1114111) AND undoneAt IS NULL "
            "ORDER BY id DESC"));
        // Bound once for both uses of ?1. The upper end is the prefix followed by the highest
        // Unicode code point: for trash- the range takes in trash-7 but not trasi.
        statement.bindText(1, prefix);
        return RecordCoding::fetchAll<FileMove>(statement);
    });
}

// Undone moves are included, unlike in the batch queries above. SQLite takes a negative limit as
// no limit.
QList<FileMove> HalvernDatabase::moveHistory(qint64 limit) const
{
    return m_queue->read([&](Database &database) {
        Statement statement
            = database.prepare(QStringLiteral("SELECT * FROM file_moves ORDER BY id DESC LIMIT ?"));
        statement.bindInteger(1, limit);
        return RecordCoding::fetchAll<FileMove>(statement);
    });
}

// The limit bounds the moves looked at, not those counted: with limit 10, of which 3 are undone
// and 2 others went to trash batches, the result is 5 even if older moves stand. It counts moves,
// so a document moved twice counts twice, where the filed figure of documentSummary counts it
// once.
qint64 HalvernDatabase::standingFilingMoves(qint64 limit) const
{
    return m_queue->read([&](Database &database) {
        Statement statement = database.prepare(QStringLiteral(
            "SELECT COUNT(*) FROM (SELECT undoneAt, batch FROM file_moves ORDER BY id DESC LIMIT ?) "
            "WHERE undoneAt IS NULL AND substr(batch, 1, 6) <> 'trash-'"));
        statement.bindInteger(1, limit);
        return statement.step() ? statement.integer(0) : 0;
    });
}

QList<FileMove> HalvernDatabase::movesOf(const QUuid &uuid) const
{
    return m_queue->read([&](Database &database) {
        Statement statement
            = database.prepare(QStringLiteral("SELECT * FROM file_moves WHERE uuid = ? ORDER BY id DESC"));
        StoredValues::bind(statement, 1, uuid);
        return RecordCoding::fetchAll<FileMove>(statement);
    });
}

// Each filter adds its clause and its values together, and the limit is bound last, so the
// arguments must be appended in the order of their placeholders. The facts columns lead the select
// list, as factsRows requires.
QList<FactsRow> HalvernDatabase::documents(std::optional<FileFacts::Status> status,
    const std::optional<QSet<DocKind>> &kinds, qint64 limit, Detail detail) const
{
    return m_queue->read([&](Database &database) {
        QString sql = QStringLiteral("SELECT f.*, ") + recordColumns(QStringLiteral("s"), detail)
            + QStringLiteral(" FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid\n"
                             "WHERE s.isDeleted = 0");
        QVariantList arguments;
        if (status) {
            sql += QStringLiteral(" AND f.status = ?");
            arguments.append(toRaw(*status));
        }
        // An empty set means no filter by kind, just as no set does; it does not mean an empty
        // result.
        if (kinds && !kinds->isEmpty()) {
            // One pass over the set gives the placeholders and their values in the same order.
            QStringList placeholders;
            for (DocKind kind : *kinds) {
                placeholders.append(QStringLiteral("?"));
                arguments.append(toRaw(kind));
            }
            sql += QStringLiteral(" AND f.docKind IN (") + placeholders.join(QLatin1Char(','))
                + QLatin1Char(')');
        }
        // A document without a date of its own is placed by the time its record was created,
        // instead of sinking to the end as NULL would.
        sql += QStringLiteral(" ORDER BY COALESCE(f.docDate, s.createdAt) DESC LIMIT ?");
        arguments.append(limit);
        return factsRows(database, sql, arguments);
    });
}

// Chosen by the record's own empty subcategory; the facts table is not consulted, so a record here
// may still have a facts row.
QList<Screenshot> HalvernDatabase::screenshotRecords(qint64 limit, Detail detail) const
{
    return m_queue->read([&](Database &database) {
        Statement statement = database.prepare(QStringLiteral("SELECT ")
            + recordColumns(QStringLiteral("screenshots"), detail)
            + QStringLiteral(" FROM screenshots WHERE isDeleted = 0 AND (subcategory IS NULL OR subcategory = '')\n"
                             "ORDER BY createdAt DESC LIMIT ?"));
        statement.bindAll({ limit });
        return RecordCoding::fetchAll<Screenshot>(statement);
    });
}

namespace {

// Live documents' columns, newest document date first.
Statement listDocuments(Database &database, const QString &columns, std::optional<FileFacts::Status> status,
                        qint64 limit)
{
    // The columns go into the SQL as they are and must use the aliases f for facts and s for
    // records. Filter and order match those of documents, but no whole record is decoded.
    QString sql = QStringLiteral("SELECT ") + columns
        + QStringLiteral(" FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid WHERE s.isDeleted = 0");
    QVariantList arguments;
    if (status) {
        sql += QStringLiteral(" AND f.status = ?");
        arguments.append(toRaw(*status));
    }
    sql += QStringLiteral(" ORDER BY COALESCE(f.docDate, s.createdAt) DESC LIMIT ?");
    arguments.append(limit);
    Statement statement = database.prepare(sql);
    statement.bindAll(arguments);
    // Bound but not yet stepped; the caller must step it within the read that gave the connection.
    return statement;
}

}

QList<HalvernDatabase::DocumentPath> HalvernDatabase::documentPaths(std::optional<FileFacts::Status> status,
                                                                    qint64 limit) const
{
    return m_queue->read([&](Database &database) {
        Statement statement = listDocuments(database, QStringLiteral("s.uuid, s.filePath"), status, limit);
        QList<DocumentPath> paths;
        while (statement.step()) {
            DocumentPath path;
            // The column numbers follow the select list given to listDocuments and must change
            // with it.
            StoredValues::read(statement, 0, path.uuid, "uuid");
            StoredValues::read(statement, 1, path.filePath, "filePath");
            paths.append(std::move(path));
        }
        return paths;
    });
}

QList<HalvernDatabase::DocumentPlace> HalvernDatabase::documentPlaces(
    std::optional<FileFacts::Status> status, qint64 limit) const
{
    return m_queue->read([&](Database &database) {
        Statement statement = listDocuments(
            database, QStringLiteral("s.uuid, s.filePath, s.fileName, s.fileSize, f.docKind, f.sender"), status, limit);
        QList<DocumentPlace> places;
        while (statement.step()) {
            DocumentPlace place;
            StoredValues::read(statement, 0, place.uuid, "uuid");
            StoredValues::read(statement, 1, place.filePath, "filePath");
            StoredValues::read(statement, 2, place.fileName, "fileName");
            StoredValues::read(statement, 3, place.fileSize, "fileSize");
            StoredValues::read(statement, 4, place.docKind, "docKind");
            // A document without a sender keeps the default value of the field.
            if (!statement.isNull(5))
                place.sender = statement.text(5);
            places.append(std::move(place));
        }
        return places;
    });
}

// The map holds one entry per category that has live documents, beside the keys proposed and
// upcoming, which are present even at 0. One read covers all of them, so they describe the same
// moment.
QMap<QString, qint64> HalvernDatabase::documentCounts() const
{
    return m_queue->read([](Database &database) {
        QMap<QString, qint64> counts;
        Statement byCategory = database.prepare(QStringLiteral(
            "SELECT s.category AS c, COUNT(*) AS n FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid\n"
            "WHERE s.isDeleted = 0 GROUP BY s.category"));
        while (byCategory.step()) {
            // Documents without a category form a group of their own, which has no key to go
            // under.
            if (!byCategory.isNull(0))
                counts.insert(byCategory.text(0), byCategory.integer(1));
        }
        counts.insert(QStringLiteral("proposed"),
            database
                .fetchInteger(
                    QStringLiteral("SELECT COUNT(*) FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid "
                                   "WHERE s.isDeleted = 0 AND f.status = 'proposed'"))
                .value_or(0));
        // Written in the form used for stored dates, so the comparison in SQL is between like
        // texts. A document counts once even if both its due and expiry dates lie ahead; a missing
        // date never matches, and the status plays no part.
        const QString now = StoredForms::dateText(QDateTime::currentDateTimeUtc());
        counts.insert(QStringLiteral("upcoming"),
            database
                .fetchInteger(
                    QStringLiteral("SELECT COUNT(*) FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid\n"
                                   "WHERE s.isDeleted = 0 AND (f.dueDate >= ? OR f.expiresAt >= ?)"),
                    { now, now })
                .value_or(0));
        return counts;
    });
}
