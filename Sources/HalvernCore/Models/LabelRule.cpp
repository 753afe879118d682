#include "HalvernCore/Models/LabelRule.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Support/JsonCodec.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace {

// Both sides are composed first, so a word typed one way finds the same letters stored
// the other way (an "ü" as one code point or as "u" and a combining mark).
QString comparable(const QString &text)
{
    return DocumentText::canonical(text.toLower());
}

QString fieldText(LabelRule::Field field, const Screenshot &record)
{
    using Field = LabelRule::Field;
    switch (field) {
    case Field::text:
        return record.ocrText.value_or(QString());
    case Field::link:
        return record.sourceURL.value_or(QString());
    case Field::app:
        return record.sourceAppName.value_or(QString());
    case Field::window:
        return record.sourceWindowTitle.value_or(QString());
    case Field::fileName:
        return record.fileName;
    }
    return {};
}

bool searchesWordStarts(LabelRule::Field field)
{
    return field == LabelRule::Field::text || field == LabelRule::Field::window
        || field == LabelRule::Field::fileName;
}

// Anywhere in the text, but never ending inside a character: a combining mark after the
// occurrence belongs to its last letter.
bool containsSubstring(const QString &text, const QString &word)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype found = text.indexOf(word, from);
        if (found < 0)
            return false;
        const qsizetype end = found + word.size();
        if (end == text.size() || !text[end].isMark())
            return true;
        from = found + 1;
    }
}

// The word where it begins the text or follows a character that is neither a letter nor
// a number of any script; nothing is asked of what follows.
bool containsWordStart(const QString &text, const QString &word)
{
    const QRegularExpression pattern(
        QStringLiteral("(?<![\\p{L}\\p{N}])") + QRegularExpression::escape(word));
    return pattern.match(text).hasMatch();
}

} // namespace

QString title(LabelRule::Field field)
{
    using Field = LabelRule::Field;
    switch (field) {
    case Field::text:
        return QStringLiteral("Text in the screenshot");
    case Field::link:
        return QStringLiteral("Link");
    case Field::app:
        return QStringLiteral("App");
    case Field::window:
        return QStringLiteral("Window title");
    case Field::fileName:
        return QStringLiteral("File name");
    }
    return {};
}

QStringList LabelRule::wordList() const
{
    QStringList list;
    for (const QString &piece : words.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = piece.trimmed().toLower();
        if (!word.isEmpty())
            list.append(word);
    }
    return list;
}

bool LabelRule::matches(const Screenshot &record) const
{
    if (!isEnabled || category == Screenshot::Category::unknown)
        return false;
    const QString text = comparable(fieldText(field, record));
    if (text.isEmpty())
        return false;
    const bool wordStart = searchesWordStarts(field);
    for (const QString &word : wordList()) {
        const QString needle = DocumentText::canonical(word);
        if (wordStart ? containsWordStart(text, needle) : containsSubstring(text, needle))
            return true;
    }
    return false;
}

std::optional<Screenshot::Category> LabelRule::decide(const QList<LabelRule> &rules, const Screenshot &record)
{
    std::optional<Screenshot::Category> agreed;
    for (const LabelRule &rule : rules) {
        if (!rule.matches(record))
            continue;
        // Two different labels can never become one again: the rules disagree.
        if (agreed && *agreed != rule.category)
            return Screenshot::Category::unknown;
        agreed = rule.category;
    }
    return agreed;
}

QJsonObject LabelRule::toJson() const
{
    QJsonObject object;
    const JsonCodec::Writer write{ object };
    write("id", id);
    write("field", field);
    write("words", words);
    write("category", category);
    write("isEnabled", isEnabled);
    return object;
}

LabelRule LabelRule::fromJson(const QJsonObject &object)
{
    LabelRule rule;
    const JsonCodec::Reader read{ object };
    read("id", rule.id);
    read("field", rule.field);
    read("words", rule.words);
    read("category", rule.category);
    read("isEnabled", rule.isEnabled);
    return rule;
}

size_t qHash(const LabelRule &rule, size_t seed) noexcept
{
    return qHashMulti(seed, rule.id, static_cast<int>(rule.field), rule.words,
        static_cast<int>(rule.category), rule.isEnabled);
}
