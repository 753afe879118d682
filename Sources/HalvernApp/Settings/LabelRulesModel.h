#pragma once

// Editing the person's label rules in the settings: adding one (a new identity, enabled, at
// the end), deleting by identity and changing one field of a rule. Each change is one
// in-place change of the store, saved once. Words are stored exactly as typed. No widgets;
// main thread.

#include "HalvernCore/Models/LabelRule.h"
#include "HalvernCore/Models/SettingsStore.h"

#include <QList>
#include <QUuid>

#include <functional>

class LabelRulesModel
{
public:
    // The presets of the "Add a rule" menu, in its order.
    struct Preset
    {
        QString title;
        LabelRule::Field field;
        QString words;
        Screenshot::Category category;
    };
    static const QList<Preset> &presets();

    explicit LabelRulesModel(SettingsStore &store);

    QList<LabelRule> rules() const;

    // Appends a new enabled rule; returns its identity.
    QUuid addRule(LabelRule::Field field, const QString &words, Screenshot::Category category);
    // Removes every rule with that identity; the others keep their order.
    void deleteRule(const QUuid &id);

    // Changes the first rule with that identity; nothing when there is none.
    void setEnabled(const QUuid &id, bool enabled);
    void setField(const QUuid &id, LabelRule::Field field);
    void setWords(const QUuid &id, const QString &words);
    void setCategory(const QUuid &id, Screenshot::Category category);

private:
    void change(const QUuid &id, const std::function<void(LabelRule &rule)> &edit);

    SettingsStore &m_store;
};
