#pragma once

// The stored forms of the library's columns, written and read in one place: points in
// time as UTC text to the millisecond, identifiers as 16 bytes, flags as 0 and 1, labels
// by case name, lists and nested values as JSON text with sorted keys and "/" written as
// "\/", byte strings as blobs. brenwick reads the same forms, so none may change.

#include "HalvernCore/Database/Statement.h"
#include "HalvernCore/Support/Errors.h"
#include "HalvernCore/Support/JsonCodec.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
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

// Reading a column that is not NULL; each throws DecodingError naming the column.
void read(const Statement &statement, int column, QString &value, const char *name);
void read(const Statement &statement, int column, bool &value, const char *name);
void read(const Statement &statement, int column, double &value, const char *name);
void read(const Statement &statement, int column, qint64 &value, const char *name);
void read(const Statement &statement, int column, QUuid &value, const char *name);
void read(const Statement &statement, int column, QDateTime &value, const char *name);
void read(const Statement &statement, int column, QByteArray &value, const char *name);

[[noreturn]] void failReading(const char *name, const char *expected);

template <typename Integer>
requires(
    std::is_integral_v<
        Integer> && !std::is_same_v<Integer, bool> && !std::is_same_v<Integer, qint64>) void read(const Statement
                                                                                                      &statement,
    int column, Integer &value, const char *name)
{
    qint64 wide = 0;
    read(statement, column, wide, name);
    if (wide < qint64(std::numeric_limits<Integer>::min())
        || quint64(std::max<qint64>(wide, 0)) > quint64(std::numeric_limits<Integer>::max()))
        failReading(name, "a whole number in range");
    value = static_cast<Integer>(wide);
}

template <StoredEnumeration E> void read(const Statement &statement, int column, E &value, const char *name)
{
    QString text;
    read(statement, column, text, name);
    const auto parsed = fromRaw<E>(text);
    if (!parsed)
        failReading(name, "a known case name");
    value = *parsed;
}

template <typename Element>
void read(const Statement &statement, int column, QList<Element> &list, const char *name)
{
    QString text;
    read(statement, column, text, name);
    list.clear();
    // Most lists are empty; skip the parser for them.
    if (text == QLatin1StringView("[]"))
        return;
    JsonCodec::decode(jsonArray(text, name), list, name);
}

template <typename T>
void read(const Statement &statement, int column, std::optional<T> &value, const char *name)
{
    if (statement.isNull(column)) {
        value.reset();
        return;
    }
    T decoded{};
    read(statement, column, decoded, name);
    value = std::move(decoded);
}

} // namespace StoredValues
