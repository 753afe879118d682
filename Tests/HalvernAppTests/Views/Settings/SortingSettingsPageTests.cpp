/*
 * Tests the sorting page through its own widgets, with a settings store, a scripted folder chooser
 * and a fake language model around it. The common path runs from a click, a choice or a keystroke
 * on the page to the store, and the checks then read the stored value and what the page shows for
 * it. A stored value that the controls cannot show exactly has to survive until the user changes
 * it. Settings that a page is meant to open with go into the store before makePage; folder answers
 * and the model's availability can change afterwards.
 */
#include "HalvernApp/Views/Settings/SortingSettingsPage.h"

#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Settings/FolderRow.h"
#include "HalvernApp/Views/Settings/RuleRow.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include "FakeLanguageModel.h"
#include "QtPrinters.h"
#include "ScriptedFolderChooser.h"
#include "TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>


namespace {

using Category = Screenshot::Category;
using Field = LabelRule::Field;
using Structure = AppSettings::FolderStructure;
using Pattern = AppSettings::NamingPattern;

class SortingPage : public ::testing::Test
{
protected:
    void SetUp() override { m_store.setSettings(AppSettings{}); }

    void makePage(bool suggestionsAvailable = false)
    {
        m_model = std::make_shared<FakeLanguageModel>();
        m_model->available = suggestionsAvailable;
        // The page gets a function that points back at m_chooser, so a test can still fill choices
        // after this and read the prompts at the end.
        m_page = std::make_unique<SortingSettingsPage>(
            m_store,
            m_chooser.chooser(),
            m_model);
        m_page->resize(640, 1600);
        // isVisible is false for a child of a window that is not shown, so the visibility checks
        // depend on this.
        m_page->show();
    }

    // Triggers the action without opening the menu. A title that matches no entry adds nothing and
    // gives no error here, so the failure turns up in the caller's checks.
    void addPreset(const QString &title)
    {
        for (QAction *action : m_page->addRuleButton()->menu()->actions()) {
            if (action->text() == title)
                action->trigger();
        }
    }

    static void choose(QComboBox *picker, int index)
    {
        // Setting the index from code emits currentIndexChanged but not activated, which Qt keeps
        // for a choice by the user. Both are needed to act like one.
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }

    SettingsStore m_store;
    ScriptedFolderChooser m_chooser;
    std::shared_ptr<FakeLanguageModel> m_model;
    // Declared last and so destroyed first, before the model, the chooser and the store it was
    // given.
    std::unique_ptr<SortingSettingsPage> m_page;
};

TEST_F(SortingPage, storesTheSliderStepsExactlyAndLeavesAStoredValueBetweenStepsAlone)
{
    // The slider counts in steps of 0.05, so 0.62 makes 12.4 and the knob stands at 12, the place
    // of 0.60. Showing that must not write 0.60 back.
    m_store.update([](AppSettings &settings) { settings.classificationConfidenceThreshold = 0.62; });
    makePage();
    EXPECT_EQ(m_page->thresholdSlider()->value(), 12);
    EXPECT_EQ(m_page->thresholdWordLabel()->text(), QStringLiteral("Balanced"));
    EXPECT_EQ(m_store.settings().classificationConfidenceThreshold, 0.62);

    // Compared without tolerance: 12 times 0.05 would give 0.6000000000000001 and fail, so the
    // stored number has to be the double nearest to each decimal.
    const double steps[] = {0.5, 0.55, 0.6, 0.65, 0.7, 0.75, 0.8, 0.85, 0.9};
    for (int position = 10; position <= 18; ++position) {
        // setValue emits nothing when the value stays the same. Going from 12 to 10 first makes
        // every turn of the loop a real move.
        m_page->thresholdSlider()->setValue(position);
        EXPECT_EQ(m_store.settings().classificationConfidenceThreshold, steps[position - 10]);
    }
    EXPECT_EQ(m_page->thresholdWordLabel()->text(), QStringLiteral("Strict"));
}

TEST_F(SortingPage, showsAnUnofferedLayoutAsLabelThenMonthAndKeepsIt)
{
    m_store.update([](AppSettings &settings) { settings.folderStructure = Structure::categoryProjectDate; });
    makePage();

    EXPECT_EQ(m_page->layoutPicker()->currentText(), QStringLiteral("Label, then month"));
    EXPECT_EQ(m_page->exampleText(), QStringLiteral("Bug/2026-12/bug-crash-on-launch-2026-12-16.png"));
    // Closing the page is tested too: neither building it nor destroying it may store the layout
    // that the picker shows in place of the real one.
    m_page.reset();
    EXPECT_EQ(m_store.settings().folderStructure, Structure::categoryProjectDate);

    makePage();
    choose(m_page->layoutPicker(), 1);
    EXPECT_EQ(m_store.settings().folderStructure, Structure::dateCategory);
    EXPECT_EQ(m_page->exampleText(), QStringLiteral("2026-12/Bug/bug-crash-on-launch-2026-12-16.png"));
}

TEST_F(SortingPage, showsTheTemplateOnlyForACustomPatternAndFollowsItsKeystrokes)
{
    makePage();
    EXPECT_FALSE(m_page->templateField()->isVisible());
    QStringList patterns;
    for (int index = 0; index < m_page->namingPicker()->count(); ++index)
        patterns.append(m_page->namingPicker()->itemText(index));
    EXPECT_EQ(patterns, (QStringList{QStringLiteral("Describe the screenshot"), QStringLiteral("Description and date"),
                                     QStringLiteral("Date and time"), QStringLiteral("Keep the original name"),
                                     QStringLiteral("My own template")}));

    choose(m_page->namingPicker(), 4);
    ASSERT_EQ(m_store.settings().namingPattern, Pattern::custom);
    ASSERT_TRUE(m_page->templateField()->isVisible());
    EXPECT_EQ(m_page->exampleText(), QStringLiteral("Bug/2026-12/bug--crash-on-launch-2026-12-16.png"));

    m_page->templateField()->setFocus();
    // Typing replaces the selected text. Without the selection {uuid} would be added to the
    // template already there.
    m_page->templateField()->selectAll();
    QTest::keyClicks(m_page->templateField(), QStringLiteral("{uuid}"));
    EXPECT_EQ(m_store.settings().customNamingTemplate, QStringLiteral("{uuid}"));
    EXPECT_EQ(m_page->exampleText(), QStringLiteral("Bug/2026-12/3f2a9c1e.png"));
}

TEST_F(SortingPage, disablesDependentPartsWithoutChangingTheirValues)
{
    m_store.update([](AppSettings &settings) {
        settings.organizeEnabled = false;
        settings.enablePIIRedaction = false;
    });
    makePage();
    EXPECT_FALSE(m_page->filingSection()->isEnabled());
    EXPECT_TRUE(m_page->thresholdColumn()->isEnabled());

    // Done while labelling is still on: once it is off, this switch is disabled and would ignore
    // the click.
    QTest::mouseClick(m_page->organizeSwitch(), Qt::LeftButton);
    EXPECT_TRUE(m_page->filingSection()->isEnabled());

    QTest::mouseClick(m_page->labelSwitch(), Qt::LeftButton);
    EXPECT_FALSE(m_store.settings().enableClassification);
    EXPECT_FALSE(m_page->organizeSwitch()->isEnabled());
    EXPECT_FALSE(m_page->thresholdColumn()->isEnabled());
    // The filing section goes by organizeEnabled, which is still true, and not by whether its
    // switch can be used.
    EXPECT_TRUE(m_page->filingSection()->isEnabled());
    EXPECT_TRUE(m_store.settings().organizeEnabled);
    EXPECT_EQ(m_store.settings().classificationConfidenceThreshold, 0.65);

    SwitchButton *ocr = nullptr;
    // Found by title, since the row's position shifts by one when the suggestion switch is there.
    for (SwitchRow *row : m_page->inputSwitches()) {
        if (row->titleLabel()->text() == u"Read the text in screenshots")
            ocr = row->switchButton();
    }
    ASSERT_NE(ocr, nullptr);
    QTest::mouseClick(ocr, Qt::LeftButton);
    EXPECT_FALSE(m_page->redactionSwitch()->isEnabled());
    QTest::mouseClick(ocr, Qt::LeftButton);
    EXPECT_TRUE(m_page->redactionSwitch()->isEnabled());
    EXPECT_FALSE(m_page->redactionSwitch()->isChecked());
    EXPECT_FALSE(m_store.settings().enablePIIRedaction);
}

TEST_F(SortingPage, offersTheModelSuggestionsOnlyWhereTheModelAnswers)
{
    // Suggestions are on by default, so storing false beforehand shows whether a page that lacks
    // the switch overwrites the choice.
    m_store.update([](AppSettings &settings) { settings.suggestWithAppleIntelligence = false; });
    makePage(false);
    QStringList titles;
    for (const SwitchRow *row : m_page->inputSwitches())
        titles.append(row->titleLabel()->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Learn from the screenshots you label"),
                                   QStringLiteral("Read the text in screenshots"), QStringLiteral("Flag emails, keys, and tokens")}));
    EXPECT_EQ(m_page->inputsSection()->footerText(),
              QStringLiteral("When you label a screenshot, new ones that look the same get that label too. All of this runs "
                             "on this computer."));
    EXPECT_FALSE(m_store.settings().suggestWithAppleIntelligence);

    EXPECT_FALSE(m_page->modelServerLine()->isHidden());

    makePage(true);
    EXPECT_EQ(m_page->inputSwitches().size(), 4);
    EXPECT_EQ(m_page->inputSwitches()[1]->titleLabel()->text(), QStringLiteral("Suggest labels with the on-device model"));
    EXPECT_TRUE(m_page->modelServerLine()->isHidden());
}

TEST_F(SortingPage, showsTheSuggestionSwitchAsTheModelServerComesAndGoes)
{
    const QString serverLine = QStringLiteral("Label suggestions and the reading of unsure documents need a local model "
                                              "server, such as Ollama, running on this computer.");
    makePage(false);
    ASSERT_EQ(m_page->inputSwitches().size(), 3);
    EXPECT_EQ(m_page->modelServerLine()->text(), serverLine);

    m_model->becomeAvailable(true);
    // Lets the page take in the change before its rows are counted. The rows are then asked for
    // anew each time, as a pointer from before may be stale.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_page->inputSwitches().size(), 4);
    EXPECT_TRUE(m_page->inputSwitches()[1]->switchButton()->isChecked());
    EXPECT_TRUE(m_page->modelServerLine()->isHidden());
    EXPECT_TRUE(m_page->inputsSection()->footerText().contains(QStringLiteral("The on-device model only suggests")));

    QTest::mouseClick(m_page->inputSwitches()[1]->switchButton(), Qt::LeftButton);
    EXPECT_FALSE(m_store.settings().suggestWithAppleIntelligence);
    // The switch goes away together with the server, but the choice made on it has to stay stored.
    m_model->becomeAvailable(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_page->inputSwitches().size(), 3);
    EXPECT_FALSE(m_page->modelServerLine()->isHidden());
    EXPECT_FALSE(m_page->inputsSection()->footerText().contains(QStringLiteral("on-device model")));
    EXPECT_FALSE(m_store.settings().suggestWithAppleIntelligence);
}

TEST_F(SortingPage, storesAChosenRootAsPickedAndMakesNoFolder)
{
    makePage();
    ASSERT_EQ(m_page->rootRow()->path(), QStringLiteral("~/Pictures/Tallowin"));
    // The first click gets a cancel and the second a path. The cancelled one records its prompt
    // too, hence two entries below.
    m_chooser.choices = {std::nullopt, QStringLiteral("~/Sorted/Shots")};

    QTest::mouseClick(m_page->rootRow()->button(), Qt::LeftButton);
    EXPECT_EQ(m_store.settings().organizedRootPath, QStringLiteral("~/Pictures/Tallowin"));
    QTest::mouseClick(m_page->rootRow()->button(), Qt::LeftButton);

    EXPECT_EQ(m_chooser.prompts, (QStringList{QStringLiteral("Use"), QStringLiteral("Use")}));
    // The path is stored with its tilde as picked, so the folder check below has to spell out the
    // home directory.
    EXPECT_EQ(m_store.settings().organizedRootPath, QStringLiteral("~/Sorted/Shots"));
    EXPECT_EQ(m_page->rootRow()->path(), QStringLiteral("~/Sorted/Shots"));
    EXPECT_FALSE(QDir(TestEnvironment::home() + QStringLiteral("/Sorted")).exists());
}

TEST_F(SortingPage, addsPresetRulesAndHidesTheHint)
{
    makePage();
    EXPECT_TRUE(m_page->rulesHint()->isVisible());
    QStringList presets;
    for (QAction *action : m_page->addRuleButton()->menu()->actions())
        presets.append(action->text());
    EXPECT_EQ(presets, (QStringList{QStringLiteral("Link contains…"), QStringLiteral("App is…"),
                                    QStringLiteral("Window title contains…"), QStringLiteral("Text contains…")}));

    addPreset(QStringLiteral("Link contains…"));

    EXPECT_FALSE(m_page->rulesHint()->isVisible());
    ASSERT_EQ(m_page->ruleRows().size(), 1);
    const LabelRule rule = m_store.settings().labelRules.constFirst();
    EXPECT_EQ(rule.field, Field::link);
    EXPECT_EQ(rule.words, QStringLiteral("youtube.com"));
    EXPECT_EQ(rule.category, Category::reference);
    EXPECT_TRUE(rule.isEnabled);
    const RuleRow *row = m_page->ruleRows().constFirst();
    EXPECT_TRUE(row->enabledBox()->isChecked());
    EXPECT_EQ(row->opacity(), 1.0);
    EXPECT_EQ(row->verb()->text(), QStringLiteral("has"));
    EXPECT_EQ(row->labelPicker()->currentText(), QStringLiteral("Reference"));
    EXPECT_EQ(row->deleteButton()->toolTip(), QStringLiteral("Delete this rule"));
}

TEST_F(SortingPage, deletesRulesByIdentityKeepingTheOthersInOrder)
{
    makePage();
    addPreset(QStringLiteral("Text contains…"));
    // The same preset a second time: the ids are what tells the twins apart, so deletion has to go
    // by them.
    addPreset(QStringLiteral("Text contains…"));
    const QList<LabelRule> twins = m_store.settings().labelRules;
    ASSERT_EQ(twins.size(), 2);
    EXPECT_NE(twins[0].id, twins[1].id);
    QTest::mouseClick(m_page->ruleRows()[0]->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(m_store.settings().labelRules.size(), 1);
    EXPECT_EQ(m_store.settings().labelRules[0].id, twins[1].id);

    addPreset(QStringLiteral("App is…"));
    addPreset(QStringLiteral("Window title contains…"));
    // Kept from before the deletion, to compare ids with. The list holds the remaining text rule,
    // the app rule and the window rule, so index 1 removes the app rule.
    const QList<LabelRule> three = m_store.settings().labelRules;
    QTest::mouseClick(m_page->ruleRows()[1]->deleteButton(), Qt::LeftButton);
    // Widgets given to deleteLater go when their DeferredDelete event is handled, and
    // processEvents outside an event loop leaves those waiting, so they are sent by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QList<LabelRule> left = m_store.settings().labelRules;
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].id, three[0].id);
    EXPECT_EQ(left[1].id, three[2].id);
    ASSERT_EQ(m_page->ruleRows().size(), 2);
    EXPECT_EQ(m_page->ruleRows()[0]->id(), three[0].id);
    EXPECT_EQ(m_page->ruleRows()[1]->id(), three[2].id);

    QTest::mouseClick(m_page->ruleRows()[0]->deleteButton(), Qt::LeftButton);
    // The rows are read again here: after the first click the last rule has moved up to index 0.
    QTest::mouseClick(m_page->ruleRows()[0]->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(m_page->rulesHint()->isVisible());
}

TEST_F(SortingPage, editsADisabledRuleAndDimsIt)
{
    makePage();
    addPreset(QStringLiteral("Text contains…"));
    RuleRow *row = m_page->ruleRows().constFirst();

    QTest::mouseClick(row->enabledBox(), Qt::LeftButton);
    EXPECT_FALSE(m_store.settings().labelRules[0].isEnabled);
    EXPECT_DOUBLE_EQ(row->opacity(), 0.55);

    choose(row->fieldPicker(), row->fieldPicker()->findText(QStringLiteral("App")));
    EXPECT_EQ(m_store.settings().labelRules[0].field, Field::app);
    EXPECT_EQ(row->verb()->text(), QStringLiteral("is"));
    choose(row->labelPicker(), row->labelPicker()->findText(QStringLiteral("Interface")));
    EXPECT_EQ(m_store.settings().labelRules[0].category, Category::ui);
    choose(row->fieldPicker(), row->fieldPicker()->findText(QStringLiteral("Window title")));
    EXPECT_EQ(row->verb()->text(), QStringLiteral("has"));
    QStringList fields;
    for (int index = 0; index < row->fieldPicker()->count(); ++index)
        fields.append(row->fieldPicker()->itemText(index));
    EXPECT_EQ(fields, (QStringList{QStringLiteral("Text in the screenshot"), QStringLiteral("Link"), QStringLiteral("App"),
                                   QStringLiteral("Window title"), QStringLiteral("File name")}));
    EXPECT_EQ(row->labelPicker()->count(), 12);
}

TEST_F(SortingPage, storesWordsAsTypedAndKeepsTheFieldFocusedWhileTyping)
{
    makePage();
    addPreset(QStringLiteral("Text contains…"));
    RuleRow *row = m_page->ruleRows().constFirst();
    QLineEdit *words = row->wordsField();
    m_page->activateWindow();
    // focusWidget gives null while the application has no active window, so the focus checks below
    // would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    words->setFocus();
    words->selectAll();
    // Empties the preset's words. The rule has to stay in place with no words, as its row is used
    // further on.
    QTest::keyClick(words, Qt::Key_Backspace);

    QTest::keyClicks(words, QStringLiteral("Invoi"));
    // A row built anew on each keystroke would take the focus and the cursor with it. The cursor
    // stands at 5, after the five letters typed.
    EXPECT_EQ(m_page->ruleRows().constFirst(), row);
    EXPECT_EQ(QApplication::focusWidget(), words);
    EXPECT_EQ(words->cursorPosition(), 5);
    QTest::keyClicks(words, QStringLiteral("ce ,  RECEIPT"));

    EXPECT_EQ(m_store.settings().labelRules[0].words, QStringLiteral("Invoice ,  RECEIPT"));
    EXPECT_EQ(QApplication::focusWidget(), words);
}

TEST_F(SortingPage, keepsAStoredLabelThePickerDoesNotOffer)
{
    LabelRule odd;
    odd.field = Field::app;
    odd.words = QStringLiteral("Slack");
    odd.category = Category::unknown;
    m_store.update([&odd](AppSettings &settings) { settings.labelRules = {odd}; });
    makePage();

    RuleRow *row = m_page->ruleRows().constFirst();
    // -1 is the picker's empty state. Falling back to the first entry would show a label that is
    // not stored.
    EXPECT_EQ(row->labelPicker()->currentIndex(), -1);
    row->wordsField()->end(false);
    QTest::keyClicks(row->wordsField(), QStringLiteral("!"));
    EXPECT_EQ(m_store.settings().labelRules[0].category, Category::unknown);
    EXPECT_EQ(m_store.settings().labelRules[0].words, QStringLiteral("Slack!"));
}

TEST_F(SortingPage, followsRuleChangesMadeElsewhereInPlace)
{
    makePage();
    addPreset(QStringLiteral("App is…"));
    RuleRow *row = m_page->ruleRows().constFirst();
    const QUuid id = row->id();

    // These calls go past the row's widgets, so the row has to take over the new words and state
    // from the rule with its id.
    m_page->rules().setWords(id, QStringLiteral("Sketch"));
    m_page->rules().setEnabled(id, false);

    EXPECT_EQ(m_page->ruleRows().constFirst(), row);
    EXPECT_EQ(row->wordsField()->text(), QStringLiteral("Sketch"));
    EXPECT_FALSE(row->enabledBox()->isChecked());
}

}
