/*
 * Checks that a SettingsStore and the JSON record behind it stay in step. The fixture points
 * SettingsStorage at a settings file in a test folder and at a fake credential store before a test
 * builds its store. The tests then change settings through the store and compare its own view with
 * what SettingsStorage::current() reads back or with the raw record under the storage key.
 */
#include "HalvernCore/Models/SettingsStore.h"

#include "FakeCredentialStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SettingsStoreTest : public ::testing::Test
{
protected:
    // The path of defaults comes from folder, so folder has to stay declared before it.
    SettingsStoreTest()
        : defaults(UserDefaults::atPath(folder.filePath("Tallowin.conf")))
    {
        SettingsStorage::setStores(*defaults, keychain);
    }

    // A missing record or one that is not a JSON object comes back as an empty object, so a
    // comparison with a full record fails cleanly.
    QJsonObject stored() const
    {
        return QJsonDocument::fromJson(defaults->data(SettingsStorage::storageKey).value_or(QByteArray()))
            .object();
    }

    TestFolder folder;
    std::unique_ptr<UserDefaults> defaults;
    FakeCredentialStore keychain;
};

} // namespace

TEST_F(SettingsStoreTest, firstUseLoadsTheStoredRecord)
{
    defaults->setData(SettingsStorage::storageKey, R"({"theme":"dark"})");

    const SettingsStore store;

    EXPECT_EQ(store.settings().theme, "dark");
    EXPECT_EQ(store.settings().screenshotLocation, AppSettings{}.screenshotLocation);
}

TEST_F(SettingsStoreTest, withNoStoredRecordTheStoreHoldsTheDefaults)
{
    const SettingsStore store;

    EXPECT_EQ(store.settings().toJson(), AppSettings{}.toJson());
}

TEST_F(SettingsStoreTest, changingOneFieldSavesTheWholeRecordAtOnce)
{
    SettingsStore store;

    store.update([](AppSettings &settings) { settings.theme = "dark"; });

    EXPECT_EQ(SettingsStorage::current().theme, "dark");
    AppSettings expected;
    expected.theme = "dark";
    EXPECT_EQ(stored(), expected.toJson());
}

TEST_F(SettingsStoreTest, observersHearBeforeAndAfterEachChange)
{
    SettingsStore store;
    QStringList heard;
    // Both lambdas read the store while the signal is being emitted, so the texts show which value
    // is in place at that moment.
    QObject::connect(&store, &SettingsStore::settingsAboutToChange,
        [&] { heard.append("before: " + store.settings().theme); });
    QObject::connect(
        &store, &SettingsStore::settingsChanged, [&] { heard.append("after: " + store.settings().theme); });

    AppSettings changed = store.settings();
    changed.theme = "light";
    store.setSettings(changed);

    EXPECT_EQ(heard, (QStringList{ "before: system", "after: light" }));
}

TEST_F(SettingsStoreTest, settingAnEqualValueStillSavesAndNotifies)
{
    SettingsStore store;
    QSignalSpy changed(&store, &SettingsStore::settingsChanged);
    // With the record gone, finding it again below proves that the setter wrote it, although the
    // value did not change.
    defaults->remove(SettingsStorage::storageKey);

    store.setWatchedFolders(store.watchedFolders());

    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(stored(), AppSettings{}.toJson());
}

TEST_F(SettingsStoreTest, organizeEnabledIsThatFieldOfTheSettings)
{
    SettingsStore store;
    // Saves a full record first, so the final comparison also shows that no other field moved.
    store.setSettings(store.settings());
    const QJsonObject before = stored();
    EXPECT_EQ(store.organizeEnabled(), store.settings().organizeEnabled);

    store.setOrganizeEnabled(false);

    EXPECT_FALSE(store.organizeEnabled());
    EXPECT_FALSE(store.settings().organizeEnabled);
    QJsonObject expected = before;
    expected["organizeEnabled"] = false;
    EXPECT_EQ(stored(), expected);
}

TEST_F(SettingsStoreTest, watchedFoldersIsThatFieldOfTheSettings)
{
    SettingsStore store;

    store.setWatchedFolders({ "~/Inbox" });

    EXPECT_EQ(store.settings().watchedFolders, QStringList{ "~/Inbox" });
    EXPECT_EQ(SettingsStorage::current().watchedFolders, QStringList{ "~/Inbox" });
    EXPECT_EQ(store.settings().organizeEnabled, AppSettings{}.organizeEnabled);
}
