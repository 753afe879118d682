/*
 * Checks the move of settings and data from two older app names to the current one. The defaults
 * tests fill separate stores, run the migration and look at which keys arrived and whether the
 * flag was set. The folder tests lay out a support folder on disk, run the move and compare what
 * is left on both sides. Both halves prefer the earliest older source that really holds something,
 * and both must leave existing current data alone and be harmless when run again.
 */
#include "HalvernCore/Services/Migration/LegacyMigration.h"

#include "HalvernCore/Platform/UserDefaults.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The app's defaults and the two older domains, each in a file of the test's folder.
struct Domains
{
    // Has to be declared first: the stores below build their paths from it while the members are
    // initialised in order, and they are destroyed before it.
    TestFolder folder;
    std::unique_ptr<UserDefaults> standard = UserDefaults::atPath(folder.filePath("Tallowin.conf"));
    std::unique_ptr<UserDefaults> earliest = UserDefaults::atPath(folder.filePath("com.dunmarrow.app.conf"));
    std::unique_ptr<UserDefaults> halvern = UserDefaults::atPath(folder.filePath("com.halvern.app.conf"));

    // The order of the list is the order of preference, earliest domain first.
    void migrate() { LegacyMigration::migrateDefaults(*standard, { earliest.get(), halvern.get() }); }
    // An empty result means the flag was never written, which differs from a stored false.
    std::optional<bool> flag() const { return standard->boolean("tallowin.migratedFromOldName"); }
};

QStringList entries(const QString &folder)
{
    // Hidden entries are included so that a leftover dot file would fail a comparison. Sorting by
    // name makes the result comparable with a fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(LegacyMigrationDefaults, copiesTheKeysOfTheEarliestDomainThatHoldsAnyAndSetsTheFlag)
{
    struct Case
    {
        const char *name;
        bool earliestHasKeys;
        bool earliestFileExists;
        QString expectedWatched;
    };
    // With keys in both domains the earliest wins. An earliest domain that is empty or missing is
    // passed over, so the value comes from the other one.
    const Case cases[] = {
        { "both hold keys: only the earliest is copied", true, true, "/from/dunmarrow" },
        { "earliest exists but is empty", false, true, "/from/halvern" },
        { "earliest is missing", false, false, "/from/halvern" },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Domains domains;
        if (testCase.earliestHasKeys) {
            domains.earliest->setValue("watchedFolder", "/from/dunmarrow");
        } else if (testCase.earliestFileExists) {
            // Writing a key and removing it again leaves a store that exists but holds nothing.
            // The assertion makes sure the case really tests that state and not a missing file.
            domains.earliest->setValue("placeholder", 1);
            domains.earliest->remove("placeholder");
            ASSERT_TRUE(domains.earliest->exists());
        }
        domains.halvern->setValue("watchedFolder", "/from/halvern");
        // This key is in one domain only, so it shows whether the domains were merged. It must be
        // absent whenever the earliest domain supplied the keys.
        domains.halvern->setValue("halvern.onlyHere", true);

        domains.migrate();

        EXPECT_EQ(domains.standard->string("watchedFolder"), testCase.expectedWatched);
        EXPECT_EQ(domains.standard->contains("halvern.onlyHere"), !testCase.earliestHasKeys);
        EXPECT_EQ(domains.flag(), true);
    }
}

TEST(LegacyMigrationDefaults, keepsAKeyTheStoreAlreadyHoldsAndNeverWritesTheOlderDomain)
{
    Domains domains;
    domains.standard->setValue("watchedFolder", "/mine");
    domains.halvern->setValue("watchedFolder", "/theirs");
    // The length is given explicitly so the array holds exactly these two bytes. This key is
    // missing from the current store, so it must be copied even though the other key is kept: the
    // decision is made per key.
    domains.halvern->setData("blob", QByteArray("\x01\x02", 2));
    // Takes the raw bytes of the file, so even a rewrite with equal values in another form would
    // be noticed.
    const QByteArray olderBefore = [&] {
        QFile file(domains.halvern->filePath());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();

    domains.migrate();

    EXPECT_EQ(domains.standard->string("watchedFolder"), "/mine");
    EXPECT_EQ(domains.standard->data("blob"), QByteArray("\x01\x02", 2));
    QFile older(domains.halvern->filePath());
    older.open(QIODevice::ReadOnly);
    EXPECT_EQ(older.readAll(), olderBefore);
}

TEST(LegacyMigrationDefaults, doesNothingOnceTheSettingsRecordOrTheFlagIsThere)
{
    {
        Domains domains;
        domains.standard->setValue("halvern.settings.v2", "{}");
        domains.halvern->setValue("watchedFolder", "/theirs");

        domains.migrate();

        EXPECT_FALSE(domains.standard->contains("watchedFolder"));
        // The flag must be unset, not merely false: with a settings record present the migration
        // leaves without recording anything.
        EXPECT_FALSE(domains.flag());
    }
    {
        Domains domains;
        domains.standard->setBoolean("tallowin.migratedFromOldName", true);
        domains.halvern->setValue("watchedFolder", "/theirs");

        domains.migrate();

        EXPECT_FALSE(domains.standard->contains("watchedFolder"));
    }
}

TEST(LegacyMigrationDefaults, setsTheFlagWhenNoOlderDomainHoldsAnythingAndRunningTwiceChangesNothing)
{
    Domains domains;

    domains.migrate();
    EXPECT_EQ(domains.flag(), true);

    // The first run set the flag although it found nothing, so a domain that fills up afterwards
    // is no longer looked at.
    domains.halvern->setValue("watchedFolder", "/arrived later");
    domains.migrate();
    EXPECT_FALSE(domains.standard->contains("watchedFolder"));
}

TEST(LegacyMigrationDefaults, readsTheOlderDomainsFromTheUsersConfigFolder)
{
    // Opened by domain name, so this store lies in the user's config folder and not in the test's
    // folder.
    UserDefaults halvern(LegacyMigration::halvernDefaultsDomain);
    halvern.setValue("legacy.key", "from the real domain file");
    TestFolder folder;
    auto standard = UserDefaults::atPath(folder.filePath("Tallowin.conf"));

    // Without a list of domains the call falls back to the real older ones, which is what this
    // test is after.
    LegacyMigration::migrateDefaults(*standard);

    EXPECT_EQ(standard->string("legacy.key"), "from the real domain file");
    EXPECT_TRUE(halvern.filePath().endsWith("/com.halvern.app.conf"));
    // The store outlives the test, so the key is taken out again. The checks above do not end the
    // test when they fail, so this line is still reached.
    halvern.remove("legacy.key");
}

TEST(LegacyMigrationFolder, movesTheEarliestOlderFolderAndRenamesTheLibraryAndItsCompanions)
{
    TestFolder support;
    support.write("Dunmarrow/Dunmarrow.sqlite", "db");
    // SQLite looks for the -wal and -shm files under the name of the database. If they kept the
    // old name, changes that were only in the write-ahead log would be lost to the renamed
    // library.
    support.write("Dunmarrow/Dunmarrow.sqlite-wal", "wal");
    support.write("Dunmarrow/Dunmarrow.sqlite-shm", "shm");
    support.write("Dunmarrow/Profile.json", "{}");
    support.write("Halvern/Halvern.sqlite", "halvern");

    LegacyMigration::moveDataFolder(support.path());

    EXPECT_EQ(entries(support.filePath("Tallowin")),
        QStringList({ "Profile.json", "Tallowin.sqlite", "Tallowin.sqlite-shm", "Tallowin.sqlite-wal" }));
    // Reading the content shows that the log itself arrived under the new name, which the list of
    // names cannot tell.
    QFile wal(support.filePath("Tallowin/Tallowin.sqlite-wal"));
    wal.open(QIODevice::ReadOnly);
    EXPECT_EQ(wal.readAll(), "wal");
    EXPECT_FALSE(QFileInfo::exists(support.filePath("Dunmarrow")));
    // The later folder holds a library as well, but just one folder is moved and this one stays
    // where it was.
    EXPECT_TRUE(QFileInfo::exists(support.filePath("Halvern/Halvern.sqlite")));
}

TEST(LegacyMigrationFolder, movesTheHalvernFolderWhenItAloneHoldsItsLibrary)
{
    TestFolder support;
    // The folder exists but has no library, so it must neither be chosen nor touched.
    support.write("Dunmarrow/notes.txt", "no library here");
    support.write("Halvern/Halvern.sqlite", "db");

    LegacyMigration::moveDataFolder(support.path());

    EXPECT_EQ(entries(support.filePath("Tallowin")), QStringList({ "Tallowin.sqlite" }));
    EXPECT_TRUE(QFileInfo::exists(support.filePath("Dunmarrow/notes.txt")));

    // A second run finds nothing to move.
    LegacyMigration::moveDataFolder(support.path());
    EXPECT_EQ(entries(support.path()), QStringList({ "Dunmarrow", "Tallowin" }));
}

TEST(LegacyMigrationFolder, anythingCalledTallowinStopsTheMove)
{
    struct Case
    {
        const char *name;
        std::function<void(const TestFolder &)> make;
    };
    // In each case the name is already taken, and the older library must stay put. The link is the
    // subtle one: QFileInfo::exists follows links and reports false for a dangling one, so an
    // existence check alone would not see it.
    const Case cases[] = {
        { "an empty folder", [](const TestFolder &support) { QDir().mkpath(support.filePath("Tallowin")); } },
        { "a plain file", [](const TestFolder &support) { support.write("Tallowin", "file"); } },
        { "a dangling link",
            [](const TestFolder &support) {
                QFile::link(support.filePath("nowhere"), support.filePath("Tallowin"));
            } },
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TestFolder support;
        support.write("Dunmarrow/Dunmarrow.sqlite", "db");
        testCase.make(support);

        LegacyMigration::moveDataFolder(support.path());

        EXPECT_TRUE(QFileInfo::exists(support.filePath("Dunmarrow/Dunmarrow.sqlite")));
    }
}

TEST(LegacyMigrationFolder, withNoOlderLibraryNothingHappens)
{
    TestFolder support;
    // A database under another name does not make the folder a source: the library has to carry
    // the folder's own name.
    support.write("Dunmarrow/Other.sqlite", "not its library");

    LegacyMigration::moveDataFolder(support.path());

    EXPECT_EQ(entries(support.path()), QStringList({ "Dunmarrow" }));
}
