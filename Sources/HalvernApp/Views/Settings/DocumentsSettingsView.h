#pragma once

// The Files page: reading and filing documents and their names, the habits learned from the
// person's folders, the document folders, synced drives, reminders and the setup lines of
// AI tools. Built anew each time it is shown, so the drives and the profile are read then.
// Main thread.

#include "HalvernApp/Settings/DocumentsSettingsModel.h"

#include <QList>
#include <QWidget>

class FlatButton;
class FormRow;
class PermissionRow;
class QLineEdit;
class QPushButton;
class QSpinBox;
class SettingsBindings;
class SettingsPageForm;
class SettingsSection;
class SwitchButton;
class SwitchRow;
class ToneLabel;

class DocumentsSettingsView : public QWidget
{
    Q_OBJECT

public:
    // Over the shared store, the engine, the pipeline, the learner and the clipboard.
    explicit DocumentsSettingsView(SettingsStore &store, QWidget *parent = nullptr);
    DocumentsSettingsView(DocumentsSettingsModel *model, SettingsStore &store, QWidget *parent = nullptr);

    DocumentsSettingsModel *model() const { return m_model; }

    // The parts tests look at.
    SwitchButton *documentsSwitch() const { return m_documents; }
    SwitchButton *autoFileSwitch() const { return m_autoFile; }
    QLineEdit *patternField() const { return m_pattern; }
    FormRow *patternRow() const { return m_patternRow; }
    SwitchRow *dateRow() const { return m_dateRow; }
    SettingsSection *systemSection() const { return m_system; }
    SwitchButton *learnSwitch() const { return m_learn; }
    QList<FormRow *> ruleRows() const { return m_ruleRows; }
    SwitchRow *nameStyleRow() const { return m_nameStyle; }
    ToneLabel *noRulesLabel() const { return m_noRules; }
    QList<PermissionRow *> blockedRows() const { return m_blockedRows; }
    QPushButton *learnAgainButton() const { return m_learnAgain; }
    QList<FlatButton *> folderRemoveButtons() const { return m_removeButtons; }
    FlatButton *addFolderButton() const { return m_addFolder; }
    ToneLabel *filedIntoLabel() const { return m_filedInto; }
    QList<SwitchButton *> driveSwitches() const { return m_driveSwitches; }
    ToneLabel *noDrivesLabel() const { return m_noDrives; }
    SwitchButton *billsSwitch() const { return m_bills; }
    QSpinBox *daysStepper() const { return m_days; }
    FormRow *daysRow() const { return m_daysRow; }
    PermissionRow *remindersWarning() const { return m_remindersWarning; }
    QPushButton *copyButton(const QString &id) const;

private:
    // What the two rebuilt sections were last drawn from.
    struct SystemDrawn
    {
        bool learnOn = false;
        bool nameStyleOn = false;
        std::optional<FilingProfile> profile;
        bool learning = false;
        QStringList blocked;

        bool operator==(const SystemDrawn &) const = default;
    };
    struct FoldersDrawn
    {
        QStringList folders;
        QString filedInto;
        QStringList notes; // for each folder, why it is not watched; empty when it is

        bool operator==(const FoldersDrawn &) const = default;
    };

    void addDocumentsSection();
    void addDrivesSection();
    void addRemindersSection();
    void addToolsSection();
    void redraw();
    void redrawSystem();
    void redrawFolders();
    QPushButton *makeCopyButton(const QString &line, const QString &id);

    DocumentsSettingsModel *m_model;
    SettingsBindings *m_bindings;
    SettingsPageForm *m_form;

    SwitchButton *m_documents = nullptr;
    SwitchButton *m_autoFile = nullptr;
    QLineEdit *m_pattern = nullptr;
    FormRow *m_patternRow = nullptr;
    SwitchRow *m_dateRow = nullptr;

    SettingsSection *m_system = nullptr;
    std::optional<SystemDrawn> m_systemDrawn;
    SwitchButton *m_learn = nullptr;
    QList<FormRow *> m_ruleRows;
    SwitchRow *m_nameStyle = nullptr;
    ToneLabel *m_noRules = nullptr;
    QList<PermissionRow *> m_blockedRows;
    QPushButton *m_learnAgain = nullptr;

    SettingsSection *m_folders = nullptr;
    std::optional<FoldersDrawn> m_foldersDrawn;
    QList<FlatButton *> m_removeButtons;
    FlatButton *m_addFolder = nullptr;
    ToneLabel *m_filedInto = nullptr;

    QList<SwitchButton *> m_driveSwitches;
    ToneLabel *m_noDrives = nullptr;

    SwitchButton *m_bills = nullptr;
    QSpinBox *m_days = nullptr;
    FormRow *m_daysRow = nullptr;
    PermissionRow *m_remindersWarning = nullptr;

    QList<std::pair<QString, QPushButton *>> m_copyButtons;
};
