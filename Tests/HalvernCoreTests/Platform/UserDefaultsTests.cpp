/*
 * Exercises a key-value settings store that keeps its values in one text file. The usual pattern
 * is to write through one store object, let it end or flush it, and then look at the same path
 * through a second store or a plain file read, so that the checks see the disk and not the first
 * object's memory. Tests that write work in a temporary folder of their own. Further tests cover
 * file modes, a file that may not be read, writes that are skipped because nothing changed, and
 * damaged contents.
 */
#include "HalvernCore/Platform/UserDefaults.h"

#include "CapturedLog.h"
#include "TestEnvironment.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(UserDefaults, valuesKeepTheirKindInAFreshStore)
{
    TestFolder folder;
    const QString path = folder.filePath("Tallowin.conf");
    {
        // The inner block ends this store before the next one opens the path, so the checks below
        // read what was saved and not what this object still holds.
        auto defaults = UserDefaults::atPath(path);
        defaults->setData("halvern.settings.v2", QByteArray("{\"theme\":\"dark\",\"x\":[1,2]}"));
        defaults->setBoolean("welcome.done", true);
        defaults->setValue("documents.rulesVersion", 7);
        // The commas matter: a settings format with comma-separated lists could hand this back as
        // three pieces, and one string is expected.
        defaults->setValue("note", QStringLiteral("a, b, c"));
    }

    const auto defaults = UserDefaults::atPath(path);

    EXPECT_EQ(defaults->data("halvern.settings.v2"), QByteArray("{\"theme\":\"dark\",\"x\":[1,2]}"));
    // Bytes and text are separate kinds. Asking for the wrong one gives nothing instead of a
    // converted value, and the check on "note" below tests the other direction.
    EXPECT_EQ(defaults->string("halvern.settings.v2"), std::nullopt);
    EXPECT_EQ(defaults->boolean("welcome.done"), true);
    EXPECT_EQ(defaults->integer("documents.rulesVersion"), 7);
    EXPECT_EQ(defaults->string("note"), "a, b, c");
    EXPECT_EQ(defaults->data("note"), std::nullopt);
    // A missing key is nullopt and not false, so a caller can tell a switch that was never set
    // from one that is off.
    EXPECT_EQ(defaults->boolean("missing"), std::nullopt);
    EXPECT_FALSE(defaults->contains("missing"));
}

TEST(UserDefaults, dictionaryKeysMayHoldAnyCharacter)
{
    TestFolder folder;
    const QString path = folder.filePath("Tallowin.conf");
    // Between them these keys hold a colon, slash, comma, semicolon, equals sign and backslash,
    // characters that a settings file may treat as syntax.
    QJsonObject corrections{ { "app:com.apple.Safari", "browser" }, { "host:github.com/org/repo", "code" },
        { "text:a,b;c=d\\e", "bug" } };
    UserDefaults::atPath(path)->setDictionary("halvern.labelCorrections.v1", corrections);

    const auto defaults = UserDefaults::atPath(path);

    EXPECT_EQ(defaults->dictionary("halvern.labelCorrections.v1"), corrections);
    // The dictionary is a single entry under its own key. The slashes in the inner keys must not
    // turn into groups or further top-level keys.
    EXPECT_EQ(defaults->dictionaryRepresentation().keys(), QStringList{ "halvern.labelCorrections.v1" });
}

TEST(UserDefaults, removeForgetsTheKeyOnDisk)
{
    TestFolder folder;
    const QString path = folder.filePath("Tallowin.conf");
    // Each temporary store ends with its statement, so the value is on disk before the next
    // statement opens the file to remove it.
    UserDefaults::atPath(path)->setBoolean("tallowin.migratedFromOldName", true);
    UserDefaults::atPath(path)->remove("tallowin.migratedFromOldName");

    EXPECT_FALSE(UserDefaults::atPath(path)->contains("tallowin.migratedFromOldName"));
}

TEST(UserDefaults, theFileIsReadableByItsOwnerOnly)
{
    TestFolder folder;
    // Nothing has made the folder "fresh" yet, so the store has to create the folder as well as
    // the file.
    const QString fresh = folder.filePath("fresh/Tallowin.conf");
    const QString older = folder.write("older.conf", "[General]\nnote=x\n");
    ::chmod(QFile::encodeName(older).constData(), 0644);
    const auto mode = [](const QString &path) {
        struct stat status
        {
        };
        ::stat(QFile::encodeName(path).constData(), &status);
        // The mask keeps the permission bits and drops the file type that st_mode also carries, so
        // the result compares directly with 0600.
        return status.st_mode & 07777;
    };

    UserDefaults::atPath(fresh)->setValue("note", QStringLiteral("y"));
    // A removal is a write too, and it must leave the file that began at 0644 with 0600.
    UserDefaults::atPath(older)->remove("note");

    EXPECT_EQ(mode(fresh), 0600u);
    EXPECT_EQ(mode(older), 0600u);
}

TEST(UserDefaults, namedDomainsLieInTheConfigFolder)
{
    const UserDefaults older(QStringLiteral("com.halvern.app"));
    EXPECT_EQ(older.filePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/com.halvern.app.conf");
    // Making a store for a name does not create its file, so looking into an old domain leaves no
    // trace in the config folder.
    EXPECT_FALSE(older.exists());
    EXPECT_TRUE(older.dictionaryRepresentation().isEmpty());
    EXPECT_EQ(UserDefaults::standard().filePath(),
        qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tallowin/Tallowin.conf");
}

TEST(UserDefaults, aFileItMayNotReadIsNeverWrittenAndSaysSoOnce)
{
    // Root may read a file whatever its mode, so the chmod to 0 below would refuse nothing and the
    // test could not show anything.
    if (!runsUnprivileged())
        return;
    TestFolder folder;
    const QString path = folder.filePath("Tallowin.conf");
    UserDefaults::atPath(path)->setValue("note", QStringLiteral("mine"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    // Capturing starts before the store is opened, because opening it may already log the message
    // counted below.
    CapturedLog log;

    {
        const auto defaults = UserDefaults::atPath(path);
        EXPECT_FALSE(defaults->readable());
        EXPECT_FALSE(defaults->contains("note"));
        // What the run sets is kept for the run.
        defaults->setValue("documents.rulesVersion", 3);
        defaults->remove("note");
        EXPECT_EQ(defaults->integer("documents.rulesVersion"), 3);
        // No copy can be kept of a file that cannot be read. The folder listing at the end
        // confirms that none was left behind.
        EXPECT_FALSE(defaults->keepUnreadableCopy());
    }

    EXPECT_EQ(log.matching("Cannot read the settings file").size(), 1);
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mode is still 0, so the store neither replaced the file nor changed its mode to get at
    // it.
    EXPECT_EQ(status.st_mode & 07777, 0u);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would also
    // fail the test.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "Tallowin.conf" });
}

// A write is read back at once but reaches the file on the store's own thread, so a caller on
// the UI thread never waits on the disk; flush(), a new store of the file and the store's end
// all wait for it.
TEST(UserDefaults, writesReachTheFileOffTheCallersThreadAndAFlushWaitsForThem)
{
    TestFolder folder;
    const QString path = folder.filePath("Tallowin.conf");
    // Goes round the store and reads the file itself. A file that is not there yet gives empty
    // bytes, which contain no value.
    const auto fileText = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto defaults = UserDefaults::atPath(path);
    defaults->setValue("note", QStringLiteral("first"));
    defaults->setBoolean("welcome.done", true);

    EXPECT_EQ(defaults->string("note"), "first");
    // The new value is already readable from the store above, while the file, read straight after
    // the two sets, does not have it yet.
    EXPECT_FALSE(fileText().contains("first"));

    defaults->flush();
    EXPECT_TRUE(fileText().contains("note=first"));
    EXPECT_TRUE(fileText().contains("welcome.done=true"));

    defaults->setValue("note", QStringLiteral("second"));
    defaults->remove("welcome.done");
    // No flush comes first: opening a second store on the path has to wait for the first one's
    // pending writes.
    EXPECT_EQ(UserDefaults::atPath(path)->string("note"), "second");
    EXPECT_FALSE(UserDefaults::atPath(path)->contains("welcome.done"));

    defaults->setValue("note", QStringLiteral("third"));
    defaults.reset();
    EXPECT_TRUE(fileText().contains("note=third"));
}

// Hiding a window where it stood, or setting a switch as it was, writes nothing: the file
// holds the value already. What another store wrote meanwhile shows whether a write was made.
TEST(UserDefaults, aValueSetAsTheStoreHoldsItIsNotWrittenAgain)
{
    TestFolder folder;
    const QString path = folder.filePath("Tallowin.conf");
    // The length is given because the fifth byte is a NUL, where a plain C string would end.
    const QByteArray frame("\x01\xd9\xd0\xcb\x00\x03", 6);
    auto defaults = UserDefaults::atPath(path);
    defaults->setData("Tallowin.files", frame);
    defaults->setBoolean("welcome.done", true);
    defaults->flush();
    // From here the file says "elsewhere" while the first store still holds the frame in memory.
    UserDefaults::atPath(path)->setValue("Tallowin.files", QStringLiteral("elsewhere"));

    defaults->setData("Tallowin.files", frame);
    defaults->setBoolean("welcome.done", true);
    defaults->flush();
    EXPECT_EQ(UserDefaults::atPath(path)->string("Tallowin.files"), "elsewhere");

    defaults->setValue("welcome.done", QStringLiteral("true"));
    // One byte more makes it a different value, so this one is written and replaces "elsewhere".
    defaults->setData("Tallowin.files", frame + "\x01");
    defaults->flush();
    const auto reread = UserDefaults::atPath(path);
    EXPECT_EQ(reread->data("Tallowin.files"), frame + "\x01");
    EXPECT_TRUE(reread->boolean("welcome.done"));
}

TEST(UserDefaults, onlyAFileThatDoesNotReadAsSettingsTextCountsAsMalformed)
{
    QByteArray randomBytes(4096, '\0');
    // A fixed formula instead of a random source, so each run sees the same bytes: 13, 151, 38 and
    // so on. The values run through 0 to 250, control characters and NUL included.
    for (qsizetype index = 0; index < randomBytes.size(); ++index)
        randomBytes[index] = char((index * 7919 + 13) % 251);
    // One NUL inside a value is tolerated, but 512 zeros after the last line make the file
    // malformed even though the key before them can still be read.
    const struct
    {
        const char *name;
        QByteArray contents;
        bool malformed;
        QString kept; // a key that is read whatever the file's state
    } cases[] = {
        { "a NUL byte inside one value",
            QByteArray("[General]\nwelcome.done=true\nfolder=~/Down") + '\0' + "loads\n", false, "welcome.done" },
        { "settings text", "[General]\nwelcome.done=true\n", false, "welcome.done" },
        { "zeros after the last line", QByteArray("[General]\nwelcome.done=true\n") + QByteArray(512, '\0'), true,
            "welcome.done" },
        { "random bytes", randomBytes, true, {} },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TestFolder folder;
        const QString path = folder.write("Tallowin.conf", testCase.contents);

        const std::unique_ptr<UserDefaults> defaults = UserDefaults::atPath(path);

        EXPECT_EQ(defaults->wasMalformed(), testCase.malformed);
        EXPECT_EQ(defaults->unreadableCopy().has_value(), testCase.malformed);
        // The random bytes hold no key worth asking for, so that case leaves the name empty and
        // skips the check.
        if (!testCase.kept.isEmpty()) {
            EXPECT_EQ(defaults->boolean(testCase.kept), true);
        }
    }
}
