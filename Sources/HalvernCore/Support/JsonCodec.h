#pragma once

// The keyed JSON form of the app's records: the settings record and the values it holds
// (label rules, collections, integration settings) and the library record. A point in time
// is a number of seconds since 2001-01-01 00:00:00 UTC, a UUID is upper-case text, a byte
// string is base64, a set is an array. Reading is strict: every required key must be
// there, and a value of another JSON kind, a null or an unknown case name fails the whole
// record. An optional field is written only when present; missing or null reads as absent.
// (The library's own columns keep other forms: Support/StoredForms.h.)

#include "HalvernCore/Support/Errors.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QByteArray>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

// A value that has no JSON form: a number that is not finite, an invalid point in time.
class EncodingError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};

namespace JsonCodec {

[[noreturn]] void failDecoding(const char *key, const char *expected);

// Encoding; each throws EncodingError for a value JSON cannot hold.
QJsonValue encode(const QString &text);
QJsonValue encode(bool flag);
// Qt would write a non-finite number as null, which the next load could not read.
QJsonValue encode(double number);
QJsonValue encode(const QUuid &uuid);
QJsonValue encode(const QByteArray &bytes);
QJsonValue encode(const QDateTime &date);

template <typename Integer>
requires std::is_integral_v<Integer> && (!std::is_same_v<Integer, bool>)
QJsonValue encode(Integer number)
{
    return static_cast<qint64>(number);
}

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
void decode(const QJsonValue &value, QByteArray &bytes, const char *key);

// Narrower whole numbers: read as 64 bits, then checked against the type's range.
template <typename Integer>
requires std::is_integral_v<Integer> && (!std::is_same_v<Integer, bool>) && (!std::is_same_v<Integer, qint64>)
void decode(const QJsonValue &value, Integer &number, const char *key)
{
    qint64 wide = 0;
    decode(value, wide, key);
    if (!std::in_range<Integer>(wide))
        failDecoding(key, "a whole number in range");
    number = static_cast<Integer>(wide);
}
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

template <typename T> struct IsOptional : std::false_type
{
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type
{
};

// Writes every field under its key; an absent optional leaves its key out.
struct Writer
{
    QJsonObject &object;

    template <typename T> void operator()(const char *key, const T &field) const
    {
        if constexpr (IsOptional<T>::value) {
            if (field)
                object.insert(QLatin1StringView(key), encode(*field));
        } else {
            object.insert(QLatin1StringView(key), encode(field));
        }
    }
};

// Reads every field from its key; a missing required key fails, a missing or null
// optional one is absent.
struct Reader
{
    const QJsonObject &object;

    template <typename T> void operator()(const char *key, T &field) const
    {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if constexpr (IsOptional<T>::value) {
            if (value.isUndefined() || value.isNull()) {
                field.reset();
            } else {
                typename T::value_type decoded{};
                decode(value, decoded, key);
                field = std::move(decoded);
            }
        } else {
            if (value.isUndefined())
                throw DecodingError(QStringLiteral("The key \"%1\" is missing.").arg(QLatin1StringView(key)));
            decode(value, field, key);
        }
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

} // namespace JsonCodec
