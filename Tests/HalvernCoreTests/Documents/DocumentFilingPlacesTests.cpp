/*
 * Follows a document from its facts to its place on disk. root picks the base folder from the
 * file's location and the settings, target joins a folder and a name below it, freePath numbers a
 * name that is taken, and move carries the file there. The first tests compare path strings; those
 * for freePath and move work on real files in a test folder, some with faked file-system calls. A
 * learned rule or a numbered name can change the result, so callers need the returned path rather
 * than the one they asked for.
 */
#include "HalvernCore/Documents/DocumentFiling.h"

#include "HalvernCore/Models/AppSettings.h"
#include "QtPrinters.h"
#include "ScopedTimeZone.h"
#include "FakeFileSystemCalls.h"
#include "LearnedRuleFixtures.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "TestEnvironment.h"
#include "UnwritableFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace DocumentFiling;

namespace {

QString home(const QString &relative)
{
    return QDir::homePath() + u'/' + relative;
}

DocumentFacts facts(DocKind kind, std::optional<QString> sender = std::nullopt)
{
    DocumentFacts facts;
    facts.kind = kind;
    facts.confidence = 0.95;
    facts.sender = std::move(sender);
    return facts;
}

// Noon local time keeps the calendar day clear of midnight, so year folders don't depend on a
// zone's offset.
QDateTime localDate(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

class FilingDestination : public ::testing::Test
{
protected:
    ScopedTimeZone zone{"Europe/Berlin"};
    AppSettings settings;
    // The root expected under default settings, and the fallback when a configured folder can't be
    // used.
    const QString filedRoot = home("Documents/Filed");
};

}

TEST_F(FilingDestination, choosesTheRootBySyncedFolder)
{
    // One entry ends in a slash and both start with a tilde; the two spellings must match the same
    // way as plain absolute paths.
    settings.syncedFolders = {"~/Cloud", "~/Library/CloudStorage/Drive/"};
    // A synced folder applies to files inside it, at any depth shown here. CloudArchive merely
    // shares its first letters with Cloud, and the path of the Drive folder itself isn't inside
    // Drive, so both go to the default root.
    const struct {
        const char *file;
        QString root;
    } cases[] = {
        {"Library/CloudStorage/Drive/in/receipt.pdf", home("Library/CloudStorage/Drive/Filed")},
        {"Cloud/receipt.pdf", home("Cloud/Filed")},
        {"CloudArchive/receipt.pdf", filedRoot},
        {"Downloads/receipt.pdf", filedRoot},
        {"Library/CloudStorage/Drive", filedRoot},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(root(home(testCase.file), settings), testCase.root) << testCase.file;
}

TEST_F(FilingDestination, neverRootsFilingInARelativeFolderOrAtTheTop)
{
    // Each of these falls back to the default root. "/srv/../" resolves to the top of the file
    // system, and "~user/Filed" isn't expanded as "~/" is, so it doesn't count as absolute.
    for (const char *documentsRoot : {"", "Filed", "/", "/srv/../", "~user/Filed"}) {
        settings.documentsRootPath = documentsRoot;
        // These synced folders are ignored too: "/" would otherwise contain the file, and a
        // relative "Cloud" must not be taken for the one in the home folder.
        settings.syncedFolders = {"", "Cloud", "/"};
        EXPECT_EQ(root(home("Cloud/a.pdf"), settings), filedRoot) << documentsRoot;
    }
    settings.documentsRootPath = "~/Papers/";
    EXPECT_EQ(root(home("Downloads/a.pdf"), settings), home("Papers"));
    settings.documentsRootPath = "/srv/papers";
    EXPECT_EQ(root(home("Downloads/a.pdf"), settings), "/srv/papers");
}

TEST_F(FilingDestination, laysOutTheBuiltInFolders)
{
    const QString root = "/r";
    // The facts carry no document date, so the year 2023 in the expected folders comes from this
    // date. IDs, insurance, warranties, CVs, installers and study papers get no year.
    const QDateTime fallback = localDate(2023, 6, 1);
    const struct {
        DocKind kind;
        const char *folder;
    } cases[] = {
        {DocKind::receipt, "/r/Finance/Receipts/2023"}, {DocKind::bankStatement, "/r/Finance/Statements/2023"},
        {DocKind::taxForm, "/r/Finance/Tax/2023"},      {DocKind::ticket, "/r/Travel/Tickets/2023"},
        {DocKind::identity, "/r/IDs"},                  {DocKind::insurance, "/r/Finance/Insurance"},
        {DocKind::warranty, "/r/Home/Warranties"},      {DocKind::medical, "/r/Health/Medical/2023"},
        {DocKind::resume, "/r/Work/CVs"},               {DocKind::installer, "/r/Installers"},
        {DocKind::study, "/r/Work/Study"},              {DocKind::archive, nullptr},
        {DocKind::photo, nullptr},                      {DocKind::audio, nullptr},
        {DocKind::video, nullptr},                      {DocKind::other, nullptr},
    };
    for (const auto &testCase : cases) {
        // A null folder in the table means that the kind has no built-in place, which is an empty
        // optional and not an empty path.
        const auto expected = testCase.folder ? std::optional<QString>(testCase.folder) : std::nullopt;
        EXPECT_EQ(folder(facts(testCase.kind), root, fallback), expected) << toRaw(testCase.kind).toStdString();
    }
}

TEST_F(FilingDestination, putsABillInItsYearFolder)
{
    DocumentFacts bill = facts(DocKind::bill, "Acme");
    // The document's own date wins over the date passed to target: 2024 here, and 2025 once it is
    // reset.
    bill.docDate = localDate(2024, 3, 5);
    const auto dated = target(bill, "scan.pdf", localDate(2025, 1, 2), filedRoot, settings, std::nullopt);
    ASSERT_TRUE(dated.has_value());
    EXPECT_EQ(dated->path, filedRoot + "/Finance/Bills/2024/Acme bill.pdf");
    EXPECT_EQ(dated->rule, std::nullopt);

    bill.docDate.reset();
    EXPECT_EQ(target(bill, "scan.pdf", localDate(2025, 1, 2), filedRoot, settings, std::nullopt)->path,
              filedRoot + "/Finance/Bills/2025/Acme bill.pdf");
    // A kind without a folder gives no target at all unless a learned rule supplies one.
    EXPECT_EQ(target(facts(DocKind::photo), "IMG_1.jpg", localDate(2025, 1, 2), filedRoot, settings, std::nullopt),
              std::nullopt);
}

TEST_F(FilingDestination, prefersALearnedFolderWhileLearningIsOn)
{
    FilingProfile profile;
    profile.rules = {makeRule(LearnedRule::Basis::sender, "Harbour Lettings", home("Documents/Landlord")),
                     makeRule(LearnedRule::Basis::kind, "archive", home("Documents/Zips"), DocKind::archive)};
    DocumentFacts letter = facts(DocKind::letter, "Harbour Lettings");
    letter.subject = "Rent review";

    const auto learned = target(letter, "IMG_0001.pdf", localDate(2024, 4, 1), filedRoot, settings, profile);
    ASSERT_TRUE(learned.has_value());
    EXPECT_EQ(learned->path, home("Documents/Landlord/Rent review.pdf"));
    // The target reports the rule it followed, so a caller can tell a learned place from a
    // built-in one.
    EXPECT_EQ(learned->rule, profile.rules[0]);

    // A kind without a built-in folder still follows a learned rule.
    EXPECT_EQ(target(facts(DocKind::archive), "photos.zip", localDate(2024, 4, 1), filedRoot, settings, profile)->path,
              home("Documents/Zips/photos.zip"));

    // Switching learning off makes target ignore the profile even though it is still passed in.
    // The name stays the same, since it comes from the subject.
    settings.learnFromMyFolders = false;
    const auto builtIn = target(letter, "IMG_0001.pdf", localDate(2024, 4, 1), filedRoot, settings, profile);
    EXPECT_EQ(builtIn->path, filedRoot + "/Home/Letters/Rent review.pdf");
    EXPECT_EQ(builtIn->rule, std::nullopt);
}

TEST_F(FilingDestination, shapesOnlyProposedNamesInTheLearnedStyle)
{
    FilingProfile profile;
    profile.style.separator = "_";
    profile.style.lowercase = true;
    DocumentFacts bill = facts(DocKind::bill, "Acme");
    // 2000 with two decimal places, that is 20.00.
    bill.amount = Decimal(2000, 2);
    bill.currency = "USD";

    // The profile already holds a style, but the setting is still off, so the name keeps its
    // spaces and capitals.
    EXPECT_EQ(target(bill, "scan.pdf", localDate(2024, 1, 1), "/r", settings, profile)->path,
              "/r/Finance/Bills/2024/Acme bill $20.00.pdf");
    settings.useLearnedNameStyle = true;
    EXPECT_EQ(target(bill, "scan.pdf", localDate(2024, 1, 1), "/r", settings, profile)->path,
              "/r/Finance/Bills/2024/acme_bill_$20.00.pdf");

    // No proposal: the current name stays as it is, style or not.
    DocumentFacts letter = facts(DocKind::letter);
    // The lowercase style would have turned this into minutes_of_the_board.pdf. The capital
    // extension survives as well.
    EXPECT_EQ(target(letter, "Minutes Of The Board.PDF", localDate(2024, 1, 1), "/r", settings, profile)->path,
              "/r/Home/Letters/Minutes Of The Board.PDF");
}

TEST(FreePath, numbersATakenName)
{
    const TestFolder folder;
    const QString wanted = folder.filePath("Acme bill.pdf");
    EXPECT_EQ(freePath(wanted), wanted);

    // Numbering starts at 2, since the unnumbered file counts as the first.
    folder.write("Acme bill.pdf", "one");
    EXPECT_EQ(freePath(wanted), folder.filePath("Acme bill 2.pdf"));
    folder.write("Acme bill 2.pdf", "two");
    // A folder takes a name just as a file does. The link below points to nothing, so a check that
    // follows links would call its name free; here both are skipped and 5 is the answer.
    QDir().mkpath(folder.filePath("Acme bill 3.pdf"));
    QFile::link(folder.filePath("nowhere"), folder.filePath("Acme bill 4.pdf"));
    EXPECT_EQ(freePath(wanted), folder.filePath("Acme bill 5.pdf"));

    folder.write("Notes", "n");
    EXPECT_EQ(freePath(folder.filePath("Notes")), folder.filePath("Notes 2"));
    // The number goes before the last extension, so "tar" counts as part of the stem.
    folder.write("archive.tar.gz", "a");
    EXPECT_EQ(freePath(folder.filePath("archive.tar.gz")), folder.filePath("archive.tar 2.gz"));
}

TEST(FreePath, cutsALongStemAtWholeCharactersSoTheNumberedNameFits)
{
    const TestFolder folder;
    // 255 bytes: 248 letters, "é" written as e and a combining accent (3 bytes), ".pdf".
    const QString stem = QString(248, u'R') + QStringLiteral("e\u0301");
    const QString name = stem + ".pdf";
    ASSERT_EQ(name.toUtf8().size(), 255);
    const QString wanted = folder.write(name, "one");

    // " 2" would make 257 bytes. Dropping just the two-byte accent would fit at 255 but leave a
    // bare "e"; dropping the whole character gives 248 + 2 + 4 = 254.
    const QString second = freePath(wanted);
    EXPECT_EQ(QFileInfo(second).fileName(), QString(248, u'R') + " 2.pdf") << "the accent goes with its letter";
    EXPECT_LE(QFileInfo(second).fileName().toUtf8().size(), 255);
    folder.write(QFileInfo(second).fileName(), "two");
    // The shortened name is itself checked against the disk, so the next number follows once " 2"
    // is taken.
    EXPECT_EQ(QFileInfo(freePath(wanted)).fileName(), QString(248, u'R') + " 3.pdf");

    // A name that fits with its number keeps its whole stem.
    const QString shorter = folder.write(QString(240, u'S') + ".pdf", "three");
    // 240 letters, " 2" and ".pdf" make 246 bytes, so nothing needs to be cut.
    EXPECT_EQ(QFileInfo(freePath(shorter)).fileName(), QString(240, u'S') + " 2.pdf");
}

TEST(FolderTitle, namesTheLabelsFolders)
{
    EXPECT_EQ(folderTitle(Screenshot::Category::finance), "Finance");
    EXPECT_EQ(folderTitle(Screenshot::Category::identity), "IDs");
    EXPECT_EQ(folderTitle(Screenshot::Category::installer), "Installers");
    EXPECT_EQ(folderTitle(Screenshot::Category::travel), "Travel");
}

namespace {

// An unreadable or absent file gives the same empty result as an empty one, so the tests compare
// with text that isn't empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shared file-system calls replaced by a fake for as long as the object lives.
struct ScopedFakeCalls
{
    // The member is built before this body runs and destroyed after the destructor's body, so the
    // shared pointer never outlasts the fake it points to.
    ScopedFakeCalls() { FileSystemCalls::setShared(&calls); }
    ~ScopedFakeCalls() { FileSystemCalls::setShared(nullptr); }

    FakeFileSystemCalls calls;
};

}

TEST(FilingMove, movesIntoNewFoldersUnderAFreeName)
{
    const TestFolder folder;
    const QString source = folder.write("Downloads/scan.pdf", "bill");
    folder.write("Filed/Bills/Acme bill.pdf", "older bill");

    const QString reached = move(source, folder.filePath("Filed/Bills/Acme bill.pdf"));
    // The wanted name was taken, so move returns the numbered path it really used. The older
    // bill's contents are checked to show that it wasn't replaced.
    EXPECT_EQ(reached, folder.filePath("Filed/Bills/Acme bill 2.pdf"));
    EXPECT_EQ(contents(reached), "bill");
    EXPECT_EQ(contents(folder.filePath("Filed/Bills/Acme bill.pdf")), "older bill");
    EXPECT_FALSE(QFileInfo::exists(source));

    const QString second = folder.write("Downloads/other.pdf", "statement");
    // The folders down to 2024 don't exist yet; move makes them itself.
    const QString deep = move(second, folder.filePath("Filed/Finance/Statements/2024/Bank statement.pdf"));
    EXPECT_EQ(deep, folder.filePath("Filed/Finance/Statements/2024/Bank statement.pdf"));
    EXPECT_EQ(contents(deep), "statement");
}

TEST(FilingMove, failsWithoutHarmWhenANameIsTakenInTheMeantime)
{
    const TestFolder folder;
    const QString source = folder.write("Downloads/scan.pdf", "mine");
    const QString wanted = folder.filePath("Filed/Acme bill.pdf");
    ScopedFakeCalls fake;
    // The wanted name is free when move starts. This hook puts a file there at the moment of the
    // rename, which no earlier check could notice, so the rename itself must refuse to replace.
    // The exists test makes it write just once.
    fake.calls.setScript([&](FileSystemCalls::Call call, const char *, const char *) {
        if (call == FileSystemCalls::Call::renameNoReplace && !QFileInfo::exists(wanted))
            folder.write("Filed/Acme bill.pdf", "someone else's");
        return 0;
    });

    try {
        move(source, wanted);
        // FAIL returns from the test instead of throwing by default, so the catch below can't
        // swallow it.
        FAIL() << "the move replaced a file";
    } catch (const FileOperationError &error) {
        EXPECT_EQ(error.errorCase(), FileOperationError::Case::destinationTaken);
    }
    EXPECT_EQ(contents(source), "mine");
    EXPECT_EQ(contents(wanted), "someone else's");
}

TEST(FilingMove, landsWholeAcrossDevices)
{
    const TestFolder folder;
    const QString source = folder.write("Downloads/scan.pdf", QByteArray(300000, 'b'));
    ScopedFakeCalls fake;
    // Declares the target folder to be on another device, where a plain rename can't reach, so the
    // file has to be copied.
    fake.calls.addDevice(folder.filePath("Filed"));
    QString temporaryCopy;

    const QString reached =
        move(source, folder.filePath("Filed/Acme bill.pdf"), [&](const QString &path) { temporaryCopy = path; });

    EXPECT_EQ(reached, folder.filePath("Filed/Acme bill.pdf"));
    // Comparing all 300000 bytes would expose a copy that stopped partway.
    EXPECT_EQ(contents(reached), QByteArray(300000, 'b'));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_TRUE(temporaryCopy.startsWith(folder.filePath("Filed/") + FileMover::temporaryCopyPrefix));
    EXPECT_FALSE(QFileInfo::exists(temporaryCopy));
}

TEST(FilingMove, throwsTheFileSystemsReasonAndKeepsTheSource)
{
    const TestFolder folder;
    EXPECT_THROW(move(folder.filePath("missing.pdf"), folder.filePath("Filed/a.pdf")), FileOperationError);

    const QString source = folder.write("Downloads/scan.pdf", "mine");
    try {
        move(source, unwritableFolder(folder) + "/Filed/a.pdf");
        FAIL() << "a folder was made where none can be";
    } catch (const FileOperationError &error) {
        EXPECT_NE(error.errorNumber(), 0);
    }
    // A plain file stands where a folder is needed, so the parent can't be made.
    folder.write("blocked", "a file");
    EXPECT_THROW(move(source, folder.filePath("blocked/a.pdf")), FileOperationError);

    // Installed this late so that the attempts above ran without the fake. The second device
    // forces a copy, and the copy is what runs into the refused write.
    ScopedFakeCalls fake;
    fake.calls.addDevice(folder.filePath("Filed"));
    fake.calls.refuse(FileSystemCalls::Call::write, ENOSPC);
    try {
        move(source, folder.filePath("Filed/a.pdf"));
        FAIL() << "a full disk went unnoticed";
    } catch (const FileOperationError &error) {
        EXPECT_EQ(error.errorNumber(), ENOSPC);
    }
    // The same source has now been through three failed moves and must still be whole; the failed
    // copy must not leave a partial file under the final name either.
    EXPECT_EQ(contents(source), "mine");
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("Filed/a.pdf")));
}
