#pragma once

// The JSON forms inside the settings record, shared by the record and the values it holds
// (label rules, collections, integration settings). They differ from the library record's
// forms: a point in time is a number of seconds since 2001-01-01 00:00:00 UTC, a UUID is
// upper-case text, a set is an array. Reading is strict: every key is required, and a
// value of another JSON kind, a null or an unknown case name fails the whole record.

#include "Support/Errors.h"
#include "Support/StoredEnum.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <algorithm>

// A value that has no JSON form: a number that is not finite, an invalid point in time.
class EncodingError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};

namespace SettingsJson {

[[noreturn]] void failDecoding(const char *key, const char *expected);

// Encoding; each throws EncodingError for a value JSON cannot hold.
QJsonValue encode(const QString &text);
QJsonValue encode(bool flag);
// Qt would write a non-finite number as null, which the next load could not read.
QJsonValue encode(double number);
QJsonValue encode(qint64 number);
QJsonValue encode(const QUuid &uuid);
QJsonValue encode(const QDateTime &date);

template <StoredEnumeration E> QJsonValue encode(E value)
{
    return toRaw(value);
}

template <typename Nested>
requires requires(const Nested &nested)
{
    nested.toJson();
}
QJsonValue encode(const Nested &nested)
{
    return nested.toJson();
}

template <typename Element> QJsonValue encode(const QList<Element> &list)
{
    QJsonArray array;
    for (const Element &element : list)
        array.append(encode(element));
    return array;
}

// Written in case order, so equal sets give equal bytes.
template <StoredEnumeration E> QJsonValue encode(const QSet<E> &set)
{
    QJsonArray array;
    for (const E value : allCases<E>()) {
        if (set.contains(value))
            array.append(toRaw(value));
    }
    return array;
}

// Decoding; each throws DecodingError naming the key.
void decode(const QJsonValue &value, QString &text, const char *key);
void decode(const QJsonValue &value, bool &flag, const char *key);
void decode(const QJsonValue &value, double &number, const char *key);
// Any JSON number that is a whole number in range; 3.0 reads, 3.5 does not.
void decode(const QJsonValue &value, qint64 &number, const char *key);
void decode(const QJsonValue &value, QUuid &uuid, const char *key);
void decode(const QJsonValue &value, QDateTime &date, const char *key);

template <StoredEnumeration E> void decode(const QJsonValue &value, E &caseValue, const char *key)
{
    const auto parsed = value.isString() ? fromRaw<E>(value.toString()) : std::nullopt;
    if (!parsed)
        failDecoding(key, "a known name");
    caseValue = *parsed;
}

template <typename Nested>
requires requires(const QJsonObject &object)
{
    Nested::fromJson(object);
}
void decode(const QJsonValue &value, Nested &nested, const char *key)
{
    if (!value.isObject())
        failDecoding(key, "an object");
    nested = Nested::fromJson(value.toObject());
}

template <typename Element> void decode(const QJsonValue &value, QList<Element> &list, const char *key)
{
    if (!value.isArray())
        failDecoding(key, "a list");
    QList<Element> decoded;
    for (const QJsonValue &element : value.toArray()) {
        Element item{};
        decode(element, item, key);
        decoded.append(std::move(item));
    }
    list = std::move(decoded);
}

// A name given twice counts once.
template <StoredEnumeration E> void decode(const QJsonValue &value, QSet<E> &set, const char *key)
{
    QList<E> elements;
    decode(value, elements, key);
    set = QSet<E>(elements.cbegin(), elements.cend());
}

// Writes every field under its key.
struct Writer
{
    QJsonObject &object;

    template <typename T> void operator()(const char *key, const T &field) const
    {
        object.insert(QLatin1StringView(key), encode(field));
    }
};

// Reads every field from its key; a missing key fails.
struct Reader
{
    const QJsonObject &object;

    template <typename T> void operator()(const char *key, T &field) const
    {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isUndefined())
            throw DecodingError(QStringLiteral("The key \"%1\" is missing.").arg(QLatin1StringView(key)));
        decode(value, field, key);
    }
};

// Encodes a value whose type lists its fields with visitFields.
template <typename Record> QJsonObject encodeFields(const Record &record)
{
    QJsonObject object;
    Record::visitFields(record, Writer{ object });
    return object;
}

template <typename Record> Record decodeFields(const QJsonObject &object)
{
    Record record;
    Record::visitFields(record, Reader{ object });
    return record;
}

} // namespace SettingsJson
