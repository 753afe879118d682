/*
 * Builds the form that edits the labelling and filing fields of AppSettings and keeps its widgets
 * in step with them. The constructor lays out the sections in order and ties switches, slider,
 * pickers and template field to the store through m_bindings: input is written to the store, and
 * the callbacks given to follow and onRedraw set the widgets from the settings they receive. Rules
 * are added through m_rules, and redrawRules matches the rows to the stored list. Model
 * availability is not a setting, so it comes in separately through showModelAvailability.
 * Callbacks use member widgets, so those are created before the callback is registered.
 */
#include "HalvernApp/Views/Settings/SortingSettingsPage.h"

#include "HalvernApp/Settings/SortingSettingsModel.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Views/Controls/ElidedLabel.h"
#include "HalvernApp/Views/Settings/FolderRow.h"
#include "HalvernApp/Views/Settings/RuleRow.h"
#include "HalvernApp/Views/Settings/SettingsBindings.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Structure = AppSettings::FolderStructure;
using Pattern = AppSettings::NamingPattern;

// Starts from the platform's own fixed-width font, so no font family has to be named, and sizes it
// in pixels rather than points.
QFont monospaced(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

}

// The lambda captures this before the page is constructed. That works because the chooser is only
// stored during construction and first called when a folder row asks for a new folder.
SortingSettingsPage::SortingSettingsPage(SettingsStore &store, QWidget *parent)
    : SortingSettingsPage(
          store, [this](const QString &prompt) { return chooseFolder(this, prompt); }, LanguageModel::shared(), parent)
{
}

// The model may be null, which counts as unavailable and is not observed. The bindings reach the
// store for as long as the page lives, so the store has to outlive it.
SortingSettingsPage::SortingSettingsPage(SettingsStore &store, FolderChooser chooseFolder,
                                         std::shared_ptr<LanguageModel> model, QWidget *parent)
    : QWidget(parent)
    , m_bindings(new SettingsBindings(store, this))
    , m_rules(store)
    , m_chooseFolder(std::move(chooseFolder))
    , m_model(std::move(model))
{
    SettingsPageForm *form = SettingsPageForm::fill(this, SettingsPage::sorting);

    // Labels
    SettingsSection *labels = form->addSection(
        QStringLiteral("Labels"), QStringLiteral("A screenshot Tallowin is unsure about is never moved: it stays where it was saved, "
                                          "labelled Not sure."));
    m_label = labels->add(new SwitchRow(QStringLiteral("Label new screenshots")))->switchButton();
    m_bindings->bindToggle(m_label, &AppSettings::enableClassification);
    auto *organizeRow = labels->add(new SwitchRow(QStringLiteral("Move and rename them into folders")));
    m_organize = organizeRow->switchButton();
    m_bindings->bindToggle(m_organize, &AppSettings::organizeEnabled);

    // One widget holds the heading, slider and captions, so a single setEnabled greys them out
    // together.
    m_thresholdColumn = new QWidget;
    auto *column = new QVBoxLayout(m_thresholdColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->addWidget(new ToneLabel(QStringLiteral("How sure before filing")));
    heading->addStretch();
    m_word = new ToneLabel(QString(), ToneLabel::Tone::secondary);
    heading->addWidget(m_word);
    column->addLayout(heading);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(SortingSettingsModel::sliderMinimum, SortingSettingsModel::sliderMaximum);
    // Qt's default page step is 10; with 1, a click in the groove or a Page key moves a single
    // step.
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    column->addWidget(m_slider);
    auto *ends = new QHBoxLayout;
    ends->addWidget(new ToneLabel(QStringLiteral("Files more"), ToneLabel::Tone::secondary, ToneLabel::Size::caption));
    ends->addStretch();
    ends->addWidget(new ToneLabel(QStringLiteral("Files less"), ToneLabel::Tone::secondary, ToneLabel::Size::caption));
    column->addLayout(ends);
    labels->addRow(m_thresholdColumn);
    m_bindings->follow(m_slider, [this](const AppSettings &settings) {
        // A stored value between steps shows at the nearest one and stays as it is.
        m_slider->setValue(SortingSettingsModel::positionOf(settings.classificationConfidenceThreshold));
        // The word comes from the stored threshold, not from the slider's position, so for a value
        // between steps it still describes the value in force.
        m_word->setText(SortingSettingsModel::thresholdWord(settings.classificationConfidenceThreshold));
    });
    // With Qt's default tracking, valueChanged fires during a drag too, so each new position is
    // stored as it is reached, not just the one where the handle is released.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        m_bindings->store().update(
            [position](AppSettings &settings) { settings.classificationConfidenceThreshold = SortingSettingsModel::thresholdAt(position); });
    });
    // Both go grey while labelling is off. Only the enabled state changes here; the stored
    // organizeEnabled and threshold are left alone.
    m_bindings->onRedraw([this, organizeRow](const AppSettings &settings) {
        organizeRow->setEnabled(settings.enableClassification);
        m_thresholdColumn->setEnabled(settings.enableClassification);
    });

    // Rules
    SettingsSection *rules = form->addSection(
        QStringLiteral("Rules"),
        QStringLiteral("Rules beat Tallowin's own guesses. If two rules give different labels, the screenshot stays "
                       "where it is, labelled Not sure. Separate words with commas."));
    m_hint = rules->add(new ToneLabel(QStringLiteral("No rules yet. Add one when you know where something belongs, such "
                                                     "as every YouTube link going to Reference."),
                                      ToneLabel::Tone::secondary, ToneLabel::Size::callout));
    m_hint->setWordWrap(true);
    // Rule rows get a layout of their own, so that a layout index equals a rule's position.
    // redrawRules compares the two, so no other widget should go into m_ruleLayout.
    m_ruleList = new QWidget;
    m_ruleLayout = new QVBoxLayout(m_ruleList);
    m_ruleLayout->setContentsMargins(0, 0, 0, 0);
    m_ruleLayout->setSpacing(8);
    rules->addRow(m_ruleList);
    m_addRule = new QToolButton;
    m_addRule->setText(QStringLiteral("Add a rule"));
    m_addRule->setIcon(Symbols::icon(QStringLiteral("plus")));
    m_addRule->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A press opens the menu straight away; the button has no action of its own, and a rule is
    // added when a preset is picked.
    m_addRule->setPopupMode(QToolButton::InstantPopup);
    m_addRule->setAutoRaise(true);
    // QToolButton::setMenu does not take ownership, so the menu is made a child of the button to
    // be deleted with it.
    auto *presets = new QMenu(m_addRule);
    // The action captures the preset by copy, because it runs long after the loop variable is
    // gone.
    for (const LabelRulesModel::Preset &preset : LabelRulesModel::presets()) {
        presets->addAction(preset.title, this,
                           [this, preset] { m_rules.addRule(preset.field, preset.words, preset.category); });
    }
    m_addRule->setMenu(presets);
    auto *addRow = new QWidget;
    auto *addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->addWidget(m_addRule);
    addLayout->addStretch();
    rules->addRow(addRow);
    m_bindings->onRedraw([this](const AppSettings &settings) { redrawRules(settings); });

    // What Tallowin looks at
    m_inputs = form->addSection(QStringLiteral("What Tallowin looks at"), SortingSettingsModel::inputsFooter(false));
    m_bindings->bindToggle(m_inputs->add(new SwitchRow(QStringLiteral("Learn from the screenshots you label")))->switchButton(),
                           &AppSettings::enableEmbeddings);
    // Hidden, not disabled, while no model answers; its stored value stays as it is.
    m_suggestRow = m_inputs->add(new SwitchRow(QStringLiteral("Suggest labels with the on-device model")));
    m_bindings->bindToggle(m_suggestRow->switchButton(), &AppSettings::suggestWithAppleIntelligence);
    // Stands in for the suggestion row: showModelAvailability shows exactly one of the two.
    m_modelServerLine = m_inputs->add(
        new ToneLabel(SortingSettingsModel::modelServerLine(), ToneLabel::Tone::secondary, ToneLabel::Size::callout));
    m_modelServerLine->setWordWrap(true);
    m_bindings->bindToggle(m_inputs->add(new SwitchRow(QStringLiteral("Read the text in screenshots")))->switchButton(),
                           &AppSettings::enableOCR);
    auto *redactionRow = m_inputs->add(new SwitchRow(QStringLiteral("Flag emails, keys, and tokens")));
    m_redaction = redactionRow->switchButton();
    m_bindings->bindToggle(m_redaction, &AppSettings::enablePIIRedaction);
    // With enableOCR off the row goes grey, while enablePIIRedaction keeps its stored value.
    m_bindings->onRedraw([redactionRow](const AppSettings &settings) { redactionRow->setEnabled(settings.enableOCR); });
    // Sets the starting state, now that the row, the line and the section it changes exist; later
    // changes come through the observer.
    showModelAvailability(m_model && m_model->isAvailable());
    if (m_model)
        m_model->observeAvailability(this, [this](bool available) { showModelAvailability(available); });

    // Filing
    m_filing = form->addSection(QStringLiteral("Filing"));
    m_layout = new QComboBox;
    // Items carry their enum value as data and are found by it, so the order of the choices can
    // change without touching the code below.
    for (const SortingSettingsModel::LayoutChoice &choice : SortingSettingsModel::layoutChoices())
        m_layout->addItem(choice.title, static_cast<int>(choice.structure));
    m_filing->addRow(new FormRow(QStringLiteral("Folders"), m_layout));
    // The stored structure is first mapped by folderLayoutChoice to the choice that represents it,
    // and only then looked up. Showing it this way does not rewrite the stored structure.
    m_bindings->follow(m_layout, [this](const AppSettings &settings) {
        m_layout->setCurrentIndex(
            m_layout->findData(static_cast<int>(SortingSettingsModel::folderLayoutChoice(settings.folderStructure))));
    });
    // Qt emits activated only when the user picks an item, so setCurrentIndex in the callback
    // above does not write back. It is also emitted when the item already shown is picked again,
    // which stores that item's structure.
    connect(m_layout, &QComboBox::activated, this, [this](int index) {
        const auto structure = static_cast<Structure>(m_layout->itemData(index).toInt());
        m_bindings->store().update([structure](AppSettings &settings) { settings.folderStructure = structure; });
    });

    m_naming = new QComboBox;
    for (const SortingSettingsModel::NamingChoice &choice : SortingSettingsModel::namingChoices())
        m_naming->addItem(choice.title, static_cast<int>(choice.pattern));
    m_filing->addRow(new FormRow(QStringLiteral("File names"), m_naming));
    // The pattern is looked up directly, without a mapping like the one for folders. For a pattern
    // not among the choices findData gives -1, which leaves the picker without a selection.
    m_bindings->follow(m_naming, [this](const AppSettings &settings) {
        m_naming->setCurrentIndex(m_naming->findData(static_cast<int>(settings.namingPattern)));
    });
    connect(m_naming, &QComboBox::activated, this, [this](int index) {
        const auto pattern = static_cast<Pattern>(m_naming->itemData(index).toInt());
        m_bindings->store().update([pattern](AppSettings &settings) { settings.namingPattern = pattern; });
    });

    // Groups the field and its hint so that both appear and vanish together with the custom
    // pattern.
    m_templateRows = new QWidget;
    auto *templateLayout = new QVBoxLayout(m_templateRows);
    templateLayout->setContentsMargins(0, 0, 0, 0);
    templateLayout->setSpacing(4);
    m_template = new QLineEdit;
    m_template->setPlaceholderText(QStringLiteral("Template"));
    m_template->setFont(monospaced(13));
    templateLayout->addWidget(m_template);
    templateLayout->addWidget(new ToneLabel(QStringLiteral("Use {category} {description} {date} {time} {uuid}"),
                                            ToneLabel::Tone::secondary, ToneLabel::Size::caption));
    m_filing->addRow(m_templateRows);
    m_bindings->bindText(m_template, &AppSettings::customNamingTemplate);

    m_example = new ElidedLabel(QString(), ToneLabel::Tone::secondary, ToneLabel::Size::callout, Qt::AlignRight);
    m_example->setFont(monospaced(12));
    auto *exampleRow = new QWidget;
    auto *exampleLayout = new QHBoxLayout(exampleRow);
    exampleLayout->setContentsMargins(0, 0, 0, 0);
    exampleLayout->setSpacing(12);
    exampleLayout->addWidget(new ToneLabel(QStringLiteral("Example")));
    exampleLayout->addWidget(m_example, 1);
    m_filing->addRow(exampleRow);
    m_bindings->bindToggle(m_filing->add(new SwitchRow(QStringLiteral("Keep the original where it was saved")))->switchButton(),
                           &AppSettings::keepOriginals);
    m_bindings->bindToggle(m_filing->add(new SwitchRow(QStringLiteral("Add the label as a file tag")))->switchButton(),
                           &AppSettings::writeFinderTags);
    // The example depends on three fields, so it is worked out again on each redraw, whichever of
    // them changed. Hiding the template rows leaves the typed template stored.
    m_bindings->onRedraw([this](const AppSettings &settings) {
        redrawRoot(settings);
        m_templateRows->setVisible(settings.namingPattern == Pattern::custom);
        m_example->setText(SortingSettingsModel::exampleName(settings.folderStructure, settings.namingPattern,
                                                             settings.customNamingTemplate));
        m_filing->setEnabled(settings.organizeEnabled);
    });
}

// Walks the layout rather than the m_ruleRows hash, because the layout holds the rows in rule
// order and a hash has no order.
QList<RuleRow *> SortingSettingsPage::ruleRows() const
{
    QList<RuleRow *> rows;
    for (int index = 0; index < m_ruleLayout->count(); ++index) {
        if (auto *row = qobject_cast<RuleRow *>(m_ruleLayout->itemAt(index)->widget()))
            rows.append(row);
    }
    return rows;
}

// Tests isHidden, not isVisible: a row counts as shown unless it was hidden explicitly, so the
// answer is right even before the window is on screen.
QList<SwitchRow *> SortingSettingsPage::inputSwitches() const
{
    QList<SwitchRow *> shown = m_inputs->findChildren<SwitchRow *>();
    shown.removeIf([](const SwitchRow *row) { return row->isHidden(); });
    return shown;
}

void SortingSettingsPage::showModelAvailability(bool available)
{
    m_suggestRow->setVisible(available);
    m_modelServerLine->setVisible(!available);
    m_inputs->setFooterText(SortingSettingsModel::inputsFooter(available));
}

QString SortingSettingsPage::exampleText() const
{
    return m_example->text();
}

void SortingSettingsPage::redrawRules(const AppSettings &settings)
{
    // Rows are kept by identity: an edit redraws its row in place, so the field being typed
    // in keeps its focus and cursor; only added or removed rules make or drop rows.
    QSet<QUuid> present;
    // Position counts the rows placed so far, not the rules read: a rule repeating an earlier id
    // is skipped and takes no place, so the first one with that id is shown.
    int position = 0;
    for (const LabelRule &rule : settings.labelRules) {
        if (present.contains(rule.id))
            continue;
        present.insert(rule.id);
        RuleRow *row = m_ruleRows.value(rule.id);
        if (row) {
            row->showRule(rule);
        } else {
            row = new RuleRow(rule, m_rules);
            m_ruleRows.insert(rule.id, row);
        }
        // A new row has index -1 and is always inserted. Places before position are settled, so a
        // known row can only sit at it or further down. Going from A, B, C to C, A, B, C moves
        // from 2 to 0, after which A at 1 and B at 2 already match.
        if (m_ruleLayout->indexOf(row) != position)
            m_ruleLayout->insertWidget(position, row);
        ++position;
    }
    // Runs after the placing loop, when rows of removed rules have been pushed behind the kept
    // ones. Erasing returns the next entry, so the iterator advances by itself in that branch.
    for (auto entry = m_ruleRows.begin(); entry != m_ruleRows.end();) {
        if (present.contains(entry.key())) {
            ++entry;
            continue;
        }
        // Its own delete button may be what removed it.
        RuleRow *gone = entry.value();
        // Clearing the parent takes the row out of the layout at once, so ruleRows no longer lists
        // it; the object itself lives until control returns to the event loop.
        gone->hide();
        gone->setParent(nullptr);
        gone->deleteLater();
        entry = m_ruleRows.erase(entry);
    }
    m_hint->setVisible(settings.labelRules.isEmpty());
    m_ruleList->setVisible(!settings.labelRules.isEmpty());
}

void SortingSettingsPage::redrawRoot(const AppSettings &settings)
{
    // The row is tested too because m_drawnRoot starts out empty: an empty stored path would match
    // it, and the first row would never be made.
    if (m_rootRow && settings.organizedRootPath == m_drawnRoot)
        return;
    m_drawnRoot = settings.organizedRootPath;
    // A changed path gets a whole new row. If the chooser returns no value, nothing is written and
    // the row stays.
    auto *row = new FolderRow(m_drawnRoot, QStringLiteral("Change…"), [this] {
        if (const std::optional<QString> chosen = m_chooseFolder(QStringLiteral("Use")))
            m_bindings->store().update([&chosen](AppSettings &settings) { settings.organizedRootPath = *chosen; });
    });
    // The change may come from the old row's own button, whose callback is still running, so the
    // row is detached now and deleted later.
    if (m_rootRow) {
        m_rootRow->hide();
        m_rootRow->setParent(nullptr);
        m_rootRow->deleteLater();
    }
    m_rootRow = row;
    // Index 0 keeps the folder row above the pickers however often it is replaced.
    m_filing->insertRow(0, m_rootRow);
}
