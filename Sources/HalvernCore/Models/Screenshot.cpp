#include "Screenshot.h"

#include "Support/Errors.h"
#include "Support/StoredForms.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

template <typename T>
struct IsOptional : std::false_type
{
};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{
};

template <typename T>
struct IsList : std::false_type
{
};
template <typename T>
struct IsList<QList<T>> : std::true_type
{
};

[[noreturn]] void failDecoding(const char *key, const char *expected)
{
    throw DecodingError(QStringLiteral("The value of \"%1\" is not %2.").arg(QLatin1StringView(key),
                                                                            QLatin1StringView(expected)));
}

// Encoding: one overload per stored type.

QJsonValue encode(const QString &text)
{
    return text;
}
QJsonValue encode(bool flag)
{
    return flag;
}
QJsonValue encode(double number)
{
    return number;
}
template <typename Integer>
    requires std::is_integral_v<Integer>
QJsonValue encode(Integer number)
{
    return static_cast<qint64>(number);
}
QJsonValue encode(const QUuid &uuid)
{
    return StoredForms::uuidText(uuid);
}
QJsonValue encode(const QDateTime &date)
{
    return StoredForms::dateText(date);
}
QJsonValue encode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}
template <StoredEnumeration E>
QJsonValue encode(E value)
{
    return toRaw(value);
}
template <typename Nested>
    requires requires(const Nested &nested) { nested.toJson(); }
QJsonValue encode(const Nested &nested)
{
    return nested.toJson();
}
template <typename Element>
QJsonValue encode(const QList<Element> &list)
{
    QJsonArray array;
    for (const Element &element : list)
        array.append(encode(element));
    return array;
}

// Decoding: the same types, strict about the JSON kind of each value.

void decode(const QJsonValue &value, QString &text, const char *key)
{
    if (!value.isString())
        failDecoding(key, "a text");
    text = value.toString();
}
void decode(const QJsonValue &value, bool &flag, const char *key)
{
    if (!value.isBool())
        failDecoding(key, "a flag");
    flag = value.toBool();
}
void decode(const QJsonValue &value, double &number, const char *key)
{
    if (!value.isDouble())
        failDecoding(key, "a number");
    number = value.toDouble();
}
template <typename Integer>
    requires std::is_integral_v<Integer>
void decode(const QJsonValue &value, Integer &number, const char *key)
{
    if (!value.isDouble())
        failDecoding(key, "a whole number");
    const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
    if (static_cast<double>(whole) != value.toDouble() || whole < std::numeric_limits<Integer>::min()
        || (whole > 0 && static_cast<quint64>(whole) > std::numeric_limits<Integer>::max()))
        failDecoding(key, "a whole number in range");
    number = static_cast<Integer>(whole);
}
void decode(const QJsonValue &value, QUuid &uuid, const char *key)
{
    const auto parsed = value.isString() ? StoredForms::uuidFromText(value.toString()) : std::nullopt;
    if (!parsed)
        failDecoding(key, "a UUID");
    uuid = *parsed;
}
void decode(const QJsonValue &value, QDateTime &date, const char *key)
{
    const auto parsed = value.isString() ? StoredForms::dateFromText(value.toString()) : std::nullopt;
    if (!parsed)
        failDecoding(key, "a point in time");
    date = *parsed;
}
void decode(const QJsonValue &value, QByteArray &bytes, const char *key)
{
    if (!value.isString())
        failDecoding(key, "base64 text");
    auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        failDecoding(key, "base64 text");
    bytes = *result;
}
template <StoredEnumeration E>
void decode(const QJsonValue &value, E &caseValue, const char *key)
{
    const auto parsed = value.isString() ? fromRaw<E>(value.toString()) : std::nullopt;
    if (!parsed)
        failDecoding(key, "a known case name");
    caseValue = *parsed;
}
template <typename Nested>
    requires requires(const QJsonObject &object) { Nested::fromJson(object); }
void decode(const QJsonValue &value, Nested &nested, const char *key)
{
    if (!value.isObject())
        failDecoding(key, "an object");
    nested = Nested::fromJson(value.toObject());
}
template <typename Element>
void decode(const QJsonValue &value, QList<Element> &list, const char *key)
{
    if (!value.isArray())
        failDecoding(key, "a list");
    list.clear();
    for (const QJsonValue &element : value.toArray()) {
        Element decoded{};
        decode(element, decoded, key);
        list.append(std::move(decoded));
    }
}

// Writes a field; an absent optional leaves its key out.
struct JsonWriter
{
    QJsonObject &object;

    template <typename T>
    void operator()(const char *key, const T &field) const
    {
        if constexpr (IsOptional<T>::value) {
            if (field)
                object.insert(QLatin1StringView(key), encode(*field));
        } else {
            object.insert(QLatin1StringView(key), encode(field));
        }
    }
};

// Reads a field; a missing required key is an error, a missing or null optional is absent.
struct JsonReader
{
    const QJsonObject &object;

    template <typename T>
    void operator()(const char *key, T &field) const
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

template <typename T>
size_t hashField(const T &field, size_t seed)
{
    if constexpr (IsOptional<T>::value) {
        return field ? qHashMulti(seed, true, hashField(*field, 0)) : qHash(false, seed);
    } else if constexpr (IsList<T>::value) {
        size_t hash = qHash(field.size(), seed);
        for (const auto &element : field)
            hash = qHashMulti(hash, hashField(element, 0));
        return hash;
    } else if constexpr (std::is_enum_v<T>) {
        return qHash(static_cast<std::underlying_type_t<T>>(field), seed);
    } else {
        return qHash(field, seed);
    }
}

struct Hasher
{
    size_t hash;

    template <typename T>
    void operator()(const char *, const T &field)
    {
        hash = qHashMulti(hash, hashField(field, 0));
    }
};

} // namespace

// Nested values

QJsonObject Screenshot::CodeBlock::toJson() const
{
    QJsonObject object;
    const JsonWriter write{object};
    write("language", language);
    write("code", code);
    write("lineStart", lineStart);
    write("lineEnd", lineEnd);
    write("confidence", confidence);
    return object;
}

Screenshot::CodeBlock Screenshot::CodeBlock::fromJson(const QJsonObject &object)
{
    CodeBlock block;
    const JsonReader read{object};
    read("language", block.language);
    read("code", block.code);
    read("lineStart", block.lineStart);
    read("lineEnd", block.lineEnd);
    read("confidence", block.confidence);
    return block;
}

QJsonObject Screenshot::PIIEntity::toJson() const
{
    QJsonObject object;
    const JsonWriter write{object};
    write("type", type);
    write("value", value);
    object.insert(QStringLiteral("range"), QJsonArray{range.location, range.length});
    write("confidence", confidence);
    write("isRedacted", isRedacted);
    return object;
}

Screenshot::PIIEntity Screenshot::PIIEntity::fromJson(const QJsonObject &object)
{
    PIIEntity entity;
    const JsonReader read{object};
    read("type", entity.type);
    read("value", entity.value);
    QList<qint64> range;
    read("range", range);
    if (range.size() != 2)
        failDecoding("range", "a start and a length");
    entity.range = {range[0], range[1]};
    read("confidence", entity.confidence);
    read("isRedacted", entity.isRedacted);
    return entity;
}

QJsonObject Screenshot::RedactionRegion::toJson() const
{
    QJsonObject object;
    const JsonWriter write{object};
    write("x", x);
    write("y", y);
    write("width", width);
    write("height", height);
    write("reason", reason);
    write("piiType", piiType);
    return object;
}

Screenshot::RedactionRegion Screenshot::RedactionRegion::fromJson(const QJsonObject &object)
{
    RedactionRegion region;
    const JsonReader read{object};
    read("x", region.x);
    read("y", region.y);
    read("width", region.width);
    read("height", region.height);
    read("reason", region.reason);
    read("piiType", region.piiType);
    return region;
}

// The record

QString Screenshot::displayName() const
{
    if (customName)
        return *customName;
    if (suggestedName)
        return *suggestedName;
    return fileName;
}

double Screenshot::aspectRatio() const
{
    if (height <= 0)
        return 1.0;
    return static_cast<double>(width) / static_cast<double>(height);
}

QJsonObject Screenshot::toJson() const
{
    QJsonObject object;
    visitFields(*this, JsonWriter{object});
    return object;
}

Screenshot Screenshot::fromJson(const QJsonObject &object)
{
    Screenshot record;
    visitFields(record, JsonReader{object});
    return record;
}

// Labels

QString finderTag(Screenshot::Category category)
{
    using Category = Screenshot::Category;
    static const struct {
        Category category;
        const char *word;
    } fixedWords[] = {
        {Category::unknown, "Not sure"}, {Category::ui, "Interface"},        {Category::documentation, "Docs"},
        {Category::identity, "IDs"},     {Category::installer, "Installers"},
    };
    QString word;
    for (const auto &fixed : fixedWords) {
        if (fixed.category == category)
            word = QString::fromLatin1(fixed.word);
    }
    if (word.isEmpty()) {
        word = toRaw(category);
        word[0] = word[0].toUpper();
    }
    return QStringLiteral("Tallowin: ") + word;
}

bool isScreenshotLabel(Screenshot::Category category)
{
    return static_cast<int>(category) <= static_cast<int>(Screenshot::Category::other);
}

QString icon(Screenshot::Category category)
{
    using Category = Screenshot::Category;
    switch (category) {
    case Category::code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case Category::ui: return QStringLiteral("rectangle.on.rectangle");
    case Category::bug: return QStringLiteral("ladybug");
    case Category::design: return QStringLiteral("paintbrush");
    case Category::documentation: return QStringLiteral("doc.text");
    case Category::data: return QStringLiteral("chart.bar");
    case Category::terminal: return QStringLiteral("terminal");
    case Category::browser: return QStringLiteral("safari");
    case Category::meeting: return QStringLiteral("video");
    case Category::reference: return QStringLiteral("bookmark");
    case Category::personal: return QStringLiteral("person");
    default: return QStringLiteral("questionmark");
    }
}

QString color(Screenshot::Category category)
{
    using Category = Screenshot::Category;
    switch (category) {
    case Category::code: return QStringLiteral("#007AFF");
    case Category::ui: return QStringLiteral("#5856D6");
    case Category::bug: return QStringLiteral("#FF3B30");
    case Category::design: return QStringLiteral("#FF2D92");
    case Category::documentation: return QStringLiteral("#34C759");
    case Category::data: return QStringLiteral("#FF9500");
    case Category::browser: return QStringLiteral("#00C7BE");
    case Category::meeting: return QStringLiteral("#AF52DE");
    case Category::reference: return QStringLiteral("#FFCC00");
    case Category::personal: return QStringLiteral("#FF9F0A");
    default: return QStringLiteral("#8E8E93");
    }
}

// Hashing

size_t qHash(const Screenshot &record, size_t seed) noexcept
{
    Hasher hasher{seed};
    Screenshot::visitFields(record, hasher);
    return hasher.hash;
}

size_t qHash(const Screenshot::CodeBlock &block, size_t seed) noexcept
{
    return qHashMulti(seed, block.language, block.code, hashField(block.lineStart, 0), hashField(block.lineEnd, 0),
                      block.confidence);
}

size_t qHash(const Screenshot::PIIEntity &entity, size_t seed) noexcept
{
    return qHashMulti(seed, hashField(entity.type, 0), entity.value, entity.range.location, entity.range.length,
                      entity.confidence, entity.isRedacted);
}

size_t qHash(const Screenshot::RedactionRegion &region, size_t seed) noexcept
{
    return qHashMulti(seed, region.x, region.y, region.width, region.height, region.reason,
                      hashField(region.piiType, 0));
}
