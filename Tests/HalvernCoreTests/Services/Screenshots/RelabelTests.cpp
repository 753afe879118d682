/*
 * Checks that labelling a screenshot by hand, undoing that and rechecking the unsure ones keep
 * several things in step: the stored record, the file with its tags, the remembered correction and
 * the posted notification. RelabelWorld sets up a temporary library, folders, settings and a fake
 * language model, and its stored() puts a picture and its record in place. Tests then call
 * relabelling and compare the returned record with the one in the library. Failures are forced by
 * refuseUpdates or by emptying the library, and the file must then lie where it was before the
 * call. The last test goes through the shared engine instead.
 */
#include "HalvernCore/Services/Screenshots/Relabel.h"

#include "../../Database/LibraryTestSupport.h"
#include "HalvernCore/Database/DatabaseError.h"
#include "FakeLanguageModel.h"
#include "FileChecks.h"
#include "HalvernCore/Platform/FileTags.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "QtPrinters.h"
#include "ScopedSettings.h"
#include "ScopedTimeZone.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernCore/Services/Intake/HalvernCoreEngine.h"
#include "HalvernCore/Services/Screenshots/OrganizationService.h"
#include "HalvernCore/Support/FeaturePrintModel.h"
#include "TestEnvironment.h"
#include "UiThreadStatements.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using Category = Screenshot::Category;

namespace {

// The screenshot-organised posts from its making on, once every queued one has arrived.
class OrganizedPosts
{
public:
    OrganizedPosts()
    {
        // The callback keeps this object's address. The QObject member makes the class impossible
        // to copy or move, so that address stays right.
        NotificationCenter::shared().observe(Notifications::screenshotOrganized, &m_context,
            [this](const QVariant &object) { m_objects.append(object); });
    }
    QList<QVariant> objects()
    {
        // Posts arrive through the event loop. Without this step a check for no posts would pass
        // while one was still waiting.
        QCoreApplication::processEvents();
        return m_objects;
    }

private:
    QObject m_context;
    QList<QVariant> m_objects;
};

// Members are built in the order they are declared, and later ones use earlier ones: root needs
// files, organizer needs notes, and relabelling takes the library, organizer and corrections.
// Reordering them would hand a constructor something that does not exist yet.
struct RelabelWorld
{
    RelabelWorld()
    {
        // The inbox lies inside the organised root, so this makes the root as well.
        QDir().mkpath(inbox);
        // With these settings a screenshot labelled code and dated 2025-01-31 goes to Code/2025-01
        // below the root. Because originals are not kept, the tests can expect the old path to be
        // empty after a move.
        settings.change([this](AppSettings &s) {
            s.organizedRootPath = root;
            s.screenshotLocation = inbox;
            s.folderStructure = AppSettings::FolderStructure::categoryDate;
            s.namingPattern = AppSettings::NamingPattern::smart;
            s.organizeEnabled = true;
            s.keepOriginals = false;
            s.writeFinderTags = true;
        });
        LanguageModel::setShared(model);
    }
    // The shared model is global, so it is cleared here; otherwise the next test would still be
    // answered by this world's fake.
    ~RelabelWorld() { LanguageModel::setShared(nullptr); }

    // A stored screenshot whose picture lies at the path below the files folder.
    Screenshot stored(const QString &relative, Category category = Category::code, bool withFile = true)
    {
        const QString path = files.filePath(relative);
        if (withFile) {
            QDir().mkpath(QFileInfo(path).path());
            QImage image(200, 120, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            // The red part of the colour comes from a hash of the path. Pictures at different
            // paths therefore usually differ, while a second record stored at the same path gets
            // the same picture.
            painter.fillRect(10, 10, 80, 30, QColor(qHash(relative) % 255, 90, 160));
            painter.end();
            image.save(path, "PNG");
        }
        Screenshot record = LibraryTestSupport::makeRecord(path, LibraryTestSupport::at(2025, 1, 31));
        record.category = category;
        // The expected file names rest on this title and the date above. Without the browser's
        // part the title becomes login-page, so the label code gives
        // code-login-page-2025-01-31.png.
        record.sourceWindowTitle = "Login Page \u2014 Firefox";
        record.sourceURL = "https://example.com/login";
        library->insert(record);
        return record;
    }

    // Reads the record afresh by its uuid, so a test sees what was really written. The record must
    // still be stored, because the result is dereferenced without a check.
    Screenshot inLibrary(const Screenshot &record) const
    {
        return *library.database->screenshot(record.uuid);
    }
    // The month folder can be fixed because stored() dates its records 31 January 2025: the label
    // Code and the name a.png give Code/2025-01/a.png below the root.
    QString filed(const QString &label, const QString &name) const
    {
        return root + "/" + label + "/2025-01/" + name;
    }

    // Folder and file names contain a local date, so a fixed zone keeps them the same on any
    // machine.
    ScopedTimeZone zone{ "UTC0" };
    ScopedSettings settings;
    LibraryTestSupport::TestLibrary library;
    TestFolder files;
    QString root = files.filePath("Organized");
    QString inbox = files.filePath("Organized/Inbox");
    // Holds the notes about moves that have begun. Several tests expect pending() to be empty once
    // a call has ended, whether it succeeded or threw.
    MovesInFlight notes{ library.folder.filePath("moves-in-flight") };
    OrganizationService organizer{ notes };
    // The corrections go to a file in the test folder, apart from the shared store. This must be
    // declared before corrections, which is built on the object it points to.
    std::unique_ptr<UserDefaults> correctionDefaults
        = UserDefaults::atPath(files.filePath("corrections.conf"));
    CorrectionStore corrections{ *correctionDefaults, "halvern.labelCorrections.v1" };
    std::shared_ptr<FakeLanguageModel> model = std::make_shared<FakeLanguageModel>();
    Relabel relabelling{ *library, organizer, corrections };
};

// Makes later updates of screenshots fail while inserts still work, so a test calls it after its
// records are in place. The trigger is part of the database's schema, so it also stops the
// library's own connection, although another one created it. The message is just text; no disk is
// full.
void refuseUpdates(const LibraryTestSupport::TestLibrary &library)
{
    LibraryTestSupport::outsideConnection(library.path())->write([](Database &database) {
        database.execute(
            "CREATE TRIGGER refuse BEFORE UPDATE ON screenshots BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
}

} // namespace

// Unknown is no label a user can choose, so the call hands the record back as it came. Neither the
// file, the library nor the store of corrections may change.
TEST(Relabel, toUnknownChangesNothingAndPostsNothing)
{
    RelabelWorld world;
    const Screenshot record = world.stored("Organized/Inbox/shot.png");
    OrganizedPosts posts;

    EXPECT_EQ(world.relabelling.relabel(record, Category::unknown), record);

    EXPECT_EQ(world.inLibrary(record), record);
    EXPECT_TRUE(QFileInfo::exists(record.filePath));
    EXPECT_TRUE(posts.objects().isEmpty());
    EXPECT_FALSE(world.corrections.category(record));
}

TEST(Relabel, setsTheLabelTagAndCollectionsAndFilesTheScreenshot)
{
    RelabelWorld world;
    Screenshot record = world.stored("Organized/Inbox/shot.png", Category::unknown);
    record.tags = { "login", "user-corrected" };
    // The label code drops bugs from this list and keeps the rest in order. The code-snippets
    // entry is there already and must not appear twice, just like the user-corrected tag above.
    record.collections = { "pii-detected", "bugs", "favorites", "My things", "code-snippets" };
    // The text holds a mail address, so the check on detectedPII below has something to catch.
    record.ocrText = "mail anna@example.com";
    record.suggestedCategory = Category::ui;
    world.library->update(record);
    // A tag that does not come from a label has to survive the move, with the label's own tag
    // added after it.
    FileTags::shared().write(record.filePath, { "Red" });
    OrganizedPosts posts;

    const Screenshot result = world.relabelling.relabel(record, Category::code);

    EXPECT_EQ(result.category, Category::code);
    EXPECT_DOUBLE_EQ(result.confidence, 1.0);
    EXPECT_EQ(result.suggestedCategory, std::nullopt);
    EXPECT_EQ(result.subcategory, std::nullopt);
    EXPECT_EQ(result.tags, (QStringList{ "login", "user-corrected" }));
    EXPECT_EQ(result.collections, (QStringList{ "pii-detected", "favorites", "My things", "code-snippets" }));
    EXPECT_EQ(result.embeddingModel, FeaturePrintModel::identifier);
    EXPECT_TRUE(result.detectedPII.isEmpty()); // the fresh entities are not stored

    const QString moved = world.filed("Code", "code-login-page-2025-01-31.png");
    EXPECT_EQ(result.filePath, moved);
    EXPECT_TRUE(result.isOrganized);
    EXPECT_FALSE(QFileInfo::exists(record.filePath));
    EXPECT_EQ(FileTags::shared().read(moved), (QStringList{ "Red", "Tallowin: Code" }));
    EXPECT_EQ(world.corrections.category(result), Category::code);
    // The returned record and the stored one must agree in full, since a caller goes on working
    // with the returned one.
    EXPECT_EQ(world.inLibrary(record), result);
    EXPECT_TRUE(world.notes.pending().isEmpty());
    const QList<QVariant> objects = posts.objects();
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects.front().value<Screenshot>(), result);
}

// Two separate reasons to leave the file alone. In the second round organising stays on, so it is
// the missing file that prevents the move. The label, the collection and the remembered correction
// must change in both.
TEST(Relabel, withOrganisingOffOrTheFileGoneOnlyTheLabelChanges)
{
    for (const bool fileGone : { false, true }) {
        SCOPED_TRACE(fileGone ? "the file is gone" : "organising is off");
        RelabelWorld world;
        if (!fileGone)
            world.settings.change([](AppSettings &s) { s.organizeEnabled = false; });
        const Screenshot record = world.stored("Organized/Inbox/shot.png", Category::code, !fileGone);
        if (!fileGone)
            FileTags::shared().write(record.filePath, { "Tallowin: Code" });

        const Screenshot result = world.relabelling.relabel(record, Category::design);

        EXPECT_EQ(result.category, Category::design);
        EXPECT_DOUBLE_EQ(result.confidence, 1.0);
        EXPECT_TRUE(result.isUserCorrected());
        EXPECT_EQ(result.collections, QStringList{ "design-inspiration" });
        EXPECT_EQ(result.filePath, record.filePath);
        EXPECT_EQ(world.corrections.category(result), Category::design);
        EXPECT_EQ(world.inLibrary(record), result);
        // The print is computed from the picture, so there is none when the file is gone.
        EXPECT_EQ(result.embedding.has_value(), !fileGone);
        if (!fileGone) {
            EXPECT_TRUE(QFileInfo::exists(record.filePath));
            // The file's tag keeps naming the old label, because tags are rewritten when the file
            // is organised and that is switched off here.
            EXPECT_EQ(FileTags::shared().read(record.filePath), QStringList{ "Tallowin: Code" });
        }
    }
}

TEST(Relabel, refusesADocument)
{
    RelabelWorld world;
    Screenshot document = LibraryTestSupport::makeDocument(world.files.write("Downloads/bill.pdf", "%PDF"));
    world.library->insert(document);

    // A try block is used rather than EXPECT_THROW because the case inside the error matters too.
    // FAIL covers the call that returns without throwing.
    try {
        world.relabelling.relabel(document, Category::code);
        FAIL() << "a document was relabelled";
    } catch (const RelabelError &error) {
        EXPECT_EQ(error.errorCase(), RelabelError::Case::document);
    }
    EXPECT_EQ(world.inLibrary(document), document);
    EXPECT_TRUE(QFileInfo::exists(document.filePath));
}

// The file is moved before the record is stored, so a refused store has to undo the move. What the
// move brought with it must go as well: the new Design folder, the new tag and the note. Nothing
// is posted.
TEST(Relabel, aFailedStoreAfterTheMovePutsTheFileBack)
{
    RelabelWorld world;
    const Screenshot record = world.stored("Organized/Inbox/shot.png", Category::code);
    FileTags::shared().write(record.filePath, { "Tallowin: Code" });
    refuseUpdates(world.library);
    OrganizedPosts posts;

    EXPECT_THROW(world.relabelling.relabel(record, Category::design), DatabaseError);

    EXPECT_TRUE(QFileInfo::exists(record.filePath));
    EXPECT_FALSE(QFileInfo::exists(world.root + "/Design"));
    EXPECT_EQ(FileTags::shared().read(record.filePath), QStringList{ "Tallowin: Code" });
    EXPECT_TRUE(world.notes.pending().isEmpty());
    EXPECT_TRUE(posts.objects().isEmpty());
}

// The record starts in its final place, Code/2025-01, and relabelling it as ui empties that
// folder. The undo therefore has to create the folder again before it can move the file back.
TEST(Relabel, undoBringsTheFileBackAndMakesItsEarlierFolderAgain)
{
    RelabelWorld world;
    const Screenshot before
        = world.stored("Organized/Code/2025-01/code-login-page-2025-01-31.png", Category::code);
    const Screenshot current = world.relabelling.relabel(before, Category::ui);
    // The rest of the test means something only if the old folder is really gone, hence the
    // ASSERT.
    ASSERT_FALSE(QFileInfo::exists(world.root + "/Code"));
    OrganizedPosts posts;

    const Screenshot result = world.relabelling.undoRelabel(before, current);

    EXPECT_TRUE(QFileInfo::exists(before.filePath));
    EXPECT_FALSE(QFileInfo::exists(current.filePath));
    EXPECT_EQ(result.filePath, before.filePath);
    EXPECT_EQ(result.category, Category::code);
    EXPECT_EQ(result.tags, before.tags);
    EXPECT_EQ(result.collections, before.collections);
    // The print the relabel computed stays.
    EXPECT_EQ(result.embedding, current.embedding);
    EXPECT_EQ(result.embeddingModel, FeaturePrintModel::identifier);
    // The picture had no tag before the relabel. The undo writes the one that belongs to the
    // restored label rather than the tags of that time.
    EXPECT_EQ(FileTags::shared().read(before.filePath), QStringList{ "Tallowin: Code" });
    EXPECT_EQ(world.inLibrary(before), result);
    EXPECT_TRUE(world.notes.pending().isEmpty());
    // The observer was made after the relabel, so this counts the undo's post alone.
    EXPECT_EQ(posts.objects().size(), 1);
}

TEST(Relabel, undoLeavesTheFileWhereItIsWhenItsEarlierPathIsTaken)
{
    RelabelWorld world;
    Screenshot before = world.stored("Organized/Inbox/shot.png", Category::code);
    before.isFavorite = false;
    const Screenshot current = world.relabelling.relabel(before, Category::ui);
    // Another file now occupies the old path. Moving the screenshot back would overwrite it.
    world.files.write("Organized/Inbox/shot.png", "another picture");

    const Screenshot result = world.relabelling.undoRelabel(before, current);

    // The path and the name keep describing where the file really is, while the label, the
    // suggested name and the organised flag return to their earlier values.
    EXPECT_EQ(result.filePath, current.filePath);
    EXPECT_EQ(result.fileName, current.fileName);
    EXPECT_EQ(result.category, Category::code);
    EXPECT_EQ(result.suggestedName, before.suggestedName);
    EXPECT_EQ(result.isOrganized, before.isOrganized);
    EXPECT_EQ(bytesOf(before.filePath), "another picture");
    EXPECT_TRUE(QFileInfo::exists(current.filePath));
}

// What the undo does to the store depends on the record before the relabel. If that label was not
// set by hand, the correction is forgotten; if it was, the earlier label is remembered again.
TEST(Relabel, undoForgetsAFirstHandLabelAndRemembersAnEarlierOne)
{
    RelabelWorld world;
    world.settings.change([](AppSettings &s) { s.organizeEnabled = false; });
    const Screenshot first = world.stored("Organized/Inbox/shot.png", Category::code);

    const Screenshot labelled = world.relabelling.relabel(first, Category::ui);
    world.relabelling.undoRelabel(first, labelled);
    EXPECT_FALSE(world.corrections.category(first));

    const Screenshot handLabelled = world.relabelling.relabel(first, Category::ui);
    const Screenshot relabelled = world.relabelling.relabel(handLabelled, Category::design);
    // The label before this relabel was ui and set by hand, so undoing design must leave ui in the
    // store and not an empty entry.
    world.relabelling.undoRelabel(handLabelled, relabelled);
    EXPECT_EQ(world.corrections.category(first), Category::ui);
}

TEST(Relabel, undoKeepsWhatHappenedToTheRecordSince)
{
    RelabelWorld world;
    world.settings.change([](AppSettings &s) { s.organizeEnabled = false; });
    const Screenshot before = world.stored("Organized/Inbox/shot.png", Category::code);
    const Screenshot current = world.relabelling.relabel(before, Category::ui);
    // Starts from the stored record and not from before, so that the update keeps the ui label and
    // adds just the two flags. The undo must start from the library too: writing back before as it
    // stands would lose them.
    Screenshot trashed = world.inLibrary(before);
    trashed.isDeleted = true;
    trashed.isFavorite = true;
    world.library->update(trashed);

    const Screenshot result = world.relabelling.undoRelabel(before, current);

    EXPECT_TRUE(result.isDeleted);
    EXPECT_TRUE(result.isFavorite);
    EXPECT_EQ(result.category, Category::code);
    EXPECT_EQ(world.inLibrary(before), result);
}

TEST(Relabel, aFailedStoreAfterTheUndosMoveReturnsTheFile)
{
    RelabelWorld world;
    const Screenshot before = world.stored("Organized/Inbox/shot.png", Category::code);
    const Screenshot current = world.relabelling.relabel(before, Category::ui);
    // Comes after the relabel, which needs an update of its own to succeed.
    refuseUpdates(world.library);

    EXPECT_THROW(world.relabelling.undoRelabel(before, current), DatabaseError);

    EXPECT_TRUE(QFileInfo::exists(current.filePath));
    EXPECT_FALSE(QFileInfo::exists(before.filePath));
    EXPECT_TRUE(world.notes.pending().isEmpty());
}

// With the record gone there is nothing to store the undo in, so the file must end up at the path
// it had after the relabel.
TEST(Relabel, undoOfARecordGoneFromTheLibraryPutsTheFileBackAndThrows)
{
    RelabelWorld world;
    const Screenshot before = world.stored("Organized/Inbox/shot.png", Category::code);
    const Screenshot current = world.relabelling.relabel(before, Category::ui);
    world.library->reset();

    EXPECT_THROW(world.relabelling.undoRelabel(before, current), RecordNotFound);

    EXPECT_TRUE(QFileInfo::exists(current.filePath));
}

TEST(Relabel, recheckFilesTheUnsureScreenshotsThatNowGetAFirmLabel)
{
    RelabelWorld world;
    OrganizedPosts posts;
    // With nothing to check, the run counts nothing and posts nothing.
    EXPECT_EQ(runTask(world.relabelling.recheckNeedsReview()), (Relabel::RecheckResult{ 0, 0 }));
    EXPECT_TRUE(posts.objects().isEmpty());

    // Firm now: an error in an editor. Two records share one path; only the newer counts.
    Screenshot older = world.stored("Organized/Inbox/error.png", Category::unknown);
    // stored() dates both records 31 January, so this one is set back to 1 January to make it the
    // older of the two.
    older.createdAt = LibraryTestSupport::at(2025, 1, 1);
    world.library->update(older);
    Screenshot firm = world.stored("Organized/Inbox/error.png", Category::unknown);
    firm.sourceAppName = "Code";
    firm.sourceWindowTitle = "index.js \u2014 tallowin";
    firm.ocrText = "Traceback (most recent call last):\nTypeError: undefined is not a function\n    at main "
                   "(index.js:10:5)";
    firm.suggestedCategory = Category::ui;
    world.library->update(firm);
    // Still unsure: the model is asked.
    Screenshot unsure = world.stored("Organized/Inbox/blank.png", Category::unknown);
    // Without a title and an address there is no clue left to label this one by, which is why the
    // model's answer comes into play.
    unsure.sourceWindowTitle.reset();
    unsure.sourceURL.reset();
    world.library->update(unsure);
    world.model->answer = LanguageModel::Answer{ { "label", "design" } };
    // A document labelled unknown is left alone.
    Screenshot document = LibraryTestSupport::makeDocument(world.files.write("Downloads/bill.pdf", "%PDF"));
    document.category = Category::unknown;
    world.library->insert(document);

    const Relabel::RecheckResult counts = runTask(world.relabelling.recheckNeedsReview());

    // Two were checked, firm and unsure, and one of them got a firm label. The older record at the
    // shared path and the document are not counted.
    EXPECT_EQ(counts, (Relabel::RecheckResult{ 2, 1 }));
    const Screenshot filed = world.inLibrary(firm);
    EXPECT_NE(filed.category, Category::unknown);
    EXPECT_EQ(filed.suggestedCategory, std::nullopt);
    EXPECT_TRUE(filed.isOrganized);
    EXPECT_TRUE(QFileInfo::exists(filed.filePath));
    EXPECT_EQ(world.inLibrary(older).category, Category::unknown);
    // The model's answer is kept as a suggestion and is not treated as a firm label.
    EXPECT_EQ(world.inLibrary(unsure).suggestedCategory, Category::design);
    EXPECT_EQ(world.inLibrary(document), document);
    const QList<QVariant> objects = posts.objects();
    ASSERT_EQ(objects.size(), 1);
    // The whole run sends one post without a record in it, unlike a single relabel, whose post
    // carries the result.
    EXPECT_FALSE(objects.front().isValid());
}

TEST(Relabel, recheckReadsTheUnsureRecordsAndTheExamplesOffTheMainThread)
{
    RelabelWorld world;
    world.stored("Organized/Inbox/blank.png", Category::unknown);
    // Made after the record is stored, so the set-up's own statements are not collected.
    UiThreadStatements onTheUiThread(*world.library);

    const Relabel::RecheckResult counts = runTask(world.relabelling.recheckNeedsReview());

    // Shows that the unsure record was really read. Without this the loop below could pass because
    // no query had run at all.
    EXPECT_EQ(counts.checked, 1);
    for (const QString &sql : onTheUiThread.take()) {
        EXPECT_FALSE(sql.contains("category = 'unknown'")) << qPrintable(sql);
        EXPECT_FALSE(sql.contains("embedding IS NOT NULL")) << qPrintable(sql);
    }
}

// Uses the shared database, engine and corrections instead of a RelabelWorld, to show that they
// are wired together. Organising is off, so the file stays in the test folder.
TEST(Relabel, theEngineRelabelsThroughTheSharedServices)
{
    ScopedSettings settings;
    settings.change([](AppSettings &s) { s.organizeEnabled = false; });
    TestFolder files;
    // The content is no picture, and the relabel must succeed all the same.
    Screenshot record = LibraryTestSupport::makeRecord(files.write("shot.png", "x"));
    HalvernDatabase::shared().insert(record);

    const Screenshot result = HalvernCoreEngine::shared().relabel(record, Category::travel);

    EXPECT_EQ(HalvernDatabase::shared().screenshot(record.uuid)->category, Category::travel);
    EXPECT_EQ(HalvernCoreEngine::shared().undoRelabel(record, result).category, record.category);
    // The shared store outlives this test, so its corrections are cleared for the tests that
    // follow.
    CorrectionStore::shared().forgetAll();
}
