/*
 * Checks the general settings page: the login switch with its autostart entry, and the choice of
 * appearance. Each test builds a model around a LoginItem that points at a folder inside a test
 * folder, so entries are really written and removed there. The page, the store and the entry file
 * are then compared after each click, and they have to agree even when writing the entry fails. A
 * counter stands in for applying the appearance, which shows when and how often the model asks for
 * it.
 */
#include "HalvernApp/Views/Settings/GeneralSettingsPage.h"

#include "HalvernApp/Views/Settings/SettingsPageForm.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Controls/ToneLabel.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QComboBox>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class GeneralPage : public ::testing::Test
{
protected:
    // Fixes the two settings the page shows, so that the tests do not depend on the defaults.
    void SetUp() override
    {
        m_store.update([](AppSettings &settings) {
            settings.launchAtLogin = true;
            settings.theme = QStringLiteral("system");
        });
    }

    // The page over an autostart folder of the test's own.
    std::unique_ptr<GeneralSettingsPage> makePage(const QString &autostartFolder)
    {
        auto *model = new GeneralSettingsModel(m_store, LoginItem(autostartFolder, QStringLiteral("/usr/bin/tallowin")),
                                               [this] { ++m_applied; });
        auto page = std::make_unique<GeneralSettingsPage>(model, m_store);
        page->resize(500, 600);
        page->show();
        return page;
    }

    // Picks a theme as a user would. QComboBox emits activated for user choices and not for
    // setCurrentIndex, so the signal is sent by hand.
    void chooseTheme(GeneralSettingsPage &page, const QString &value)
    {
        QComboBox *picker = page.appearancePicker();
        const int index = picker->findData(value);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }

    SettingsStore m_store;
    TestFolder m_folder;
    // How many times the model has asked for the appearance to be applied.
    int m_applied = 0;
};

TEST_F(GeneralPage, showsTheLoginSectionAndTheAppearanceWithoutDockOrUpdates)
{
    const auto page = makePage(m_folder.filePath(QStringLiteral("autostart")));

    const QList<SettingsSection *> sections = page->findChildren<SettingsSection *>();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0]->footerText(), QStringLiteral("Tallowin always lives in the tray."));
    QStringList switches;
    for (const SwitchRow *row : page->findChildren<SwitchRow *>())
        switches.append(row->titleLabel()->text());
    // The full list of switch rows, so an extra row, such as one for the dock or for updates,
    // would fail here.
    EXPECT_EQ(switches, QStringList{QStringLiteral("Open Tallowin when you log in")});
    QStringList choices;
    for (int index = 0; index < page->appearancePicker()->count(); ++index)
        choices.append(page->appearancePicker()->itemText(index));
    EXPECT_EQ(choices, (QStringList{QStringLiteral("Match the system"), QStringLiteral("Light"), QStringLiteral("Dark")}));
    EXPECT_TRUE(page->loginSwitch()->isChecked());
    EXPECT_FALSE(page->loginMessage()->isVisible());
}

TEST_F(GeneralPage, appliesTheAppearanceOncePerChangeAndNeverWhenShown)
{
    const auto page = makePage(m_folder.filePath(QStringLiteral("autostart")));
    // Building and showing the page must not count as a change, although the picker is filled and
    // set on the way.
    EXPECT_EQ(m_applied, 0);

    chooseTheme(*page, QStringLiteral("dark"));
    EXPECT_EQ(m_store.settings().theme, QStringLiteral("dark"));
    EXPECT_EQ(m_applied, 1);

    chooseTheme(*page, QStringLiteral("light"));
    chooseTheme(*page, QStringLiteral("system"));
    EXPECT_EQ(m_applied, 3);

    // A change of showDockIcon also applies the appearance, even though it is made in the store
    // and not on the page: 3 becomes 4.
    m_store.update([](AppSettings &settings) { settings.showDockIcon = !settings.showDockIcon; });
    EXPECT_EQ(m_applied, 4);
    // Writes back the value already there. An update that changes nothing must leave the count at
    // 4.
    m_store.update([](AppSettings &settings) { settings.launchAtLogin = settings.launchAtLogin; });
    EXPECT_EQ(m_applied, 4);
}

TEST_F(GeneralPage, showsAStoredThemeItDoesNotOfferAsNoChoice)
{
    m_store.update([](AppSettings &settings) { settings.theme = QStringLiteral("sepia"); });
    const auto page = makePage(m_folder.filePath(QStringLiteral("autostart")));

    // An index of -1 means nothing is selected. The unknown theme must also stay in the store and
    // not be replaced by one of the offered ones.
    EXPECT_EQ(page->appearancePicker()->currentIndex(), -1);
    EXPECT_EQ(m_store.settings().theme, QStringLiteral("sepia"));
}

TEST_F(GeneralPage, keepsTheSettingAndSaysWhyWhenTheEntryCannotBeWritten)
{
    // A plain file sits where the parent folder would have to be, so creating config/autostart
    // below it fails.
    const QString blocker = m_folder.write(QStringLiteral("config"), "not a folder");
    m_store.update([](AppSettings &settings) { settings.launchAtLogin = false; });
    auto page = makePage(blocker + QStringLiteral("/autostart"));
    ASSERT_FALSE(page->loginSwitch()->isChecked());

    QTest::mouseClick(page->loginSwitch(), Qt::LeftButton);

    // The failed click leaves no trace in the switch or the store; the message names the folder
    // concerned.
    EXPECT_FALSE(page->loginSwitch()->isChecked());
    EXPECT_FALSE(m_store.settings().launchAtLogin);
    EXPECT_TRUE(page->loginMessage()->isVisible());
    EXPECT_EQ(page->loginMessage()->text(),
              GeneralSettingsModel::loginErrorText(blocker + QStringLiteral("/autostart")));

    // The folder can be made now: the next change succeeds and clears the message.
    ASSERT_TRUE(QFile::remove(blocker));
    QTest::mouseClick(page->loginSwitch(), Qt::LeftButton);

    EXPECT_TRUE(page->loginSwitch()->isChecked());
    EXPECT_TRUE(m_store.settings().launchAtLogin);
    EXPECT_FALSE(page->loginMessage()->isVisible());
    // Writing the entry also creates the folders above it, as neither existed after the file was
    // removed.
    EXPECT_TRUE(QFile::exists(blocker + QStringLiteral("/autostart/tallowin.desktop")));

    // Turning the switch off deletes the entry file and does not just change the setting.
    QTest::mouseClick(page->loginSwitch(), Qt::LeftButton);
    EXPECT_FALSE(m_store.settings().launchAtLogin);
    EXPECT_FALSE(QFile::exists(blocker + QStringLiteral("/autostart/tallowin.desktop")));
}

TEST_F(GeneralPage, aCopyThatCannotStartAtLoginShowsTheSwitchOffAndDisabledWithTheReason)
{
    const QString folder = m_folder.path() + QStringLiteral("/autostart");
    // The false tells the model that this copy cannot be started at login.
    auto *model = new GeneralSettingsModel(m_store, LoginItem(folder, QStringLiteral("/home/ana/src/build/bin/tallowin")),
                                           false, [] {});
    GeneralSettingsPage page(model, m_store);
    page.resize(500, 600);
    page.show();

    EXPECT_TRUE(m_store.settings().launchAtLogin) << "the stored wish is kept for an installed copy";
    EXPECT_FALSE(page.loginSwitch()->isChecked());
    EXPECT_FALSE(page.loginSwitch()->isEnabled());
    EXPECT_TRUE(page.loginMessage()->isVisible());
    EXPECT_EQ(page.loginMessage()->text(), GeneralSettingsModel::notInstalledReason);

    // Goes around the disabled switch and asks the model directly, which must refuse as well and
    // write no entry.
    model->setLaunchAtLogin(true);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/tallowin.desktop")));
    EXPECT_FALSE(page.loginSwitch()->isChecked());
}

TEST(GeneralSettingsModel, namesTheAutostartFolderInItsHomeForm)
{
    // The home folder is shortened to ~ in the message, which keeps the path short and familiar.
    EXPECT_EQ(GeneralSettingsModel::loginErrorText(TestEnvironment::home() + QStringLiteral("/.config/autostart")),
              QStringLiteral("Tallowin could not change its autostart entry. Check that ~/.config/autostart can be "
                             "written, then try again."));
}

}
