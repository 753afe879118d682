/*
 * Gives screenshot records and their nested values a JSON form and a hash, and maps each label to
 * the words, symbol and colour shown for it. JSON and hashing both walk a type's visitFields, so a
 * field listed there takes part in both without further code here. The exception is the PII range,
 * which is written as a two-number array and hashed by hand. The label functions depend on the
 * stored names and, in isScreenshotLabel, on the order of the enum.
 */
#include "HalvernCore/Models/Screenshot.h"

#include "HalvernCore/Support/JsonCodec.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <type_traits>

namespace {

template <typename T>
struct IsList : std::false_type
{
};
template <typename T>
struct IsList<QList<T>> : std::true_type
{
};

using JsonCodec::IsOptional;

// Picks the way to hash by type at compile time and calls itself for what an optional or a list
// holds. Nested records end in the last branch, which finds their own qHash.
template <typename T>
size_t hashField(const T &field, size_t seed)
{
    if constexpr (IsOptional<T>::value) {
        // Mixes in whether a value is present, so an absent text and an empty one are hashed from
        // different input.
        return field ? qHashMulti(seed, true, hashField(*field, 0)) : qHash(false, seed);
    } else if constexpr (IsList<T>::value) {
        // Starts from the length and folds the elements in one after another, so their order
        // counts.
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

// The visitor given to visitFields: it carries the running hash from field to field. Names are
// ignored, but the order of the visits affects the result.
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

// The range's JSON form, found by the codec through argument-dependent lookup.
QJsonValue encode(const Screenshot::PIIEntity::Range &range)
{
    return QJsonArray{range.location, range.length};
}

void decode(const QJsonValue &value, Screenshot::PIIEntity::Range &range, const char *key)
{
    QList<qint64> parts;
    JsonCodec::decode(value, parts, key);
    // Must come before the two parts are read by index. [12, 5] becomes location 12 and length 5.
    if (parts.size() != 2)
        JsonCodec::failDecoding(key, "a start and a length");
    range = {parts[0], parts[1]};
}

QJsonObject Screenshot::CodeBlock::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

Screenshot::CodeBlock Screenshot::CodeBlock::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<CodeBlock>(object);
}

QJsonObject Screenshot::PIIEntity::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

Screenshot::PIIEntity Screenshot::PIIEntity::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<PIIEntity>(object);
}

QJsonObject Screenshot::RedactionRegion::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

Screenshot::RedactionRegion Screenshot::RedactionRegion::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<RedactionRegion>(object);
}

// The record

QString Screenshot::displayName() const
{
    // Tests whether a name is set, not whether it has text: an empty customName still wins over
    // suggestedName.
    if (customName)
        return *customName;
    if (suggestedName)
        return *suggestedName;
    return fileName;
}

double Screenshot::aspectRatio() const
{
    // Avoids dividing by zero for a record without a usable height, which is treated as square.
    // 1920 by 1080 gives about 1.78.
    if (height <= 0)
        return 1.0;
    return static_cast<double>(width) / static_cast<double>(height);
}

QJsonObject Screenshot::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

Screenshot Screenshot::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<Screenshot>(object);
}

// Labels

QString finderTag(Screenshot::Category category)
{
    using Category = Screenshot::Category;
    // Labels whose tag is not simply their stored name with a capital letter.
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
    // Still empty means no fixed word was found. Writing to the first character below needs a
    // stored name that is not empty.
    if (word.isEmpty()) {
        word = toRaw(category);
        word[0] = word[0].toUpper();
    }
    return QStringLiteral("Tallowin: ") + word;
}

// Shares only the words for identity and installer with finderTag. Documentation is tagged "Docs",
// but its folder takes the capitalised stored name.
QString folderTitle(Screenshot::Category category)
{
    if (category == Screenshot::Category::identity)
        return QStringLiteral("IDs");
    if (category == Screenshot::Category::installer)
        return QStringLiteral("Installers");
    QString title = toRaw(category);
    title[0] = title[0].toUpper();
    return title;
}

bool isScreenshotLabel(Screenshot::Category category)
{
    // Relies on declaration order: labels up to and including other count, later ones don't.
    // Moving a case across other changes the answer.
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
    // Reached by unknown and other, and by the labels declared without a symbol here, such as
    // identity and installer.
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
    // Terminal ends here as well: it has its own symbol but shares the grey.
    default: return QStringLiteral("#8E8E93");
    }
}

// Hashing

namespace {

template <typename Record>
size_t hashFields(const Record &record, size_t seed)
{
    // The caller's seed is the starting hash, so the same record hashes differently under another
    // seed.
    Hasher hasher{seed};
    Record::visitFields(record, hasher);
    return hasher.hash;
}

}

size_t qHash(const Screenshot &record, size_t seed) noexcept
{
    return hashFields(record, seed);
}

size_t qHash(const Screenshot::CodeBlock &block, size_t seed) noexcept
{
    return hashFields(block, seed);
}

size_t qHash(const Screenshot::PIIEntity &entity, size_t seed) noexcept
{
    return hashFields(entity, seed);
}

size_t qHash(const Screenshot::PIIEntity::Range &range, size_t seed) noexcept
{
    return qHashMulti(seed, range.location, range.length);
}

size_t qHash(const Screenshot::RedactionRegion &region, size_t seed) noexcept
{
    return hashFields(region, seed);
}
