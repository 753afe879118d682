/*
 * Edits the label rules held in the settings store and keeps no copy of its own, so each read
 * shows the store's current list. Adding and deleting go straight to the store's update. The four
 * setters each wrap one assignment in a small function and pass it to a shared helper, which finds
 * the rule by identity and applies the edit there.
 */
#include "HalvernApp/Settings/LabelRulesModel.h"

using Category = Screenshot::Category;
using Field = LabelRule::Field;

const QList<LabelRulesModel::Preset> &LabelRulesModel::presets()
{
    static const QList<Preset> all{
        {QStringLiteral("Link contains…"), Field::link, QStringLiteral("youtube.com"), Category::reference},
        {QStringLiteral("App is…"), Field::app, QStringLiteral("Figma"), Category::design},
        {QStringLiteral("Window title contains…"), Field::window, QStringLiteral("Pull Request"), Category::code},
        {QStringLiteral("Text contains…"), Field::text, QStringLiteral("invoice, receipt"), Category::personal},
    };
    return all;
}

LabelRulesModel::LabelRulesModel(SettingsStore &store)
    : m_store(store)
{
}

QList<LabelRule> LabelRulesModel::rules() const
{
    return m_store.settings().labelRules;
}

QUuid LabelRulesModel::addRule(Field field, const QString &words, Category category)
{
    LabelRule rule;
    rule.id = QUuid::createUuid();
    rule.field = field;
    rule.words = words;
    rule.category = category;
    rule.isEnabled = true;
    // The reference to the local rule is enough only if the store runs this function before update
    // returns.
    m_store.update([&rule](AppSettings &settings) { settings.labelRules.append(rule); });
    return rule.id;
}

void LabelRulesModel::deleteRule(const QUuid &id)
{
    m_store.update([&id](AppSettings &settings) {
        settings.labelRules.removeIf([&id](const LabelRule &rule) { return rule.id == id; });
    });
}

void LabelRulesModel::setEnabled(const QUuid &id, bool enabled)
{
    change(id, [enabled](LabelRule &rule) { rule.isEnabled = enabled; });
}

void LabelRulesModel::setField(const QUuid &id, Field field)
{
    change(id, [field](LabelRule &rule) { rule.field = field; });
}

void LabelRulesModel::setWords(const QUuid &id, const QString &words)
{
    change(id, [&words](LabelRule &rule) { rule.words = words; });
}

void LabelRulesModel::setCategory(const QUuid &id, Category category)
{
    change(id, [category](LabelRule &rule) { rule.category = category; });
}

void LabelRulesModel::change(const QUuid &id, const std::function<void(LabelRule &)> &edit)
{
    // A copy of the list, used only for the search. An unknown identity returns before update is
    // called, so it causes no change to the store.
    const QList<LabelRule> current = rules();
    const auto found = std::find_if(current.begin(), current.end(), [&id](const LabelRule &rule) { return rule.id == id; });
    if (found == current.end())
        return;
    // The iterator belongs to the copy, so only its position is carried over to the store's own
    // list. That position holds as long as nothing alters the list between the search and the
    // update.
    const qsizetype index = found - current.begin();
    m_store.update([&](AppSettings &settings) { edit(settings.labelRules[index]); });
}
