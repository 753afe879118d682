/*
 * Checks what happens on disk and in the record when a screenshot is filed, put back, refiled, or
 * leaves emptied folders behind. Most tests share a fixture that builds a temporary root with an
 * inbox inside it, writes a file there, runs the organizer, and then compares the changed record,
 * the returned result, the files, the Trash and the notes of moves in flight. A filing that
 * changes a file leaves a note, which stays until the result is given to commit() or putBack().
 * Two tests use the setBeforePlacing hook to alter the disk in the middle of a filing. Hashing is
 * tested without the fixture.
 */
#include "HalvernCore/Services/Screenshots/OrganizationService.h"

#include "CapturedLog.h"
#include "FakeTextRecognizer.h"
#include "FileChecks.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Platform/FileTags.h"
#include "HalvernCore/Platform/Trash.h"
#include "QtPrinters.h"
#include "ScopedSettings.h"
#include "ScopedTimeZone.h"
#include "TestEnvironment.h"
#include "UnwritableFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

using Category = Screenshot::Category;
using Organizer = OrganizationService;
using Action = MovesInFlight::Action;

namespace {

// Draws a real image, because the redaction test has to encode, decode and compare pixels, which
// the plain text bytes used elsewhere would not allow. The stripes fill rows 40 to 79, so blacking
// out that band visibly changes the picture.
QImage picture()
{
    QImage image(240, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Stripes are 3 pixels wide with 3 white pixels between them. x ends at 234, below 255, so the
    // modulo never wraps and each stripe has its own shade.
    for (int x = 0; x < image.width(); x += 6)
        painter.fillRect(x, 40, 3, 40, QColor(x % 255, 40, 200));
    return image;
}

// Builds a label that is filed unless a test changes it. It has no project, so a test that wants a
// project folder must set one, and the category alone decides the first folder and the first word
// of the file name.
ClassificationService::ClassificationResult firm(Category category = Category::code)
{
    ClassificationService::ClassificationResult result;
    result.category = category;
    result.confidence = 0.9;
    result.intent = Screenshot::Intent::debug;
    result.project = std::nullopt;
    result.suggestedTags = { "code", "login" };
    result.suggestedCollections = { "code-snippets" };
    result.shouldOrganize = true;
    return result;
}

class OrganizationFiling : public ::testing::Test
{
protected:
    // Pins the settings that decide the expected paths: categoryDate gives the folder Code/2025-01
    // and smart gives the name code-login-page-2025-01-31. The inbox lies inside the root, so
    // pruning below the root could reach it. Tests that need another mode change the setting after
    // this has run.
    void SetUp() override
    {
        QDir().mkpath(inbox);
        settings.change([this](AppSettings &s) {
            s.organizedRootPath = root;
            s.screenshotLocation = inbox;
            s.folderStructure = AppSettings::FolderStructure::categoryDate;
            s.namingPattern = AppSettings::NamingPattern::smart;
            s.keepOriginals = false;
            s.createRedactedCopies = false;
            s.writeFinderTags = true;
        });
    }

    // A screenshot just arrived in the inbox.
    Screenshot arrived(const QString &name = "Screenshot 1.png", const QByteArray &bytes = "the picture")
    {
        Screenshot record;
        // This is the same folder as inbox, spelled relative to the test folder. A second call
        // with the same name puts a new file at the same path.
        record.filePath = folder.write("Organized/Inbox/" + name, bytes);
        record.fileName = name;
        // Noon on 31 January 2025 yields both the month folder 2025-01 and the day 2025-01-31 in
        // the name. With the zone fixed to UTC by the fixture, the day cannot shift on another
        // machine.
        record.createdAt = QDateTime(QDate(2025, 1, 31), QTime(12, 0), Qt::UTC);
        // Only the part before the dash reaches the file name, as login-page; the expected names
        // contain nothing of the browser's name.
        record.sourceWindowTitle = "Login Page \u2014 Firefox";
        record.cryptographicHash = Organizer::computeFileHash(record.filePath);
        return record;
    }

    QString filedFolder() const { return root + "/Code/2025-01"; }
    // Gives the path a default screenshot should end at. The suffix goes before the extension, so
    // filed("-1") ends in code-login-page-2025-01-31-1.png.
    QString filed(const QString &suffix = {}) const
    {
        return filedFolder() + "/code-login-page-2025-01-31" + suffix + ".png";
    }
    // Creates the parent folders first, since the label folders do not exist until something is
    // filed, and replaces what a file at that path held. Returning the path lets a caller write a
    // file and use its path in one expression.
    QString write(const QString &path, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Runs the task to its end and hands back its result, letting exceptions through to the test.
    // The record is changed in place, so a test that compares before and after must copy it first.
    Organizer::OrganizationResult organise(
        Screenshot &record, const ClassificationService::ClassificationResult &label = firm())
    {
        return runTask(organizer.performOrganization(record, label));
    }

    ScopedTimeZone zone{ "UTC0" };
    TestFolder folder;
    // Members are initialised in the order they are declared: root and inbox need folder, and
    // organizer needs notes and recognizer. Moving one of them above what it uses would read an
    // object that is not yet built.
    QString root = folder.filePath("Organized");
    QString inbox = folder.filePath("Organized/Inbox");
    // Lies beside the root, not in it, so it never appears in the listings of the root that tests
    // compare.
    MovesInFlight notes{ folder.filePath("moves-in-flight") };
    // Shared with the organizer, so a test can set the recognized lines after the organizer has
    // been built.
    std::shared_ptr<FakeTextRecognizer> recognizer = std::make_shared<FakeTextRecognizer>();
    Organizer organizer{ notes, recognizer };
    ScopedSettings settings;
};

} // namespace

// Two separate conditions keep a file in place: shouldOrganize being false, and the category being
// unknown even when shouldOrganize is true. The label still goes into the record, and the
// suggested name is then the bare subject without category or date, or nothing when there is no
// window title.
TEST_F(OrganizationFiling, aLabelThatIsNotFirmMovesNothingButSetsTheLabel)
{
    const struct
    {
        const char *name;
        Category category;
        bool shouldOrganize;
        std::optional<QString> windowTitle;
        std::optional<QString> suggestedName;
    } cases[] = {
        { "not firm, with a subject", Category::code, false, "Login Page \u2014 Firefox", "login-page" },
        { "not firm, the bare label", Category::code, false, std::nullopt, std::nullopt },
        { "unknown, even when firm", Category::unknown, true, "Login Page \u2014 Firefox", "login-page" },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case gets its own file name because nothing is moved, so the files of earlier cases
        // are still in the inbox.
        Screenshot record = arrived(QString("%1.png").arg(testCase.name));
        record.sourceWindowTitle = testCase.windowTitle;
        const Screenshot before = record;
        ClassificationService::ClassificationResult label = firm(testCase.category);
        label.shouldOrganize = testCase.shouldOrganize;

        const Organizer::OrganizationResult result = organise(record, label);

        // Both paths name the file where it was and the folder is the inbox. The two empty fields
        // say that no file was changed and no redacted copy was made.
        EXPECT_EQ(result,
            (Organizer::OrganizationResult{
                before.filePath, before.filePath, std::nullopt, inbox, before.fileName, std::nullopt }));
        EXPECT_EQ(record.filePath, before.filePath);
        EXPECT_FALSE(record.isOrganized);
        EXPECT_EQ(record.suggestedName, testCase.suggestedName);
        EXPECT_EQ(record.category, testCase.category);
        EXPECT_EQ(record.intent, Screenshot::Intent::debug);
        EXPECT_EQ(record.tags, (QStringList{ "code", "login" }));
        EXPECT_EQ(record.collections, (QStringList{ "code-snippets" }));
        EXPECT_TRUE(FileTags::shared().read(before.filePath).isEmpty());
    }
    // Not even an empty label folder may be left behind by a label that files nothing.
    EXPECT_FALSE(QFileInfo::exists(root + "/Code"));
    EXPECT_TRUE(notes.pending().isEmpty());
}

TEST_F(OrganizationFiling, movesTheFileIntoItsLabelsFolderAndTagsIt)
{
    Screenshot record = arrived();
    const QString original = record.filePath;
    // Must exist before the filing starts, or the line it logs would not be captured.
    CapturedLog log;

    const Organizer::OrganizationResult result = organise(record);

    EXPECT_FALSE(QFileInfo::exists(original));
    EXPECT_EQ(bytesOf(filed()), "the picture");
    EXPECT_EQ(record.filePath, filed());
    EXPECT_EQ(record.organizedPath, filed());
    EXPECT_EQ(record.fileName, "code-login-page-2025-01-31.png");
    EXPECT_EQ(record.suggestedName, "code-login-page-2025-01-31.png");
    EXPECT_TRUE(record.isOrganized);
    // Asserted, not merely expected, because the next line dereferences the optional. That line
    // allows a minute between filing and checking, so a slow machine does not fail the test.
    ASSERT_TRUE(record.organizedAt);
    EXPECT_LE(record.organizedAt->secsTo(QDateTime::currentDateTimeUtc()), 60);
    EXPECT_EQ(record.category, Category::code);
    EXPECT_DOUBLE_EQ(record.confidence, 0.9);
    EXPECT_EQ(FileTags::shared().read(filed()), QStringList{ "Tallowin: Code" });
    EXPECT_EQ(result.originalPath, original);
    EXPECT_EQ(result.organizedPath, filed());
    EXPECT_EQ(result.folderPath, filedFolder());
    EXPECT_EQ(result.fileName, "code-login-page-2025-01-31.png");
    EXPECT_EQ(log.matching("Organized: " + original + " -> " + filed()).size(), 1);

    // The move stays noted until the record is stored.
    ASSERT_EQ(notes.pending().size(), 1);
    EXPECT_EQ(notes.pending().front().action, Action::move);
    EXPECT_EQ(notes.pending().front().reached, filed());
    organizer.commit(result);
    EXPECT_TRUE(notes.pending().isEmpty());
}

// With originals kept, the record follows the copy while the source stays in the inbox with its
// bytes unchanged and without a tag.
TEST_F(OrganizationFiling, keepingOriginalsCopiesAndPointsTheRecordAtTheCopy)
{
    settings.change([](AppSettings &s) { s.keepOriginals = true; });
    Screenshot record = arrived();
    const QString original = record.filePath;

    const Organizer::OrganizationResult result = organise(record);

    EXPECT_EQ(bytesOf(original), "the picture");
    EXPECT_EQ(bytesOf(filed()), "the picture");
    EXPECT_EQ(record.filePath, filed());
    ASSERT_TRUE(result.change);
    EXPECT_EQ(result.change->action, Action::copy);
    EXPECT_TRUE(FileTags::shared().read(original).isEmpty());
    // Hidden files are listed too, so a temporary file left beside the copy would make this fail.
    EXPECT_EQ(QDir(filedFolder()).entryList(QDir::Files | QDir::Hidden),
        QStringList{ "code-login-page-2025-01-31.png" });
}

// The source is replaced after the filing has begun but before the bytes are copied. A check made
// only at the start would therefore not notice that the path now leads to a link or a pipe.
TEST_F(OrganizationFiling, keepingOriginalsNeverCopiesThroughALinkNorWaitsOnAPipeSwappedIn)
{
    settings.change([](AppSettings &s) { s.keepOriginals = true; });
    const QString secret = folder.write("outside/secret.png", "not yours");
    const struct
    {
        const char *what;
        std::function<void(const QString &path)> swap;
    } swaps[] = {
        { "a link outside the home", [&](const QString &path) {
             // The file has to go first, because QFile::link does not replace an existing name.
             QFile::remove(path);
             QFile::link(secret, path);
         } },
        { "a pipe", [](const QString &path) {
             QFile::remove(path);
             ::mkfifo(QFile::encodeName(path).constData(), 0600);
         } },
    };
    for (const auto &testCase : swaps) {
        SCOPED_TRACE(testCase.what);
        Screenshot record = arrived();
        const Screenshot before = record;
        // The hook receives the destination, which is ignored here; what gets swapped is the
        // source the record still points to.
        organizer.setBeforePlacing([&](const QString &) { testCase.swap(record.filePath); });
        std::atomic<bool> done = false;
        // Opening a pipe for reading blocks until a writer appears, so the filing runs on its own
        // thread while the test waits at most 3 seconds for it. The flag is set only after the
        // expected exception has been checked.
        std::thread organising([&] {
            EXPECT_THROW(organise(record), FileOperationError);
            done = true;
        });
        const bool returned = QTest::qWaitFor([&] { return done.load(); }, 3000);
        if (!returned) {
            // Lets a copy stuck on the pipe go, so the test can end.
            const int writer = ::open(QFile::encodeName(before.filePath).constData(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open for writing succeeds only while someone has the pipe open for
            // reading, and otherwise fails at once. Opening and closing it releases the waiting
            // reader with an end of file, without which join() would never return.
            if (writer >= 0)
                ::close(writer);
        }
        organising.join();
        // The hook refers to this pass's record, so it must be cleared before that record goes out
        // of scope.
        organizer.setBeforePlacing(nullptr);
        EXPECT_TRUE(returned) << "the copy waited on the pipe";
        EXPECT_EQ(record.filePath, before.filePath);
        EXPECT_FALSE(QFileInfo::exists(filed())) << "nothing was copied";
        // Takes away the link or pipe, so the next case starts with a new regular file and does
        // not write through what was left here.
        QFile::remove(before.filePath);
    }
}

// Each screenshot has different bytes, since equal content would be reused instead of getting a
// suffix. The plain name is taken, so the first gets -1 and the second -2; a folder then occupies
// -3, so the third gets -4.
TEST_F(OrganizationFiling, namesHeldByOtherContentGetTheNextSuffix)
{
    write(filed(), "someone else");
    Screenshot first = arrived("a.png", "first");
    organise(first);
    EXPECT_EQ(first.filePath, filed("-1"));

    Screenshot second = arrived("b.png", "second");
    organise(second);
    EXPECT_EQ(second.filePath, filed("-2"));

    // A folder holding the name is other content too.
    QDir().mkpath(filed("-3"));
    Screenshot third = arrived("c.png", "third");
    organise(third);
    EXPECT_EQ(third.filePath, filed("-4"));
    EXPECT_EQ(bytesOf(filed()), "someone else");
}

// The plain name and the suffixes -1 to -999 make 1000 taken names, after which the search gives
// up. They all hold bytes that differ from the screenshot's, so none can be reused as the same
// content.
TEST_F(OrganizationFiling, aThousandTakenNamesFailWithoutTouchingAnything)
{
    write(filed(), "taken");
    for (int number = 1; number <= 999; ++number)
        write(filed(QString("-%1").arg(number)), "taken");
    Screenshot record = arrived();
    const Screenshot before = record;

    try {
        organise(record);
        FAIL() << "organised into a full folder";
    } catch (const Organizer::OrganizationError &error) {
        EXPECT_EQ(error.errorCase(), Organizer::OrganizationError::Case::tooManyDuplicates);
        EXPECT_EQ(error.description(), "Too many duplicate files");
    }
    EXPECT_EQ(record, before);
    EXPECT_EQ(bytesOf(before.filePath), "the picture");
    EXPECT_TRUE(notes.pending().isEmpty());
}

TEST_F(OrganizationFiling, theSameContentAtTheDestinationIsReusedAndTheSourceTrashed)
{
    write(filed(), "the picture");
    Screenshot record = arrived();
    const QString original = record.filePath;

    const Organizer::OrganizationResult result = organise(record);

    EXPECT_EQ(record.filePath, filed());
    EXPECT_FALSE(QFileInfo::exists(original));
    // The entry is looked up by the path the file had before it was trashed, while itemPath is
    // where its bytes lie now. The result's change must point to that second place, as checked
    // below.
    const std::optional<Trash::Entry> trashed = Trash::shared().entry(original);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(bytesOf(trashed->itemPath), "the picture");
    ASSERT_TRUE(result.change);
    EXPECT_EQ(result.change->action, Action::trash);
    EXPECT_EQ(result.change->to, trashed->itemPath);
    EXPECT_EQ(QDir(filedFolder()).entryList(QDir::Files), QStringList{ "code-login-page-2025-01-31.png" });

    // Asks the desktop's own tool whether it sees the trashed file, which shows that the entry can
    // be read by other programs. dbus-run-session gives the tool a session bus of its own; where
    // either program is not installed, this part is skipped.
    if (!QStandardPaths::findExecutable("gio").isEmpty()
        && !QStandardPaths::findExecutable("dbus-run-session").isEmpty()) {
        QProcess gio;
        gio.start("dbus-run-session", { "--", "gio", "trash", "--list" });
        ASSERT_TRUE(gio.waitForFinished(30000));
        EXPECT_TRUE(QString::fromUtf8(gio.readAllStandardOutput()).contains(original));
    }
}

// Nothing is copied, because the content is already there, and nothing is trashed, because
// originals are kept. The result therefore carries no change, although the record now points to
// the file at the destination.
TEST_F(OrganizationFiling, theSameContentWithOriginalsKeptLeavesTheSourceInPlace)
{
    settings.change([](AppSettings &s) { s.keepOriginals = true; });
    write(filed(), "the picture");
    Screenshot record = arrived();
    const QString original = record.filePath;

    const Organizer::OrganizationResult result = organise(record);

    EXPECT_EQ(record.filePath, filed());
    EXPECT_EQ(bytesOf(original), "the picture");
    EXPECT_FALSE(result.change);
    EXPECT_FALSE(QFileInfo::exists(filed("-1")));
}

TEST_F(OrganizationFiling, theStoredHashDoesNotDecideThatContentIsTheSame)
{
    write(filed(), "the old picture");
    Screenshot record = arrived();
    // The record now claims the hash of the file at the destination, although its own bytes
    // differ. If that stored value were believed, the screenshot would be trashed as a duplicate
    // and its content lost from the folder; comparing the real bytes gives it the suffix -1
    // instead.
    record.cryptographicHash = Organizer::computeFileHash(filed());

    organise(record);

    EXPECT_EQ(record.filePath, filed("-1"));
    EXPECT_EQ(bytesOf(filed()), "the old picture");
    EXPECT_EQ(bytesOf(filed("-1")), "the picture");
}

// The file at the destination is the source itself, so its content is bound to match. Treating
// that as a duplicate would send the only copy to the Trash, and treating the name as taken would
// add a suffix.
TEST_F(OrganizationFiling, aFileAlreadyAtItsDestinationStaysThere)
{
    for (const bool keepOriginals : { false, true }) {
        SCOPED_TRACE(keepOriginals ? "originals kept" : "originals moved");
        settings.change([&](AppSettings &s) { s.keepOriginals = keepOriginals; });
        Screenshot record = arrived();
        QDir().mkpath(filedFolder());
        // Clears what the first pass left, because QFile::rename refuses to replace an existing
        // file.
        QFile::remove(filed());
        ASSERT_TRUE(QFile::rename(record.filePath, filed()));
        record.filePath = filed();
        record.fileName = QFileInfo(filed()).fileName();

        const Organizer::OrganizationResult result = organise(record);

        EXPECT_EQ(record.filePath, filed());
        EXPECT_EQ(bytesOf(filed()), "the picture");
        EXPECT_FALSE(result.change);
        EXPECT_FALSE(Trash::shared().entry(filed()));
        EXPECT_EQ(
            QDir(filedFolder()).entryList(QDir::Files), QStringList{ "code-login-page-2025-01-31.png" });
    }
}

TEST_F(OrganizationFiling, aProjectThatLeadsOutOfTheRootIsLeftOut)
{
    settings.change(
        [](AppSettings &s) { s.folderStructure = AppSettings::FolderStructure::categoryProjectDate; });
    const QString outside = folder.filePath("Elsewhere");
    QDir().mkpath(outside);
    QDir().mkpath(root + "/Code");
    // The link's path reads as a folder inside the root, and only resolving it shows that it leads
    // to Elsewhere.
    ASSERT_TRUE(QFile::link(outside, root + "/Code/escape"));

    const struct
    {
        const char *project;
        QString folder;
    } cases[] = {
        { "..", root + "/Code/2025-01" },
        { "escape", root + "/Code/2025-01" },
        { "tallowin", root + "/Code/tallowin/2025-01" },
    };
    // A project that is refused costs the file only its project level: it is still filed under
    // category and date. Each file holds its project's name as content, so the second one in
    // Code/2025-01 is not taken for a duplicate of the first.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.project);
        Screenshot record = arrived(QString("%1.png").arg(testCase.project), testCase.project);
        ClassificationService::ClassificationResult label = firm();
        label.project = QString(testCase.project);

        organise(record, label);

        EXPECT_EQ(QFileInfo(record.filePath).path(), testCase.folder);
        // The canonical path has all links resolved, so a file that went through the link would
        // fail here even if its plain path began with the root.
        EXPECT_TRUE(QFileInfo(record.filePath).canonicalFilePath().startsWith(root + "/"));
    }
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(OrganizationFiling, failuresLeaveTheFileAndTheRecordAsTheyWere)
{
    // Three failures at different points: no source to read, a root below /proc where folders
    // cannot be created, and a root that is a plain file where a folder is needed. The third
    // setting creates that file itself at the moment it is applied.
    const struct
    {
        const char *name;
        std::function<void(AppSettings &)> setting;
        bool removeSource;
    } cases[] = {
        { "the source is gone", [](AppSettings &) {}, true },
        { "the root cannot be written", [](AppSettings &s) { s.organizedRootPath = "/proc/self/Organized"; },
            false },
        { "the root is a file", [this](AppSettings &s) { s.organizedRootPath = write(root + "/plain", "x"); },
            false },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        settings.change(testCase.setting);
        Screenshot record = arrived(QString("%1.png").arg(testCase.name));
        if (testCase.removeSource)
            QFile::remove(record.filePath);
        const Screenshot before = record;

        EXPECT_THROW(organise(record), HalvernError);

        EXPECT_EQ(record, before);
        EXPECT_EQ(QFileInfo::exists(before.filePath), !testCase.removeSource);
        EXPECT_TRUE(notes.pending().isEmpty());
    }

    // A relative root would depend on the working directory, so it is refused with an error of its
    // own.
    settings.change([](AppSettings &s) { s.organizedRootPath = "Pictures/Tallowin"; });
    Screenshot record = arrived("relative.png");
    try {
        organise(record);
        FAIL() << "organised below a relative root";
    } catch (const Organizer::OrganizationError &error) {
        EXPECT_EQ(error.errorCase(), Organizer::OrganizationError::Case::invalidPath);
    }
}

TEST_F(OrganizationFiling, aRedactedCopyIsRecordedOnlyOnceItIsWritten)
{
    settings.change([](AppSettings &s) { s.createRedactedCopies = true; });
    // Replaces the placeholder bytes with a real PNG, so the hash must be taken again afterwards.
    // The region gives only a reason and no position; the place of the text comes from the
    // recognizer's lines.
    const auto privateScreenshot = [this](const QString &name) {
        Screenshot record = arrived(name);
        picture().save(record.filePath, "PNG");
        record.cryptographicHash = Organizer::computeFileHash(record.filePath);
        record.hasRedactions = true;
        Screenshot::RedactionRegion region;
        region.reason = "PII: email";
        record.redactionRegions = { region };
        return record;
    };

    // Taken as fractions of the 240 by 120 picture, the box spans x 24 to 216 and y 36 to 84,
    // which covers the full height of the stripes.
    recognizer->lines = { { "mail alice@example.com now", 0.9f, QRectF(0.1, 0.3, 0.8, 0.4) } };
    Screenshot record = privateScreenshot("private.png");
    const Organizer::OrganizationResult result = organise(record);
    const QString copy = filedFolder() + "/code-login-page-2025-01-31.redacted.png";
    EXPECT_EQ(result.redactedPath, copy);
    EXPECT_EQ(record.redactedPath, copy);
    const QImage written(copy);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), picture().size());
    // Both images are brought to one format first. QImage counts a different format as unequal, so
    // without this the check could pass although no pixel had been covered.
    EXPECT_NE(written.convertToFormat(QImage::Format_RGB32),
        QImage(record.filePath).convertToFormat(QImage::Format_RGB32));

    // Putting the filing back takes the copy away too.
    organizer.putBack(result);
    EXPECT_FALSE(QFileInfo::exists(copy));

    // The record still says it has redactions, but the recognizer finds no such text now. No copy
    // is made, and neither the result nor the record may name one.
    recognizer->lines = { { "nothing to hide here", 0.9f, QRectF(0.1, 0.3, 0.8, 0.4) } };
    Screenshot clean = privateScreenshot("clean.png");
    const Organizer::OrganizationResult cleanResult = organise(clean);
    EXPECT_FALSE(cleanResult.redactedPath);
    EXPECT_FALSE(clean.redactedPath);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(clean.filePath).path() + "/"
        + QFileInfo(clean.filePath).completeBaseName() + ".redacted.png"));
}

// Whatever the filing did, the source must be back with its bytes and the note must be gone. The
// destination may remain only if it was there before: the moved or copied file disappears, while
// the file that matched a trashed source stays.
TEST_F(OrganizationFiling, puttingBackUndoesEachKindOfFiling)
{
    const struct
    {
        const char *name;
        bool keepOriginals;
        bool sameContentThere;
        Action action;
    } cases[] = {
        { "a move", false, false, Action::move },
        { "a copy", true, false, Action::copy },
        { "a source sent to the Trash", false, true, Action::trash },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        settings.change([&](AppSettings &s) { s.keepOriginals = testCase.keepOriginals; });
        // Removes what an earlier case left under the label, so that only sameContentThere decides
        // whether the name is taken.
        QDir(root + "/Code").removeRecursively();
        if (testCase.sameContentThere)
            write(filed(), "the picture");
        Screenshot record = arrived();
        const QString original = record.filePath;
        const Organizer::OrganizationResult result = organise(record);
        ASSERT_TRUE(result.change);
        EXPECT_EQ(result.change->action, testCase.action);

        organizer.putBack(result);

        EXPECT_EQ(bytesOf(original), "the picture");
        EXPECT_EQ(QFileInfo::exists(filed()), testCase.sameContentThere);
        EXPECT_TRUE(notes.pending().isEmpty());
        QFile::remove(original);
    }
}

// Filing is committed first, so the change returned later belongs to the refiling alone. The label
// passed in decides folder, name and tag, and the tag spells the category Interface where the path
// uses Ui.
TEST_F(OrganizationFiling, refilingMovesTheFileToItsNewLabelAndPrunesTheOldFolders)
{
    Screenshot record = arrived();
    organizer.commit(organise(record));
    // A folder that holds only this file still counts as empty, so both 2025-01 and Code above it
    // are expected to go.
    write(filedFolder() + "/.DS_Store", "finder");
    CapturedLog log;

    const Organizer::OrganizationResult result = organizer.refile(record, firm(Category::ui));

    const QString moved = root + "/Ui/2025-01/ui-login-page-2025-01-31.png";
    EXPECT_EQ(record.filePath, moved);
    EXPECT_EQ(record.organizedPath, moved);
    EXPECT_EQ(record.fileName, "ui-login-page-2025-01-31.png");
    EXPECT_EQ(record.suggestedName, "ui-login-page-2025-01-31.png");
    EXPECT_EQ(record.category, Category::code); // the label fields are the caller's
    EXPECT_EQ(bytesOf(moved), "the picture");
    EXPECT_EQ(FileTags::shared().read(moved), QStringList{ "Tallowin: Interface" });
    EXPECT_FALSE(QFileInfo::exists(root + "/Code"));
    EXPECT_TRUE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo::exists(inbox));
    EXPECT_EQ(result.change->action, Action::move);
    EXPECT_EQ(log.matching("Refiled: " + filed() + " -> " + moved).size(), 1);
}

TEST_F(OrganizationFiling, refilingToWhereTheFileIsChangesNothing)
{
    Screenshot record = arrived();
    organizer.commit(organise(record));
    // A tag the organizer would not write itself. If refiling in place wrote tags again, this one
    // would be replaced and the last check would fail.
    FileTags::shared().write(record.filePath, { "Red" });
    const Screenshot before = record;

    const Organizer::OrganizationResult result = organizer.refile(record, firm(Category::code));

    EXPECT_EQ(record, before);
    EXPECT_FALSE(result.change);
    EXPECT_EQ(FileTags::shared().read(record.filePath), QStringList{ "Red" });
}

// The name the label asks for belongs to another file, and the first free suffix is held by the
// screenshot itself. It must recognise its own file there: otherwise it would move on to -2, or
// match its own content and be trashed.
TEST_F(OrganizationFiling, aSuffixedScreenshotRefiledToItsOwnLabelStays)
{
    write(filed(), "someone else");
    Screenshot record = arrived();
    organizer.commit(organise(record));
    ASSERT_EQ(record.filePath, filed("-1"));

    const Organizer::OrganizationResult result = organizer.refile(record, firm(Category::code));

    EXPECT_EQ(record.filePath, filed("-1"));
    EXPECT_EQ(bytesOf(filed("-1")), "the picture");
    EXPECT_EQ(bytesOf(filed()), "someone else");
    EXPECT_FALSE(result.change);
    EXPECT_FALSE(Trash::shared().entry(filed("-1")));
}

// The record switches to the file already at the new place, and the one it pointed to before goes
// to the Trash, so a single filed copy remains.
TEST_F(OrganizationFiling, refilingOntoTheSameContentTrashesTheCurrentFile)
{
    Screenshot record = arrived();
    organizer.commit(organise(record));
    const QString there = write(root + "/Ui/2025-01/ui-login-page-2025-01-31.png", "the picture");

    const Organizer::OrganizationResult result = organizer.refile(record, firm(Category::ui));

    EXPECT_EQ(record.filePath, there);
    EXPECT_FALSE(QFileInfo::exists(filed()));
    EXPECT_TRUE(Trash::shared().entry(filed()));
    EXPECT_EQ(result.change->action, Action::trash);
}

TEST_F(OrganizationFiling, refilingAMissingFileFails)
{
    Screenshot record = arrived();
    QFile::remove(record.filePath);
    const Screenshot before = record;

    try {
        organizer.refile(record, firm(Category::ui));
        FAIL() << "refiled a missing file";
    } catch (const Organizer::OrganizationError &error) {
        EXPECT_EQ(error.errorCase(), Organizer::OrganizationError::Case::fileNotFound);
    }
    EXPECT_EQ(record, before);
}

// Pruning starts at the given folder and climbs while each folder is empty, ignoring .DS_Store but
// not other hidden files. In the first case C goes, which leaves B with only its .DS_Store, then B
// and A go the same way. The inbox, set as the screenshot location, stays even when nothing else
// is in it.
TEST_F(OrganizationFiling, emptiedFoldersArePrunedUpToTheRootAndNeverTheScreenshotsFolder)
{
    const struct
    {
        const char *name;
        QStringList files; // below the root
        QString from;
        QStringList remaining; // folders directly below the root afterwards
    } cases[] = {
        { "a chain of Finder leftovers", { "A/.DS_Store", "A/B/.DS_Store", "A/B/C/.DS_Store" }, "A/B/C",
            { "Inbox" } },
        { "stops at the first folder with a file", { "A/keep.png", "A/B/.DS_Store" }, "A/B",
            { "A", "Inbox" } },
        { "a hidden file counts", { "A/.hidden", "A/B/.DS_Store" }, "A/B", { "A", "Inbox" } },
        { "the screenshots folder stays", { "Inbox/.DS_Store" }, "Inbox", { "Inbox" } },
        { "a folder inside the screenshots folder goes", { "Inbox/A/.DS_Store" }, "Inbox/A", { "Inbox" } },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The tree is built anew for each case, because the expected list names every folder
        // directly below the root.
        QDir(root).removeRecursively();
        QDir().mkpath(inbox);
        for (const QString &file : testCase.files)
            write(root + "/" + file, "x");

        Organizer::removeEmptyFolders(root + "/" + testCase.from, root);

        EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
            testCase.remaining);
        EXPECT_TRUE(QFileInfo::exists(root));
    }

    // The root itself and anything outside it are never touched.
    const QString outside = folder.filePath("Outside/Empty");
    QDir().mkpath(outside);
    Organizer::removeEmptyFolders(outside, root);
    Organizer::removeEmptyFolders(root, root);
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// The first value is the well-known SHA-256 of abc. A pipe, a path with no file and a folder must
// all throw; the pipe in particular must be refused without waiting for a writer.
TEST(OrganizationServiceHash, hashesTheWholeFileAndRefusesWhatIsNoRegularFile)
{
    TestFolder folder;
    const QString path = folder.write("abc.txt", "abc");
    EXPECT_EQ(
        Organizer::computeFileHash(path), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // 3 MiB and 7 bytes is no multiple of a usual block size, so a hash that read only the first
    // block or dropped the short last one would differ.
    const QString big = folder.write("big.bin", QByteArray(3 * 1024 * 1024 + 7, 'z'));
    EXPECT_EQ(Organizer::computeFileHash(big),
        QString::fromLatin1(QCryptographicHash::hash(bytesOf(big), QCryptographicHash::Sha256).toHex()));

    const QString fifo = folder.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(Organizer::computeFileHash(fifo), HalvernError);
    EXPECT_THROW(Organizer::computeFileHash(folder.filePath("missing.png")), HalvernError);
    EXPECT_THROW(Organizer::computeFileHash(folder.path()), HalvernError);
}

// Another file appears at the destination after the name was chosen but before the screenshot is
// placed. The newcomer must keep its bytes and the screenshot must go to -1. In the third case the
// duplicate has vanished, so the planned trashing must turn into a move.
TEST_F(OrganizationFiling, somethingWrittenAtTheDestinationMeanwhileIsNeverTakenForTheSameContent)
{
    const struct {
        const char *what;
        bool keepOriginals;
        bool sameContentThereBefore;
    } cases[] = {
        { "moving to a free name", false, false },
        { "copying to a free name", true, false },
        { "moving onto the same content, replaced meanwhile", false, true },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        QDir(root + "/Code").removeRecursively();
        settings.change([&](AppSettings &s) { s.keepOriginals = test.keepOriginals; });
        if (test.sameContentThereBefore)
            write(filed(), "the picture");
        Screenshot record = arrived();
        const QString original = record.filePath;
        bool written = false;
        organizer.setBeforePlacing([&](const QString &destination) {
            // The hook runs again when the next name is tried. exchange returns false the first
            // time and true afterwards, so only the plain name is disturbed and -1 stays free.
            if (std::exchange(written, true))
                return;
            // Removing the file first puts a new one under the name instead of changing the old
            // one in place.
            QFile::remove(destination);
            write(destination, "written meanwhile");
        });

        const Organizer::OrganizationResult result = organise(record);
        organizer.setBeforePlacing(nullptr);

        EXPECT_EQ(bytesOf(filed()), "written meanwhile");
        EXPECT_EQ(record.filePath, filed("-1"));
        EXPECT_EQ(bytesOf(filed("-1")), "the picture");
        // Trashing the source here would rest on a match that no longer exists, and the picture
        // would be left only in the Trash.
        EXPECT_FALSE(Trash::shared().entry(original));
        EXPECT_EQ(QFileInfo::exists(original), test.keepOriginals);
        ASSERT_TRUE(result.change);
        EXPECT_EQ(result.change->action, test.keepOriginals ? Action::copy : Action::move);
        EXPECT_EQ(result.change->to, filed("-1"));
        // Clears the note, so the next case does not start with this one's move still in flight.
        organizer.commit(result);
    }
}
