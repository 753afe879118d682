#pragma once

// Moving full-text index segments built in other files into the library's index. FTS5 builds
// its index on the one thread that writes the table, and at a million records that work took
// most of a build; the bulk build has a few threads each index its share of the records in a
// file of its own, and the library then takes their finished segments as they are. What is
// read and written here is FTS5's own record format (SQLite 3.40, index format version 4):
// the structure record, which lists each level's segments, and the averages record, which
// holds the row count and each column's token total.

#include "HalvernCore/Database/Database.h"
#include "HalvernCore/Database/Statement.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <stdexcept>

namespace BulkFullText {

// Rowids of the records in a "_data" table: a segment's pages hold its id in the bits above 37.
constexpr qint64 averagesRowId = 1;
constexpr qint64 structureRowId = 10;
constexpr int segmentIdShift = 37;
// FTS5 refuses segment ids beyond this.
constexpr int largestSegmentId = 2000;

struct Segment
{
    int id = 0;
    int firstPage = 0;
    int lastPage = 0;
};

struct Level
{
    int merging = 0; // segments at the start of the level an unfinished merge is reading
    QList<Segment> segments;
};

struct Structure
{
    quint32 cookie = 0; // the config's version, which the table's readers compare with theirs
    quint64 writeCounter = 0;
    QList<Level> levels;
};

struct Averages
{
    qint64 rows = 0;
    QList<qint64> columnTokens;
};

// SQLite's variable-length integers, as FTS5 writes them.
inline quint64 readVarint(const QByteArray &bytes, qsizetype &position)
{
    quint64 value = 0;
    for (int index = 0; index < 9; ++index) {
        if (position >= bytes.size())
            throw std::runtime_error("full-text record ends inside a number");
        const auto byte = quint8(bytes.at(position++));
        if (index == 8)
            return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if ((byte & 0x80) == 0)
            return value;
    }
    return value;
}

inline void appendVarint(QByteArray &bytes, quint64 value)
{
    if (value >> 56) {
        QByteArray nine(9, '\0');
        nine[8] = char(value & 0xff);
        value >>= 8;
        for (int index = 7; index >= 0; --index, value >>= 7)
            nine[index] = char((value & 0x7f) | 0x80);
        bytes += nine;
        return;
    }
    char groups[9];
    int count = 0;
    do {
        groups[count++] = char(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        bytes += char(groups[--count] | 0x80);
    bytes += groups[0];
}

inline Structure decodeStructure(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        throw std::runtime_error("full-text structure record too short");
    Structure structure;
    structure.cookie = quint32(quint8(bytes[0])) << 24 | quint32(quint8(bytes[1])) << 16
        | quint32(quint8(bytes[2])) << 8 | quint32(quint8(bytes[3]));
    qsizetype position = 4;
    const auto levelCount = qsizetype(readVarint(bytes, position));
    const auto segmentCount = qsizetype(readVarint(bytes, position));
    structure.writeCounter = readVarint(bytes, position);
    qsizetype segmentsRead = 0;
    for (qsizetype levelIndex = 0; levelIndex < levelCount; ++levelIndex) {
        Level level;
        level.merging = int(readVarint(bytes, position));
        const auto count = qsizetype(readVarint(bytes, position));
        for (qsizetype index = 0; index < count; ++index) {
            Segment segment;
            segment.id = int(readVarint(bytes, position));
            segment.firstPage = int(readVarint(bytes, position));
            segment.lastPage = int(readVarint(bytes, position));
            level.segments.append(segment);
        }
        segmentsRead += count;
        structure.levels.append(level);
    }
    if (segmentsRead != segmentCount || position != bytes.size())
        throw std::runtime_error("full-text structure record does not add up");
    return structure;
}

inline QByteArray encodeStructure(const Structure &structure)
{
    QByteArray bytes;
    for (const int shift : { 24, 16, 8, 0 })
        bytes += char((structure.cookie >> shift) & 0xff);
    qsizetype segmentCount = 0;
    for (const Level &level : structure.levels)
        segmentCount += level.segments.size();
    appendVarint(bytes, quint64(structure.levels.size()));
    appendVarint(bytes, quint64(segmentCount));
    appendVarint(bytes, structure.writeCounter);
    for (const Level &level : structure.levels) {
        appendVarint(bytes, quint64(level.merging));
        appendVarint(bytes, quint64(level.segments.size()));
        for (const Segment &segment : level.segments) {
            appendVarint(bytes, quint64(segment.id));
            appendVarint(bytes, quint64(segment.firstPage));
            appendVarint(bytes, quint64(segment.lastPage));
        }
    }
    return bytes;
}

// An empty record is a table that has never held a row.
inline Averages decodeAverages(const QByteArray &bytes, int columns)
{
    Averages averages;
    qsizetype position = 0;
    averages.rows = bytes.isEmpty() ? 0 : qint64(readVarint(bytes, position));
    for (int column = 0; column < columns; ++column)
        averages.columnTokens.append(position < bytes.size() ? qint64(readVarint(bytes, position)) : 0);
    return averages;
}

inline QByteArray encodeAverages(const Averages &averages)
{
    QByteArray bytes;
    appendVarint(bytes, quint64(averages.rows));
    for (const qint64 tokens : averages.columnTokens)
        appendVarint(bytes, quint64(tokens));
    return bytes;
}

inline QByteArray dataRecord(Database &database, const QString &table, qint64 rowId)
{
    Statement statement = database.prepare(QStringLiteral("SELECT block FROM %1 WHERE id = ?").arg(table));
    statement.bindInteger(1, rowId);
    return statement.step() ? statement.blob(0) : QByteArray();
}

inline void setDataRecord(Database &database, const QString &table, qint64 rowId, const QByteArray &bytes)
{
    Statement statement
        = database.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (id, block) VALUES (?, ?)").arg(table));
    statement.bindInteger(1, rowId);
    statement.bindBlob(2, bytes);
    statement.run();
}

// Adds the segments of the full-text table `table` in each of the attached schemas to the
// same table in main. Each schema's rows must have rowids no other holds, and its content and
// size rows must be in main already; the segments keep their pages and get ids main does not
// use. They go above every level main has, at most perLevel to a level, and no lower than the
// level a segment of their size reaches when each write merges four of a level into one (about
// a page a write at level 0): placed low, the first few writes' level-0 segments would make
// that level due and every write after would pay for merging the whole index.
inline void adoptSegments(
    Database &database, const QString &table, const QStringList &schemas, int columns, int perLevel)
{
    const QString data = QStringLiteral("main.%1_data").arg(table);
    Structure structure = decodeStructure(dataRecord(database, data, structureRowId));
    Averages averages = decodeAverages(dataRecord(database, data, averagesRowId), columns);
    QList<bool> used(largestSegmentId + 1, false);
    for (const Level &level : structure.levels) {
        for (const Segment &segment : level.segments)
            used[segment.id] = true;
    }
    int nextId = 1;
    QList<Segment> adopted;
    for (const QString &schema : schemas) {
        const QString theirData = QStringLiteral("%1.%2_data").arg(schema, table);
        const Averages theirs = decodeAverages(dataRecord(database, theirData, averagesRowId), columns);
        averages.rows += theirs.rows;
        for (int column = 0; column < columns; ++column)
            averages.columnTokens[column] += theirs.columnTokens[column];
        const Structure their = decodeStructure(dataRecord(database, theirData, structureRowId));
        for (const Level &level : their.levels) {
            if (level.merging != 0)
                throw std::runtime_error("a full-text segment to adopt is half merged");
            for (Segment segment : level.segments) {
                while (nextId <= largestSegmentId && used[nextId])
                    ++nextId;
                if (nextId > largestSegmentId)
                    throw std::runtime_error("no full-text segment id left");
                used[nextId] = true;
                Statement pages = database.prepare(QStringLiteral(
                    "INSERT INTO %1 (id, block) SELECT id + ?, block FROM %2 WHERE id >= ? AND id < ?")
                                                       .arg(data, theirData));
                pages.bindInteger(1, (qint64(nextId) - segment.id) << segmentIdShift);
                pages.bindInteger(2, qint64(segment.id) << segmentIdShift);
                pages.bindInteger(3, qint64(segment.id + 1) << segmentIdShift);
                pages.run();
                Statement terms
                    = database.prepare(QStringLiteral("INSERT INTO main.%1_idx (segid, term, pgno) "
                                                      "SELECT ?, term, pgno FROM %2.%1_idx WHERE segid = ?")
                                           .arg(table, schema));
                terms.bindInteger(1, nextId);
                terms.bindInteger(2, segment.id);
                terms.run();
                segment.id = nextId;
                adopted.append(segment);
            }
        }
    }
    int largestPages = 1;
    for (const Segment &segment : adopted)
        largestPages = std::max(largestPages, segment.lastPage - segment.firstPage + 1);
    qsizetype grownLevel = 0;
    for (qint64 pages = 1; pages < largestPages; pages *= 4)
        ++grownLevel;
    while (structure.levels.size() < grownLevel)
        structure.levels.append(Level{});
    for (qsizetype start = 0; start < adopted.size(); start += perLevel) {
        Level level;
        level.segments = adopted.mid(start, perLevel);
        structure.levels.append(level);
    }
    setDataRecord(database, data, structureRowId, encodeStructure(structure));
    setDataRecord(database, data, averagesRowId, encodeAverages(averages));
}

} // namespace BulkFullText
