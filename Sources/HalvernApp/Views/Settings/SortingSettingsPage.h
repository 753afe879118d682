#pragma once

// The Sorting page: whether screenshots are labelled and filed, how sure the labelling must
// be, the person's label rules, what the labelling looks at, and where and under which names
// filed screenshots go, with a live example. Every control writes its field at once; the
// page starts nothing. Main thread.

#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/LanguageModel.h"
#include "HalvernApp/Settings/LabelRulesModel.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FolderRow;
class QComboBox;
class QLineEdit;
class QSlider;
class QToolButton;
class QVBoxLayout;
class RuleRow;
class SettingsBindings;
class SettingsSection;
class SwitchButton;
class SwitchRow;
class ToneLabel;

class SortingSettingsPage : public QWidget
{
    Q_OBJECT

public:
    using FolderChooser = std::function<std::optional<QString>(const QString &prompt)>;

    // The model-suggestion row is offered while the model is available, and follows it as
    // its server comes and goes.
    SortingSettingsPage(SettingsStore &store, FolderChooser chooseFolder, std::shared_ptr<LanguageModel> model,
                        QWidget *parent = nullptr);
    // Over the shared seams: the folder dialog and the shared language model.
    explicit SortingSettingsPage(SettingsStore &store, QWidget *parent = nullptr);

    LabelRulesModel &rules() { return m_rules; }

    // The parts tests look at.
    SwitchButton *labelSwitch() const { return m_label; }
    SwitchButton *organizeSwitch() const { return m_organize; }
    QWidget *thresholdColumn() const { return m_thresholdColumn; }
    QSlider *thresholdSlider() const { return m_slider; }
    ToneLabel *thresholdWordLabel() const { return m_word; }
    ToneLabel *rulesHint() const { return m_hint; }
    QList<RuleRow *> ruleRows() const;
    QToolButton *addRuleButton() const { return m_addRule; }
    SettingsSection *inputsSection() const { return m_inputs; }
    // The switches shown in "What Tallowin looks at".
    QList<SwitchRow *> inputSwitches() const;
    // Shown where no model answers.
    ToneLabel *modelServerLine() const { return m_modelServerLine; }
    SwitchButton *redactionSwitch() const { return m_redaction; }
    SettingsSection *filingSection() const { return m_filing; }
    FolderRow *rootRow() const { return m_rootRow; }
    QComboBox *layoutPicker() const { return m_layout; }
    QComboBox *namingPicker() const { return m_naming; }
    QLineEdit *templateField() const { return m_template; }
    QString exampleText() const;

private:
    void redrawRules(const AppSettings &settings);
    void redrawRoot(const AppSettings &settings);
    void showModelAvailability(bool available);

    SettingsBindings *m_bindings;
    LabelRulesModel m_rules;
    FolderChooser m_chooseFolder;
    SwitchButton *m_label;
    SwitchButton *m_organize;
    QWidget *m_thresholdColumn;
    QSlider *m_slider;
    ToneLabel *m_word;
    ToneLabel *m_hint;
    QWidget *m_ruleList;
    QVBoxLayout *m_ruleLayout;
    QHash<QUuid, RuleRow *> m_ruleRows;
    QToolButton *m_addRule;
    SettingsSection *m_inputs;
    std::shared_ptr<LanguageModel> m_model;
    SwitchRow *m_suggestRow;
    ToneLabel *m_modelServerLine;
    SwitchButton *m_redaction;
    SettingsSection *m_filing;
    FolderRow *m_rootRow = nullptr;
    QString m_drawnRoot;
    QComboBox *m_layout;
    QComboBox *m_naming;
    QWidget *m_templateRows;
    QLineEdit *m_template;
    ToneLabel *m_example;
};
