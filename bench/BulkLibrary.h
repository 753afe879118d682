#pragma once

// Writing a bench library of a million records in minutes. The records are made on a few
// threads while one writes them, 10,000 to a transaction; the secondary indexes are dropped
// for the build and made again at its end, each from one sorted pass; and SQLite may use a
// large page cache meanwhile. Under the app's own 16 MB budget every insert reads and writes
// the index pages of a dozen indexes afresh, which took a quarter of an hour at a million.

#include "HalvernCore/Database/FileFacts.h"
#include "HalvernCore/Database/FileMove.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Database/Statement.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <cstdio>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace BulkLibrary {

// One record as the pipelines leave it: the record, a document's facts and its moves.
struct Entry
{
    Screenshot record;
    std::optional<FileFacts> facts;
    QList<FileMove> moves;
};

constexpr int batchSize = 10000;
constexpr qint64 buildCacheBytes = 1024LL * 1024 * 1024;
constexpr qint64 fullTextHashBytes = 1024LL * 1024;
constexpr qint64 fullTextBuildHashBytes = 512LL * 1024 * 1024;

// Writes an entry's record, its full-text entry under the rowid the write gave it, its facts
// and its moves, in the forms the library's own writes use.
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
        const Screenshot &record = entry.record;
        m_row.reset();
        RecordCoding::bindFields(m_row, record);
        m_row.run();
        const qint64 id = m_database.lastInsertedRowId();
        m_entry.reset();
        m_entry.bindInteger(1, id);
        const QString texts[] = { StoredForms::uuidText(record.uuid), record.fileName,
            record.ocrText.value_or(QString()), record.sourceWindowTitle.value_or(QString()),
            record.sourceURL.value_or(QString()), StoredValues::jsonText(record.tags),
            StoredValues::jsonText(record.collections), record.project.value_or(QString()),
            StoredValues::jsonText(record.detectedErrors), StoredValues::jsonText(record.detectedTickets) };
        int column = 2;
        for (const QString &text : texts)
            m_entry.bindText(column++, text);
        m_entry.run();
        if (entry.facts) {
            m_facts.reset();
            RecordCoding::bindFields(m_facts, *entry.facts);
            m_facts.run();
        }
        writeMoves(entry);
        return id;
    }

    void writeMoves(const Entry &entry)
    {
        for (const FileMove &move : entry.moves) {
            m_move.reset();
            RecordCoding::bindFields(m_move, move);
            m_move.run();
        }
    }

private:
    Database &m_database;
    Statement m_row;
    Statement m_entry;
    Statement m_facts;
    Statement m_move;
};

// The indexes of the tables a build fills, as their statements, so they can be made again.
inline QList<std::pair<QString, QString>> secondaryIndexes(Database &database)
{
    Statement statement = database.prepare(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
        "AND tbl_name IN ('screenshots', 'file_facts', 'file_moves')"));
    QList<std::pair<QString, QString>> indexes;
    while (statement.step())
        indexes.append({ statement.text(0), statement.text(1) });
    return indexes;
}

// The full-text index holds its new terms in memory up to this size before it writes them as a
// segment, which it then merges with the others: at its own 1 MB a batch of 10,000 records made
// a hundred segments, and merging them again and again was most of a build's time.
inline void setFullTextHashSize(Database &database, qint64 bytes)
{
    database.execute(QStringLiteral("INSERT INTO screenshots_fts (screenshots_fts, rank) VALUES ('hashsize', %1)").arg(bytes));
}

// A build under way: the secondary indexes are gone and the cache is large until it ends.
class Build
{
public:
    explicit Build(HalvernDatabase &library)
        : m_library(library)
        , m_heapLimit(sqlite3_soft_heap_limit64(buildCacheBytes + 256LL * 1024 * 1024))
    {
        m_library.write([&](Database &database) {
            m_indexes = secondaryIndexes(database);
            for (const auto &index : m_indexes)
                database.execute(QStringLiteral("DROP INDEX %1").arg(index.first));
            m_cacheSize = database.fetchInteger(QStringLiteral("PRAGMA cache_size")).value_or(-2000);
            database.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(buildCacheBytes / 1024));
            setFullTextHashSize(database, fullTextBuildHashBytes);
        });
    }
    ~Build()
    {
        QElapsedTimer timer;
        timer.start();
        m_library.write([&](Database &database) {
            for (const auto &index : m_indexes)
                database.execute(index.second);
            database.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_cacheSize));
            setFullTextHashSize(database, fullTextHashBytes);
        });
        sqlite3_soft_heap_limit64(m_heapLimit);
        std::fprintf(stderr, "bulk build: %.1f s waiting for records, %.1f s writing, %.1f s making the indexes\n",
            m_waiting / 1e3, m_writing / 1e3, double(timer.elapsed()) / 1e3);
    }
    Build(const Build &) = delete;
    Build &operator=(const Build &) = delete;

    // Writes the entries make(from) .. make(to - 1) in order; make is called from several
    // threads at once and must depend on its index alone.
    void write(int from, int to, const std::function<Entry(int)> &make)
    {
        if (from >= to)
            return;
        const int makers = int(std::clamp(std::thread::hardware_concurrency() / 3, 2u, 5u));
        const auto makeBatch = [&](int start) {
            const int end = std::min(to, start + batchSize);
            std::vector<Entry> entries(size_t(end - start));
            std::vector<std::thread> threads;
            for (int maker = 0; maker < makers; ++maker) {
                threads.emplace_back([&, maker] {
                    for (int index = start + maker; index < end; index += makers)
                        entries[size_t(index - start)] = make(index);
                });
            }
            for (std::thread &thread : threads)
                thread.join();
            return entries;
        };
        std::future<std::vector<Entry>> next = std::async(std::launch::async, makeBatch, from);
        for (int start = from; start < to; start += batchSize) {
            QElapsedTimer timer;
            timer.start();
            std::vector<Entry> entries = next.get();
            m_waiting += timer.restart();
            if (start + batchSize < to)
                next = std::async(std::launch::async, makeBatch, start + batchSize);
            m_library.write([&](Database &database) {
                Writer writer(database);
                for (const Entry &entry : entries)
                    writer.write(entry);
            });
            m_writing += timer.elapsed();
        }
    }

    // Journals the moves in their order, in one write.
    void write(const QList<FileMove> &moves)
    {
        m_library.write([&](Database &database) {
            Writer writer(database);
            Entry none;
            none.moves = moves;
            writer.writeMoves(none);
        });
    }

private:
    HalvernDatabase &m_library;
    sqlite3_int64 m_heapLimit;
    QList<std::pair<QString, QString>> m_indexes;
    qint64 m_cacheSize = -2000;
    qint64 m_waiting = 0;
    qint64 m_writing = 0;
};

inline void write(HalvernDatabase &library, int from, int to, const std::function<Entry(int)> &make)
{
    Build(library).write(from, to, make);
}

} // namespace BulkLibrary
