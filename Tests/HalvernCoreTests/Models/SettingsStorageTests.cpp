/*
 * Exercises the settings store from load to save: a JSON record in a defaults file, credentials in
 * a keychain, and one process-wide snapshot in front of both. A typical test puts a record, raw
 * bytes or keychain items in place, lets SettingsStorage::current() load them, saves a change, and
 * then looks at the file, the keychain calls and the snapshot. Because the snapshot is static, the
 * fixture points the storage at fresh stores for each test, and restart() drops the snapshot to
 * force a new load. The cases cover damaged records and files, credentials moving out of old
 * records, keychains that fail or are away, and concurrent readers.
 */
#include "HalvernCore/Models/SettingsStorage.h"

#include "CapturedLog.h"
#include "FakeCredentialStore.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Migration/LegacyMigration.h"
#include "TestEnvironment.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include <sys/stat.h>

namespace {

// Every test starts a fresh process-wide storage over its own defaults file and keychain.
class SettingsStorageTest : public ::testing::Test
{
protected:
    // The storage is static and outlives a test, so it must be handed this fixture's stores before
    // any test body touches it.
    SettingsStorageTest()
        : defaults(UserDefaults::atPath(folder.filePath("Tallowin.conf")))
    {
        SettingsStorage::setStores(*defaults, keychain);
    }

    // Forgets the snapshot, as a new process would.
    void restart() { SettingsStorage::setStores(*defaults, keychain); }

    // Writes under the storage key without touching the snapshot. Once current() has loaded, a
    // record stored this way is seen only after restart().
    void store(const QJsonObject &object)
    {
        defaults->setData(SettingsStorage::storageKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // A key that is not there and bytes that do not parse both come back as an empty object.
    QJsonObject stored() const
    {
        return QJsonDocument::fromJson(defaults->data(SettingsStorage::storageKey).value_or(QByteArray()))
            .object();
    }

    // The settings file as it lies on disk once the store's writes are in.
    QByteArray fileContents() const
    {
        defaults->flush();
        QFile file(defaults->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeFile(const QByteArray &bytes) const
    {
        // After the store's own writes, which would otherwise land on top of this one.
        defaults->flush();
        QFile file(defaults->filePath());
        // ASSERT_TRUE returns from this function only; the calling test carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // The names of the copies kept beside the settings file.
    QStringList unreadableCopies() const
    {
        return QDir(folder.path()).entryList({ "Tallowin.conf.unreadable-*" }, QDir::Files, QDir::Name);
    }

    // Declared before the defaults, whose initialiser asks it for a path. Members are destroyed in
    // reverse, so the store goes before its folder.
    TestFolder folder;
    std::unique_ptr<UserDefaults> defaults;
    FakeCredentialStore keychain;
};

// Sorted, to be compared with sortedKeys() of a stored record.
QStringList fieldNames()
{
    QStringList names;
    AppSettings settings;
    AppSettings::visitFields(
        settings, [&](const char *name, const auto &) { names.append(QString::fromLatin1(name)); });
    names.sort();
    return names;
}

// Left in visiting order, because tests compare it with the order in which the keychain was asked.
// A nested credential has a dotted name, such as notionIntegration.apiToken.
QStringList credentialNames()
{
    QStringList names;
    AppSettings settings;
    AppSettings::visitCredentials(
        settings, [&](const char *name, const auto &) { names.append(QString::fromLatin1(name)); });
    return names;
}

QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

TEST_F(SettingsStorageTest, noStoredRecordGivesTheDefaultsAndTheFirstSaveWritesEveryKey)
{
    EXPECT_EQ(SettingsStorage::current().toJson(), AppSettings{}.toJson());
    EXPECT_EQ(AppSettings::shared().toJson(), AppSettings{}.toJson());
    // Reading the settings stores nothing; only the save below creates the record.
    EXPECT_FALSE(defaults->contains(SettingsStorage::storageKey));

    SettingsStorage::save(AppSettings{});

    EXPECT_EQ(sortedKeys(stored()), fieldNames());
    EXPECT_EQ(stored(), AppSettings{}.toJson());
}

TEST_F(SettingsStorageTest, storedKeysAreLaidOverTheDefaults)
{
    store({ { "theme", "dark" }, { "maxConcurrentProcessing", 5 } });

    const AppSettings settings = SettingsStorage::current();

    AppSettings expected;
    expected.theme = "dark";
    expected.maxConcurrentProcessing = 5;
    EXPECT_EQ(settings.toJson(), expected.toJson());
}

TEST_F(SettingsStorageTest, aFieldThatDoesNotDecodeTakesItsDefaultAndTheOthersStand)
{
    // A nested object stands or falls as a whole: without its owner key, the entire
    // githubIntegration goes back to its default.
    QJsonObject githubWithoutOwner = GitHubConfig{}.toJson();
    githubWithoutOwner.remove("owner");
    // Every record also carries a good theme and documentsRootPath, to show that one bad field
    // does not take its neighbours along.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *field;
    } cases[] = {
        { "a word in a number of days", R"({"theme":"dark","remindBeforeExpiryDays":"thirty","documentsRootPath":"/srv/papers"})",
            "remindBeforeExpiryDays" },
        { "a text in an integer field", R"({"theme":"dark","maxConcurrentProcessing":"3","documentsRootPath":"/srv/papers"})",
            "maxConcurrentProcessing" },
        { "a nested object without one of its keys",
            QJsonDocument(QJsonObject{ { "theme", "dark" }, { "githubIntegration", githubWithoutOwner },
                              { "documentsRootPath", "/srv/papers" } })
                .toJson(),
            "githubIntegration" },
        { "a null value", R"({"theme":"dark","enableOCR":null,"documentsRootPath":"/srv/papers"})", "enableOCR" },
        { "an unknown folder structure", R"({"theme":"dark","folderStructure":"categoryDate","documentsRootPath":"/srv/papers"})",
            "folderStructure" },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        defaults->setData(SettingsStorage::storageKey, testCase.bytes);
        restart();
        // Loading happens inside the first current() after restart(), so the log capture has to be
        // in place before that call.
        CapturedLog log;

        const QJsonObject loaded = SettingsStorage::current().toJson();

        EXPECT_EQ(loaded.value("theme"), "dark");
        EXPECT_EQ(loaded.value("documentsRootPath"), "/srv/papers");
        // The expected value is taken from a default AppSettings, so the test holds if a default
        // changes.
        EXPECT_EQ(loaded.value(testCase.field), AppSettings{}.toJson().value(testCase.field));
        EXPECT_EQ(log.matching(testCase.field).size(), 1);
        EXPECT_EQ(SettingsStorage::unreadSettings(), QStringList{ testCase.field });
        // Nothing is written back until the next save, and the file as it was is kept beside.
        EXPECT_EQ(defaults->data(SettingsStorage::storageKey), testCase.bytes);
        const std::optional<QString> copy = defaults->unreadableCopy();
        ASSERT_TRUE(copy.has_value());
        QFile kept(*copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), fileContents());
        // Each case is a new process with a store of its own.
        for (const QString &name : unreadableCopies())
            QFile::remove(folder.filePath(name));
        // The store just assigned reaches the storage through the restart() of the next round.
        defaults = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
    }
}

TEST_F(SettingsStorageTest, aBadElementOfAListLeavesOutThatElementAlone)
{
    LabelRule receipts;
    receipts.words = "receipt, invoice";
    receipts.category = Screenshot::Category::personal;
    LabelRule errors;
    errors.field = LabelRule::Field::window;
    errors.words = "traceback";
    errors.category = Screenshot::Category::bug;
    QJsonObject unknownCategory = receipts.toJson();
    unknownCategory.insert("category", "horoscope");
    QJsonObject collection = CustomCollection{}.toJson();
    // The dropped name uses the index in the stored list, not in the loaded one: of three label
    // rules the middle one is bad, so labelRules[1] is reported and two rules remain. In the last
    // case the bad folder is a valid JSON string that holds a NUL character.
    const struct
    {
        const char *name;
        const char *key;
        QJsonArray stored;
        QJsonArray loaded;
        QString dropped;
    } cases[] = {
        { "a label rule of an unknown category", "labelRules",
            { receipts.toJson(), unknownCategory, errors.toJson() }, { receipts.toJson(), errors.toJson() },
            "labelRules[1]" },
        { "a watched folder given as a number", "watchedFolders", { "~/Scans", 42, "/srv/inbox" },
            { "~/Scans", "/srv/inbox" }, "watchedFolders[1]" },
        { "a collection that is no object", "customCollections", { "Taxes", collection },
            { collection }, "customCollections[0]" },
        { "an unknown collection type", "enabledCollections", { "bugs", "horoscopes" }, { "bugs" },
            "enabledCollections[1]" },
        { "a document folder with a NUL character in it", "documentFolders",
            { "~/Scans", QStringLiteral("~/Down") + QChar(u'\0') + QStringLiteral("loads") }, { "~/Scans" },
            "documentFolders[1]" },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        for (const QString &name : unreadableCopies())
            QFile::remove(folder.filePath(name));
        store({ { "theme", "dark" }, { testCase.key, testCase.stored } });
        // Taken before the new store opens the file, so that the kept copy can be compared with
        // the bytes that store found.
        const QByteArray before = fileContents();
        // This destroys the store the storage was using, so restart() has to follow before the
        // storage is used again.
        defaults = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
        restart();
        CapturedLog log;

        const AppSettings loaded = SettingsStorage::current();

        EXPECT_EQ(loaded.theme, "dark");
        EXPECT_EQ(loaded.toJson().value(testCase.key), testCase.loaded);
        EXPECT_EQ(SettingsStorage::unreadSettings(), QStringList{ testCase.dropped });
        EXPECT_EQ(log.matching(testCase.dropped).size(), 1);
        const QStringList copies = unreadableCopies();
        ASSERT_EQ(copies.size(), 1);
        QFile copy(folder.filePath(copies[0]));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), before);

        // The next save of any other setting keeps the elements that were read.
        AppSettings changed = loaded;
        changed.accentColor = "green";
        SettingsStorage::save(changed);
        EXPECT_EQ(stored().value(testCase.key), testCase.loaded);
        // The saved record is readable again, so no second copy appears.
        EXPECT_EQ(unreadableCopies(), copies);
    }
}

TEST_F(SettingsStorageTest, aNulByteInOneFolderOfTheFileLeavesOutThatFolderAloneAndSaysSoAsAPartlyReset)
{
    store({ { "theme", "dark" },
        { "documentFolders", QJsonArray{ "~/Scans", QStringLiteral("~/Down") + QChar(u'\0') + QStringLiteral("loads") } } });
    // An unrelated key in the same file, to show that the damage stays within the settings record.
    defaults->setBoolean("welcome.done", true);
    // The byte itself in the file, where the store wrote its escape.
    QByteArray contents = fileContents();
    // The C++ literal stands for two backslashes and u0000: the JSON escape has one backslash, and
    // the settings file escapes that backslash again. If this text were not there, the replacement
    // below would change nothing and the test would prove nothing.
    ASSERT_TRUE(contents.contains("\\\\u0000"));
    writeFile(contents.replace("\\\\u0000", QByteArray(1, '\0')));
    defaults = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
    restart();

    const AppSettings loaded = SettingsStorage::current();

    EXPECT_EQ(loaded.theme, "dark");
    EXPECT_EQ(loaded.documentFolders, QStringList{ "~/Scans" });
    EXPECT_EQ(SettingsStorage::unreadSettings(), QStringList{ "documentFolders[1]" });
    EXPECT_EQ(defaults->boolean("welcome.done"), true);
    EXPECT_FALSE(defaults->wasMalformed()) << "only the folder was left out, not every setting";
    EXPECT_TRUE(defaults->unreadableCopy().has_value());
    SettingsStorage::save(loaded);
    // The bad folder was left out at load, so the saved record holds neither the raw byte nor its
    // escape.
    EXPECT_FALSE(fileContents().contains('\0'));
    EXPECT_FALSE(fileContents().contains("u0000"));
}

TEST_F(SettingsStorageTest, aFileThatDoesNotParseIsKeptBesideBeforeAnythingIsWritten)
{
    QByteArray randomBytes(4096, '\0');
    // A fixed formula gives the same bytes on every run: index 0 gives 13 and index 1 gives 7932 %
    // 251 = 151. Since 251 is prime, any 251 neighbouring positions hold each value from 0 to 250
    // once, NUL included.
    for (qsizetype index = 0; index < randomBytes.size(); ++index)
        randomBytes[index] = char((index * 7919 + 13) % 251);
    // A record cut short keeps the fields that came whole before the cut.
    const struct
    {
        const char *name;
        // Runs inside the loop, not when the table is built, and works on whichever store the
        // fixture holds at that moment.
        std::function<void()> spoil;
        QJsonObject kept;
    } cases[] = {
        { "not JSON", [&] { defaults->setData(SettingsStorage::storageKey, "theme=dark"); }, {} },
        { "a JSON array", [&] { defaults->setData(SettingsStorage::storageKey, R"([{"theme":"dark"}])"); }, {} },
        { "a record cut short",
            [&] { defaults->setData(SettingsStorage::storageKey, R"({"theme":"dark","labelRules":[{"words":"a,b"},{"wor)"); },
            { { "theme", "dark" } } },
        { "a file cut short",
            [&] {
                store({ { "accentColor", "green" }, { "documentsRootPath", "/srv/papers" }, { "theme", "dark" } });
                const QByteArray whole = fileContents();
                // QJsonObject writes its keys in sorted order, so accentColor and
                // documentsRootPath come whole before the cut and theme is lost.
                writeFile(whole.left(whole.indexOf("theme")));
            },
            { { "accentColor", "green" }, { "documentsRootPath", "/srv/papers" } } },
        { "random bytes", [&] { writeFile(randomBytes); }, {} },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Copies from the case before would upset the count of exactly one below.
        for (const QString &copy : unreadableCopies())
            QFile::remove(folder.filePath(copy));
        testCase.spoil();
        // The bytes as the new store will find them; both the copy and the untouched original are
        // compared with this.
        const QByteArray spoilt = fileContents();
        // A new process: its own store over the spoilt file.
        CapturedLog log;
        defaults = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
        restart();

        // Starts from the defaults and lays over them only the fields that came through whole, so
        // a field wrongly rescued fails the comparison as well as one wrongly lost.
        QJsonObject expected = AppSettings{}.toJson();
        for (auto field = testCase.kept.begin(); field != testCase.kept.end(); ++field)
            expected.insert(field.key(), field.value());
        EXPECT_EQ(SettingsStorage::current().toJson(), expected);

        const QStringList copies = unreadableCopies();
        ASSERT_EQ(copies.size(), 1);
        // The name ends in eight digits, a T, six digits and a Z, the compact ISO 8601 form of a
        // UTC time.
        EXPECT_TRUE(QRegularExpression(R"(^Tallowin\.conf\.unreadable-\d{8}T\d{6}Z$)").match(copies[0]).hasMatch())
            << copies[0].toStdString();
        QFile copy(folder.filePath(copies[0]));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), spoilt);
        // The copy may hold the same private settings as the original, so group and others must
        // not be able to read it.
        EXPECT_EQ(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        EXPECT_EQ(log.matching(copies[0]).size(), 1);
        // Loading leaves the damaged file as it was; only a save replaces it.
        EXPECT_EQ(fileContents(), spoilt);

        // The next save writes a readable record; the copy stays.
        SettingsStorage::save(AppSettings{});
        EXPECT_EQ(stored(), AppSettings{}.toJson());
        EXPECT_EQ(unreadableCopies(), copies);
    }
}

TEST_F(SettingsStorageTest, aSettingsFileThatMayNotBeReadIsNeverOverwritten)
{
    // Root reads a file whatever its mode, so chmod could not bring about the failure this test is
    // about.
    if (!runsUnprivileged())
        return;
    store({ { "theme", "dark" }, { "documentsRootPath", "/srv/papers" } });
    // Read while the mode still allows it, for the comparison at the end.
    const QByteArray before = fileContents();
    ASSERT_EQ(::chmod(QFile::encodeName(defaults->filePath()).constData(), 0), 0);
    defaults = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
    restart();

    EXPECT_EQ(SettingsStorage::current().toJson(), AppSettings{}.toJson());
    AppSettings changed;
    changed.theme = "light";
    // The change lives on in the snapshot for this process, although the file must stay as it is.
    SettingsStorage::save(changed);
    EXPECT_EQ(SettingsStorage::current().theme, "light");

    // The mode has to be restored first, or fileContents() could not open the file. It also
    // flushes, so a write still waiting in the store would show up in the comparison.
    ASSERT_EQ(::chmod(QFile::encodeName(defaults->filePath()).constData(), 0600), 0);
    EXPECT_EQ(fileContents(), before);
    EXPECT_TRUE(unreadableCopies().isEmpty());
}

TEST_F(SettingsStorageTest, aRecordStoredAsTextIsNotRead)
{
    // Uses setValue() with a string where the other tests use setData() with bytes. The same JSON
    // stored as text is ignored, and theme keeps its default.
    defaults->setValue(SettingsStorage::storageKey, QStringLiteral(R"({"theme":"dark"})"));

    EXPECT_EQ(SettingsStorage::current().theme, "system");
}

TEST_F(SettingsStorageTest, keysThatAreNoFieldAreDroppedByTheNextSave)
{
    store({ { "theme", "dark" }, { "retiredSetting", true } });

    const AppSettings settings = SettingsStorage::current();
    // Loading does not rewrite the record for the sake of an unknown key; that key goes with the
    // save, which writes the known fields only.
    EXPECT_TRUE(stored().contains("retiredSetting"));
    SettingsStorage::save(settings);

    EXPECT_EQ(sortedKeys(stored()), fieldNames());
    EXPECT_EQ(stored()["theme"], "dark");
}

TEST_F(SettingsStorageTest, aSaveBeforeAnyReadLoadsFirst)
{
    store({ { "theme", "dark" }, { "notionToken", "secret_old" } });
    AppSettings given;
    // The notionToken here is empty. Against the secret_old found by the load this counts as
    // clearing it, so the item written during the load is removed again at the end of the trace
    // below.
    given.accentColor = "red";

    SettingsStorage::save(given);

    // The load read the keychain and moved the old token there before the save replaced it.
    EXPECT_EQ(keychain.callsOf("read"), credentialNames());
    EXPECT_EQ(keychain.callsOf("write"), QStringList{ "notionToken" });
    EXPECT_EQ(keychain.calls.last(), "remove notionToken");
    EXPECT_EQ(SettingsStorage::current().toJson(), given.toJson());
    EXPECT_EQ(stored(), given.toJson());
}

TEST_F(SettingsStorageTest, theSnapshotChangesBeforeAnythingIsStored)
{
    store({ { "theme", "light" } });
    AppSettings changed = SettingsStorage::current();
    changed.theme = "dark";
    // The changed credential is what makes save() write to the keychain, and that write is what
    // runs the hook below.
    changed.githubToken = "ghp_new";
    // Optionals tell a hook that never ran from one that saw an empty value.
    std::optional<QString> themeDuringWrite;
    std::optional<QJsonValue> storedThemeDuringWrite;
    // The hook calls current() in the middle of save(). If save() held a lock that current() waits
    // for during the keychain write, this call would never return.
    keychain.duringWrite = [&](const QString &) {
        themeDuringWrite = SettingsStorage::current().theme;
        storedThemeDuringWrite = stored()["theme"];
    };

    SettingsStorage::save(changed);

    EXPECT_EQ(themeDuringWrite, "dark");
    // Together these fix the order inside save(): snapshot first, then keychain, then file. During
    // the keychain write the snapshot says dark while the file still says light.
    EXPECT_EQ(storedThemeDuringWrite, QJsonValue("light"));
    EXPECT_EQ(stored()["theme"], "dark");
}

TEST_F(SettingsStorageTest, anOldRecordsCredentialsMoveToTheKeychainAtLoad)
{
    // Puts one credential in a nested object and one at the top level. The databaseID beside the
    // nested one is no credential and must stay in the file.
    QJsonObject record = AppSettings{}.toJson();
    QJsonObject notion = record["notionIntegration"].toObject();
    notion["apiToken"] = "secret_notion";
    notion["databaseID"] = "db-1";
    record["notionIntegration"] = notion;
    record["githubToken"] = "ghp_flat";
    record["theme"] = "dark";
    record["retiredSetting"] = 1;
    store(record);

    const AppSettings settings = SettingsStorage::current();

    EXPECT_EQ(settings.notionIntegration.apiToken, "secret_notion");
    EXPECT_EQ(settings.githubToken, "ghp_flat");
    EXPECT_EQ(keychain.items,
        (QHash<QString, QString>{
            { "notionIntegration.apiToken", "secret_notion" }, { "githubToken", "ghp_flat" } }));
    // The load blanks the two credentials and changes nothing else. Even retiredSetting stays,
    // which a full save would drop.
    QJsonObject expected = record;
    notion["apiToken"] = "";
    expected["notionIntegration"] = notion;
    expected["githubToken"] = "";
    EXPECT_EQ(stored(), expected);
    EXPECT_FALSE(fileContents().contains("secret_notion"));
    EXPECT_FALSE(fileContents().contains("ghp_flat"));

    // The file now holds empty text for the token, so after this the value can only come from the
    // keychain.
    restart();
    EXPECT_EQ(SettingsStorage::current().notionIntegration.apiToken, "secret_notion");
}

TEST_F(SettingsStorageTest, theKeychainsItemWinsOverAnOldRecordsText)
{
    store({ { "linearAPIKey", "lin_stale" } });
    keychain.items.insert("linearAPIKey", "lin_current");

    EXPECT_EQ(SettingsStorage::current().linearAPIKey, "lin_current");
    EXPECT_EQ(keychain.items.value("linearAPIKey"), "lin_current");
    // The stale text is blanked although it was not used, and the load adds no other keys to the
    // short record.
    EXPECT_EQ(stored(), (QJsonObject{ { "linearAPIKey", "" } }));
}

TEST_F(SettingsStorageTest, anOldRecordKeepsItsCredentialWhileTheKeychainCannotTakeIt)
{
    store({ { "githubToken", "ghp_flat" } });
    keychain.failingWrites.insert("githubToken");

    EXPECT_EQ(SettingsStorage::current().githubToken, "ghp_flat");
    // With the keychain write refused, the text in the file is the only lasting copy, so it must
    // not be blanked.
    EXPECT_EQ(stored(), (QJsonObject{ { "githubToken", "ghp_flat" } }));
}

TEST_F(SettingsStorageTest, credentialsNeverReachTheSettingsFile)
{
    AppSettings settings;
    // Numbers the credentials from 1, which gives each its own text: a value stored under the
    // wrong name would show in the final comparison.
    int counter = 0;
    AppSettings::visitCredentials(settings,
        [&](const char *, QString &field) { field = QStringLiteral("secret-%1-value").arg(++counter); });

    SettingsStorage::save(settings);

    // The upper bound is the number of credentials, checked against the keychain below; a new
    // credential raises both.
    for (int index = 1; index <= 6; ++index)
        EXPECT_FALSE(fileContents().contains(QStringLiteral("secret-%1-value").arg(index).toUtf8()));
    for (const QString &name : credentialNames()) {
        // A dotted name leads into a nested object: githubIntegration.token is read as the token
        // key inside githubIntegration, while githubToken has one part and is read directly.
        const QStringList path = name.split('.');
        const QJsonValue value = path.size() == 1 ? stored()[path[0]] : stored()[path[0]].toObject()[path[1]];
        // The key stays in the record with empty text rather than being left out.
        EXPECT_EQ(value, QJsonValue("")) << name.toStdString();
    }
    EXPECT_EQ(keychain.items.size(), 6);
    restart();
    EXPECT_EQ(SettingsStorage::current().toJson(), settings.toJson());
}

TEST_F(SettingsStorageTest, clearingACredentialRemovesItsItem)
{
    keychain.items.insert("githubIntegration.token", "ghp_1");
    AppSettings settings = SettingsStorage::current();
    ASSERT_EQ(settings.githubIntegration.token, "ghp_1");

    settings.githubIntegration.token.clear();
    SettingsStorage::save(settings);

    // Empty text means no credential, so the save deletes the item instead of storing an empty
    // one.
    EXPECT_FALSE(keychain.items.contains("githubIntegration.token"));
    restart();
    EXPECT_EQ(SettingsStorage::current().githubIntegration.token, "");
}

TEST_F(SettingsStorageTest, anItemThatCouldNotBeReadIsLeftAloneUntilThePersonEditsIt)
{
    keychain.items.insert("notionIntegration.apiToken", "secret_locked");
    // The item exists but reading it fails, unlike an item that is not there. Both show as empty
    // text in the settings.
    keychain.failingReads.insert("notionIntegration.apiToken");
    AppSettings settings = SettingsStorage::current();
    EXPECT_EQ(settings.notionIntegration.apiToken, "");

    settings.theme = "dark";
    SettingsStorage::save(settings);

    // The saved token is empty only because the read failed. Taking that for a cleared credential
    // would delete an item the person still has.
    EXPECT_EQ(keychain.items.value("notionIntegration.apiToken"), "secret_locked");
    EXPECT_TRUE(keychain.callsOf("remove").isEmpty());

    // Now the text differs from what the load gave, so it is a real edit and replaces the item,
    // even though reads still fail.
    settings.notionIntegration.apiToken = "secret_typed";
    SettingsStorage::save(settings);

    EXPECT_EQ(keychain.items.value("notionIntegration.apiToken"), "secret_typed");
}

TEST_F(SettingsStorageTest, withoutAKeychainCredentialsStayInMemoryOnly)
{
    keychain.available = false;
    AppSettings settings = SettingsStorage::current();
    settings.linearIntegration.apiKey = "lin_key";

    SettingsStorage::save(settings);

    // The snapshot is the only place that holds the key here; it would be gone after restart().
    EXPECT_EQ(SettingsStorage::current().linearIntegration.apiKey, "lin_key");
    EXPECT_FALSE(fileContents().contains("lin_key"));
    EXPECT_EQ(stored()["linearIntegration"].toObject()["apiKey"], "");
}

TEST_F(SettingsStorageTest, unchangedCredentialsAreNotStoredAgain)
{
    AppSettings settings = SettingsStorage::current();
    settings.githubToken = "ghp_1";
    SettingsStorage::save(settings);
    settings.theme = "dark";
    SettingsStorage::save(settings);

    // The second save differs only in theme, so the one write comes from the first. The
    // credentials that were empty all along cause no removals either.
    EXPECT_EQ(keychain.callsOf("write"), QStringList{ "githubToken" });
    EXPECT_TRUE(keychain.callsOf("remove").isEmpty());
}

TEST_F(SettingsStorageTest, aRecordThatCannotBeEncodedIsNotStoredAtAll)
{
    store({ { "theme", "dark" } });
    AppSettings settings = SettingsStorage::current();
    // JSON has no way to write NaN, so this one field makes the whole record impossible to encode.
    settings.similarityThreshold = std::nan("");
    settings.githubToken = "ghp_1";

    SettingsStorage::save(settings);

    EXPECT_TRUE(std::isnan(SettingsStorage::current().similarityThreshold));
    EXPECT_EQ(stored(), (QJsonObject{ { "theme", "dark" } }));
    // The token was valid but is not stored either: the encoding must be found to work before the
    // keychain is touched, or the two stores would drift apart.
    EXPECT_TRUE(keychain.items.isEmpty());
}

TEST_F(SettingsStorageTest, readersOnOtherThreadsNeverSeeAPartlyReplacedRecord)
{
    // Loads before the threads start, so the reader meets a finished snapshot from its first pass.
    SettingsStorage::current();
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!done) {
            const AppSettings settings = SettingsStorage::current();
            // The writer gives both fields the same text in each round, so a difference means
            // parts of two records. The default record, with theme system, is left out because its
            // two fields need not match.
            if (settings.theme != settings.accentColor && settings.theme != "system")
                ++torn;
        }
    });

    for (int round = 0; round < 50; ++round) {
        AppSettings settings;
        settings.theme = settings.accentColor = QString::number(round);
        SettingsStorage::save(settings);
    }
    // Must come before join(), since the reader loops until it sees this flag.
    done = true;
    reader.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(SettingsStorage::current().theme, "49");
}

TEST_F(SettingsStorageTest, aMissingKeychainIsAskedOnceAtLoad)
{
    keychain.available = false;

    const AppSettings settings = SettingsStorage::current();

    // The list holds the calls of every kind. After the first credential finds no keychain, the
    // load does not ask for the others, which could mean a wait or a prompt for each.
    EXPECT_EQ(keychain.calls, QStringList{ "read notionIntegration.apiToken" });
    EXPECT_EQ(settings.toJson(), AppSettings{}.toJson());
}

TEST_F(SettingsStorageTest, aStoredRecordsCredentialStaysInTheFileUntilTheKeychainTakesIt)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeCredentialStore &)> breakKeychain;
    };
    // Two different failures, one item refused or no keychain at all, must lead to the same
    // outcome.
    const Case cases[] = {
        { "the keychain refuses the item",
            [](FakeCredentialStore &store) { store.failingWrites.insert("githubToken"); } },
        { "no keychain answers", [](FakeCredentialStore &store) { store.available = false; } },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Assigned in place, so the storage's keychain is still the same object, now with no
        // items, failures or recorded calls.
        keychain = FakeCredentialStore();
        store({ { "githubToken", "ghp_flat" }, { "theme", "light" } });
        restart();
        // Comes after the fake was replaced, which would undo the failure, and before current(),
        // whose load is the first to try the move.
        testCase.breakKeychain(keychain);

        AppSettings settings = SettingsStorage::current();
        EXPECT_EQ(settings.githubToken, "ghp_flat");
        settings.theme = "dark";
        SettingsStorage::save(settings);
        // The token was not edited, so a save of another setting keeps its text in the file.
        // Blanking it here would lose the credential at the next start.
        EXPECT_EQ(stored()["githubToken"], "ghp_flat");
        EXPECT_EQ(stored()["theme"], "dark");

        keychain.available = true;
        keychain.failingWrites.clear();
        settings.theme = "system";
        // Only theme changed, yet this save tries the waiting credential again. The text leaves
        // the file once the keychain has the item.
        SettingsStorage::save(settings);
        EXPECT_EQ(keychain.items.value("githubToken"), "ghp_flat");
        EXPECT_EQ(stored()["githubToken"], "");
        EXPECT_FALSE(fileContents().contains("ghp_flat"));
    }
}

TEST_F(SettingsStorageTest, aCredentialThePersonTypesWhileTheKeychainIsAwayNeverReachesTheFile)
{
    store({ { "githubToken", "ghp_old" } });
    restart();
    keychain.available = false;
    AppSettings settings = SettingsStorage::current();

    settings.githubToken = "ghp_typed";
    SettingsStorage::save(settings);

    EXPECT_EQ(SettingsStorage::current().githubToken, "ghp_typed");
    EXPECT_FALSE(fileContents().contains("ghp_typed"));
    // The edit also ends the stay of the old text: ghp_old is no longer wanted, and ghp_typed may
    // live in memory only. An unedited credential would have stayed in the file, as the test above
    // shows.
    EXPECT_EQ(stored()["githubToken"], "");
}

TEST_F(SettingsStorageTest, anOlderProductsCredentialsWaitInItsPreferencesUntilTheKeychainTakesThem)
{
    // A second store with its own file in the same folder, standing for the older product's
    // preferences.
    const std::unique_ptr<UserDefaults> older = UserDefaults::atPath(folder.filePath("com.halvern.app.conf"));
    QJsonObject record = AppSettings{}.toJson();
    QJsonObject notion = record["notionIntegration"].toObject();
    notion["apiToken"] = "secret_notion";
    record["notionIntegration"] = notion;
    record["githubToken"] = "ghp_old";
    record["theme"] = "dark";
    older->setData(SettingsStorage::storageKey, QJsonDocument(record).toJson(QJsonDocument::Compact));
    // Flushes and reads at once, so the bytes are those from before the migration and can be
    // compared at the end.
    const QByteArray olderFile = [&] {
        older->flush();
        QFile file(older->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Set before the migration, so that nothing can move to the keychain during the first load.
    keychain.available = false;

    // Runs before the first current(), which would otherwise load and keep a snapshot without the
    // older settings.
    LegacyMigration::migrateDefaults(*defaults, { older.get() });
    AppSettings settings = SettingsStorage::current();
    settings.accentColor = "blue";
    SettingsStorage::save(settings);

    EXPECT_EQ(settings.theme, "dark");
    EXPECT_EQ(settings.githubToken, "ghp_old");
    EXPECT_EQ(settings.notionIntegration.apiToken, "secret_notion");
    // The credentials are in the settings in use, but neither the migration nor the save may copy
    // them into the new file.
    EXPECT_FALSE(fileContents().contains("ghp_old"));
    EXPECT_FALSE(fileContents().contains("secret_notion"));

    keychain.available = true;
    // Acts as the next start with a working keychain; the load now moves both waiting credentials
    // into it.
    restart();
    EXPECT_EQ(SettingsStorage::current().githubToken, "ghp_old");
    EXPECT_EQ(keychain.items,
        (QHash<QString, QString>{
            { "notionIntegration.apiToken", "secret_notion" }, { "githubToken", "ghp_old" } }));
    // Once both are in the keychain, nothing may still be marked as pending, or a later load could
    // bring them back.
    EXPECT_FALSE(defaults->contains(SettingsStorage::pendingCredentialsKey));

    // Once moved, the older copy is never read again: a credential the person clears stays clear.
    settings = SettingsStorage::current();
    settings.githubToken.clear();
    SettingsStorage::save(settings);
    restart();
    // The older file still contains ghp_old, so an empty token here shows that the load did not go
    // back to it. The untouched Notion token comes from the keychain.
    EXPECT_EQ(SettingsStorage::current().githubToken, "");
    EXPECT_EQ(SettingsStorage::current().notionIntegration.apiToken, "secret_notion");
    older->flush();
    QFile file(older->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The older preferences are only read, never rewritten, so their file is the same byte for
    // byte.
    EXPECT_EQ(file.readAll(), olderFile);
}
