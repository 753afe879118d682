#pragma once

// Rows written and read through a record's one field list (its visitFields): columns are
// named after the fields, so a record is bound and decoded by column name and a new field
// is one line in its list.

#include "HalvernCore/Database/CopiedRows.h"
#include "HalvernCore/Database/Statement.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Support/Errors.h"

#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace RecordCoding {

template <typename T> struct IsOptional : std::false_type
{
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type
{
};

// The stored names of a record's fields, in its field order.
template <typename Record> const QStringList &columnNames()
{
    static const QStringList names = [] {
        QStringList list;
        Record record;
        Record::visitFields(
            record, [&](const char *name, const auto &) { list.append(QString::fromLatin1(name)); });
        return list;
    }();
    return names;
}

// "INSERT INTO table (every column) VALUES (?, ...)", with no conflict clause.
template <typename Record> QString insertStatement(const QString &table)
{
    const QStringList &names = columnNames<Record>();
    QStringList placeholders;
    for (qsizetype index = 0; index < names.size(); ++index)
        placeholders.append(QStringLiteral("?"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
}

// Binds every field, in field order, to parameters firstIndex onwards.
template <typename Record> void bindFields(Statement &statement, const Record &record, int firstIndex = 1)
{
    int index = firstIndex;
    Record::visitFields(
        record, [&](const char *, const auto &field) { StoredValues::bind(statement, index++, field); });
}

// Binds the named fields, in the order of names, to parameters firstIndex onwards.
template <typename Record>
void bindNamedFields(Statement &statement, const Record &record, const QStringList &names, int firstIndex = 1)
{
    Record::visitFields(record, [&](const char *name, const auto &field) {
        const qsizetype position = names.indexOf(QLatin1StringView(name));
        if (position >= 0)
            StoredValues::bind(statement, firstIndex + int(position), field);
    });
}

// Decodes rows of one statement into records. The columns of every field are found once,
// by name, among the statement's columns [firstColumn, endColumn); a missing or NULL
// column leaves an optional field absent and fails a required one.
template <typename Record> class RowDecoder
{
public:
    explicit RowDecoder(const Statement &statement, int firstColumn = 0, int endColumn = -1)
    {
        const int end = endColumn < 0 ? statement.columnCount() : endColumn;
        for (const QString &name : columnNames<Record>()) {
            int found = -1;
            for (int column = firstColumn; column < end; ++column) {
                if (statement.columnName(column) == name) {
                    found = column;
                    break;
                }
            }
            m_columns.push_back(found);
        }
    }

    // Decodes the statement's current row, or a row copied from that statement.
    template <StoredValues::StoredRow Row> Record decode(const Row &row) const
    {
        // Copied from a blank record: a fresh one would draw a random uuid for every row.
        static const Record blank{};
        Record record = blank;
        std::size_t field = 0;
        Record::visitFields(
            record, [&](const char *name, auto &value) { readField(row, m_columns[field++], value, name); });
        return record;
    }

private:
    template <typename Row, typename T> static void readField(const Row &row, int column, T &value, const char *name)
    {
        if constexpr (IsOptional<T>::value) {
            if (column < 0)
                value.reset();
            else
                StoredValues::read(row, column, value, name);
        } else {
            if (column < 0)
                throw DecodingError(
                    QStringLiteral("The column \"%1\" is missing.").arg(QLatin1StringView(name)));
            if (row.isNull(column))
                throw DecodingError(
                    QStringLiteral("The column \"%1\" is NULL.").arg(QLatin1StringView(name)));
            StoredValues::read(row, column, value, name);
        }
    }

    std::vector<int> m_columns;
};

// The threads that decode rows copied out of a statement while it steps on.
QThreadPool *decodingPool();

// Decodes the rows copied from one statement on the decoding pool, a batch at a time, while
// the statement steps on; the records are handed on in the order of the rows, each batch as
// soon as it and those before it are done, so no more than a few batches are held at once.
// A batch that no pool thread has begun when it is wanted is decoded by the caller, so a
// caller never waits on a pool kept busy by others.
template <typename Record> class ParallelDecoder
{
public:
    ParallelDecoder(const RowDecoder<Record> &decoder, int columnCount)
        : m_decoder(std::make_shared<const RowDecoder<Record>>(decoder))
        , m_columnCount(columnCount)
    {
    }

    // Copies the statement's current row; hands on the records of batches done by now.
    template <typename Receive> void append(const Statement &statement, Receive &&receive)
    {
        if (!m_filling) {
            while (!m_batches.empty() && m_batches.front()->done)
                handOn(receive);
            // With the pool busy elsewhere the copies would pile up: past a few batches waiting,
            // the stepping thread decodes the oldest itself.
            if (m_batches.size() >= mostWaiting) {
                Batch &oldest = *m_batches.front();
                if (!oldest.claimed.exchange(true))
                    decode(oldest, *m_decoder);
                else
                    oldest.done.wait(false);
                handOn(receive);
            }
            m_filling = std::make_shared<Batch>(spareRows());
        }
        m_filling->rows.append(statement);
        if (m_filling->rows.size() == rowsPerBatch)
            send();
    }

    // Waits for every batch and hands on its records, in order; the first batch that failed
    // to decode throws its error.
    template <typename Receive> void finish(Receive &&receive)
    {
        if (m_filling) {
            m_batches.push_back(std::exchange(m_filling, nullptr));
            m_batches.back()->claimed = true;
            decode(*m_batches.back(), *m_decoder);
        }
        while (!m_batches.empty()) {
            Batch &oldest = *m_batches.front();
            if (!oldest.claimed.exchange(true))
                decode(oldest, *m_decoder);
            else
                oldest.done.wait(false);
            handOn(receive);
        }
    }

private:
    // Large enough that handing a batch over costs little beside decoding it, small enough
    // that the last one, decoded after the last step, is quick.
    static constexpr qsizetype rowsPerBatch = 256;
    static constexpr std::size_t mostWaiting = 8;

    struct Batch
    {
        explicit Batch(CopiedRows &&copies)
            : rows(std::move(copies))
        {
        }
        CopiedRows rows; // the decoder leaves them alone once done
        QList<Record> records;
        std::exception_ptr failure;
        std::atomic<bool> claimed = false; // a thread has taken it to decode
        std::atomic<bool> done = false;
    };

    static void decode(Batch &batch, const RowDecoder<Record> &decoder)
    {
        try {
            batch.records.reserve(batch.rows.size());
            for (qsizetype index = 0; index < batch.rows.size(); ++index)
                batch.records.append(decoder.decode(batch.rows.row(index)));
        } catch (...) {
            batch.failure = std::current_exception();
        }
        batch.done = true;
        batch.done.notify_all();
    }

    // The oldest batch, done: its records go to receive and its copies are kept for reuse.
    template <typename Receive> void handOn(Receive &receive)
    {
        const std::shared_ptr<Batch> batch = std::move(m_batches.front());
        m_batches.pop_front();
        if (batch->failure)
            std::rethrow_exception(batch->failure);
        m_spare.emplace(std::move(batch->rows));
        m_spare->clear();
        QList<Record> records = std::move(batch->records);
        for (Record &record : records)
            receive(std::move(record));
    }

    // The copies of a batch already handed on, emptied, or new ones: memory the stepping
    // thread has written before is ready at once, where fresh pages would fault in one by one
    // (the app maps blocks of this size apart and hands them back when freed).
    CopiedRows spareRows()
    {
        if (m_spare) {
            CopiedRows rows = std::move(*m_spare);
            m_spare.reset();
            return rows;
        }
        return CopiedRows(m_columnCount, rowsPerBatch, m_batchBytes);
    }

    void send()
    {
        m_batchBytes = m_filling->rows.byteCount() + m_filling->rows.byteCount() / 8;
        std::shared_ptr<Batch> batch = std::exchange(m_filling, nullptr);
        m_batches.push_back(batch);
        // The task holds what it decodes, so it may outlive a caller that gave up.
        decodingPool()->start([batch, decoder = m_decoder] {
            if (!batch->claimed.exchange(true))
                decode(*batch, *decoder);
        });
    }

    std::shared_ptr<const RowDecoder<Record>> m_decoder;
    int m_columnCount;
    qsizetype m_batchBytes = 0;
    std::deque<std::shared_ptr<Batch>> m_batches; // sent, not handed on yet, oldest first
    std::optional<CopiedRows> m_spare;
    std::shared_ptr<Batch> m_filling;
};

// Hands each row of a prepared and bound statement, as a record and in order, to receive,
// for as long as keep (called with the statement at each new row, before the row is decoded)
// says so. Records may reach receive while the statement steps on.
template <typename Record, typename Keep, typename Receive>
void eachWhile(Statement &statement, Keep &&keep, Receive &&receive)
{
    // A short list is decoded row by row as it steps. Past its first rows a long one is copied
    // out and decoded on other threads while the statement steps on: decoding a large row
    // costs about as much as stepping to it.
    constexpr qsizetype rowsDecodedInPlace = 256;
    std::optional<RowDecoder<Record>> decoder;
    for (qsizetype decoded = 0; decoded < rowsDecodedInPlace; ++decoded) {
        if (!statement.step() || !keep(std::as_const(statement)))
            return;
        if (!decoder)
            decoder.emplace(statement);
        receive(decoder->decode(statement));
    }
    ParallelDecoder<Record> rest(*decoder, statement.columnCount());
    while (statement.step() && keep(std::as_const(statement)))
        rest.append(statement, receive);
    rest.finish(receive);
}

// The rows of a prepared and bound statement as records, for as long as keep says so (as
// eachWhile).
// expected: how many rows the caller looks for (its limit, say), room made for them at once
// rather than by moving every record decoded so far at each growth of the list.
template <typename Record, typename Keep>
QList<Record> fetchWhile(Statement &statement, Keep &&keep, qsizetype expected = 0)
{
    QList<Record> records;
    records.reserve(expected);
    eachWhile<Record>(statement, std::forward<Keep>(keep), [&records](Record &&record) { records.append(std::move(record)); });
    return records;
}

// Every row of a prepared and bound statement as records.
template <typename Record> QList<Record> fetchAll(Statement &statement, qsizetype expected = 0)
{
    return fetchWhile<Record>(statement, [](const Statement &) { return true; }, expected);
}

template <typename Record> std::optional<Record> fetchOne(Statement &statement)
{
    if (!statement.step())
        return std::nullopt;
    return RowDecoder<Record>(statement).decode(statement);
}

} // namespace RecordCoding
