#pragma once

// Writing a bench library of a million records in minutes. The records are made on a few
// threads; a few more write them, each its share of every batch of 10,000, into a file of its
// own with the library's tables, full-text index included; the build's own connection then
// copies each batch's rows into the library in order, and at the end takes over the indexes'
// finished segments (BulkFullText). So the tokenizing and indexing, most of the work, runs on
// several threads, while the library gets the rows, texts and index the app's own writes give.
// The library's own indexes are kept up as its rows come: under a large cache their pages stay
// in memory, and the copy runs beside the shares' writing, while making them again at the end
// read the whole table once for each. When no other connection holds the library open, it is
// written without a journal meanwhile.

#include "BulkFullText.h"
#include "BulkShare.h"
#include "HalvernCore/Database/DatabaseQueue.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Database/Statement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace BulkLibrary {

constexpr int batchSize = 10000;
constexpr qint64 buildCacheBytes = 1024LL * 1024 * 1024;
// FTS5 merges a level once it holds this many segments (its default "automerge").
constexpr int fullTextAutomerge = 4;
constexpr int fullTextColumns = 10;

// SQLite counts the memory it holds under one lock that every allocation of every connection
// takes; with a few threads writing at once, they spent most of their time waiting for it.
// The count can be switched off only while SQLite holds nothing at all, and its soft limit goes
// with it, so both come back at the end.
class UncountedMemory
{
public:
    UncountedMemory()
        : m_softLimit(sqlite3_soft_heap_limit64(-1))
    {
        setCounting(false);
    }
    ~UncountedMemory()
    {
        setCounting(true);
        sqlite3_soft_heap_limit64(m_softLimit);
    }
    UncountedMemory(const UncountedMemory &) = delete;
    UncountedMemory &operator=(const UncountedMemory &) = delete;

private:
    static void setCounting(bool counting)
    {
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, int(counting));
        sqlite3_initialize();
    }

    sqlite3_int64 m_softLimit;
};

// Whether any SQLite connection but the build's own is open in the process.
enum class OtherConnections {
    mayBeOpen,
    none, // the build may switch SQLite's memory count off meanwhile
};

// A build under way, on a connection of its own: its cache is large and the shares' files are
// attached until it ends. Given the library itself, the build tells it its figures must be
// counted again; given only its path, no other connection may have the file open, and it is
// written without a journal until the end.
class Build
{
public:
    explicit Build(HalvernDatabase &library, int batch = batchSize)
        : Build(library.path(), &library, OtherConnections::mayBeOpen, batch)
    {
    }
    explicit Build(const QString &libraryPath, OtherConnections others = OtherConnections::mayBeOpen,
        int batch = batchSize)
        : Build(libraryPath, nullptr, others, batch)
    {
    }
    ~Build()
    {
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> merges;
        for (const std::unique_ptr<Share> &share : m_shares)
            merges.emplace_back([&share] { share->mergeFullText(); });
        for (std::thread &merge : merges)
            merge.join();
        const double merging = double(timer.restart()) / 1e3;
        m_queue->write([&](Database &database) {
            BulkFullText::adoptSegments(database, QStringLiteral("screenshots_fts"), m_schemas,
                fullTextColumns, fullTextAutomerge - 1);
        });
        m_queue->writeWithoutTransaction([&](Database &database) {
            for (const QString &schema : m_schemas)
                database.execute(QStringLiteral("DETACH DATABASE %1").arg(schema));
        });
        m_shares.clear();
        const double adopting = double(timer.elapsed()) / 1e3;
        m_queue->writeWithoutTransaction([&](Database &database) {
            if (!m_library)
                database.execute(QStringLiteral("PRAGMA journal_mode = %1").arg(m_journal));
        });
        sqlite3_soft_heap_limit64(m_heapLimit);
        // Its figures changed under it.
        if (m_library)
            m_library->write([](Database &) {});
        std::fprintf(stderr,
            "bulk build: %.1f s waiting for records, %.1f s writing (%.1f s of it copying into the library), "
            "%.1f s merging the full-text shares, %.1f s adopting them\n",
            m_waiting / 1e3, m_writing / 1e3, m_copying / 1e3, merging, adopting);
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
            const int end = std::min(to, start + m_batchSize);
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
        // The library copies each batch while the shares write the next.
        std::vector<Part> written;
        for (int start = from; start < to; start += m_batchSize) {
            QElapsedTimer timer;
            timer.start();
            std::vector<Entry> entries = next.get();
            m_waiting += timer.restart();
            if (start + m_batchSize < to)
                next = std::async(std::launch::async, makeBatch, start + m_batchSize);
            std::future<std::vector<Part>> writing
                = std::async(std::launch::async, [&] { return writeShares(entries); });
            QElapsedTimer copying;
            copying.start();
            copy(written);
            m_copying += copying.elapsed();
            written = writing.get();
            m_writing += timer.elapsed();
        }
        QElapsedTimer timer;
        timer.start();
        copy(written);
        m_copying += timer.elapsed();
        m_writing += timer.elapsed();
    }

    // Journals the moves in their order, in one write.
    void write(const QList<FileMove> &moves)
    {
        m_queue->write([&](Database &database) {
            Statement move
                = database.prepare(RecordCoding::insertStatement<FileMove>(FileMove::databaseTableName));
            for (const FileMove &each : moves) {
                move.reset();
                RecordCoding::bindFields(move, each);
                move.run();
            }
        });
    }

private:
    Build(const QString &libraryPath, HalvernDatabase *library, OtherConnections others, int batch)
        : m_uncounted(others == OtherConnections::none ? std::make_unique<UncountedMemory>() : nullptr)
        , m_library(library)
        , m_batchSize(batch)
        , m_queue(std::in_place, libraryPath)
        , m_shareFolder(QFileInfo(libraryPath).absolutePath() + QStringLiteral("/bulk-XXXXXX"))
    {
        // Beyond four the copy into the library, on one thread, keeps the shares waiting.
        const int shareCount = int(std::clamp(std::thread::hardware_concurrency() / 3, 2u, 4u));
        m_queue->writeWithoutTransaction([&](Database &database) {
            m_journal = pragmaText(database, "PRAGMA journal_mode");
            if (!library)
                database.execute(QStringLiteral("PRAGMA journal_mode = OFF"));
            database.execute(QStringLiteral("PRAGMA synchronous = OFF"));
            database.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(buildCacheBytes / 1024));
        });
        QStringList tables;
        m_queue->write([&](Database &database) {
            Statement statement = database.prepare(QStringLiteral(
                "SELECT sql FROM sqlite_master WHERE name IN ('screenshots', 'file_facts', 'file_moves', "
                "'screenshots_fts')"));
            while (statement.step())
                tables.append(statement.text(0));
            m_nextId = database
                           .fetchInteger(
                               QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'screenshots'"))
                           .value_or(0)
                + 1;
            m_moveColumns = database.columnNames(QStringLiteral("file_moves"));
            m_moveColumns.removeAll(QStringLiteral("id"));
        });
        for (int index = 0; index < shareCount; ++index) {
            const QString path = m_shareFolder.filePath(QStringLiteral("share%1.sqlite").arg(index));
            m_shares.push_back(std::make_unique<Share>(path, tables));
            m_schemas.append(QStringLiteral("share%1").arg(index));
            m_queue->writeWithoutTransaction([&](Database &database) {
                database.execute(QStringLiteral("ATTACH DATABASE ? AS %1").arg(m_schemas.last()), { path });
            });
        }
        m_heapLimit
            = sqlite3_soft_heap_limit64(buildCacheBytes + shareCount * (shareCacheBytes + shareHashBytes));
    }

    // Each share takes its part of the batch, in order, on a thread of its own.
    std::vector<Part> writeShares(const std::vector<Entry> &entries)
    {
        const size_t count = m_shares.size();
        std::vector<std::future<Part>> writes;
        size_t begin = 0;
        for (size_t index = 0; index < count; ++index) {
            const size_t end = entries.size() * (index + 1) / count;
            const qint64 firstId = m_nextId + qint64(begin);
            writes.push_back(std::async(std::launch::async, [&, index, begin, end, firstId] {
                return m_shares[index]->write(entries.data() + begin, entries.data() + end, firstId);
            }));
            begin = end;
        }
        std::vector<Part> parts;
        for (std::future<Part> &write : writes)
            parts.push_back(write.get());
        m_nextId += qint64(entries.size());
        return parts;
    }

    // The shares' parts, in the order of their ids; the ids of the moves come as the library's
    // own inserts give them. The transaction takes no lock on the shares, which write meanwhile.
    void copy(const std::vector<Part> &parts)
    {
        if (parts.empty())
            return;
        const QString moveColumns = m_moveColumns.join(QStringLiteral(", "));
        m_queue->writeWithoutTransaction([&](Database &database) {
            database.execute(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
            try {
                for (size_t index = 0; index < parts.size(); ++index) {
                    const Part &part = parts[index];
                    const QString &schema = m_schemas.at(qsizetype(index));
                    const QString range = QStringLiteral(" WHERE %1 >= ? AND %1 < ? ORDER BY %1");
                    database.execute(
                        QStringLiteral("INSERT INTO main.screenshots SELECT * FROM %1.screenshots")
                                .arg(schema)
                            + range.arg(QStringLiteral("id")),
                        { part.firstId, part.endId });
                    database.execute(
                        QStringLiteral("INSERT INTO main.file_facts SELECT * FROM %1.file_facts").arg(schema)
                            + range.arg(QStringLiteral("rowid")),
                        { part.firstFacts, part.endFacts });
                    database.execute(
                        QStringLiteral("INSERT INTO main.file_moves (%2) SELECT %2 FROM %1.file_moves")
                                .arg(schema, moveColumns)
                            + range.arg(QStringLiteral("id")),
                        { part.firstMove, part.endMove });
                    for (const char *table : { "screenshots_fts_content", "screenshots_fts_docsize" })
                        database.execute(QStringLiteral("INSERT INTO main.%2 SELECT * FROM %1.%2")
                                             .arg(schema, QLatin1StringView(table))
                                + range.arg(QStringLiteral("id")),
                            { part.firstId, part.endId });
                }
                database.execute(QStringLiteral("COMMIT TRANSACTION"));
            } catch (...) {
                sqlite3_exec(database.handle(), "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
                throw;
            }
        });
    }

    std::unique_ptr<UncountedMemory> m_uncounted;
    HalvernDatabase *m_library = nullptr;
    int m_batchSize = batchSize;
    std::optional<DatabaseQueue> m_queue;
    QTemporaryDir m_shareFolder;
    std::vector<std::unique_ptr<Share>> m_shares;
    QStringList m_schemas;
    sqlite3_int64 m_heapLimit = 0;
    QString m_journal;
    QStringList m_moveColumns;
    qint64 m_nextId = 1;
    qint64 m_waiting = 0;
    qint64 m_writing = 0;
    qint64 m_copying = 0; // of the writing, the copies into the library, beside the shares' writes
};

inline void write(HalvernDatabase &library, int from, int to, const std::function<Entry(int)> &make)
{
    Build(library).write(from, to, make);
}

} // namespace BulkLibrary
