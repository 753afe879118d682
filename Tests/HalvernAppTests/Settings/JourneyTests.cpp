/*
 * Checks when a copy of the program counts as installed and when its login item is written,
 * switched off or left alone. Program files and desktop entries are laid out in test folders,
 * while the wanted state is saved in the settings, where syncLoginItem finds it. The sync cases
 * compare either the item's status or the entry's exact bytes, so an unwanted change to the file
 * shows up. Tests that touch the launch setting leave it on.
 */
#include "HalvernApp/Settings/Journey.h"

#include "HalvernCore/Models/SettingsStore.h"

#include "FileChecks.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Saves through a store of its own, since syncLoginItem takes no settings and has to find the
// value in the shared ones.
void setLaunchAtLogin(bool on)
{
    SettingsStore store;
    store.update([on](AppSettings &settings) { settings.launchAtLogin = on; });
}

TEST(Journey, countsACopyBelowTheSystemOrTheHomeLocalFoldersAsInstalled)
{
    const TestFolder folder;
    const QString home = folder.filePath(QStringLiteral("home"));
    const QString local = folder.write(QStringLiteral("home/.local/bin/tallowin"), "program");
    const QString buildTree = folder.write(QStringLiteral("home/src/tallowin/build/bin/tallowin"), "program");
    const QString linked = folder.filePath(QStringLiteral("home/.local/bin/linked"));
    ASSERT_TRUE(QFile::link(buildTree, linked));
    // The name .localish begins like .local, so comparing the paths as plain text without the
    // slash would accept it.
    const QString lookalike = folder.write(QStringLiteral("home/.localish/tallowin"), "program");

    EXPECT_TRUE(Journey::isInstalled(QStringLiteral("/usr/bin/env"), home));
    EXPECT_TRUE(Journey::isInstalled(local, home));
    EXPECT_FALSE(Journey::isInstalled(buildTree, home));
    EXPECT_FALSE(Journey::isInstalled(linked, home)) << "a link into the build tree is the build tree";
    EXPECT_FALSE(Journey::isInstalled(lookalike, home));
    // The folder is right but no file is there, and a missing program does not count as installed.
    EXPECT_FALSE(Journey::isInstalled(folder.filePath(QStringLiteral("home/.local/bin/gone")), home));
}

// The state of the entry before the sync. The last two keep the file but switch it off by a key,
// so they need a change when the setting is on and none when it is off.
enum class Entry { absent, enabled, hidden, gnomeDisabled };

struct SyncCase
{
    const char *name;
    bool launchAtLogin;
    Entry entry;
    bool installed;
    std::optional<LoginItem::Status> after; // none: the entry is left as it was, byte for byte
};

TEST(Journey, bringsTheLoginItemInLineWithTheSettingOnlyForAnInstalledCopy)
{
    using Status = LoginItem::Status;
    // An installed copy acts only where entry and setting disagree: on with a missing or
    // switched-off entry, or off with an enabled one. A build tree leaves even those alone, as in
    // the row with the setting off and the entry enabled.
    const SyncCase cases[] = {
        {"on, absent, installed", true, Entry::absent, true, Status::enabled},
        {"on, enabled, installed", true, Entry::enabled, true, std::nullopt},
        {"on, hidden, installed", true, Entry::hidden, true, Status::enabled},
        {"on, GNOME off, installed", true, Entry::gnomeDisabled, true, Status::enabled},
        {"off, absent, installed", false, Entry::absent, true, std::nullopt},
        {"off, enabled, installed", false, Entry::enabled, true, Status::notRegistered},
        {"off, hidden, installed", false, Entry::hidden, true, std::nullopt},
        {"off, GNOME off, installed", false, Entry::gnomeDisabled, true, std::nullopt},
        {"on, absent, build tree", true, Entry::absent, false, std::nullopt},
        {"on, hidden, build tree", true, Entry::hidden, false, std::nullopt},
        {"off, enabled, build tree", false, Entry::enabled, false, std::nullopt},
        {"off, GNOME off, build tree", false, Entry::gnomeDisabled, false, std::nullopt},
    };
    for (const SyncCase &testCase : cases) {
        const TestFolder folder;
        const LoginItem item(folder.path(), QStringLiteral("/usr/bin/tallowin"));
        switch (testCase.entry) {
        case Entry::absent: break;
        // Exec differs from the item's own program path, yet an enabled entry has to stay as it is
        // when the setting is on.
        case Entry::enabled: folder.write(LoginItem::entryName, "[Desktop Entry]\nType=Application\nExec=tallowin\n"); break;
        case Entry::hidden: folder.write(LoginItem::entryName, "[Desktop Entry]\nExec=tallowin\nHidden=true\n"); break;
        case Entry::gnomeDisabled:
            folder.write(LoginItem::entryName, "[Desktop Entry]\nExec=tallowin\nX-GNOME-Autostart-enabled=false\n");
            break;
        }
        // Existence is noted apart from the bytes, so that creating an empty file would also be
        // caught.
        const bool existed = QFile::exists(item.filePath());
        const QByteArray before = bytesOf(item.filePath());
        setLaunchAtLogin(testCase.launchAtLogin);

        Journey::syncLoginItem(item, testCase.installed);

        if (testCase.after) {
            EXPECT_EQ(item.status(), *testCase.after) << testCase.name;
        } else {
            EXPECT_EQ(QFile::exists(item.filePath()), existed) << testCase.name;
            EXPECT_EQ(bytesOf(item.filePath()), before) << testCase.name;
        }
    }
    setLaunchAtLogin(true);
}

TEST(Journey, dropsAFailureToRegister)
{
    const TestFolder folder;
    // A plain file stands where a parent folder is needed, so no entry can be created below it.
    const QString blocker = folder.write(QStringLiteral("config"), "not a folder");
    const LoginItem item(blocker + QStringLiteral("/autostart"), QStringLiteral("/usr/bin/tallowin"));
    setLaunchAtLogin(true);

    EXPECT_NO_THROW(Journey::syncLoginItem(item, true));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    // The failure must not switch the setting off; the user's choice stays for the next sync.
    EXPECT_TRUE(AppSettings::shared().launchAtLogin);
}

TEST(Journey, neverRegistersTheTestProgramItself)
{
    // The test binary lies in the build tree.
    setLaunchAtLogin(true);
    // With the setting on, only the check for an installed copy keeps an entry out of the default
    // folder.
    Journey::syncLoginItem();
    EXPECT_FALSE(QFile::exists(LoginItem::defaultFolder() + u'/' + LoginItem::entryName));
}

}
