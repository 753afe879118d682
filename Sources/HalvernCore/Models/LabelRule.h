#pragma once

// A label rule: the person's own instruction for labelling screenshots. When one chosen
// part of a record holds one of the rule's words, the record gets the rule's label. The
// rules live, in the person's order, in the settings; the classifier asks decide() before
// its own signals. Plain values, used on any thread.

#include "HalvernCore/Models/Screenshot.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct LabelRule
{
    // The part of the record a rule searches.
    enum class Field {
        text, // the recognised text; words must start a word
        link, // the source address; words may sit anywhere
        app, // the source application's name; words may sit anywhere
        window, // the source window's title; words must start a word
        fileName, // words must start a word
    };

    QUuid id = QUuid::createUuid();
    Field field = Field::text;
    QString words; // as typed, separated by commas
    Screenshot::Category category = Screenshot::Category::unknown;
    bool isEnabled = true;

    // The words split at commas, trimmed, lower-cased, empty ones dropped; order and
    // repeats kept.
    QStringList wordList() const;
    // Enabled, not labelling unknown, and one word found in the rule's field.
    bool matches(const Screenshot &record) const;

    // The one label that the matching rules agree on; unknown when they disagree; none
    // when no rule matches. The order of the rules never matters.
    static std::optional<Screenshot::Category> decide(
        const QList<LabelRule> &rules, const Screenshot &record);

    bool operator==(const LabelRule &) const = default;

    QJsonObject toJson() const;
    // All five keys are required; throws DecodingError otherwise.
    static LabelRule fromJson(const QJsonObject &object);
};

// What the settings window calls each field.
QString title(LabelRule::Field field);

size_t qHash(const LabelRule &rule, size_t seed = 0) noexcept;

template <> struct StoredEnumNames<LabelRule::Field>
{
    static constexpr std::array names{ "text", "link", "app", "window", "fileName" };
};
