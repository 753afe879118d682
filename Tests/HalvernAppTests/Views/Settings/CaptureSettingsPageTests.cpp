/*
 * Drives the capture settings page with real mouse clicks and checks the settings store, the
 * preferences and the outside effects that follow. A fixture supplies the store, a test folder and
 * replacements for the folder chooser, the gsettings run, the restart and the reveal action, each
 * of which records its use or gives a scripted answer. Tests set up those answers and the stored
 * settings first, then build the page, then press. Work on the screenshot tool and the
 * accessibility question finishes off the main thread, so its results are read only after the
 * event loop has run.
 */
#include "HalvernApp/Views/Settings/CaptureSettingsPage.h"

#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Screenshots/CaptureService.h"
#include "HalvernApp/Settings/SettingsPaths.h"
#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Settings/FolderRow.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include "QtPrinters.h"
#include "ScriptedFolderChooser.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "HalvernApp/Style/AppPalette.h"

#include <QApplication>

#include <gtest/gtest.h>


namespace {

// Holds the state a page works on, apart from the page itself, so makePage can be called again
// within a test and the new page starts from what the earlier one stored.
class CapturePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from default settings, with an inbox inside the test folder that is watched
        // second. The inbox directory is not created here; tests about making or revealing it
        // depend on that.
        m_store.update([this](AppSettings &settings) {
            settings = AppSettings{};
            settings.screenshotLocation = m_folder.filePath(QStringLiteral("Inbox"));
            settings.watchedFolders = {QStringLiteral("~/Desktop"), settings.screenshotLocation};
        });
        // An empty schema file is enough for GNOME Screenshot to be found, as the location is
        // given this directory to search in makePage.
        m_folder.write(QStringLiteral("schemas/org.gnome.gnome-screenshot.gschema.xml"), "<schemalist/>");
    }

    // Builds and shows a page from the current fixture state. The desktop name decides whether the
    // screenshot tool can be changed: "GNOME" offers the button, while "KDE" gives only an
    // explanatory line.
    void makePage(const QString &desktop = QStringLiteral("GNOME"))
    {
        m_location = std::make_unique<GnomeScreenshotLocation>(
            [this](const QString &program, const QStringList &arguments, int) {
                // On a pool thread: only what the test wrote before the press is read.
                m_calls.append(program + u' ' + arguments.join(u' '));
                // Looked up at the moment of the call, so it tells whether the inbox was made
                // before gsettings ran and not merely by the end of the test.
                m_inboxExistedAtCall = QFileInfo(m_expectedInbox).isDir();
                return m_outcome;
            },
            QStringLiteral("/usr/bin/gsettings"), desktop, QStringList{m_folder.filePath(QStringLiteral("schemas"))});
        // The accessibility answer is copied into its callback when the page is made, so the
        // worker thread asking for it never touches the fixture. A test has to set m_accessibility
        // before makePage; a later change does not reach that page.
        CaptureSettingsModel::Seams seams{[this] { ++m_restarts; },
                                          m_chooser.chooser(),
                                          m_location.get(), m_defaults.get(),
                                          [this](const QString &path) { m_revealed.append(path); },
                                          [accessibility = m_accessibility] { return accessibility; }};
        m_page = std::make_unique<CaptureSettingsPage>(new CaptureSettingsModel(m_store, seams), m_store);
        m_page->resize(520, 900);
        // Shown because the tests check isVisible, which is false for a child of a window that is
        // not shown.
        m_page->show();
    }

    // The paths in the order of the rows on the page, which can be fewer than the stored entries,
    // since several spellings of a folder share one row.
    QStringList rowPaths() const
    {
        QStringList paths;
        for (const FolderRow *row : m_page->watchedRows())
            paths.append(row->path());
        return paths;
    }

    // The tool's setting is written on a pool thread; the page hears back through the loop.
    bool settled()
    {
        // Runs the event loop until the tool leaves the working state, or gives false after 5
        // seconds. It returns at once when no work is under way, so it belongs after the press.
        return QTest::qWaitFor([this] { return m_page->model()->toolState() != CaptureSettingsModel::ToolState::working; }, 5000);
    }

    // Counts the store's change signals while the action runs. The spy goes away on return, so
    // only changes made before the action ends are counted; a save put off to the event loop would
    // not be.
    int savesDuring(const std::function<void()> &action)
    {
        QSignalSpy saves(&m_store, &SettingsStore::settingsChanged);
        action();
        return int(saves.count());
    }

    SettingsStore m_store;
    TestFolder m_folder;
    BrowserAddressReader::Accessibility m_accessibility = BrowserAddressReader::Accessibility::on;
    // Opened inside the test folder, so m_folder has to be declared before it: members are
    // initialised in the order of declaration.
    std::unique_ptr<UserDefaults> m_defaults = UserDefaults::atPath(m_folder.filePath(QStringLiteral("defaults.conf")));
    std::unique_ptr<GnomeScreenshotLocation> m_location;
    // A normal exit with code 0 is the success case. It is read when the program is run, so a test
    // for failure replaces it before the press.
    ProgramRun m_outcome{ProgramRun::Outcome::exited, 0, {}};
    QStringList m_calls;
    bool m_inboxExistedAtCall = false;
    QString m_expectedInbox;
    ScriptedFolderChooser m_chooser;
    QStringList m_revealed;
    int m_restarts = 0;
    // Declared last and so destroyed first, while the store, preferences and location that the
    // page was given still exist.
    std::unique_ptr<CaptureSettingsPage> m_page;
};

TEST_F(CapturePage, showsOnlyTheAddButtonForNoWatchedFolders)
{
    m_store.update([](AppSettings &settings) { settings.watchedFolders.clear(); });
    makePage();

    EXPECT_TRUE(m_page->watchedRows().isEmpty());
    EXPECT_TRUE(m_page->addButton()->isVisible());
    EXPECT_EQ(m_page->addButton()->text(), QStringLiteral("Add a folder…"));
}

TEST_F(CapturePage, removesEveryEntryOfAFolderWithOneSaveAndOneRestart)
{
    m_store.update([](AppSettings &settings) {
        // The duplicate is deliberate: three entries give two rows, and one press on the first row
        // must take out both copies of the Desktop.
        settings.watchedFolders = {QStringLiteral("~/Desktop"), QStringLiteral("~/Pictures"), QStringLiteral("~/Desktop")};
    });
    makePage();
    ASSERT_EQ(rowPaths(), (QStringList{QStringLiteral("~/Desktop"), QStringLiteral("~/Pictures")}));

    const int saves = savesDuring([&] { QTest::mouseClick(m_page->watchedRows().constFirst()->button(), Qt::LeftButton); });

    // Removing the copies one at a time would save and restart once for each.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(m_store.settings().watchedFolders, QStringList{QStringLiteral("~/Pictures")});
    EXPECT_EQ(rowPaths(), QStringList{QStringLiteral("~/Pictures")});
}

TEST_F(CapturePage, saysUnderAFolderWhyItCannotBeWatched)
{
    QDir().mkpath(m_folder.filePath("disk/Shots"));
    ASSERT_TRUE(QFile::link(m_folder.filePath("disk/Shots"), m_folder.filePath("Shots")));
    // The target is never made, so this link dangles. The link above it has a real directory
    // behind it.
    ASSERT_TRUE(QFile::link(m_folder.filePath("unplugged/Shots"), m_folder.filePath("Gone")));
    m_store.update([this](AppSettings &settings) {
        settings.watchedFolders = {m_folder.filePath("Shots"), m_folder.filePath("Gone")};
    });
    makePage();

    const QList<FolderRow *> rows = m_page->watchedRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->noteText(), QString()) << "a link to a folder is watched";
    // The note names the missing target of the link, not the link's own path.
    EXPECT_EQ(rows[1]->noteText(),
              QStringLiteral("Not watched: it is a link to %1, which is missing.").arg(m_folder.filePath("unplugged/Shots")));
}

TEST_F(CapturePage, listsAFolderHeldInItsFullAndItsHomeFormOnceAndRemovesBoth)
{
    const QString inbox = TestEnvironment::home() + QStringLiteral("/Pictures/Tallowin/Inbox");
    m_store.update([&inbox](AppSettings &settings) {
        // Five entries for two folders: the first, third and fifth are the inbox in its full, home
        // and dotted forms, the second and fourth the Desktop, once with a trailing slash.
        settings.watchedFolders = {inbox, QStringLiteral("~/Desktop"), QStringLiteral("~/Pictures/Tallowin/Inbox"),
                                   TestEnvironment::home() + QStringLiteral("/Desktop/"),
                                   QStringLiteral("~/Pictures/Tallowin/../Tallowin/Inbox")};
    });
    makePage();

    // Each folder is listed under the spelling that comes first in the settings.
    EXPECT_EQ(rowPaths(), (QStringList{inbox, QStringLiteral("~/Desktop")}));

    const int saves = savesDuring([&] { QTest::mouseClick(m_page->watchedRows().constFirst()->button(), Qt::LeftButton); });
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(m_restarts, 1);
    // The entries left over keep their own spelling: removing one folder does not merge or rewrite
    // the two forms of the Desktop.
    EXPECT_EQ(m_store.settings().watchedFolders,
              (QStringList{QStringLiteral("~/Desktop"), TestEnvironment::home() + QStringLiteral("/Desktop/")}));
    EXPECT_EQ(rowPaths(), QStringList{QStringLiteral("~/Desktop")});
}

TEST_F(CapturePage, addsAFolderOnlyWhenItIsNotListedInAnyForm)
{
    makePage();
    // One answer for each press: a folder already listed, a cancelled dialog, the listed folder in
    // its full form, and at last a new one.
    m_chooser.choices = {QStringLiteral("~/Desktop"), std::nullopt, TestEnvironment::home() + QStringLiteral("/Desktop"),
                         QStringLiteral("~/Pictures")};

    const int unchanged = savesDuring([&] {
        for (int press = 0; press < 3; ++press)
            QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    });
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(m_restarts, 0);

    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    // The chooser was asked on all four presses, the cancelled one included.
    EXPECT_EQ(m_chooser.prompts, QStringList(4, QStringLiteral("Watch")));
    EXPECT_EQ(m_store.settings().watchedFolders.constLast(), QStringLiteral("~/Pictures"));
    EXPECT_EQ(m_restarts, 1);
    // The two folders from SetUp and the new one, which is added at the end.
    EXPECT_EQ(rowPaths().size(), 3);
}

TEST_F(CapturePage, changesTheInboxAndWatchesItFirstWhenItIsNew)
{
    const QString oldInbox = m_store.settings().screenshotLocation;
    makePage();
    // In turn: a folder already watched, a new folder, the same folder again, and a cancelled
    // dialog.
    m_chooser.choices = {QStringLiteral("~/Desktop"), QStringLiteral("~/Shots"), QStringLiteral("~/Shots"), std::nullopt};

    QTest::mouseClick(m_page->inboxRow()->button(), Qt::LeftButton);
    EXPECT_EQ(m_store.settings().screenshotLocation, QStringLiteral("~/Desktop"));
    // The Desktop was watched already, so the list stays as it was and no restart is needed. The
    // old inbox keeps its place in it.
    EXPECT_EQ(m_store.settings().watchedFolders, (QStringList{QStringLiteral("~/Desktop"), oldInbox}));
    EXPECT_EQ(m_restarts, 0);

    QTest::mouseClick(m_page->inboxRow()->button(), Qt::LeftButton);
    EXPECT_EQ(m_store.settings().screenshotLocation, QStringLiteral("~/Shots"));
    // A new inbox goes to the front of the watched folders, and since the list has changed,
    // watching restarts.
    EXPECT_EQ(m_store.settings().watchedFolders, (QStringList{QStringLiteral("~/Shots"), QStringLiteral("~/Desktop"), oldInbox}));
    EXPECT_EQ(m_restarts, 1);
    EXPECT_EQ(m_page->inboxRow()->path(), QStringLiteral("~/Shots"));

    const int again = savesDuring([&] { QTest::mouseClick(m_page->inboxRow()->button(), Qt::LeftButton); });
    // Choosing the current inbox again still saves once, but the watched list is unchanged and so
    // the restart count stays at 1.
    EXPECT_EQ(again, 1);
    EXPECT_EQ(m_restarts, 1);

    const int cancelled = savesDuring([&] { QTest::mouseClick(m_page->inboxRow()->button(), Qt::LeftButton); });
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(m_chooser.prompts, QStringList(4, QStringLiteral("Use")));
}

TEST_F(CapturePage, pointsTheScreenshotToolAtTheInboxItMakesFirst)
{
    // None of these nested folders exists yet, so the page has to make the whole path.
    const QString inbox = m_folder.filePath(QStringLiteral("Pictures/Tallowin/Inbox"));
    m_store.update([&](AppSettings &settings) { settings.screenshotLocation = inbox; });
    makePage();
    ASSERT_TRUE(m_page->toolButton()->isVisible());
    EXPECT_EQ(m_page->toolButton()->text(), QStringLiteral("Save system screenshots here"));

    // Written before the press, because the runner reads it on a pool thread.
    m_expectedInbox = inbox;
    QTest::mouseClick(m_page->toolButton(), Qt::LeftButton);
    // Checked before the event loop runs: the button is disabled by the press itself, which keeps
    // a second press from starting another run.
    EXPECT_FALSE(m_page->toolButton()->isEnabled()) << "working";
    ASSERT_TRUE(settled());

    ASSERT_EQ(m_calls.size(), 1);
    EXPECT_EQ(m_calls[0], QStringLiteral("/usr/bin/gsettings set org.gnome.gnome-screenshot auto-save-directory 'file://") +
                              inbox + u'\'');
    EXPECT_TRUE(m_inboxExistedAtCall);
    EXPECT_EQ(m_page->toolButton()->text(), QStringLiteral("Done"));
    EXPECT_FALSE(m_page->toolButton()->isEnabled());
    EXPECT_TRUE(m_page->toolButton()->toolTip().contains(QStringLiteral("GNOME Screenshot")));
    EXPECT_EQ(m_defaults->boolean(CaptureSettingsModel::agreedKey), true);
    EXPECT_FALSE(m_page->toolLine()->isVisible());

    // Moving the inbox after the tool was set leaves the button at "Done" and does not by itself
    // start another gsettings run.
    m_chooser.choices = {QStringLiteral("~/Elsewhere")};
    QTest::mouseClick(m_page->inboxRow()->button(), Qt::LeftButton);
    EXPECT_EQ(m_page->toolButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(m_calls.size(), 1);
}

TEST_F(CapturePage, showsTheFailureAndKeepsTheButtonWhenTheToolIsNotChanged)
{
    // The program ran and reported an error, could not be started, or took too long; each must end
    // in the same message and a button that can be pressed again.
    const ProgramRun failures[] = {{ProgramRun::Outcome::exited, 1, {}},
                                   {ProgramRun::Outcome::notStarted, -1, {}},
                                   {ProgramRun::Outcome::timedOut, -1, {}}};
    for (const ProgramRun &failure : failures) {
        m_outcome = failure;
        makePage();

        QTest::mouseClick(m_page->toolButton(), Qt::LeftButton);
        ASSERT_TRUE(settled());

        EXPECT_TRUE(m_page->toolLine()->isVisible());
        EXPECT_EQ(m_page->toolLine()->text(), QStringLiteral("Couldn't change the screenshot tool's folder."));
        EXPECT_TRUE(m_page->toolButton()->isEnabled());
        EXPECT_EQ(m_page->toolButton()->text(), QStringLiteral("Save system screenshots here"));
        // The agreement is stored only on success, so a failed try is not remembered as done.
        EXPECT_FALSE(m_defaults->contains(CaptureSettingsModel::agreedKey));
    }
}

TEST_F(CapturePage, saysSoWhenTheDesktopsToolHasNoFolderSetting)
{
    // The schema file from SetUp is still there, so it is the desktop's name alone that rules the
    // setting out.
    makePage(QStringLiteral("KDE"));

    EXPECT_FALSE(m_page->toolButton()->isVisible());
    EXPECT_TRUE(m_page->toolLine()->isVisible());
    EXPECT_EQ(m_page->toolLine()->text(),
              QStringLiteral("Your desktop's screenshot tool has no folder setting Tallowin can change."));
    // Calls the model directly, as the hidden button cannot be pressed: the refusal must hold in
    // the model as well as on the page.
    m_page->model()->saveSystemScreenshotsHere();
    EXPECT_TRUE(m_calls.isEmpty());
}

TEST_F(CapturePage, revealsOnlyAnInboxThatExists)
{
    makePage();
    QTest::mouseClick(m_page->showButton(), Qt::LeftButton);
    EXPECT_TRUE(m_revealed.isEmpty());

    // The same page is used for both presses, so the folder's existence has to be looked up at the
    // press and not remembered from when the page was made.
    QDir().mkpath(m_store.settings().screenshotLocation);
    QTest::mouseClick(m_page->showButton(), Qt::LeftButton);
    EXPECT_EQ(m_revealed, QStringList{m_store.settings().screenshotLocation});
}

TEST_F(CapturePage, drawsRemoveAsTheActionItIsNotAsADisabledTitle)
{
    makePage();
    const FolderRow *watched = m_page->watchedRows().constFirst();
    EXPECT_EQ(watched->button()->tone(), FlatButton::Tone::accent);
    EXPECT_EQ(m_page->inboxRow()->button()->tone(), FlatButton::Tone::accent);
    EXPECT_EQ(watched->button()->titleColour(), m_page->inboxRow()->button()->titleColour());
    const QColor window = QApplication::palette().color(QPalette::Window);
    // The title colour is laid over the window colour first, so a translucent colour is measured
    // as it appears on screen. 4.5 is the usual minimum contrast for normal text.
    EXPECT_GE(AppPalette::contrast(AppPalette::over(watched->button()->titleColour(), window), window), 4.5);
    EXPECT_EQ(watched->nameText(), QStringLiteral("Desktop"));
    EXPECT_EQ(watched->pathText(), QStringLiteral("~/Desktop"));
    EXPECT_EQ(m_page->inboxRow()->nameText(), QStringLiteral("Inbox"));
}

TEST_F(CapturePage, keepsTheSourceContextConsentInItsOwnPreference)
{
    makePage();
    EXPECT_FALSE(m_page->contextSwitch()->isChecked());
    // Kept to compare the whole settings afterwards, so a consent written into them under any key
    // would show.
    const AppSettings before = m_store.settings();

    const int saves = savesDuring([&] { QTest::mouseClick(m_page->contextSwitch(), Qt::LeftButton); });

    EXPECT_EQ(saves, 0);
    EXPECT_EQ(m_store.settings().toJson(), before.toJson());
    EXPECT_EQ(m_defaults->boolean(CaptureService::consentKey), true);
    // A second page on the same preferences must start with the switch on, which shows that the
    // choice is read back as well as written.
    makePage();
    EXPECT_TRUE(m_page->contextSwitch()->isChecked());
}

TEST_F(CapturePage, bindsThePreviewSwitch)
{
    makePage();
    ASSERT_TRUE(m_page->previewSwitch()->isChecked());
    QTest::mouseClick(m_page->previewSwitch(), Qt::LeftButton);
    EXPECT_FALSE(m_store.settings().showCapturePreview);
}

TEST_F(CapturePage, saysWhatABrowsersAddressNeedsFromTheDesktop)
{
    using Accessibility = BrowserAddressReader::Accessibility;
    const struct {
        Accessibility accessibility;
        QString line;
    } cases[] = {
        {Accessibility::on, QString()},
        {Accessibility::off, CaptureSettingsModel::accessibilityOffLine()},
        {Accessibility::absent, CaptureSettingsModel::accessibilityAbsentLine()},
    };
    for (const auto &testCase : cases) {
        // Has to come before makePage, which copies the value into the page's callback.
        m_accessibility = testCase.accessibility;
        makePage();
        // The desktop is asked off the main thread; the page hears back through the loop, and
        // an answer that leaves the line empty shows no sign of having come.
        QTest::qWait(50);
        EXPECT_TRUE(QTest::qWaitFor([this, &testCase] { return m_page->addressLine()->text() == testCase.line; }, 5000))
            << int(testCase.accessibility);
        // An empty line is hidden, so it takes no room on a desktop where nothing needs saying.
        EXPECT_EQ(m_page->addressLine()->isVisible(), !testCase.line.isEmpty()) << int(testCase.accessibility);
    }
    // The text for the off state gives the command that turns accessibility on.
    EXPECT_TRUE(CaptureSettingsModel::accessibilityOffLine().contains(
        "gsettings set org.gnome.desktop.interface toolkit-accessibility true"));
}

}
