#pragma once

// The bulk build's writing threads, each with a file of its own: a share holds the library's
// tables and takes its part of every batch of records, written as the library's own writes
// write them, full-text entry included, so the library can copy the rows and, at the end, take
// over the finished full-text segments (see BulkLibrary.h and BulkFullText.h).

#include "BulkFullText.h"
#include "HalvernCore/Database/DatabaseQueue.h"
#include "HalvernCore/Database/FileFacts.h"
#include "HalvernCore/Database/FileMove.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Database/Statement.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Support/SearchForm.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <tuple>

namespace BulkLibrary {

// One record as the pipelines leave it: the record, a document's facts and its moves.
struct Entry
{
    Screenshot record;
    std::optional<FileFacts> facts;
    QList<FileMove> moves;
};

constexpr qint64 shareCacheBytes = 128LL * 1024 * 1024;
// A share's index holds a batch's terms in memory and writes them as one segment.
constexpr qint64 shareHashBytes = 256LL * 1024 * 1024;

// Writes an entry's record, its full-text entry under the rowid the write gave it, its facts
// and its moves, in the forms the library's own writes use: the recognised text folded in the
// row, every indexed text but the uuid in the search form in the index.
class Writer
{
public:
    explicit Writer(Database &database)
        : m_database(database)
        , m_row(database.prepare(RecordCoding::insertStatement<Screenshot>(Screenshot::databaseTableName)))
        , m_entry(database.prepare(QStringLiteral(
              "INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText, sourceWindowTitle, "
              "sourceURL, tags, collections, project, detectedErrors, detectedTickets) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        , m_facts(database.prepare(RecordCoding::insertStatement<FileFacts>(FileFacts::databaseTableName)))
        , m_move(database.prepare(RecordCoding::insertStatement<FileMove>(FileMove::databaseTableName)))
    {
    }

    qint64 write(const Entry &entry)
    {
        std::optional<Screenshot> folded;
        const Screenshot &record = HalvernDatabase::inStoredForm(entry.record, folded);
        m_row.reset();
        RecordCoding::bindFields(m_row, record);
        m_row.run();
        const qint64 id = m_database.lastInsertedRowId();
        m_entry.reset();
        m_entry.bindInteger(1, id);
        const QString texts[] = { StoredForms::uuidText(record.uuid), SearchForm::folded(record.fileName),
            SearchForm::indexed(record.ocrText.value_or(QString())),
            SearchForm::folded(record.sourceWindowTitle.value_or(QString())),
            SearchForm::folded(record.sourceURL.value_or(QString())),
            SearchForm::folded(StoredValues::jsonText(record.tags)),
            SearchForm::folded(StoredValues::jsonText(record.collections)),
            SearchForm::folded(record.project.value_or(QString())),
            SearchForm::folded(StoredValues::jsonText(record.detectedErrors)),
            SearchForm::folded(StoredValues::jsonText(record.detectedTickets)) };
        int column = 2;
        for (const QString &text : texts)
            m_entry.bindText(column++, text);
        m_entry.run();
        if (entry.facts) {
            m_facts.reset();
            RecordCoding::bindFields(m_facts, *entry.facts);
            m_facts.run();
        }
        for (const FileMove &move : entry.moves) {
            m_move.reset();
            RecordCoding::bindFields(m_move, move);
            m_move.run();
        }
        return id;
    }

private:
    Database &m_database;
    Statement m_row;
    Statement m_entry;
    Statement m_facts;
    Statement m_move;
};

inline QString pragmaText(Database &database, const char *pragma)
{
    Statement statement = database.prepare(QString::fromLatin1(pragma));
    return statement.step() ? statement.text(0) : QString();
}

// The rows of one share of a batch: the records' ids, and the rowids of their facts and moves.
struct Part
{
    qint64 firstId = 0;
    qint64 endId = 0;
    qint64 firstFacts = 0;
    qint64 endFacts = 0;
    qint64 firstMove = 0;
    qint64 endMove = 0;
};

// One writing thread's file: the library's tables, without their secondary indexes, holding
// the thread's last two shares of the batches, and its full-text index of every share it wrote.
// It keeps a write-ahead log, so the library reads the last share while the next is written.
class Share
{
public:
    Share(const QString &path, const QStringList &tables)
        : m_queue(path)
    {
        m_queue.writeWithoutTransaction([&](Database &database) {
            // A scratch file: a crash loses the build anyway.
            database.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
            database.execute(QStringLiteral("PRAGMA synchronous = OFF"));
            database.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(shareCacheBytes / 1024));
        });
        m_queue.write([&](Database &database) {
            for (const QString &table : tables)
                database.execute(table);
            // Each batch's terms become one segment, and none is merged until the end: then one
            // merge reads each term's entries once.
            for (const auto &[option, value] :
                { std::pair{ "hashsize", shareHashBytes }, std::pair{ "automerge", 0LL },
                    std::pair{ "crisismerge", qint64(BulkFullText::largestSegmentId - 1) } }) {
                database.execute(
                    QStringLiteral("INSERT INTO screenshots_fts (screenshots_fts, rank) VALUES ('%1', %2)")
                        .arg(QLatin1StringView(option))
                        .arg(value));
            }
        });
    }

    // Writes entries [first, last) as the records with ids firstId onwards. The share before the
    // last one is in the library by then, and goes.
    Part write(const Entry *first, const Entry *last, qint64 firstId)
    {
        Part part;
        m_queue.write([&](Database &database) {
            for (const auto &[table, key, kept] : { std::tuple{ "screenshots", "id", m_last.firstId },
                     std::tuple{ "screenshots_fts_content", "id", m_last.firstId },
                     std::tuple{ "screenshots_fts_docsize", "id", m_last.firstId },
                     std::tuple{ "file_facts", "rowid", m_last.firstFacts },
                     std::tuple{ "file_moves", "id", m_last.firstMove } }) {
                database.execute(QStringLiteral("DELETE FROM %1 WHERE %2 < ?")
                                     .arg(QLatin1StringView(table), QLatin1StringView(key)),
                    { kept });
            }
            database.execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'screenshots'"));
            database.execute(
                QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('screenshots', ?)"),
                { firstId - 1 });
            const auto nextFacts = [&] {
                return database
                    .fetchInteger(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) + 1 FROM file_facts"))
                    .value_or(1);
            };
            const auto nextMove = [&] {
                return database
                    .fetchInteger(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM file_moves"))
                    .value_or(1);
            };
            part.firstId = firstId;
            part.firstFacts = nextFacts();
            part.firstMove = nextMove();
            Writer writer(database);
            qint64 expected = firstId;
            for (const Entry *entry = first; entry != last; ++entry) {
                if (writer.write(*entry) != expected++)
                    throw std::runtime_error("a bulk record did not get the id the library gives it");
            }
            part.endId = expected;
            part.endFacts = nextFacts();
            part.endMove = nextMove();
        });
        m_last = part;
        return part;
    }

    void mergeFullText()
    {
        m_queue.write([](Database &database) {
            database.execute(
                QStringLiteral("INSERT INTO screenshots_fts (screenshots_fts) VALUES ('optimize')"));
        });
    }

private:
    DatabaseQueue m_queue;
    Part m_last;
};

} // namespace BulkLibrary
