/*
 * Builds by hand the state a killed process leaves behind, with a file moved, half copied, trashed
 * or restored and a note of it still pending, then calls settleMovesInFlight and checks files,
 * record and notes. The library record decides the outcome: where it already holds the new place
 * the file stays there, and where it does not the file goes back to its old place. A note is
 * cleared once settled, and stays pending when other files stand in the way. The last test lets
 * OrganizationService write the notes itself and settles them through a second pipeline opened on
 * the same folder.
 */
#include "HalvernCore/Services/Documents/DocumentPipeline.h"

#include "CapturedLog.h"
#include "DocumentPipelineWorld.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/FileMover.h"
#include "HalvernCore/Platform/Trash.h"
#include "QtPrinters.h"
#include "ScopedSettings.h"
#include "ScopedTimeZone.h"
#include "HalvernCore/Services/Screenshots/OrganizationService.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;
using Action = MovesInFlight::Action;

namespace {

// Uses lstat, so a symbolic link yields its own inode and not its target's. A rename keeps the
// inode while a copy gets a new one, which lets a test tell the original file from an identical
// copy. A path that cannot be read gives 0, so two missing paths would compare equal.
ino_t inodeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A note as a kill leaves it: begun, with the copy and the path reached where given.
void leaveNote(MovesInFlight &notes, const QUuid &uuid, Action action, const QString &from, const QString &to,
    const std::optional<QString> &reached = std::nullopt, const std::optional<QString> &copy = std::nullopt)
{
    // The id returned by begin ties the later calls to this note, so begin has to come first.
    // Nothing here clears the note, which leaves it pending for the settling.
    const QUuid note = notes.begin(uuid, action, from, to);
    if (copy)
        notes.copying(note, *copy);
    if (reached)
        notes.reached(note, *reached);
}

// Holds one PipelineWorld per test. Tests that loop over whole scenarios declare a local world
// that shadows this one, so files, records and notes of one pass cannot reach the next.
class DocumentPipelineSettling : public ::testing::Test
{
protected:
    // Hides the free function of the same name and fills in the fixture's notes. Tests with a
    // local world must call ::leaveNote with that world's notes, or the note would land in the
    // wrong world.
    void leaveNote(const QUuid &uuid, Action action, const QString &from, const QString &to,
        const std::optional<QString> &reached = std::nullopt, const std::optional<QString> &copy = std::nullopt)
    {
        ::leaveNote(world.notes, uuid, action, from, to, reached, copy);
    }

    // Every file below the test's files folder, by path relative to it.
    QStringList filesLeft() const
    {
        QStringList files;
        // Hidden files are listed too, so a leftover under a dot name would also fail the
        // comparison.
        QDirIterator it(world.files.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(world.files.path()).relativeFilePath(it.next()));
        // QDirIterator promises no order. After sorting, "Filed/..." comes before "inbox/..."
        // because capitals sort first, and the expected lists are written in that order.
        files.sort();
        return files;
    }

    PipelineWorld world;
};

} // namespace

TEST_F(DocumentPipelineSettling, aNoteWhoseWriteCommittedIsClearedWithoutTouchingTheFile)
{
    // The returned document keeps the record as it was when stored, so document.record.filePath
    // still names the inbox path after the filing. The current state comes from recordOf and
    // factsOf.
    auto document = world.store("bill.pdf", Status::proposed, "Filed/bill.pdf");
    ASSERT_EQ(world.pipeline->fileProposed(std::nullopt, std::nullopt, false).count, 1);
    const QString filed = world.files.filePath("Filed/bill.pdf");
    // Taken after the filing and before the settling: if the settling replaced the file with a
    // copy, path and bytes would look the same but the inode would normally differ.
    const ino_t inode = inodeOf(filed);
    // As if the note's clearing had failed after the write.
    leaveNote(document.record.uuid, Action::move, document.record.filePath, filed, filed);

    world.pipeline->settleMovesInFlight();

    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_EQ(inodeOf(filed), inode);
    EXPECT_EQ(filesLeft(), QStringList{ "Filed/bill.pdf" });
    EXPECT_EQ(world.factsOf(document).status, Status::filed);
}

TEST_F(DocumentPipelineSettling, aMoveThatHappenedButWasNotWrittenIsPutBackAndTheDocumentStaysProposed)
{
    // Killed after the move, with the path reached noted or not, and once as an arrival
    // whose record was never stored.
    for (const bool reachedNoted : { true, false }) {
        // Gives four runs. Without a stored record, the note is the sole trace that the file came
        // from the inbox, and the file must still go back there.
        for (const bool stored : { true, false }) {
            SCOPED_TRACE(reachedNoted ? "reached noted" : "reached not noted");
            SCOPED_TRACE(stored ? "stored" : "an arrival");
            PipelineWorld world;
            auto document = world.store("bill.pdf", Status::proposed, "Filed/bill.pdf");
            if (!stored)
                world.library->remove(world.recordOf(document));
            const QString filed = world.files.filePath("Filed/bill.pdf");
            QDir().mkpath(QFileInfo(filed).path());
            // Moves the file directly and not through the pipeline, so the record goes on naming
            // the inbox path, just as if the process had died before its write.
            FileMover::shared().move(document.record.filePath, filed);
            ::leaveNote(world.notes, document.record.uuid, Action::move, document.record.filePath, filed,
                reachedNoted ? std::optional(filed) : std::nullopt);

            world.pipeline->settleMovesInFlight();

            EXPECT_TRUE(world.notes.pending().isEmpty());
            EXPECT_EQ(bytesOf(document.record.filePath), "document");
            EXPECT_FALSE(QFileInfo::exists(filed));
            // An arrival has no record to look up, so for it the place of the file is all there is
            // to check.
            if (stored) {
                EXPECT_EQ(world.factsOf(document).status, Status::proposed);
                EXPECT_EQ(world.recordOf(document).filePath, document.record.filePath);
            }
        }
    }
}

TEST_F(DocumentPipelineSettling, aNoteWrittenBeforeItsMoveChangesNothing)
{
    auto document = world.store("bill.pdf", Status::proposed, "Filed/bill.pdf");
    const QString taken = world.files.write("Filed/bill 2.pdf", "someone else's");
    // Neither note has a move behind it. The first names a destination that does not exist, the
    // second one that holds a stranger's file. Settling must drop both notes without taking that
    // file for the moved document.
    leaveNote(document.record.uuid, Action::move, document.record.filePath, world.files.filePath("Filed/bill.pdf"));
    leaveNote(document.record.uuid, Action::rename, document.record.filePath, taken);

    world.pipeline->settleMovesInFlight();

    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_EQ(filesLeft(), QStringList({ "Filed/bill 2.pdf", "inbox/bill.pdf" }));
    EXPECT_EQ(bytesOf(taken), "someone else's");
    EXPECT_EQ(bytesOf(document.record.filePath), "document");
}

TEST_F(DocumentPipelineSettling, aCopyAcrossDevicesLeftBehindIsRemovedAndTheSourceKept)
{
    auto document = world.store("bill.pdf", Status::proposed, "Filed/bill.pdf");
    const QString from = document.record.filePath;
    // The source's inode is compared after settling, because a copy moved back over the source
    // would have the same name and bytes.
    const ino_t inode = inodeOf(from);

    struct Case
    {
        const char *name;
        QByteArray placed; // at the destination; empty for nothing
        QByteArray temporary; // at the announced temporary name; empty for nothing
    };
    // The stored file contains "document", so "docu" stands for a copy cut off after four of eight
    // bytes. In the third case the temporary file is already gone and the finished copy lies at
    // the destination beside the source.
    const Case cases[] = {
        { "killed mid-copy", {}, "docu" },
        { "killed with the copy whole", {}, "document" },
        { "killed once the copy was in place", "document", {} },
    };
    // The cases can share the fixture's world because each must end as it began, with just the
    // source file and no pending note.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString to = world.files.filePath("Filed/bill.pdf");
        // Built from FileMover's own prefix, so the name follows that constant if it changes. The
        // note announces the same path as its copy.
        const QString temporary = world.files.filePath("Filed/" + FileMover::temporaryCopyPrefix + "00000000000000ab");
        if (!test.placed.isEmpty())
            world.files.write("Filed/bill.pdf", test.placed);
        if (!test.temporary.isEmpty())
            world.files.write("Filed/" + QFileInfo(temporary).fileName(), test.temporary);
        // The note has the temporary name but no path reached, since in these cases the kill comes
        // before the move was finished. The source therefore still exists and has to be the one
        // that stays.
        leaveNote(document.record.uuid, Action::move, from, to, std::nullopt, temporary);

        world.pipeline->settleMovesInFlight();

        EXPECT_TRUE(world.notes.pending().isEmpty());
        EXPECT_EQ(filesLeft(), QStringList{ "inbox/bill.pdf" });
        EXPECT_EQ(inodeOf(from), inode);
    }
}

TEST_F(DocumentPipelineSettling, aCopyOfOtherBytesAtTheDestinationIsNotTheMovesAndStays)
{
    auto document = world.store("bill.pdf", Status::proposed, "Filed/bill.pdf");
    const QString to = world.files.write("Filed/bill.pdf", "a file that came later");
    const QString second = world.files.filePath("Filed/second name.pdf");
    // A hard link puts the source's own file under a second name, the state of a move stopped
    // between linking the new name and unlinking the old. Settling must remove this second name,
    // while the file with other bytes at the first destination stays.
    ASSERT_EQ(::link(QFile::encodeName(document.record.filePath).constData(), QFile::encodeName(second).constData()), 0);
    leaveNote(document.record.uuid, Action::move, document.record.filePath, to);
    leaveNote(document.record.uuid, Action::move, document.record.filePath, second);

    world.pipeline->settleMovesInFlight();

    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_EQ(filesLeft(), QStringList({ "Filed/bill.pdf", "inbox/bill.pdf" }));
    EXPECT_EQ(bytesOf(to), "a file that came later");
}

TEST_F(DocumentPipelineSettling, aTrashingThatWasNotWrittenComesBackOutOfTheTrash)
{
    for (const bool reachedNoted : { true, false }) {
        SCOPED_TRACE(reachedNoted ? "reached noted" : "reached not noted");
        PipelineWorld world;
        auto document = world.store("bill.pdf", Status::filed, std::nullopt);
        const QString from = document.record.filePath;
        // Puts the file in the trash without the pipeline, so the record is never marked deleted.
        // The returned path is where the item lies inside the trash.
        const QString item = Trash::shared().moveToTrash(from);
        ::leaveNote(world.notes, document.record.uuid, Action::trash, from, from,
            reachedNoted ? std::optional(item) : std::nullopt);

        world.pipeline->settleMovesInFlight();

        EXPECT_TRUE(world.notes.pending().isEmpty());
        EXPECT_EQ(bytesOf(from), "document");
        EXPECT_FALSE(QFileInfo::exists(item));
        // The trash's own entry must go along with the item, otherwise it would still list a file
        // that is back in its folder.
        EXPECT_FALSE(Trash::shared().entry(from));
        EXPECT_FALSE(world.recordOf(document).isDeleted);
    }
}

TEST_F(DocumentPipelineSettling, aTrashingThatWasWrittenStaysInTheTrash)
{
    auto document = world.store("bill.pdf", Status::filed, std::nullopt);
    // Trashing through the pipeline commits its write, unlike the direct call in the previous
    // test. The path of the item inside the trash is then read from the batch this recorded.
    ASSERT_EQ(world.pipeline->trash({ document.id() }), 1);
    const FileMove entry = world.library->moves(*world.library->latestBatch()).front();
    leaveNote(document.record.uuid, Action::trash, document.record.filePath, document.record.filePath, entry.toPath);

    world.pipeline->settleMovesInFlight();

    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_EQ(bytesOf(entry.toPath), "document");
    EXPECT_FALSE(QFileInfo::exists(document.record.filePath));
}

TEST_F(DocumentPipelineSettling, aFileTakenOutOfTheTrashWithoutItsWriteGoesBackWithItsTrashInformation)
{
    auto document = world.store("bill.pdf", Status::filed, std::nullopt);
    ASSERT_EQ(world.pipeline->trash({ document.id() }), 1);
    const FileMove entry = world.library->moves(*world.library->latestBatch()).front();
    // From here on file and record disagree: the file is back in its folder while the record still
    // says deleted. Settling follows the record and returns the file to the trash.
    const QString from = document.record.filePath;
    // Killed after the restore removed the ".trashinfo", before the undo's write.
    Trash::shared().restore(entry.toPath, from);
    leaveNote(document.record.uuid, Action::move, entry.toPath, from, from);

    world.pipeline->settleMovesInFlight();

    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_EQ(bytesOf(entry.toPath), "document");
    // Having the item back under its old name is not enough. The entry that links it to the
    // original path was removed by the restore and must exist again, pointing to the same item.
    const std::optional<Trash::Entry> found = Trash::shared().entry(from);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->itemPath, entry.toPath);
    EXPECT_TRUE(world.recordOf(document).isDeleted);

    // Shows that the settled state is complete: the undo that was interrupted can be run again and
    // brings the file back.
    EXPECT_EQ(world.pipeline->undo(std::nullopt), 1);
    EXPECT_EQ(bytesOf(from), "document");
}

TEST_F(DocumentPipelineSettling, aLetterCaseRenameLeftUnderItsRenamingNameGoesBack)
{
    auto document = world.store("acme bill.pdf", Status::filed, std::nullopt);
    const QString from = document.record.filePath;
    // The name in between when only the case of letters changes, here "acme bill.pdf.renaming".
    // The note carries neither this name nor a path reached, so settling has to derive it from the
    // source path.
    const QString renaming = from + ".renaming";
    FileMover::shared().move(from, renaming);
    leaveNote(document.record.uuid, Action::rename, from, world.files.filePath("inbox/Acme Bill.pdf"));

    world.pipeline->settleMovesInFlight();

    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_EQ(filesLeft(), QStringList{ "inbox/acme bill.pdf" });
}

TEST_F(DocumentPipelineSettling, aNoteWhoseBothPlacesOtherFilesHoldStaysWithOneWarningAndNothingIsDeleted)
{
    auto document = world.store("bill.pdf", Status::proposed, "Filed/bill.pdf");
    const QString from = document.record.filePath;
    const QString to = world.files.filePath("Filed/bill.pdf");
    QDir().mkpath(QFileInfo(to).path());
    FileMover::shared().move(from, to);
    leaveNote(document.record.uuid, Action::move, from, to, to);
    // Takes the old place after the document has moved away. Putting the document back would
    // overwrite this download, so the settling can do nothing but leave both files.
    world.files.write("inbox/bill.pdf", "a new download under the old name");

    // Two passes stand for two starts of the app. The note survives the first, so the second tries
    // again and must give one warning of its own, with both files still untouched.
    for (int start = 0; start < 2; ++start) {
        CapturedLog log;
        world.pipeline->settleMovesInFlight();

        EXPECT_EQ(world.notes.pending().size(), 1);
        EXPECT_EQ(log.matching("Could not settle the interrupted move of " + from).size(), 1);
        EXPECT_EQ(bytesOf(to), "document");
        EXPECT_EQ(bytesOf(from), "a new download under the old name");
    }
}

TEST_F(DocumentPipelineSettling, settlesTheNewestOfTwoNotesOnOneDocumentFirst)
{
    // A filing whose note stayed though its write committed, then an undo killed before its
    // write: the undo is rolled back and the filing stands.
    auto document = world.store("bill.pdf", Status::proposed, "Filed/bill.pdf");
    ASSERT_EQ(world.pipeline->fileProposed(std::nullopt, std::nullopt, false).count, 1);
    const QString filed = world.files.filePath("Filed/bill.pdf");
    leaveNote(document.record.uuid, Action::move, document.record.filePath, filed, filed);
    // The file now lies in the inbox while the record says "Filed". Settling the undo first takes
    // it back to "Filed", where the older note agrees with the record and is just cleared. In the
    // other order the filing would be judged while its file was away.
    FileMover::shared().move(filed, document.record.filePath);
    leaveNote(document.record.uuid, Action::move, filed, document.record.filePath, document.record.filePath);

    world.pipeline->settleMovesInFlight();

    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_EQ(filesLeft(), QStringList{ "Filed/bill.pdf" });
    EXPECT_EQ(world.recordOf(document).filePath, filed);
}

TEST_F(DocumentPipelineSettling, theOrganisersAndRelabelsNotesAreSettledWhereverAKillLeftThem)
{
    enum class Step { organise, relabel };
    const struct {
        const char *what;
        Step step;
        bool keepOriginals;
        bool sameContentFiled; // the destination already holds the picture: the source is trashed
        bool stored; // the kill came after the record was stored, before the note was cleared
    } cases[] = {
        { "organised by a move, not stored", Step::organise, false, false, false },
        { "organised by a move, stored", Step::organise, false, false, true },
        { "organised as a copy, not stored", Step::organise, true, false, false },
        { "organised as a copy, stored", Step::organise, true, false, true },
        { "trashed onto the same content, not stored", Step::organise, false, true, false },
        { "trashed onto the same content, stored", Step::organise, false, true, true },
        { "refiled by a relabel, not stored", Step::relabel, false, false, false },
        { "refiled by a relabel, stored", Step::relabel, false, false, true },
    };
    // The folder "2025-01" and the date in the file name are derived from the record's time. A
    // fixed zone keeps the expected destination the same on any machine.
    ScopedTimeZone zone{ "UTC0" };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        PipelineWorld world;
        const QString root = world.files.filePath("Organized");
        ScopedSettings settings;
        settings.change([&](AppSettings &s) {
            s.organizedRootPath = root;
            s.screenshotLocation = root + "/Inbox";
            s.folderStructure = AppSettings::FolderStructure::categoryDate;
            s.namingPattern = AppSettings::NamingPattern::smart;
            s.keepOriginals = test.keepOriginals;
            s.createRedactedCopies = false;
        });
        const QString from = world.files.write("Organized/Inbox/Screenshot 1.png", "the picture");
        Screenshot record = makeRecord(from, QDateTime(QDate(2025, 1, 31), QTime(12, 0), Qt::UTC));
        // The smart name joins the category, the title without its browser part, and the date:
        // code, "Login Page" and 31 January 2025 give "code-login-page-2025-01-31.png".
        record.sourceWindowTitle = "Login Page \u2014 Firefox";
        record.cryptographicHash = OrganizationService::computeFileHash(from);
        world.library->insert(record);
        const QString destination = root + "/Code/2025-01/code-login-page-2025-01-31.png";
        // The same bytes as the source, already at the destination. The organiser then trashes the
        // source instead of moving it.
        if (test.sameContentFiled)
            world.files.write("Organized/Code/2025-01/code-login-page-2025-01-31.png", "the picture");
        ClassificationService::ClassificationResult code;
        code.category = Screenshot::Category::code;
        code.confidence = 0.9;
        code.shouldOrganize = true;

        // The process that is killed: its organiser changes the file and notes it; the record
        // is stored or not; the note is never cleared.
        {
            // Opened on a path inside the library's folder and destroyed at the end of this block,
            // so what the later settling knows of the change must come from what was kept there.
            MovesInFlight notes(world.library.folder.filePath("moves-in-flight"));
            OrganizationService organizer(notes);
            // Works on its own copy of the record. Until library->update is called, the stored
            // record keeps the old path, which is what makes a "not stored" case.
            Screenshot changed = *world.library->screenshot(record.uuid);
            const OrganizationService::OrganizationResult result = test.step == Step::organise
                ? runTask(organizer.performOrganization(changed, code))
                : organizer.refile(changed, code);
            // Makes sure that the organiser did change something and left exactly one note, as
            // otherwise the checks after the settling could pass without testing anything.
            ASSERT_TRUE(result.change);
            ASSERT_EQ(notes.pending().size(), 1);
            if (test.stored)
                world.library->update(changed);
        }

        // The next process settles at its start.
        MovesInFlight notes(world.library.folder.filePath("moves-in-flight"));
        DocumentPipeline next(*world.library, world.lifeAdmin, notes);
        next.settleMovesInFlight();

        EXPECT_TRUE(notes.pending().isEmpty());
        const Screenshot after = *world.library->screenshot(record.uuid);
        EXPECT_EQ(bytesOf(after.filePath), "the picture");
        // A stored record makes the change final. The original then exists only if originals are
        // kept, and has a trash entry only if the same content was already filed.
        if (test.stored) {
            EXPECT_EQ(after.filePath, destination);
            EXPECT_EQ(QFileInfo::exists(from), test.keepOriginals);
            EXPECT_EQ(Trash::shared().entry(from).has_value(), test.sameContentFiled);
        } else {
            EXPECT_EQ(after.filePath, from);
            EXPECT_EQ(bytesOf(from), "the picture");
            // The destination holds only what lay there before.
            EXPECT_EQ(QFileInfo::exists(destination), test.sameContentFiled);
            EXPECT_FALSE(Trash::shared().entry(from));
        }
        // The trash is shared by the whole process and does not belong to this pass's world, so an
        // item left there on purpose is deleted here.
        if (const auto entry = Trash::shared().entry(from))
            QFile::remove(entry->itemPath);
    }
}
