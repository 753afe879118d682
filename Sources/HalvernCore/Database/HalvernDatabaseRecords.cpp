// Storing, fetching and removing library records, and keeping each record's full-text
// entry in step with its row inside the same write.

#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Support/FoldedText.h"
#include "HalvernCore/Support/SearchForm.h"
#include "HalvernCore/Support/StoredForms.h"

namespace {

const QString &insertScreenshot()
{
    static const QString sql = RecordCoding::insertStatement<Screenshot>(Screenshot::databaseTableName);
    return sql;
}

// Removes the full-text entries whose uuid text is exactly the record's. "WHERE uuid = ?"
// alone would scan the whole table, since FTS5 keeps no index but its full-text one; the
// tokenizer keeps a UUID with its dashes as one token, so the MATCH finds the candidates
// through that index and the equality keeps only the exact ones.
void deleteFullTextEntry(Database &database, const QString &uuid)
{
    database.execute(QStringLiteral("DELETE FROM screenshots_fts WHERE screenshots_fts MATCH ? AND uuid = ?"),
        { QStringLiteral("uuid : \"%1\"").arg(uuid), uuid });
}

} // namespace

namespace {

// The uuid the row with that id holds now, beside the one a caller names.
QList<QUuid> uuidsOf(Database &database, const std::optional<qint64> &id, const QUuid &named)
{
    QList<QUuid> uuids{ named };
    if (!id)
        return uuids;
    Statement statement = database.prepare(QStringLiteral("SELECT uuid FROM screenshots WHERE id = ?"));
    statement.bindInteger(1, *id);
    if (statement.step() && !statement.isNull(0)) {
        QUuid stored;
        StoredValues::read(statement, 0, stored, "uuid");
        uuids.append(stored);
    }
    return uuids;
}

} // namespace

void HalvernDatabase::insert(Screenshot &record)
{
    qint64 inserted = 0;
    followedWrite([&](Database &) { return QList<QUuid>{ record.uuid }; },
                  [&](Database &database) { inserted = insertRow(database, record); });
    record.id = inserted;
}

const Screenshot &HalvernDatabase::inStoredForm(const Screenshot &record, std::optional<Screenshot> &folded)
{
    if (!record.ocrText)
        return record;
    QString text = FoldedText::folded(*record.ocrText);
    if (text == *record.ocrText)
        return record;
    folded = record;
    folded->ocrText = std::move(text);
    return *folded;
}

qint64 HalvernDatabase::insertRow(Database &database, const Screenshot &given)
{
    std::optional<Screenshot> folded;
    const Screenshot &record = inStoredForm(given, folded);
    Statement statement = database.prepare(insertScreenshot());
    RecordCoding::bindFields(statement, record);
    statement.run();
    const qint64 inserted = database.lastInsertedRowId();
    updateFTS(database, record, inserted);
    return inserted;
}

void HalvernDatabase::update(const Screenshot &record)
{
    followedWrite([&](Database &database) { return uuidsOf(database, record.id, record.uuid); },
                  [&](Database &database) { updateRow(database, record); });
}

void HalvernDatabase::updateRow(Database &database, const Screenshot &given)
{
    std::optional<Screenshot> folded;
    const Screenshot &record = inStoredForm(given, folded);
    const QString key = record.id ? QString::number(*record.id) : QStringLiteral("no id");
    if (!record.id)
        throw RecordNotFound(Screenshot::databaseTableName, key);

    const QStringList &known = RecordCoding::columnNames<Screenshot>();
    QStringList columns;
    for (const QString &column : database.columnNames(Screenshot::databaseTableName)) {
        if (column != QLatin1StringView("id") && known.contains(column))
            columns.append(column);
    }
    QStringList assignments;
    for (const QString &column : columns)
        assignments.append(column + QStringLiteral(" = ?"));
    Statement statement = database.prepare(
        QStringLiteral("UPDATE screenshots SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", "))));
    RecordCoding::bindNamedFields(statement, record, columns);
    statement.bindInteger(int(columns.size()) + 1, *record.id);
    statement.run();
    if (database.changes() == 0)
        throw RecordNotFound(Screenshot::databaseTableName, key);

    updateFTS(database, record, *record.id);
}

void HalvernDatabase::remove(const Screenshot &record)
{
    removeRecord(record, false);
}

void HalvernDatabase::removeWithFacts(const Screenshot &record)
{
    removeRecord(record, true);
}

void HalvernDatabase::removeRecord(const Screenshot &record, bool withFacts)
{
    followedWrite([&](Database &database) { return uuidsOf(database, record.id, record.uuid); },
                  [&](Database &database) {
                      database.execute(QStringLiteral("DELETE FROM screenshots WHERE id = ?"),
                                       { record.id ? QVariant(*record.id) : QVariant() });
                      deleteFullTextEntry(database, StoredForms::uuidText(record.uuid));
                      if (!withFacts)
                          return;
                      Statement facts = database.prepare(QStringLiteral("DELETE FROM file_facts WHERE uuid = ?"));
                      StoredValues::bind(facts, 1, record.uuid);
                      facts.run();
                  });
}

std::optional<Screenshot> HalvernDatabase::screenshot(const QUuid &uuid) const
{
    return m_queue->read([&](Database &database) { return fetchRecord(database, uuid); });
}

std::optional<Screenshot> HalvernDatabase::fetchRecord(Database &database, const QUuid &uuid)
{
    Statement statement = database.prepare(QStringLiteral("SELECT * FROM screenshots WHERE uuid = ?"));
    StoredValues::bind(statement, 1, uuid);
    return RecordCoding::fetchOne<Screenshot>(statement);
}

std::optional<Screenshot> HalvernDatabase::screenshot(qint64 id) const
{
    return m_queue->read([&](Database &database) {
        Statement statement = database.prepare(QStringLiteral("SELECT * FROM screenshots WHERE id = ?"));
        statement.bindInteger(1, id);
        return RecordCoding::fetchOne<Screenshot>(statement);
    });
}

void HalvernDatabase::updateFTS(Database &database, const Screenshot &record, qint64 recordId)
{
    const QString uuid = StoredForms::uuidText(record.uuid);
    // Encoded before anything is written, so a failure leaves the entry as it was.
    const QString tags = StoredValues::jsonText(record.tags);
    const QString collections = StoredValues::jsonText(record.collections);
    const QString errors = StoredValues::jsonText(record.detectedErrors);
    const QString tickets = StoredValues::jsonText(record.detectedTickets);

    deleteFullTextEntry(database, uuid);
    // The entry takes its record's rowid, so a search reaches the record by integer; whatever
    // held that rowid before indexes no live record.
    database.execute(QStringLiteral("DELETE FROM screenshots_fts WHERE rowid = ?"), { recordId });
    Statement insert = database.prepare(QStringLiteral(
        "INSERT INTO screenshots_fts "
        "(rowid, uuid, fileName, ocrText, sourceWindowTitle, sourceURL, tags, collections, project, "
        "detectedErrors, detectedTickets) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.bindInteger(1, recordId);
    // The uuid is matched as it is written; a name or a title keeps its own spelling in its
    // row, and the index holds the search form the queries are folded to.
    const QString texts[] = {
        uuid,
        SearchForm::folded(record.fileName),
        SearchForm::indexed(record.ocrText.value_or(QString())),
        SearchForm::folded(record.sourceWindowTitle.value_or(QString())),
        SearchForm::folded(record.sourceURL.value_or(QString())),
        SearchForm::folded(tags),
        SearchForm::folded(collections),
        SearchForm::folded(record.project.value_or(QString())),
        SearchForm::folded(errors),
        SearchForm::folded(tickets),
    };
    int index = 2;
    for (const QString &text : texts)
        insert.bindText(index++, text);
    insert.run();
}

QStringList HalvernDatabase::ftsWords(const QString &query)
{
    return wordsOf(SearchForm::folded(query));
}

QStringList HalvernDatabase::olderIndexWords(const QString &query)
{
    return wordsOf(FoldedText::folded(query));
}

QStringList HalvernDatabase::wordsOf(const QString &text)
{
    // A query of thousands of words holds the full-text index for many seconds; no person
    // types one, so only the first words and characters are searched.
    constexpr qsizetype maximumWords = 32;
    constexpr qsizetype maximumCharacters = 256;
    // A NUL would end the query's text early inside FTS5 ("unterminated string"); quotes go as
    // well, so no piece can close its own quoted phrase early.
    const auto separates = [](QChar c) { return c.isSpace() || c == QLatin1Char('"') || c.isNull(); };

    QStringList words;
    qsizetype characters = 0;
    qsizetype start = -1;
    for (qsizetype position = 0; position <= text.size(); ++position) {
        const bool atEnd = position == text.size() || characters == maximumCharacters;
        const bool atSpace = atEnd || separates(text.at(position));
        if (atSpace && start >= 0) {
            words.append(text.mid(start, position - start));
            start = -1;
            if (words.size() == maximumWords)
                break;
        } else if (!atSpace && start < 0) {
            start = position;
        }
        if (atEnd)
            break;
        // A character outside the basic plane is two units; it is never cut in half.
        if (!text.at(position).isHighSurrogate())
            ++characters;
    }
    return words;
}

std::optional<QString> HalvernDatabase::ftsPattern(const QString &text)
{
    const QStringList words = ftsWords(text);
    if (words.isEmpty())
        return std::nullopt;
    QStringList phrases;
    for (const QString &word : words)
        phrases.append(QLatin1Char('"') + word + QStringLiteral("\"*"));
    return phrases.join(QLatin1Char(' '));
}
