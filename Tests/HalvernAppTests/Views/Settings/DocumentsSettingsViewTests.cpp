/*
 * Drives the documents settings page through its real widgets and checks both the text and
 * controls it shows and the settings it stores. The fixture builds the page over a SettingsStore
 * and a set of replaced seams that answer from, or record into, the fixture's own members. A test
 * therefore prepares the store and those members first, calls makePage, then clicks or types and
 * reads back the page, the store and the counters. Relearning is held on a semaphore, so that its
 * halfway state can be looked at before it is allowed to end.
 */
#include "HalvernApp/Views/Settings/DocumentsSettingsView.h"

#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Settings/PermissionRow.h"
#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Numbers the rules from 0, so the single rule of profileWith(1) equals the first rule of any
// longer profile; a later test compares a row title that way. Evidence of 3 is what the page words
// as "From 3 of your files".
FilingProfile profileWith(int ruleCount)
{
    FilingProfile profile;
    for (int index = 0; index < ruleCount; ++index) {
        LearnedRule rule;
        rule.basis = LearnedRule::Basis::sender;
        rule.key = QStringLiteral("Sender %1").arg(index);
        rule.kind = DocKind::invoice;
        rule.folder = QDir::homePath() + QStringLiteral("/Documents/S%1").arg(index);
        rule.evidence = 3;
        profile.rules.append(rule);
    }
    return profile;
}

class DocumentsPage : public ::testing::Test
{
protected:
    // Gives each test default settings to start from, whatever the store held once constructed.
    void SetUp() override { m_store.setSettings(AppSettings{}); }

    // Builds and shows the page from the current state of the store and the fixture. The seams
    // capture this and look at the members when they are called, not when they are made. A second
    // call constructs the new page before the old one is destroyed, so both exist over the same
    // store for a moment.
    void makePage(std::optional<FilingProfile> profile = {}, QList<CloudFolders::Drive> drives = {})
    {
        // Seams not replaced below keep their system behaviour.
        DocumentsSettingsModel::Seams seams = DocumentsSettingsModel::systemSeams([](const QString &) { return std::nullopt; });
        seams.restartWatching = [this] { ++m_restarts; };
        // The semaphore starts at zero, so this blocks until a test releases a permit. It has to
        // run off the test's thread: the click that starts it returns before the release is made.
        seams.relearn = [this](const AppSettings &) {
            m_relearnMayEnd.acquire();
            return m_learned;
        };
        seams.rereadIfRulesChanged = [this](bool force) { m_rereads.append(force); };
        seams.remindersBlocked = [this] { return m_remindersBlocked; };
        // Every path counts as listable unless a test names it, and that includes paths that do
        // not exist.
        seams.canList = [this](const QString &path) { return !m_unlistable.contains(path); };
        seams.revealer = [](const QString &) {};
        // A fixed folder makes the commands offered by the copy buttons predictable, such as
        // /opt/tallowin/bin/brenwick.
        seams.programFolder = QStringLiteral("/opt/tallowin/bin");
        m_page = std::make_unique<DocumentsSettingsView>(new DocumentsSettingsModel(m_store, seams, drives, profile), m_store);
        m_page->resize(560, 1600);
        // Children of a window that was not shown report isVisible() as false, so the visibility
        // checks need this.
        m_page->show();
    }

    SettingsStore m_store;
    TestFolder m_folder;
    int m_restarts = 0;
    QSemaphore m_relearnMayEnd;
    FilingProfile m_learned;
    // Holds the force flag of each call, so one comparison checks both how often a reread was
    // asked for and how.
    QList<bool> m_rereads;
    bool m_remindersBlocked = false;
    QStringList m_unlistable;
    // Declared last and so destroyed first, while the store and the members used by the seams
    // still exist.
    std::unique_ptr<DocumentsSettingsView> m_page;
};

TEST_F(DocumentsPage, showsTheSectionsInOrder)
{
    makePage();

    QList<SettingsSection *> sections;
    // findChildren follows the object tree, not the layout, so the sections are filtered by
    // visibility here and ordered by position below.
    for (SettingsSection *section : m_page->findChildren<SettingsSection *>()) {
        if (section->isVisibleTo(m_page.get()))
            sections.append(section);
    }
    // A section's own y is relative to its parent. Mapping to the page puts every section in one
    // coordinate system before they are compared.
    std::ranges::sort(sections, {}, [this](const SettingsSection *section) { return section->mapTo(m_page.get(), QPoint()).y(); });
    QStringList ordered;
    for (const SettingsSection *section : sections)
        ordered.append(section->headerText());
    // The first section has no header, hence the leading empty string.
    EXPECT_EQ(ordered, (QStringList{QString(), QStringLiteral("Your System"), QStringLiteral("Folders"),
                                    QStringLiteral("Synced Drives"), QStringLiteral("Reminders"), QStringLiteral("AI Tools")}));
}

TEST_F(DocumentsPage, documentsOffDisablesOnlyFilingNewArrivals)
{
    makePage();

    QTest::mouseClick(m_page->documentsSwitch(), Qt::LeftButton);

    EXPECT_FALSE(m_store.settings().documentsEnabled);
    EXPECT_FALSE(m_page->autoFileSwitch()->isEnabled());
    // The naming controls stay usable with documents off; the automatic filing switch is the one
    // that goes grey.
    EXPECT_TRUE(m_page->patternField()->isEnabled());
    EXPECT_TRUE(m_page->dateRow()->switchButton()->isEnabled());
    // Turning documents off is stored without calling the restart seam.
    EXPECT_EQ(m_restarts, 0);
}

TEST_F(DocumentsPage, theExampleFollowsEachKeystrokeAndTheDateSwitch)
{
    makePage();
    // Kept to compare with the example shown once the field has been emptied again.
    const QString plain = m_page->patternRow()->detail();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("Like Uber receipt $23.40.pdf.")));

    // The pattern is stored and the example redrawn as keys arrive, without Return or a change of
    // focus. "{year}" gives 2026.pdf, and adding " {sender}" gives 2026 Uber.pdf.
    QTest::keyClicks(m_page->patternField(), QStringLiteral("{year}"));
    EXPECT_EQ(m_store.settings().namePattern, QStringLiteral("{year}"));
    EXPECT_TRUE(m_page->patternRow()->detail().startsWith(QStringLiteral("Like 2026.pdf.")));
    QTest::keyClicks(m_page->patternField(), QStringLiteral(" {sender}"));
    EXPECT_TRUE(m_page->patternRow()->detail().startsWith(QStringLiteral("Like 2026 Uber.pdf.")));

    // Selecting everything and deleting it stores an empty pattern. The example then falls back to
    // the placeholder's pattern: sender Uber, kind receipt, amount $23.40.
    QTest::keyClick(m_page->patternField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_page->patternField(), Qt::Key_Backspace);
    EXPECT_TRUE(m_store.settings().namePattern.isEmpty());
    EXPECT_EQ(m_page->patternRow()->detail(), plain);
    EXPECT_EQ(m_page->patternField()->placeholderText(), QStringLiteral("{sender} {kind} {amount}"));

    // The date goes after the name and before the extension, and both rows must show it.
    QTest::mouseClick(m_page->dateRow()->switchButton(), Qt::LeftButton);
    EXPECT_EQ(m_page->dateRow()->detail(), QStringLiteral("Uber receipt $23.40 2026-11-03"));
    EXPECT_TRUE(m_page->patternRow()->detail().startsWith(QStringLiteral("Like Uber receipt $23.40 2026-11-03.pdf.")));
    EXPECT_EQ(m_restarts, 0);
}

TEST_F(DocumentsPage, learningOffShowsOnlyTheSwitch)
{
    const QString documents = QDir::homePath() + QStringLiteral("/Documents");
    // The folder has to exist: a refused folder that is missing gets no blocked row, as the next
    // test shows.
    QDir().mkpath(documents);
    m_unlistable = {documents};
    // Stored before the page is built, so this checks the first layout and not a later update.
    m_store.update([](AppSettings &settings) { settings.learnFromMyFolders = false; });
    makePage(profileWith(3));

    // Three rules and an unreadable folder are waiting, yet the section holds just the switch's
    // row.
    EXPECT_EQ(m_page->systemSection()->rowCount(), 1);
    EXPECT_TRUE(m_page->ruleRows().isEmpty());
    EXPECT_TRUE(m_page->blockedRows().isEmpty());
    EXPECT_EQ(m_page->learnAgainButton(), nullptr);

    // Turning learning on brings out the rules of the profile given at the start, on the same
    // page.
    QTest::mouseClick(m_page->learnSwitch(), Qt::LeftButton);
    EXPECT_EQ(m_page->ruleRows().size(), 3);
    EXPECT_EQ(m_page->blockedRows().size(), 1);
    EXPECT_NE(m_page->learnAgainButton(), nullptr);
}

TEST_F(DocumentsPage, showsTwelveRulesAndAFolderInBothListsOnce)
{
    const QString desktop = QDir::homePath() + QStringLiteral("/Desktop");
    QDir().mkpath(desktop);
    // Both paths are refused by canList, but ~/Missing is not created, so one blocked row is
    // expected and not two.
    m_unlistable = {desktop, QDir::homePath() + QStringLiteral("/Missing")};
    m_store.update([](AppSettings &settings) { settings.documentFolders.append(QStringLiteral("~/Missing")); });
    makePage(profileWith(15));

    // Of the 15 rules given, the page lists 12.
    ASSERT_EQ(m_page->ruleRows().size(), 12);
    EXPECT_EQ(m_page->ruleRows().constFirst()->titleLabel()->text(), profileWith(1).rules.constFirst().title());
    EXPECT_EQ(m_page->ruleRows().constFirst()->detail(), QStringLiteral("From 3 of your files"));
    EXPECT_EQ(m_page->noRulesLabel(), nullptr);
    ASSERT_EQ(m_page->blockedRows().size(), 1);
    EXPECT_EQ(m_page->blockedRows().constFirst()->text(), QStringLiteral("Can't read ~/Desktop. Check its permissions."));
    // The profile keeps its default style, so there is no learned style to offer.
    EXPECT_EQ(m_page->nameStyleRow(), nullptr);
}

TEST_F(DocumentsPage, learnAgainShowsLearningThenTheNewRulesAndOneForcedReread)
{
    // What the relearn seam will hand back. It is set before the click because the seam reads it
    // from another thread.
    m_learned = profileWith(2);
    m_learned.style.separator = QStringLiteral("_");
    m_learned.style.lowercase = true;
    makePage(FilingProfile{});
    ASSERT_NE(m_page->noRulesLabel(), nullptr);
    EXPECT_EQ(m_page->noRulesLabel()->text(),
              QStringLiteral("No habits found yet. Keep a few files in folders of your own and they will show here."));

    // The relearn is now held at the semaphore, so the checks up to the release see the page in
    // its learning state.
    QTest::mouseClick(m_page->learnAgainButton(), Qt::LeftButton);
    EXPECT_EQ(m_page->learnAgainButton()->text(), QStringLiteral("Learning…"));
    EXPECT_FALSE(m_page->learnAgainButton()->isEnabled());
    EXPECT_EQ(m_page->noRulesLabel()->text(), QStringLiteral("Reading your folders…"));
    // One permit lets exactly one relearn finish.
    m_relearnMayEnd.release();

    // The result comes back through the event loop, which qWaitFor keeps running; a plain check
    // here would be too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_page->ruleRows().size() == 2; }, 5000));
    EXPECT_EQ(m_page->learnAgainButton()->text(), QStringLiteral("Learn Again"));
    EXPECT_TRUE(m_page->learnAgainButton()->isEnabled());
    // One entry, and it is true: a single reread that was forced.
    EXPECT_EQ(m_rereads, QList<bool>{true});
    ASSERT_NE(m_page->nameStyleRow(), nullptr);
    // The learned underscore and lowercase turn "Uber receipt $23.40" into "uber_receipt_$23.40".
    // The row shows both forms so that the user can compare them.
    EXPECT_EQ(m_page->nameStyleRow()->detail(),
              QStringLiteral("Your files often look like uber_receipt_$23.40. Off: Uber receipt $23.40"));

    QTest::mouseClick(m_page->nameStyleRow()->switchButton(), Qt::LeftButton);
    EXPECT_TRUE(m_store.settings().useLearnedNameStyle);
    EXPECT_TRUE(m_page->nameStyleRow()->switchButton()->isChecked());
}

TEST_F(DocumentsPage, removingAFolderListedTwiceDropsBothWithOneRestart)
{
    m_store.update([](AppSettings &settings) {
        settings.documentFolders = {QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop"), QStringLiteral("~/Downloads")};
    });
    makePage();
    ASSERT_EQ(m_page->folderRemoveButtons().size(), 3);
    EXPECT_EQ(m_page->filedIntoLabel()->text(), QStringLiteral("~/Documents/Filed"));

    // The first button belongs to one of the two ~/Downloads entries. Removal goes by path, so
    // both go and ~/Desktop stays, with one restart for the whole change.
    QTest::mouseClick(m_page->folderRemoveButtons().constFirst(), Qt::LeftButton);

    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(m_store.settings().documentFolders, QStringList{QStringLiteral("~/Desktop")});
    EXPECT_EQ(m_page->folderRemoveButtons().size(), 1);
}

TEST_F(DocumentsPage, saysUnderADocumentFolderWhyItCannotBeWatched)
{
    // The link's target is not created, which makes the link dangle as it would with an unplugged
    // disk.
    ASSERT_TRUE(QFile::link(m_folder.filePath("unplugged/Downloads"), m_folder.filePath("Downloads")));
    m_store.update([this](AppSettings &settings) {
        settings.documentFolders = {QStringLiteral("~/Desktop"), m_folder.filePath("Downloads")};
    });
    makePage();

    QStringList warnings;
    for (const ToneLabel *label : m_page->findChildren<ToneLabel *>())
        if (label->text().startsWith("Not watched: "))
            warnings.append(label->text());
    // A single warning is expected: ~/Desktop gets none, and the text names the link's target, not
    // the link.
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Not watched: it is a link to %1, which is missing.")
                                        .arg(m_folder.filePath("unplugged/Downloads"))});
}

TEST_F(DocumentsPage, drivesShowAsSwitchesOrAsTheNoDrivesText)
{
    makePage();
    EXPECT_TRUE(m_page->driveSwitches().isEmpty());
    ASSERT_NE(m_page->noDrivesLabel(), nullptr);
    EXPECT_EQ(m_page->noDrivesLabel()->text(), QStringLiteral("No Dropbox, Google Drive, OneDrive or Box folder on this computer."));

    const CloudFolders::Drive box{QStringLiteral("Box (Work)"), QStringLiteral("/home/al/Box-Work")};
    // The path is stored twice on purpose: it must give one switch, and turning that off must
    // remove both entries.
    m_store.update([&](AppSettings &settings) { settings.syncedFolders = {box.path, box.path}; });
    makePage({}, {box});
    ASSERT_EQ(m_page->driveSwitches().size(), 1);
    EXPECT_EQ(m_page->noDrivesLabel(), nullptr);
    EXPECT_TRUE(m_page->driveSwitches().constFirst()->isChecked());

    QTest::mouseClick(m_page->driveSwitches().constFirst(), Qt::LeftButton);
    EXPECT_TRUE(m_store.settings().syncedFolders.isEmpty());
    EXPECT_FALSE(m_page->driveSwitches().constFirst()->isChecked());
    // The counter runs across both pages, so the one restart comes from the click and not from the
    // store update before it.
    EXPECT_EQ(m_restarts, 1);
}

TEST_F(DocumentsPage, theDaysStepperMovesBySevenWithinItsBounds)
{
    makePage();
    QSpinBox *days = m_page->daysStepper();
    EXPECT_EQ(days->value(), 30);

    // Starting from 30, one step up gives 37 and two steps down give 23, each stored at once.
    days->stepUp();
    EXPECT_EQ(m_store.settings().remindBeforeExpiryDays, 37);
    EXPECT_EQ(m_page->daysRow()->titleLabel()->text(), QStringLiteral("Remind 37 days before an ID or warranty ends"));
    days->stepDown();
    days->stepDown();
    EXPECT_EQ(m_store.settings().remindBeforeExpiryDays, 23);
    EXPECT_EQ(days->minimum(), 7);
    EXPECT_EQ(days->maximum(), 120);

    // A stored value above the maximum is shown as 120 but must not be written back, so just
    // looking at the page leaves the 200 alone.
    m_store.update([](AppSettings &settings) { settings.remindBeforeExpiryDays = 200; });
    EXPECT_EQ(days->value(), 120);
    EXPECT_EQ(m_store.settings().remindBeforeExpiryDays, 200);

    // Without bill reminders the number of days has no effect, so the stepper is disabled.
    QTest::mouseClick(m_page->billsSwitch(), Qt::LeftButton);
    EXPECT_FALSE(days->isEnabled());
}

TEST_F(DocumentsPage, warnsOfBlockedRemindersOnlyWithBillRemindersOn)
{
    m_remindersBlocked = true;
    makePage();
    EXPECT_TRUE(m_page->remindersWarning()->isVisible());
    EXPECT_EQ(m_page->remindersWarning()->text(),
              QStringLiteral("Tallowin can't write its reminders file, so no reminders are being added."));

    // The reminders file is still blocked at this point; the warning goes because no reminders are
    // wanted.
    QTest::mouseClick(m_page->billsSwitch(), Qt::LeftButton);
    EXPECT_FALSE(m_page->remindersWarning()->isVisible());

    m_remindersBlocked = false;
    makePage();
    EXPECT_FALSE(m_page->remindersWarning()->isVisible());
}

TEST_F(DocumentsPage, aCopyButtonSetsTheClipboardAndTakesCopiedOver)
{
    makePage();
    QPushButton *code = m_page->copyButton(QStringLiteral("code"));
    QPushButton *json = m_page->copyButton(QStringLiteral("json"));
    // The tooltip holds the exact text that is copied, so it also serves as the expected clipboard
    // content below.
    EXPECT_EQ(code->toolTip(), QStringLiteral(R"(claude mcp add tallowin -- "/opt/tallowin/bin/brenwick")"));
    EXPECT_EQ(json->toolTip(), QStringLiteral(R"("tallowin": { "command": "/opt/tallowin/bin/brenwick" })"));

    QTest::mouseClick(code, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code->toolTip());
    EXPECT_EQ(code->text(), QStringLiteral("Copied"));
    EXPECT_EQ(json->text(), QStringLiteral("Copy Setup"));

    // One button at a time says "Copied": using the second puts the first back to "Copy Setup".
    QTest::mouseClick(json, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), json->toolTip());
    EXPECT_EQ(code->text(), QStringLiteral("Copy Setup"));
    EXPECT_EQ(json->text(), QStringLiteral("Copied"));
}

}
