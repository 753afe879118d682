/*
 * Builds the page for reading and filing documents from five sections and keeps it in step with
 * DocumentsSettingsModel. Three of them, for documents, drives and reminders, are built once and
 * follow the settings through SettingsBindings, as the tools section is built once with its copy
 * buttons. The learning and folder sections vary in their rows, so they are thrown away and
 * rebuilt. For these a snapshot of what was last drawn is compared with the present state, and an
 * equal snapshot leaves the section alone. The model's changed signal runs redraw(), which
 * refreshes everything that the bindings do not.
 */
#include "HalvernApp/Views/Settings/DocumentsSettingsView.h"

#include "HalvernApp/Settings/LearnedRuleText.h"
#include "HalvernApp/Settings/SettingsPaths.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/Controls/ElidedLabel.h"
#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Settings/FolderRow.h"
#include "HalvernApp/Views/Settings/PermissionRow.h"
#include "HalvernApp/Views/Settings/SettingsBindings.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"
#include "HalvernApp/Views/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

// The places of the two rebuilt sections in the form, counted from the documents section at 0. A
// section added before them must shift both numbers.
constexpr int systemIndex = 1;
constexpr int foldersIndex = 2;

// Takes a section off the page now and frees it later: its own control may be what changed
// the settings.
void retire(QWidget *section)
{
    section->hide();
    section->setParent(nullptr);
    section->deleteLater();
}

// A labelled value whose value is secondary text on one line, elided as given.
FormRow *valueRow(const QString &title, const QString &value, const QString &detail, Qt::TextElideMode mode,
                  ToneLabel **label = nullptr)
{
    // The full value goes into the tooltip, since the label may cut it short.
    auto *text = new ElidedLabel(value, ToneLabel::Tone::secondary, ToneLabel::Size::body, Qt::AlignRight, mode);
    text->setToolTip(value);
    text->setMinimumWidth(120);
    auto *row = new FormRow(title, text, detail);
    // The cast is unchecked and relies on FormRow using a QHBoxLayout. The stretch gives the value
    // the spare width, so it is elided no sooner than needed.
    static_cast<QHBoxLayout *>(row->layout())->setStretchFactor(text, 1);
    if (label)
        *label = text;
    return row;
}

}

// The chooser captures this before the widget is built, so the model may keep it but must not call
// it during construction.
DocumentsSettingsView::DocumentsSettingsView(SettingsStore &store, QWidget *parent)
    : DocumentsSettingsView(new DocumentsSettingsModel(store, DocumentsSettingsModel::systemSeams(
                                                                  [this](const QString &prompt) { return chooseFolder(this, prompt); })),
                            store, parent)
{
}

DocumentsSettingsView::DocumentsSettingsView(DocumentsSettingsModel *model, SettingsStore &store, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_bindings(new SettingsBindings(store, this))
{
    // The view owns the model from here on, also one passed in by the caller, so it must be on the
    // heap.
    m_model->setParent(this);
    m_form = SettingsPageForm::fill(this, SettingsPage::files);
    // The order sets the layout: the documents section takes place 0, the two redraws insert at 1
    // and 2, and the rest is appended after them.
    addDocumentsSection();
    redrawSystem();
    redrawFolders();
    addDrivesSection();
    addRemindersSection();
    addToolsSection();
    connect(m_model, &DocumentsSettingsModel::changed, this, &DocumentsSettingsView::redraw);
    // Comes last because redraw() uses the pattern and date rows, the reminders warning and the
    // copy buttons. The two rebuilt sections are compared again here and stay as they are if
    // nothing has changed.
    redraw();
}

void DocumentsSettingsView::addDocumentsSection()
{
    SettingsSection *section = m_form->addSection(
        QString(), QStringLiteral("Files that were already there are never moved until you press File All. Nothing is ever "
                                  "deleted, and Undo puts files back under their old names."));
    m_documents = section->add(new SwitchRow(QStringLiteral("Read and file documents")))->switchButton();
    m_bindings->bindToggle(m_documents, &AppSettings::documentsEnabled);
    auto *autoFileRow = section->add(new SwitchRow(QStringLiteral("File new arrivals right away")));
    m_autoFile = autoFileRow->switchButton();
    m_bindings->bindToggle(m_autoFile, &AppSettings::autoFileNewDocuments);
    // With document reading off, the row is only disabled; its own setting is left as it was and
    // applies again once reading is turned on.
    m_bindings->onRedraw([autoFileRow](const AppSettings &settings) { autoFileRow->setEnabled(settings.documentsEnabled); });

    m_pattern = new QLineEdit;
    m_pattern->setPlaceholderText(QStringLiteral("{sender} {kind} {amount}"));
    m_pattern->setMinimumWidth(220);
    m_bindings->bindText(m_pattern, &AppSettings::namePattern);
    // The example is only a starting text; redraw() replaces it whenever the model reports a
    // change.
    m_patternRow = section->add(new FormRow(QStringLiteral("Name pattern"), m_pattern, m_model->patternExample()));

    m_dateRow = section->add(new SwitchRow(QStringLiteral("Add the date to names"), m_model->dateExample()));
    m_bindings->bindToggle(m_dateRow->switchButton(), &AppSettings::dateInName);
}

void DocumentsSettingsView::redrawSystem()
{
    const AppSettings settings = m_model->settings();
    // The snapshot has to hold whatever can alter the section, or a change would go undrawn.
    // Blocked folders are asked for only while learning is on, because their rows are not shown
    // otherwise.
    SystemDrawn drawn{settings.learnFromMyFolders, settings.useLearnedNameStyle, m_model->profile(), m_model->learning(),
                      settings.learnFromMyFolders ? m_model->blockedFolders() : QStringList()};
    if (m_systemDrawn == drawn)
        return;
    m_systemDrawn = drawn;
    if (m_system)
        retire(m_system);
    // These point into the section just retired and would dangle once it is freed. They are
    // refilled below only if their rows are made again, so null or empty means that the row is not
    // shown.
    m_ruleRows.clear();
    m_blockedRows.clear();
    m_nameStyle = nullptr;
    m_noRules = nullptr;
    m_learnAgain = nullptr;

    m_system = new SettingsSection(QStringLiteral("Your System"),
                                   QStringLiteral("Reads the folders you already keep in Documents and Desktop, and files "
                                                  "new documents the same way. Only names and folders are read for this."));
    // The section is made anew on changes, so its switches are wired here rather than bound.
    m_learn = m_system->add(new SwitchRow(QStringLiteral("File things the way I do")))->switchButton();
    // Set before the connection is made, and clicked does not answer to setChecked() in any case,
    // so drawing the switch never writes the setting.
    m_learn->setChecked(drawn.learnOn);
    // Capturing this reference in the lambdas below refers to the store itself, not to the local
    // name, so it stays valid after the function returns as long as the store lives.
    SettingsStore &store = m_bindings->store();
    connect(m_learn, &QAbstractButton::clicked, this,
            [&store](bool on) { store.update([on](AppSettings &changed) { changed.learnFromMyFolders = on; }); });

    // With learning off the section is just its switch.
    if (drawn.learnOn) {
        const QList<LearnedRule> rules = m_model->shownRules();
        if (!rules.isEmpty()) {
            for (const LearnedRule &rule : rules) {
                m_ruleRows.append(m_system->add(valueRow(rule.title(), DocumentsSettingsModel::ruleFolderText(rule),
                                                         LearnedRuleText::evidence(rule), Qt::ElideLeft)));
            }
            // The naming switch is offered only beneath learned rules; without rules the section
            // explains their absence instead.
            if (m_model->offersNameStyle()) {
                m_nameStyle = m_system->add(new SwitchRow(QStringLiteral("Name new files like mine"), m_model->nameStyleLine()));
                m_nameStyle->switchButton()->setChecked(drawn.nameStyleOn);
                connect(m_nameStyle->switchButton(), &QAbstractButton::clicked, this, [&store](bool on) {
                    store.update([on](AppSettings &changed) { changed.useLearnedNameStyle = on; });
                });
            }
        } else {
            m_noRules = m_system->add(new ToneLabel(m_model->noRulesText(), ToneLabel::Tone::secondary));
            m_noRules->setWordWrap(true);
        }
        for (const QString &folder : drawn.blocked) {
            m_blockedRows.append(m_system->add(new PermissionRow(DocumentsSettingsModel::blockedText(folder),
                                                                 [this, folder] { m_model->revealFolder(folder); })));
        }
        auto *learnAgainRow = new QWidget;
        auto *layout = new QHBoxLayout(learnAgainRow);
        layout->setContentsMargins(0, 0, 0, 0);
        // The learning state is part of the snapshot, so the section is rebuilt when learning
        // starts and when it ends, which changes the title and enables the button again.
        m_learnAgain = new QPushButton(drawn.learning ? QStringLiteral("Learning…") : QStringLiteral("Learn Again"));
        m_learnAgain->setEnabled(!drawn.learning);
        layout->addWidget(m_learnAgain);
        layout->addStretch();
        m_system->addRow(learnAgainRow);
        connect(m_learnAgain, &QPushButton::clicked, m_model, &DocumentsSettingsModel::learnAgain);
    }
    // The old section was taken off the form above, so the new one takes its place between the
    // documents and the folders.
    m_form->insertSection(systemIndex, m_system);
}

void DocumentsSettingsView::redrawFolders()
{
    // The notes run parallel to the folders, with an empty string for a folder that has nothing to
    // report. For folders A and B with trouble only at B they are "" and B's text, so only B gets
    // a warning row. As they belong to the snapshot, a folder that stops being watchable causes a
    // rebuild even when the list itself is unchanged.
    FoldersDrawn drawn{m_model->documentFolders(), m_model->filedIntoText(), {}};
    for (const QString &folder : drawn.folders)
        drawn.notes.append(DocumentsSettingsModel::notWatchedText(folder).value_or(QString()));
    if (m_foldersDrawn == drawn)
        return;
    m_foldersDrawn = drawn;
    if (m_folders)
        retire(m_folders);
    // The buttons belong to the retired section; the list is filled again in folder order.
    m_removeButtons.clear();

    m_folders = new SettingsSection(QStringLiteral("Folders"), QString());
    for (qsizetype index = 0; index < drawn.folders.size(); ++index) {
        const QString &folder = drawn.folders[index];
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *symbol = new SymbolLabel(QStringLiteral("folder"), 16,
                                       [](const QPalette &colours) { return colours.color(QPalette::WindowText); });
        auto *text = new ElidedLabel(SettingsPaths::abbreviatingHome(SettingsPaths::expandingHome(folder)),
                                     ToneLabel::Tone::primary, ToneLabel::Size::body);
        auto *remove = new FlatButton(QString(), FlatButton::Tone::destructive);
        remove->setIcon(Symbols::icon(QStringLiteral("minus.circle")));
        remove->setToolTip(QStringLiteral("Remove"));
        layout->addWidget(symbol);
        layout->addWidget(text, 1);
        layout->addWidget(remove);
        m_folders->addRow(row);
        if (!drawn.notes[index].isEmpty()) {
            auto *note = new ToneLabel(drawn.notes[index], ToneLabel::Tone::warning, ToneLabel::Size::caption);
            note->setWordWrap(true);
            m_folders->addRow(note);
        }
        m_removeButtons.append(remove);
        // Copies the folder, because drawn, which the loop's reference points into, is gone when
        // the button is pressed.
        connect(remove, &QPushButton::clicked, m_model, [this, folder] { m_model->removeFolder(folder); });
    }
    m_addFolder = m_folders->add(new FlatButton(QStringLiteral("Add Folder…")));
    m_addFolder->setIcon(Symbols::icon(QStringLiteral("plus")));
    connect(m_addFolder, &QPushButton::clicked, m_model, &DocumentsSettingsModel::addFolder);
    // valueRow() also hands the label back through m_filedInto, which would otherwise still point
    // into the retired section.
    m_folders->addRow(valueRow(QStringLiteral("Filed into"), drawn.filedInto, QString(), Qt::ElideMiddle, &m_filedInto));
    m_form->insertSection(foldersIndex, m_folders);
}

void DocumentsSettingsView::addDrivesSection()
{
    SettingsSection *section = m_form->addSection(
        QStringLiteral("Synced Drives"), QStringLiteral("Files are filed inside their own drive, so they keep syncing. Files "
                                                        "that live only in the cloud are skipped, never downloaded."));
    // The drives are read once, while the page is being built; redraw() does not add or remove
    // their switches.
    if (m_model->drives().isEmpty()) {
        m_noDrives = section->add(new ToneLabel(DocumentsSettingsModel::noDrivesText(), ToneLabel::Tone::secondary));
        m_noDrives->setWordWrap(true);
        return;
    }
    for (const CloudFolders::Drive &drive : m_model->drives()) {
        SwitchButton *button = section->add(new SwitchRow(drive.name))->switchButton();
        button->setToolTip(drive.path);
        // Whether a drive is synced is the model's answer, not a single on/off setting, so
        // bindToggle() does not fit. The switch is set from the model here and passes clicks to it
        // below; setChecked() emits no clicked, so the two do not loop.
        m_bindings->follow(button, [this, button, drive](const AppSettings &) { button->setChecked(m_model->isSynced(drive)); });
        connect(button, &QAbstractButton::clicked, m_model, [this, drive](bool on) { m_model->setSynced(drive, on); });
        m_driveSwitches.append(button);
    }
}

void DocumentsSettingsView::addRemindersSection()
{
    SettingsSection *section = m_form->addSection(QStringLiteral("Reminders"));
    m_bills = section->add(new SwitchRow(QStringLiteral("Remind me when a bill is due")))->switchButton();
    m_bindings->bindToggle(m_bills, &AppSettings::remindForBills);

    m_days = new QSpinBox;
    m_days->setRange(7, 120);
    m_days->setSingleStep(7);
    // Made before follow() below, whose function changes this row's title and enabled state.
    m_daysRow = section->add(new FormRow(DocumentsSettingsModel::daysText(m_model->settings().remindBeforeExpiryDays), m_days));
    m_bindings->follow(m_days, [this](const AppSettings &settings) {
        // Clamped to the spin box's range while still 64 bits wide, so a huge stored number cannot
        // wrap when made an int: 200 shows as 120, and 3 as 7.
        m_days->setValue(int(std::clamp<qint64>(settings.remindBeforeExpiryDays, 7, 120)));
        m_daysRow->titleLabel()->setText(DocumentsSettingsModel::daysText(settings.remindBeforeExpiryDays));
        m_daysRow->setEnabled(settings.remindForBills);
    });
    SettingsStore &store = m_bindings->store();
    // A new value goes to the store and returns through follow(). Setting 14 where the box already
    // holds 14 emits nothing, so the round ends there.
    connect(m_days, &QSpinBox::valueChanged, this,
            [&store](int days) { store.update([days](AppSettings &settings) { settings.remindBeforeExpiryDays = days; }); });

    // Made in every case; redraw() decides whether it is visible.
    m_remindersWarning = section->add(new PermissionRow(DocumentsSettingsModel::remindersWarningText(),
                                                        [this] { m_model->revealRemindersFolder(); }));
}

void DocumentsSettingsView::addToolsSection()
{
    SettingsSection *section = m_form->addSection(
        QStringLiteral("AI Tools"), QStringLiteral("Lets your AI tools search and read the files this app has read. It runs "
                                                   "on this computer and only reads; your files are never uploaded by this app."));
    const QString server = m_model->serverPath();
    // The id links a button to its title: the model is told which one was copied, and redraw()
    // asks for each title by the same id.
    section->addRow(new FormRow(QStringLiteral("Claude Code"),
                                makeCopyButton(DocumentsSettingsModel::commandLine(server), QStringLiteral("code"))));
    section->addRow(new FormRow(QStringLiteral("Claude Desktop, Cursor"),
                                makeCopyButton(DocumentsSettingsModel::configurationEntry(server), QStringLiteral("json"))));
}

QPushButton *DocumentsSettingsView::makeCopyButton(const QString &line, const QString &id)
{
    auto *button = new QPushButton(m_model->copyTitle(id));
    button->setToolTip(line);
    // Wide enough for either title, so the row does not move when it changes.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("Copy Setup")) + 32);
    // The line and id are captured by value, as the button outlives the temporary strings that it
    // was made from.
    connect(button, &QPushButton::clicked, m_model, [this, line, id] { m_model->copy(line, id); });
    m_copyButtons.append({id, button});
    return button;
}

QPushButton *DocumentsSettingsView::copyButton(const QString &id) const
{
    for (const auto &[buttonId, button] : m_copyButtons) {
        if (buttonId == id)
            return button;
    }
    // Null for an id that no button was made with, so callers must check.
    return nullptr;
}

// Safe to call often: texts are set in place, and the two rebuilt sections return early when their
// snapshots match. It needs the whole page to be built.
void DocumentsSettingsView::redraw()
{
    m_patternRow->setDetail(m_model->patternExample());
    m_dateRow->setDetail(m_model->dateExample());
    redrawSystem();
    redrawFolders();
    m_remindersWarning->setVisible(m_model->showsRemindersWarning());
    for (const auto &[id, button] : m_copyButtons)
        button->setText(m_model->copyTitle(id));
}
