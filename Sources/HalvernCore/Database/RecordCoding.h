#pragma once

// Rows written and read through a record's one field list (its visitFields): columns are
// named after the fields, so a record is bound and decoded by column name and a new field
// is one line in its list.

#include "HalvernCore/Database/Statement.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Support/Errors.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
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

    Record decode(const Statement &statement) const
    {
        // Copied from a blank record: a fresh one would draw a random uuid for every row.
        static const Record blank{};
        Record record = blank;
        std::size_t field = 0;
        Record::visitFields(record,
            [&](const char *name, auto &value) { readField(statement, m_columns[field++], value, name); });
        return record;
    }

private:
    template <typename T>
    static void readField(const Statement &statement, int column, T &value, const char *name)
    {
        if constexpr (IsOptional<T>::value) {
            if (column < 0)
                value.reset();
            else
                StoredValues::read(statement, column, value, name);
        } else {
            if (column < 0)
                throw DecodingError(
                    QStringLiteral("The column \"%1\" is missing.").arg(QLatin1StringView(name)));
            if (statement.isNull(column))
                throw DecodingError(
                    QStringLiteral("The column \"%1\" is NULL.").arg(QLatin1StringView(name)));
            StoredValues::read(statement, column, value, name);
        }
    }

    std::vector<int> m_columns;
};

// Every row of a prepared and bound statement as records.
// expected: how many rows the caller looks for (its limit, say), room made for them at once
// rather than by moving every record decoded so far at each growth of the list.
template <typename Record> QList<Record> fetchAll(Statement &statement, qsizetype expected = 0)
{
    QList<Record> records;
    records.reserve(expected);
    std::optional<RowDecoder<Record>> decoder;
    while (statement.step()) {
        if (!decoder)
            decoder.emplace(statement);
        records.append(decoder->decode(statement));
    }
    return records;
}

template <typename Record> std::optional<Record> fetchOne(Statement &statement)
{
    if (!statement.step())
        return std::nullopt;
    return RowDecoder<Record>(statement).decode(statement);
}

} // namespace RecordCoding
