#pragma once

// The stored forms of the library's columns, written and read in one place: points in
// time as UTC text to the millisecond, identifiers as 16 bytes, flags as 0 and 1, labels
// by case name, lists and nested values as JSON text with sorted keys and "/" written as
// "\/", byte strings as blobs. brenwick reads the same forms, so none may change.

#include "HalvernCore/Database/Statement.h"
#include "HalvernCore/Support/Errors.h"
#include "HalvernCore/Support/JsonCodec.h"
#include "HalvernCore/Support/StoredEnum.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>

namespace StoredValues {

// JSON text of a list, as a JSON encoder with sorted keys writes it: compact, keys in
// order, "/" escaped, non-ASCII characters as UTF-8; an empty list is "[]".
QString jsonText(const QJsonArray &array);
// Parses the JSON text of a list; throws DecodingError naming the column.
QJsonArray jsonArray(const QString &text, const char *column);

// Binding, one overload per stored type.
void bind(Statement &statement, int index, const QString &value);
void bind(Statement &statement, int index, bool value);
void bind(Statement &statement, int index, double value);
void bind(Statement &statement, int index, const QUuid &value);
void bind(Statement &statement, int index, const QDateTime &value);
void bind(Statement &statement, int index, const QByteArray &value);

template <typename Integer>
requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>) void bind(
    Statement &statement, int index, Integer value)
{
    statement.bindInteger(index, static_cast<qint64>(value));
}

template <StoredEnumeration E> void bind(Statement &statement, int index, E value)
{
    statement.bindText(index, toRaw(value));
}

template <typename Element> QString jsonText(const QList<Element> &list)
{
    return jsonText(JsonCodec::encode(list).toArray());
}

template <typename Element> void bind(Statement &statement, int index, const QList<Element> &list)
{
    statement.bindText(index, jsonText(list));
}

template <typename T> void bind(Statement &statement, int index, const std::optional<T> &value)
{
    if (value)
        bind(statement, index, *value);
    else
        statement.bindNull(index);
}

// What a stored value is read from: a statement's current row, or a row copied out of one.
template <typename Row>
concept StoredRow = requires(const Row &row, int column) {
    { row.columnType(column) } -> std::same_as<Statement::ColumnType>;
    { row.isNull(column) } -> std::same_as<bool>;
    { row.integer(column) } -> std::same_as<qint64>;
    { row.real(column) } -> std::same_as<double>;
    { row.sharedText(column) } -> std::same_as<QString>;
    { row.blob(column) } -> std::same_as<QByteArray>;
    { row.bytes(column) } -> std::same_as<QByteArrayView>;
};

[[noreturn]] void failReading(const char *name, const char *expected);

// Reading a column that is not NULL; each throws DecodingError naming the column.
template <StoredRow Row> void read(const Row &row, int column, QString &value, const char *name)
{
    switch (row.columnType(column)) {
    case Statement::ColumnType::text:
    case Statement::ColumnType::blob:
        value = row.sharedText(column);
        return;
    default:
        failReading(name, "a text");
    }
}

template <StoredRow Row> void read(const Row &row, int column, bool &value, const char *name)
{
    switch (row.columnType(column)) {
    case Statement::ColumnType::integer:
        value = row.integer(column) != 0;
        return;
    case Statement::ColumnType::real:
        value = row.real(column) != 0;
        return;
    default:
        failReading(name, "a flag");
    }
}

template <StoredRow Row> void read(const Row &row, int column, double &value, const char *name)
{
    switch (row.columnType(column)) {
    case Statement::ColumnType::integer:
    case Statement::ColumnType::real:
        value = row.real(column);
        return;
    default:
        failReading(name, "a number");
    }
}

template <StoredRow Row> void read(const Row &row, int column, qint64 &value, const char *name)
{
    switch (row.columnType(column)) {
    case Statement::ColumnType::integer:
        value = row.integer(column);
        return;
    case Statement::ColumnType::real: {
        const double number = row.real(column);
        if (number != std::trunc(number) || number < -9.2e18 || number > 9.2e18)
            failReading(name, "a whole number");
        value = static_cast<qint64>(number);
        return;
    }
    default:
        failReading(name, "a whole number");
    }
}

template <StoredRow Row> void read(const Row &row, int column, QUuid &value, const char *name)
{
    std::optional<QUuid> parsed;
    if (row.columnType(column) == Statement::ColumnType::blob)
        parsed = StoredForms::uuidFromBytes(row.bytes(column));
    else if (row.columnType(column) == Statement::ColumnType::text)
        parsed = StoredForms::uuidFromText(QString::fromUtf8(row.bytes(column)));
    if (!parsed)
        failReading(name, "a UUID");
    value = *parsed;
}

template <StoredRow Row> void read(const Row &row, int column, QDateTime &value, const char *name)
{
    std::optional<QDateTime> parsed;
    if (row.columnType(column) == Statement::ColumnType::text)
        parsed = StoredForms::dateFromText(row.bytes(column));
    if (!parsed)
        failReading(name, "a point in time");
    value = *parsed;
}

template <StoredRow Row> void read(const Row &row, int column, QByteArray &value, const char *name)
{
    switch (row.columnType(column)) {
    case Statement::ColumnType::blob:
    case Statement::ColumnType::text:
        value = row.blob(column);
        return;
    default:
        failReading(name, "bytes");
    }
}

template <StoredRow Row, typename Integer>
requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> && !std::is_same_v<Integer, qint64>)
void read(const Row &row, int column, Integer &value, const char *name)
{
    qint64 wide = 0;
    read(row, column, wide, name);
    if (wide < qint64(std::numeric_limits<Integer>::min())
        || quint64(std::max<qint64>(wide, 0)) > quint64(std::numeric_limits<Integer>::max()))
        failReading(name, "a whole number in range");
    value = static_cast<Integer>(wide);
}

template <StoredRow Row, StoredEnumeration E> void read(const Row &row, int column, E &value, const char *name)
{
    QString text;
    read(row, column, text, name);
    const auto parsed = fromRaw<E>(text);
    if (!parsed)
        failReading(name, "a known case name");
    value = *parsed;
}

template <StoredRow Row, typename Element>
void read(const Row &row, int column, QList<Element> &list, const char *name)
{
    list.clear();
    // Most lists are empty; skip the parser for them.
    if ((row.columnType(column) == Statement::ColumnType::text || row.columnType(column) == Statement::ColumnType::blob)
        && row.bytes(column) == QByteArrayView("[]"))
        return;
    QString text;
    read(row, column, text, name);
    JsonCodec::decode(jsonArray(text, name), list, name);
}

template <StoredRow Row, typename T>
void read(const Row &row, int column, std::optional<T> &value, const char *name)
{
    if (row.isNull(column)) {
        value.reset();
        return;
    }
    T decoded{};
    read(row, column, decoded, name);
    value = std::move(decoded);
}

} // namespace StoredValues
