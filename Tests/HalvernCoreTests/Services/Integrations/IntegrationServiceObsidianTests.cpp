/*
 * Syncs records into Obsidian vaults in test folders and checks the files left on disk: the copied
 * image, its note and the entry in the day's note. The fixture pins locale and time zone, prepares
 * a vault and points the settings at it; a test then makes a record whose image lies outside the
 * vault, sends it and reads the vault back. The note is written before the daily entry, so a
 * failure at the daily step leaves the note in place. Other tests cover clashing names, paths that
 * lead out of the vault, failed writes and overlapping sends.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "FakeFileSystemCalls.h"
#include "IntegrationTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <yaml-cpp/yaml.h>

#include <atomic>
#include <vector>

using namespace IntegrationTestSupport;
using IntegrationError = IntegrationService::IntegrationError;

namespace {

// Every path below the folder with its size, links shown as links and not followed.
QStringList listing(const QString &folder)
{
    QStringList entries;
    // Hidden entries are included so that a leftover temporary file can't go unnoticed.
    QDirIterator iterator(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        const QFileInfo info(iterator.next());
        // QFileInfo::size reports the size of a link's target, so links are given 0 to keep
        // changes elsewhere out of this listing.
        entries.append(QDir(folder).relativeFilePath(info.filePath()) + (info.isSymLink() ? " -> link" : "") + " "
                       + QString::number(info.isSymLink() ? 0 : info.size()));
    }
    // The iterator promises no order; sorting makes two listings of an unchanged folder equal.
    entries.sort();
    return entries;
}

// A file that can't be opened reads as empty, just like an empty file, so a test that cares about
// the difference has to check existence separately.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ObsidianNotes : public ::testing::Test
{
protected:
    // Members are built in the order they are declared: the zone is pinned before anything else is
    // set up, and the vault path below needs the folder to exist already.
    PinnedLocaleAndZone pinned;
    TestFolder folder;
    QString vault = folder.filePath("Vault");
    // The production endpoints are no concern here, because the tests in this suite call
    // syncToObsidian and work on files.
    IntegrationService service{IntegrationService::Endpoints::production(), std::make_shared<HttpClient>()};

    void SetUp() override
    {
        // The daily folder has to exist beforehand, since a send fails without it. The screenshots
        // folder is not made here because the send creates it.
        QDir().mkpath(vault + "/Daily Notes");
        useVault(vault);
    }
    // Puts default settings back so that this test's vault path doesn't carry over into the next
    // test.
    void TearDown() override { useSettings(AppSettings{}); }

    // Starts from fresh AppSettings, so a second call within a test replaces the earlier vault
    // setup completely instead of adding to it.
    void useVault(const QString &path, const QString &screenshots = "Attachments/Tallowin",
                  const QString &daily = "Daily Notes")
    {
        AppSettings settings;
        settings.obsidianIntegration.enabled = true;
        settings.obsidianIntegration.vaultPath = path;
        settings.obsidianIntegration.screenshotsFolder = screenshots;
        settings.obsidianIntegration.dailyNoteFolder = daily;
        useSettings(settings);
    }

    // A record of an image file outside the vault holding the given bytes.
    Screenshot recordOf(const QString &fileName, const QByteArray &image = "PNG image bytes")
    {
        Screenshot record = minimalRecord();
        // The counter gives each picture a folder of its own, so two records can share a file name
        // and still have different sources: x.png twice becomes Pictures/1/x.png and
        // Pictures/2/x.png.
        record.filePath = folder.write("Pictures/" + QString::number(++m_pictures) + "/" + fileName, image);
        record.fileName = fileName;
        return record;
    }

    IntegrationService::SyncResult send(const Screenshot &record) { return runTask(service.syncToObsidian(record)); }
    QString inVault(const QString &relative) const { return vault + "/" + relative; }
    // The file is named after the record's day in the pinned zone, which is 1 March 2025 for the
    // minimal record. A missing note reads as an empty string.
    QString daily() const { return QString::fromUtf8(readFile(inVault("Daily Notes/2025-03-01.md"))); }

private:
    int m_pictures = 0;
};

}

TEST_F(ObsidianNotes, refusesAVaultThatIsOffMissingOrNotAbsoluteBeforeTouchingAnything)
{
    // The refusals come from the switch, from a vault path that is empty or relative, and from
    // folders that leave the vault. In "a/../../x" the first ".." cancels "a" and the second
    // climbs above the vault, so looking at the start of the path is not enough.
    const struct {
        const char *name;
        bool enabled;
        QString vaultPath;
        QString screenshots;
        QString dailyNotes;
    } cases[] = {
        {"off", false, vault, "Attachments", "Daily Notes"},
        {"no vault", true, "", "Attachments", "Daily Notes"},
        {"a relative vault", true, "Vault", "Attachments", "Daily Notes"},
        {"screenshots above the vault", true, vault, "../x", "Daily Notes"},
        {"screenshots at an absolute path", true, vault, folder.filePath("x"), "Daily Notes"},
        {"screenshots climbing out", true, vault, "a/../../x", "Daily Notes"},
        {"daily notes above the vault", true, vault, "Attachments", "../x"},
    };
    const QStringList before = listing(folder.path());
    for (const auto &testCase : cases) {
        AppSettings settings;
        settings.obsidianIntegration = {testCase.enabled, testCase.vaultPath, testCase.screenshots, testCase.dailyNotes, {}, {}};
        useSettings(settings);
        const IntegrationError error = failureOf<IntegrationError>(service.syncToObsidian(recordOf("x.png")));
        EXPECT_EQ(error.errorDescription(), "Obsidian integration not configured") << testCase.name;
    }
    // recordOf adds a picture outside the vault on every turn, so the whole listing does change;
    // the filter narrows the comparison to the vault's paths.
    EXPECT_EQ(listing(folder.path()).filter("Vault"), before.filter("Vault"));
}

TEST_F(ObsidianNotes, writesTheImageNoteAndDailyEntryIntoAVaultUnderTheHomeFolder)
{
    // The setting is written with "~/", and the expected paths below use the full home folder, so
    // the tilde must be expanded before the path is checked for being absolute.
    const QString homeVault = QDir(TestEnvironment::home()).filePath("Notes Vault");
    QDir().mkpath(homeVault + "/Daily Notes");
    useVault("~/Notes Vault");
    Screenshot record = recordOf("shot.png", QByteArray(100'000, 'p'));

    const IntegrationService::SyncResult result = send(record);

    EXPECT_EQ(result.service, "Obsidian");
    EXPECT_EQ(result.externalID, homeVault + "/Attachments/Tallowin/shot.md");
    EXPECT_EQ(readFile(homeVault + "/Attachments/Tallowin/shot.png"), QByteArray(100'000, 'p'));
    // The entry starts with two line feeds even in a new file and ends without one. With no tags,
    // the space after "Tags:" remains.
    EXPECT_EQ(readFile(homeVault + "/Daily Notes/2025-03-01.md"),
              "\n\n## Screenshot: shot.png\n![Screenshot](Attachments/Tallowin/shot.png)\nCategory: ui | Tags: ");
    // No entry with this marker in its name may be left beside the finished image.
    EXPECT_EQ(listing(homeVault).filter(".tallowin-copy"), QStringList());
}

TEST_F(ObsidianNotes, writesTheNoteWithQuotedFrontMatterAndItsSections)
{
    Screenshot record = fullRecord();
    // The image is really copied, so the full record needs a source file that exists.
    record.filePath = folder.write("Pictures/shot.png", "image");
    record.fileName = QStringLiteral("shot.png");
    record.customName = QStringLiteral("Say \"hi\"");
    // Written raw, the line feed would turn the rest of the title into a key of its own in the
    // front matter. Escaped inside quotes it stays part of one value, which the key list below
    // confirms.
    record.sourceWindowTitle = QStringLiteral("Editor\ninjected: true");
    record.tags = {QStringLiteral("back\\slash"), QStringLiteral("ui")};
    // The text contains four backticks in a row, so the fence around it is expected to have five;
    // the run inside then can't be taken for the closing fence.
    record.ocrText = QStringLiteral("a ```` fence");

    send(record);

    const QString expected = QStringLiteral("---\n"
                                            "title: \"Say \\\"hi\\\"\"\n"
                                            "date: 2025-03-01T14:05:09Z\n"
                                            "category: code\n"
                                            "tags: [\"back\\\\slash\", \"ui\"]\n"
                                            "collections: [\"Work\"]\n"
                                            "project: \"Tallowin\"\n"
                                            "source_app: \"Xcode\"\n"
                                            "source_window: \"Editor\\ninjected: true\"\n"
                                            "source_url: \"https://example.com/login\"\n"
                                            "git_branch: \"main\"\n"
                                            "git_commit: \"abc1234\"\n"
                                            "code_file: \"Sources/LoginView.swift\"\n"
                                            "---\n"
                                            "\n"
                                            "![Screenshot](Attachments/Tallowin/shot.png)\n"
                                            "\n"
                                            "## OCR Text\n"
                                            "`````\n"
                                            "a ```` fence\n"
                                            "`````\n"
                                            "\n"
                                            "## Errors\n"
                                            "- Error: bad password\n"
                                            "\n"
                                            "## Referenced Tickets\n"
                                            "- TAL-12\n"
                                            "\n"
                                            "*Imported via Tallowin*");
    const QString note = QString::fromUtf8(readFile(inVault("Attachments/Tallowin/shot.md")));
    EXPECT_EQ(note, expected);

    // The note opens with the marker, so section 0 is the empty text before it and section 1 is
    // the front matter up to the next marker.
    const QString frontMatter = note.section(QStringLiteral("---\n"), 1, 1);
    const YAML::Node parsed = YAML::Load(frontMatter.toStdString());
    QStringList keys;
    // yaml-cpp walks a map in document order, so the comparison covers the order of the keys as
    // well as their names.
    for (const auto &entry : parsed)
        keys.append(QString::fromStdString(entry.first.as<std::string>()));
    EXPECT_EQ(keys, (QStringList{"title", "date", "category", "tags", "collections", "project", "source_app",
                                 "source_window", "source_url", "git_branch", "git_commit", "code_file"}));
    EXPECT_EQ(parsed["title"].as<std::string>(), "Say \"hi\"");
    EXPECT_EQ(parsed["source_window"].as<std::string>(), "Editor\ninjected: true");
    EXPECT_EQ(parsed["tags"][0].as<std::string>(), "back\\slash");
    EXPECT_EQ(parsed["tags"].size(), 2u);
}

TEST_F(ObsidianNotes, quotesControlCharactersAndYamlLineBreaksSoTheyReadBackUnchanged)
{
    Screenshot record = recordOf("shot.png");
    // The literal is split after \x01 because the following f is a hex digit and would otherwise
    // be read as part of the escape.
    const QString title = QStringLiteral("a\u2028b\u2029c\u0085d\te\x01" "f\x7fg\r\n---\nh");
    record.customName = title;

    send(record);

    const QString note = QString::fromUtf8(readFile(inVault("Attachments/Tallowin/shot.md")));
    // The title is the second line of the note. Splitting finds it whole because the line feeds
    // inside the title are escaped.
    const QString titleLine = note.split('\n').value(1);
    // The line and paragraph separators take YAML's short escapes \L and \P, and tab, carriage
    // return and line feed take \t, \r and \n. U+0085, U+0001 and U+007F are written as \x with
    // two upper-case digits.
    EXPECT_EQ(titleLine, "title: \"a\\Lb\\Pc\\x85d\\te\\x01f\\x7Fg\\r\\n---\\nh\"");
    // The title itself contains a line of three dashes. Left raw, it would end the front matter at
    // this split and the title would not read back.
    const YAML::Node parsed = YAML::Load(note.section(QStringLiteral("---\n"), 1, 1).toStdString());
    EXPECT_EQ(QString::fromStdString(parsed["title"].as<std::string>()), title);
}

TEST_F(ObsidianNotes, namesTheNoteAfterTheFileWithoutItsExtension)
{
    // The expected names follow from taking the extension of the file path and removing it, with
    // its dot, wherever it occurs in the file name. So "a.png.b.png" loses both ".png" parts and
    // becomes "a.b". A path without an extension leaves just the dot to remove, which turns
    // "a.b.c" into "abc". Case counts: ".PNG" is removed from "x.png.PNG" while ".png" stays.
    const struct {
        QString filePath;
        QString fileName;
        QString note;
    } cases[] = {
        {"my.shot.v2.png", "my.shot.v2.png", "my.shot.v2.md"},
        {"a.png.b.png", "a.png.b.png", "a.b.md"},
        {"noextension", "a.b.c", "abc.md"},
        {"x.PNG", "x.png.PNG", "x.png.md"},
    };
    for (const auto &testCase : cases) {
        Screenshot record = recordOf(testCase.fileName);
        const QString source = folder.write("Sources/" + testCase.filePath, "image of " + testCase.fileName.toUtf8());
        // Replaces the path recordOf chose, so that the path and the file name can have different
        // extensions.
        record.filePath = source;

        EXPECT_EQ(send(record).externalID, inVault("Attachments/Tallowin/" + testCase.note)) << testCase.fileName.toStdString();
    }
}

TEST_F(ObsidianNotes, keepsEveryRecordsImageAndNoteWhenNamesMeet)
{
    const Screenshot first = recordOf("x.png", "first image");
    send(first);
    const QFileInfo firstImage(inVault("Attachments/Tallowin/x.png"));
    const QDateTime firstCopied = firstImage.lastModified();
    QFile(inVault("Attachments/Tallowin/x.md")).open(QIODevice::Append);

    Screenshot again = first;
    again.customName = QStringLiteral("Renamed");
    // Sending the same record again reuses its names: the image is left as it was and the note is
    // rewritten with the new title.
    EXPECT_EQ(send(again).externalID, inVault("Attachments/Tallowin/x.md"));
    // A new QFileInfo is used because the earlier object may answer from cached values. An
    // unchanged time shows the image was not copied again.
    EXPECT_EQ(QFileInfo(inVault("Attachments/Tallowin/x.png")).lastModified(), firstCopied);
    EXPECT_TRUE(readFile(inVault("Attachments/Tallowin/x.md")).contains("title: \"Renamed\""));

    // The name is the same but the picture differs, so image and note both move on to "x-2" and
    // the first pair is kept.
    EXPECT_EQ(send(recordOf("x.png", "another image")).externalID, inVault("Attachments/Tallowin/x-2.md"));
    EXPECT_EQ(readFile(inVault("Attachments/Tallowin/x-2.png")), "another image");
    EXPECT_EQ(readFile(inVault("Attachments/Tallowin/x.png")), "first image");
    EXPECT_TRUE(readFile(inVault("Attachments/Tallowin/x-2.md")).contains("(Attachments/Tallowin/x-2.png)"));

    // Notes and images are numbered separately. x.md and x-2.md are taken, so this note becomes
    // x-3.md, while x.jpg is still free and the image keeps its plain name. The link must
    // therefore use the image's name, not the note's.
    EXPECT_EQ(send(recordOf("x.jpg", "a jpeg")).externalID, inVault("Attachments/Tallowin/x-3.md"));
    EXPECT_TRUE(readFile(inVault("Attachments/Tallowin/x.md")).contains("(Attachments/Tallowin/x.png)"));
    EXPECT_TRUE(readFile(inVault("Attachments/Tallowin/x-3.md")).contains("(Attachments/Tallowin/x.jpg)"));
}

TEST_F(ObsidianNotes, linksANameWithSpacesInBracketsAndAnEmptyFolderBare)
{
    send(recordOf("My shot.png"));
    // A Markdown link target containing spaces has to stand in angle brackets, or the link would
    // break off at the first space.
    EXPECT_TRUE(readFile(inVault("Attachments/Tallowin/My shot.md")).contains("\n![Screenshot](<Attachments/Tallowin/My shot.png>)\n"));

    // An empty screenshots folder means the vault's root, and the link must then have no leading
    // slash.
    useVault(vault, "");
    send(recordOf("bare.png"));
    EXPECT_TRUE(readFile(inVault("bare.md")).contains("\n![Screenshot](bare.png)\n"));
    EXPECT_EQ(readFile(inVault("bare.png")), "PNG image bytes");
}

TEST_F(ObsidianNotes, appendsToTheDaysNoteOrStartsIt)
{
    send(recordOf("one.png"));
    EXPECT_EQ(daily(), "\n\n## Screenshot: one.png\n![Screenshot](Attachments/Tallowin/one.png)\nCategory: ui | Tags: ");

    Screenshot tagged = recordOf("two.png");
    // The line feed inside a tag becomes a space, which keeps the category and tags on one line.
    tagged.tags = {"a", "b\nc"};
    tagged.createdAt = QDateTime(QDate(2025, 3, 2), QTime(3, 0), Qt::UTC); // still 1 March in New York
    send(tagged);
    EXPECT_TRUE(daily().endsWith("\n\n## Screenshot: two.png\n![Screenshot](Attachments/Tallowin/two.png)\n"
                                 "Category: ui | Tags: a, b c"));
    // Together with the check of the ending, this shows the second entry was appended and did not
    // replace the first.
    EXPECT_TRUE(daily().startsWith("\n\n## Screenshot: one.png\n"));

    const QString sameAgain = daily();
    // The daily note records sends, not records: sending the same one again adds its entry once
    // more.
    send(tagged);
    EXPECT_EQ(daily(), sameAgain + "\n\n## Screenshot: two.png\n![Screenshot](Attachments/Tallowin/two.png)\n"
                                   "Category: ui | Tags: a, b c");
    // Two images and two notes; the repeated send reused its files.
    EXPECT_EQ(QDir(inVault("Attachments/Tallowin")).entryList(QDir::Files).size(), 4);
}

TEST_F(ObsidianNotes, leavesDailyNotesAloneWithoutADailyFolderSetting)
{
    // An empty setting skips the daily step, whereas a named folder that doesn't exist makes the
    // send fail.
    useVault(vault, "Attachments/Tallowin", "");
    const QStringList before = listing(inVault("Daily Notes"));

    send(recordOf("one.png"));

    EXPECT_EQ(listing(inVault("Daily Notes")), before);
}

TEST_F(ObsidianNotes, failsOnTheDailyNoteAfterWritingTheNote)
{
    // A missing daily folder is an error and is not created, yet the screenshot's own note has
    // been written by then.
    QDir(inVault("Daily Notes")).removeRecursively();
    EXPECT_THROW(send(recordOf("one.png")), IntegrationFileError);
    EXPECT_TRUE(QFileInfo::exists(inVault("Attachments/Tallowin/one.md")));
    EXPECT_FALSE(QFileInfo::exists(inVault("Daily Notes")));

    QDir().mkpath(inVault("Daily Notes"));
    // The byte E9 followed by a plain letter is not valid UTF-8. The send must fail and leave the
    // note byte for byte, since decoding and rewriting it would damage the existing text.
    folder.write("Vault/Daily Notes/2025-03-01.md", "latin-1 \xe9t\xe9");
    EXPECT_THROW(send(recordOf("two.png")), IntegrationFileError);
    EXPECT_EQ(readFile(inVault("Daily Notes/2025-03-01.md")), "latin-1 \xe9t\xe9");
    EXPECT_TRUE(QFileInfo::exists(inVault("Attachments/Tallowin/two.md")));
}

TEST_F(ObsidianNotes, failsForAMissingVaultWithoutMakingIt)
{
    // A mistyped vault path must not produce a new folder tree that looks like a successful sync.
    useVault(folder.filePath("Typo Vault"));

    EXPECT_THROW(send(recordOf("one.png")), IntegrationFileError);

    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Typo Vault")));
}

TEST_F(ObsidianNotes, refusesNamesAndLinksThatWouldLeaveTheVault)
{
    QDir().mkpath(folder.filePath("Outside"));
    folder.write("Outside/keep.md", "kept");
    const auto refusedAndNothingOutsideChanged = [&](const char *name, const Screenshot &record) {
        const QStringList before = listing(folder.filePath("Outside"));
        // Names directly beside the vault are compared too, to catch a file that lands there. The
        // caller's recordOf has already run, so the Pictures folder belongs to both lists.
        const QStringList parent = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        try {
            send(record);
            ADD_FAILURE() << name << ": sent";
        } catch (const IntegrationError &error) {
            EXPECT_EQ(error.errorCase(), IntegrationError::Case::fileError) << name;
        }
        EXPECT_EQ(listing(folder.filePath("Outside")), before) << name;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), parent) << name;
    };

    // Two names contain a slash, one is empty and one is the parent folder. The record keeps a
    // real source image, so the refusal comes from the name and not from a missing file.
    for (const QString &fileName : {QStringLiteral("../x.png"), QStringLiteral("a/b.png"), QString(), QStringLiteral("..")}) {
        Screenshot record = recordOf("x.png");
        record.fileName = fileName;
        refusedAndNothingOutsideChanged("a file name that is not plain", record);
    }

    QDir().mkpath(inVault("Attachments"));
    // Judged by its text the path lies inside the vault, but the link takes it outside, so the
    // folder has to be resolved before anything is written.
    QFile::link(folder.filePath("Outside"), inVault("Attachments/Tallowin"));
    refusedAndNothingOutsideChanged("a screenshots folder leading out", recordOf("y.png"));
    // This removes the link itself and not the folder it points to, making room for a real folder
    // in the next case.
    QFile::remove(inVault("Attachments/Tallowin"));

    QDir().mkpath(inVault("Attachments/Tallowin"));
    // The record z.png would get the note z.md, and writing through this link would change the
    // file outside.
    QFile::link(folder.filePath("Outside/keep.md"), inVault("Attachments/Tallowin/z.md"));
    refusedAndNothingOutsideChanged("a note that is a link", recordOf("z.png"));
    // The listing shows names and sizes, so the content is read as well, in case it was replaced
    // by text of the same length.
    EXPECT_EQ(readFile(folder.filePath("Outside/keep.md")), "kept");

    QFile::link(folder.filePath("Outside"), inVault("Daily Notes Link"));
    // As a setting this is an ordinary relative name and passes the configuration check, so the
    // refusal is a file error, not the "not configured" one.
    useVault(vault, "Attachments/Tallowin", "Daily Notes Link");
    refusedAndNothingOutsideChanged("a daily folder leading out", recordOf("w.png"));
}

TEST_F(ObsidianNotes, leavesNoHalfImageWhenACopyFailsAndCopiesItWholeLater)
{
    // The image must be large enough to need at least two writes, because the second one is made
    // to fail.
    const QByteArray image(300'000, 'i');
    const Screenshot record = recordOf("big.png", image);
    FakeFileSystemCalls calls;
    std::atomic<int> writes = 0;
    // Returning 0 lets a call go through. The first write succeeds and the second reports a full
    // disk, so the copy breaks off with part of the image written.
    calls.setScript([&](FileSystemCalls::Call call, const char *, const char *) {
        return call == FileSystemCalls::Call::write && ++writes == 2 ? ENOSPC : 0;
    });
    FileSystemCalls::setShared(&calls);
    EXPECT_THROW(send(record), IntegrationFileError);
    // The fake is a local object, so the shared pointer has to be reset before it goes out of
    // scope. EXPECT_THROW doesn't leave the test when it fails, so this line is reached either
    // way.
    FileSystemCalls::setShared(nullptr);

    // Hidden entries are listed as well, so neither a partial image nor a temporary file nor a
    // note may remain.
    EXPECT_EQ(QDir(inVault("Attachments/Tallowin")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());

    send(record);
    EXPECT_EQ(readFile(inVault("Attachments/Tallowin/big.png")), image);
}

TEST_F(ObsidianNotes, keepsEveryEntryOfSendsOnTheSameDay)
{
    constexpr int sends = 20;
    QList<Screenshot> records;
    for (int index = 0; index < sends; ++index)
        records.append(recordOf(QStringLiteral("shot-%1.png").arg(index), "image " + QByteArray::number(index)));

    // The records come in by value so that the coroutine owns its copy across suspensions, and the
    // lambda captures nothing that could go away meanwhile.
    auto sendAll = [](IntegrationService &service, QList<Screenshot> all) -> QCoro::Task<int> {
        // The sends are all started before the first is awaited. QCoro tasks run at once up to
        // their first suspension, so the sends can overlap; awaiting them one by one at the start
        // would hide a clash over the daily note.
        std::vector<QCoro::Task<IntegrationService::SyncResult>> calls;
        for (const Screenshot &record : all)
            calls.push_back(service.syncToObsidian(record));
        int done = 0;
        for (auto &call : calls) {
            co_await std::move(call);
            ++done;
        }
        co_return done;
    };
    EXPECT_EQ(runTask(sendAll(service, records)), sends);

    // If two sends read the same old text and both wrote it back, one entry would be lost and the
    // count would fall below 20.
    EXPECT_EQ(daily().count("\n\n## Screenshot: "), sends);
    for (int index = 0; index < sends; ++index)
        EXPECT_TRUE(daily().contains(QStringLiteral("(Attachments/Tallowin/shot-%1.png)").arg(index)));
}
