/*
 * Checks how the model loads, counts, searches and relabels screenshots, next to the documents it
 * also holds. ShotWorld makes records with real files behind them; a test hands these to the
 * library, loads, and reads the model's list, counts, grid and lookup by identifier. The list is
 * held without the recognised text, which is fetched separately for a search, a relabel or the
 * inspector. A relabel leaves one before-and-after change for undo and loads again. Signal counts
 * and element addresses show that a load touches no more than what changed.
 */
#include "HalvernApp/Documents/DocumentsModel.h"

#include "FactsRowBuilder.h"
#include "ModelWorld.h"
#include "QtPrinters.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;

struct ShotWorld : ModelWorld
{
    // A screenshot whose file exists, taken minutesAgo before the fake clock's now.
    Screenshot shot(const QString &name, Category label = Category::unknown, int minutesAgo = 0)
    {
        Screenshot record;
        record.fileName = name;
        record.filePath = folder.filePath(name);
        record.category = label;
        // A larger minutesAgo means an older screenshot and a later place in the grid: 3 gives 180
        // seconds before now.
        record.createdAt = timers.now().addSecs(-60 * minutesAgo);
        // An empty file is enough, since a load leaves out records whose path has no file. Tests
        // remove it again to make a screenshot disappear.
        QFile file(record.filePath);
        file.open(QIODevice::WriteOnly);
        return record;
    }

    // The grid's names once the search for the query has ended (and the documents' ranking,
    // after its pause, too).
    QStringList searched(const QString &query)
    {
        model->setQuery(query);
        timers.advance(DocumentsModel::searchDelay);
        settle();
        return visibleNames();
    }

    // The names stay in the grid's order, so a comparison checks the order as well as the content.
    QStringList visibleNames() const
    {
        QStringList names;
        for (const ListedRecord &record : model->visibleShots())
            names.append(record.fileName);
        return names;
    }

    // Deletes the files along with itself when the world ends, so tests share nothing on disk.
    QTemporaryDir folder;
};

// The text form of the uuid that the model's lookups take. The lookup is case-sensitive: the
// lower-case form finds nothing.
QString idOf(const Screenshot &record)
{
    return StoredForms::uuidText(record.uuid);
}

} // namespace

TEST(DocumentsModelShots, keepsTheNewestRecordOfEachPathWhoseFileExistsAndNoDocument)
{
    ShotWorld world;
    const Screenshot newer = world.shot("a.png", Category::code);
    // The copy shares the path of newer and differs in uuid and label, so these are two records of
    // one file. One entry per path may remain, and it has to be newer.
    Screenshot older = newer;
    older.uuid = QUuid::createUuid();
    older.category = Category::bug;
    Screenshot gone = world.shot("gone.png");
    QFile::remove(gone.filePath);
    Screenshot deleted = world.shot("deleted.png");
    // Its file still exists, so the deleted mark alone has to keep this record out.
    deleted.isDeleted = true;
    // A finance record with a subcategory belongs to the documents and stays out of the
    // screenshots. The record after it has a subcategory that is set but empty, and remains a
    // screenshot.
    Screenshot document = world.shot("doc.png", Category::finance);
    document.subcategory = "receipt";
    Screenshot emptyKind = world.shot("empty-kind.png");
    emptyKind.subcategory = "";

    world.library->setScreenshots({newer, older, gone, deleted, document, emptyKind});
    ASSERT_TRUE(world.load());

    EXPECT_EQ(world.model->shots(), (QList<ListedRecord>{newer, emptyKind}));
}

TEST(DocumentsModelShots, aLoadCountsTheScreenshotsPerLabelAndFindsThemByIdentifier)
{
    ShotWorld world;
    const Screenshot code = world.shot("code.png", Category::code);
    world.library->setScreenshots({code, world.shot("code2.png", Category::code), world.shot("bug.png", Category::bug)});

    ASSERT_TRUE(world.load());

    EXPECT_EQ(world.model->shots().size(), 3);
    EXPECT_EQ(world.model->shotCounts(), (DocumentsModel::ShotCounts{{Category::code, 2}, {Category::bug, 1}}));
    EXPECT_EQ(world.model->shot(idOf(code)), code);
    EXPECT_FALSE(world.model->shot(idOf(code).toLower()));
}

TEST(DocumentsModelShots, aLoadSwapsTheScreenshotsInOnlyWhenTheyChanged)
{
    ShotWorld world;
    Screenshot code = world.shot("code.png", Category::code, 1);
    const Screenshot bug = world.shot("bug.png", Category::bug, 2);
    world.library->setScreenshots({code, bug});
    ASSERT_TRUE(world.load());
    world.model->setPlace(FilesPlace::shots());
    ASSERT_EQ(world.visibleNames(), (QStringList{"code.png", "bug.png"}));

    // The spies start after the first load and the choice of place, so they count what the later
    // loads emit and nothing earlier.
    QSignalSpy shots(world.model.get(), &DocumentsModel::shotsChanged);
    QSignalSpy visible(world.model.get(), &DocumentsModel::visibleShotsChanged);
    QSignalSpy counts(world.model.get(), &DocumentsModel::shotCountsChanged);
    ASSERT_TRUE(world.load());
    EXPECT_EQ(shots.count(), 0) << "the same screenshots read again change nothing";
    EXPECT_EQ(visible.count(), 0);
    EXPECT_EQ(counts.count(), 0);

    // The label affects the counts and the app name does not, yet both have to arrive in the
    // record held. Two changed fields still give one signal.
    code.category = Category::bug;
    code.sourceAppName = "Terminal";
    world.library->setScreenshots({code, bug});
    ASSERT_TRUE(world.load());
    EXPECT_EQ(shots.count(), 1);
    EXPECT_EQ(visible.count(), 1);
    EXPECT_EQ(world.model->visibleShots().first(), code) << "the grid of all screenshots shows the record read";
    EXPECT_EQ(world.model->shot(idOf(code)), code);
    // Code drops from 1 to 0 and loses its entry instead of keeping a zero, while bug rises from 1
    // to 2.
    EXPECT_EQ(world.model->shotCounts(), (DocumentsModel::ShotCounts{{Category::bug, 2}}));

    // With code.png gone, bug.png moves from second place to first, and the lookup by identifier
    // has to follow it there.
    world.library->setScreenshots({bug});
    ASSERT_TRUE(world.load());
    EXPECT_EQ(world.visibleNames(), QStringList{"bug.png"});
    EXPECT_FALSE(world.model->shot(idOf(code)));
    EXPECT_EQ(world.model->shot(idOf(bug)), bug);
}

TEST(DocumentsModelShots, theGridShowsThePlacesScreenshotsThatHoldTheSearchText)
{
    ShotWorld world;
    Screenshot slack = world.shot("chat.png", Category::code, 1);
    slack.sourceAppName = "Slack";
    Screenshot words = world.shot("words.png", Category::code, 2);
    words.ocrText = "hello world";
    const Screenshot bug = world.shot("bug.png", Category::bug, 3);
    const Screenshot older = world.shot("older-code.png", Category::code, 4);
    world.library->setScreenshots({slack, words, bug, older});
    ASSERT_TRUE(world.load());

    // The grid is empty until a screenshot place is chosen, even though the load has already
    // brought four screenshots.
    EXPECT_TRUE(world.model->visibleShots().isEmpty());

    world.model->setPlace(FilesPlace::shots(Category::code));
    EXPECT_EQ(world.visibleNames(), (QStringList{"chat.png", "words.png", "older-code.png"}));

    // The query is trimmed before it is matched, and the name of the source app counts as
    // searchable text.
    EXPECT_EQ(world.searched(QStringLiteral(" Slack ")), QStringList{"chat.png"});
    // The query is matched as one phrase: "world hello" misses the text "hello world", though both
    // words are in it. Case makes no difference.
    EXPECT_TRUE(world.searched(QStringLiteral("world hello")).isEmpty());
    EXPECT_EQ(world.searched(QStringLiteral("HELLO WORLD")), QStringList{"words.png"});
    // A query of spaces counts as no query, so the three code screenshots of the place come back.
    EXPECT_EQ(world.searched(QStringLiteral("   ")).size(), 3);
    EXPECT_EQ(world.library->shotTextReads(), 1) << "the texts are read once while a search lasts";
    EXPECT_EQ(world.library->textReads(), 0) << "a search of screenshots reads no document's text";

    world.model->setPlace(FilesPlace::shots());
    EXPECT_EQ(world.visibleNames().size(), 4);
    // The place for all files lists documents, so the screenshot grid is empty there.
    world.model->setPlace(FilesPlace::all());
    EXPECT_TRUE(world.visibleNames().isEmpty());
}

TEST(DocumentsModelShots, aLabelChangeSaysSoOffersUndoAndLoadsAgain)
{
    struct Case
    {
        Category label;
        const char *message;
    };
    // The message uses the name shown to the user, which can differ from the enumerator: ui reads
    // "Interface" and unknown reads "Not sure".
    const Case cases[] = {
        {Category::bug, "Labelled Bug."},
        {Category::documentation, "Labelled Docs."},
        {Category::ui, "Labelled Interface."},
        {Category::unknown, "Labelled Not sure."},
    };
    for (const Case &test : cases) {
        ShotWorld world;
        const Screenshot record = world.shot("a.png", Category::code);
        world.library->setScreenshots({record});
        ASSERT_TRUE(world.load());
        // Created after the first load, so the wait below can be met only by the load that the
        // relabel starts.
        QSignalSpy applied(world.model.get(), &DocumentsModel::loadApplied);

        world.model->label(record.uuid, test.label);

        EXPECT_EQ(world.model->message(), QString::fromLatin1(test.message));
        EXPECT_TRUE(world.model->offerUndo());
        ASSERT_TRUE(world.model->shotChange());
        // The change keeps the whole record from before along with the one after, which is what
        // undo needs to put the label back.
        EXPECT_EQ(world.model->shotChange()->before, record);
        EXPECT_EQ(world.model->shotChange()->after.category, test.label);
        EXPECT_TRUE(ModelWorld::waitFor(applied));
        // One read for the load above and one for the load after the relabel.
        EXPECT_EQ(world.library->documentReads(), 2);
    }
}

TEST(DocumentsModelShots, aFailedLabelChangeSaysWhyAndKeepsTheEarlierChange)
{
    ShotWorld world;
    const Screenshot record = world.shot("a.png", Category::code);
    world.library->setScreenshots({record});
    world.model->label(record.uuid, Category::bug);
    // Set after the first relabel has succeeded, so there is an earlier change that the failure
    // could wrongly replace.
    world.labels->failRelabel = true;

    world.model->label(record.uuid, Category::data);

    EXPECT_EQ(world.model->message(), QStringLiteral("Could not label it: The library cannot be written."));
    ASSERT_TRUE(world.model->shotChange());
    // Undo still refers to the last label that was really written, bug, and not to the data label
    // that failed.
    EXPECT_EQ(world.model->shotChange()->after.category, Category::bug);
}

TEST(DocumentsModelShots, aLabelAndItsUndoAreWrittenOffTheUiThread)
{
    ShotWorld world;
    // Sends the work to other threads, so results have to be waited for. The tests that leave this
    // unset read them straight after the call.
    world.timers.workOnThreads = true;
    const Screenshot record = world.shot("a.png", Category::code);
    world.library->setScreenshots({record});
    ASSERT_TRUE(world.load());

    world.model->label(record.uuid, Category::bug);
    // Undo must wait until the change is there. With no label change held it would pass on to the
    // documents instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.model->shotChange().has_value(); }, 10'000));
    EXPECT_EQ(world.model->message(), QStringLiteral("Labelled Bug."));
    world.model->undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.model->message() == QStringLiteral("Label put back."); }, 10'000));

    // The two counts give the thread check its meaning: its flag would also be false if nothing
    // had been called.
    EXPECT_EQ(world.labels->relabelCalls.size(), 1);
    EXPECT_EQ(world.labels->undoCalls.size(), 1);
    EXPECT_FALSE(world.labels->calledOnMainThread.load()) << "a label was written on the UI thread";
}

TEST(DocumentsModelShots, searchesTheTextTheLoadedShotsLeaveOutAndFindsItAgainAfterALoad)
{
    ShotWorld world;
    Screenshot receipt = world.shot("receipt.png", Category::code, 1);
    // Stored in capitals with an accent and searched in small letters, so ignoring case has to
    // work beyond plain ASCII.
    receipt.ocrText = QStringLiteral("Total due: 42 ÉCUS");
    Screenshot plain = world.shot("plain.png", Category::code, 2);
    world.library->setScreenshots({receipt, plain});
    ASSERT_TRUE(world.load());
    world.model->setPlace(FilesPlace::shots());
    // The record was stored with text and is held without it, so the search below can find it only
    // by fetching the text separately.
    ASSERT_FALSE(world.model->visibleShots().first().ocrText) << "the grid holds its screenshots lean";

    EXPECT_EQ(world.searched(QStringLiteral("écus")), QStringList{"receipt.png"});

    // A load brings texts of its own: a record whose text changed is found by its new text.
    plain.ocrText = QStringLiteral("meeting notes");
    // The query "écus" is still set during this load, so the grid has to be searched again with
    // the new texts without the query being typed again.
    world.library->setScreenshots({receipt, plain});
    ASSERT_TRUE(world.load());
    world.settle();
    EXPECT_EQ(world.visibleNames(), QStringList{"receipt.png"});
    EXPECT_EQ(world.searched(QStringLiteral("notes")), QStringList{"plain.png"});
    // One read for the first search and one after the load. The search for "notes" uses the texts
    // already fetched for the repeated "écus" search.
    EXPECT_EQ(world.library->shotTextReads(), 2);
}

TEST(DocumentsModelShots, labelsTheRecordAsStoredNotTheLeanOneHeld)
{
    ShotWorld world;
    Screenshot record = world.shot("a.png", Category::code);
    record.ocrText = QStringLiteral("SELECT * FROM invoices");
    record.detectedCodeBlocks = {Screenshot::CodeBlock{QStringLiteral("sql"), QStringLiteral("SELECT * FROM invoices")}};
    world.library->setScreenshots({record});
    ASSERT_TRUE(world.load());
    // A copy, so its uuid can still be used after the library has been emptied.
    const ListedRecord held = *world.model->shot(idOf(record));
    ASSERT_FALSE(held.ocrText);

    world.model->label(held.uuid, Category::data);

    ASSERT_TRUE(world.model->shotChange());
    // The relabel is given a uuid and takes the record from the library. Starting from the lean
    // one held would lose the text and the code blocks when it was written.
    EXPECT_EQ(world.model->shotChange()->before, record);
    EXPECT_EQ(world.model->shotChange()->after.ocrText, record.ocrText) << "a relabel keeps the text";
    EXPECT_EQ(world.model->shotChange()->after.detectedCodeBlocks, record.detectedCodeBlocks);
    // Unlike shot(), which returns the lean record, wholeShot() returns it with its text.
    EXPECT_EQ(world.model->wholeShot(idOf(record)), record) << "the inspector gets the text";

    world.library->setScreenshots({});
    world.model->label(held.uuid, Category::bug);
    EXPECT_TRUE(world.model->message()->startsWith(QStringLiteral("Could not label it: ")))
        << "a record gone from the library is not written back from what the window held";
    // The failed relabel leaves the earlier change in place, so its label is still data and not
    // bug.
    EXPECT_EQ(world.model->shotChange()->after.category, Category::data);
}

TEST(DocumentsModelShots, undoPutsTheLastLabelBackThenGoesOnToTheDocuments)
{
    ShotWorld world;
    const Screenshot record = world.shot("a.png", Category::code);
    world.library->setScreenshots({record});
    world.model->label(record.uuid, Category::bug);
    // The test puts the first label into the library itself, so that the second relabel starts
    // from bug. The undo must then go back to bug and not to the original code.
    Screenshot relabelled = record;
    relabelled.category = Category::bug;
    world.library->setScreenshots({relabelled});
    world.model->label(relabelled.uuid, Category::data);

    world.model->undo();

    ASSERT_EQ(world.labels->undoCalls.size(), 1);
    EXPECT_EQ(world.labels->undoCalls.first().first.category, Category::bug);
    EXPECT_EQ(world.labels->undoCalls.first().second.category, Category::data);
    EXPECT_EQ(world.model->message(), QStringLiteral("Label put back."));
    // One label change is remembered at a time: once data is undone, the earlier step from code to
    // bug is not offered.
    EXPECT_FALSE(world.model->offerUndo());
    EXPECT_FALSE(world.model->shotChange());
    EXPECT_TRUE(world.actions->undoCalls.isEmpty());

    // With no label change left, undo goes to the document actions, without naming a particular
    // entry. The count of label undos stays at 1.
    world.model->undo();
    EXPECT_EQ(world.labels->undoCalls.size(), 1);
    EXPECT_EQ(world.actions->undoCalls, (QList<std::optional<QString>>{std::nullopt}));
    // False means there was no label change to undo, which is how undo() can tell that the
    // documents are next.
    EXPECT_FALSE(world.model->undoShotLabel());
}

TEST(DocumentsModelShots, aFailedPutBackSaysWhyAndLetsTheChangeGo)
{
    ShotWorld world;
    const Screenshot record = world.shot("a.png", Category::code);
    world.library->setScreenshots({record});
    world.model->label(record.uuid, Category::bug);
    world.labels->failUndo = true;
    QSignalSpy applied(world.model.get(), &DocumentsModel::loadApplied);

    // True although putting the label back fails: the result says that a change was there to
    // handle, not that it worked.
    EXPECT_TRUE(world.model->undoShotLabel());

    EXPECT_EQ(world.model->message(), QStringLiteral("Could not put the label back: The file could not be moved back."));
    EXPECT_FALSE(world.model->offerUndo());
    // The change is dropped after the failure, so a second undo does not try it again. The load
    // that follows shows what the library really holds.
    EXPECT_FALSE(world.model->shotChange());
    EXPECT_TRUE(ModelWorld::waitFor(applied));
}

TEST(DocumentsModelShots, aReloadKeepsWhatDidNotChangeAsHeldAndTakesWhatDid)
{
    ShotWorld world;
    const FactsRow kept = FactsRowBuilder("kept.pdf").sender("Acme");
    FactsRow changed = FactsRowBuilder("changed.pdf").sender("Old Sender");
    const Screenshot first = world.shot("first.png", Category::code, 2);
    const Screenshot second = world.shot("second.png", Category::bug, 3);
    world.library->setRows({kept, changed});
    world.library->setScreenshots({first, second});
    ASSERT_TRUE(world.load());
    const DocumentRow keptBefore = *world.model->row(kept.id());
    const DocumentRow changedBefore = *world.model->row(changed.id());
    // Kept for comparing addresses and not for reading through. An equal address after the load
    // shows that the list was neither rebuilt nor copied.
    const ListedRecord *shotsBefore = world.model->shots().constData();

    // Nothing changed among the screenshots: the list held stays, unsignalled.
    changed.facts.sender = QStringLiteral("New Sender");
    world.library->setRows({kept, changed});
    QSignalSpy shotsChanged(world.model.get(), &DocumentsModel::shotsChanged);
    ASSERT_TRUE(world.load());
    EXPECT_TRUE(world.model->row(kept.id())->sameAs(keptBefore));
    EXPECT_FALSE(world.model->row(changed.id())->sameAs(changedBefore));
    // The first dereference opens the optional and the second opens the row.
    EXPECT_EQ((*world.model->row(changed.id()))->facts.sender, QStringLiteral("New Sender"));
    EXPECT_EQ(world.model->shots().constData(), shotsBefore);
    EXPECT_EQ(shotsChanged.count(), 0);
    // The changed row is found by what it says now, the kept one as before.
    EXPECT_EQ(world.searched("new sender"), QStringList());
    QStringList found;
    for (const DocumentRow &row : world.model->visible())
        found.append(row->item.fileName);
    EXPECT_EQ(found, QStringList{"changed.pdf"});
    // Clears the query so that the loads below do not run under the search for the sender.
    world.model->setQuery(QString());
    world.settle();

    // A newer screenshot and a relabelled one: the list is new, the rest equal to what was read.
    const Screenshot newest = world.shot("newest.png", Category::design, 1);
    Screenshot relabelled = second;
    relabelled.category = Category::design;
    world.library->setScreenshots({newest, first, relabelled});
    ASSERT_TRUE(world.load());
    ASSERT_EQ(world.model->shots().size(), 3);
    EXPECT_EQ(world.model->shots().at(0), newest);
    EXPECT_EQ(world.model->shots().at(1), first);
    EXPECT_EQ(world.model->shots().at(2).category, Category::design);
    // The spy has watched since before the previous load, which emitted nothing, so the single
    // signal belongs to this one.
    EXPECT_EQ(shotsChanged.count(), 1);
    // The new screenshot and the relabelled one make 2. When the relabelled one goes below, 1 is
    // left.
    EXPECT_EQ(world.model->shotCounts().value(Category::design), 2);

    // One gone from the end: the rest stay in their order.
    world.library->setScreenshots({newest, first});
    ASSERT_TRUE(world.load());
    ASSERT_EQ(world.model->shots().size(), 2);
    EXPECT_EQ(world.model->shots().at(1), first);
    EXPECT_EQ(world.model->shotCounts().value(Category::design), 1);
}

TEST(DocumentsModelShots, newerAndChangedShotsAtTheFrontReplaceThemInPlaceAndTheRestStayPut)
{
    ShotWorld world;
    const Screenshot a = world.shot("a.png", Category::code, 2);
    const Screenshot b = world.shot("b.png", Category::bug, 3);
    const Screenshot c = world.shot("c.png", Category::terminal, 4);
    world.library->setScreenshots({a, b, c});
    ASSERT_TRUE(world.load());
    // Addresses of records inside the list held, taken to show later whether the load moved them.
    // They are compared and not read through.
    const ListedRecord *bHeld = &world.model->shots().at(1);
    const ListedRecord *cHeld = &world.model->shots().at(2);

    // A new shot, and the newest one held relabelled.
    const Screenshot newest = world.shot("newest.png", Category::design, 1);
    Screenshot relabelled = a;
    relabelled.category = Category::data;
    world.library->setScreenshots({newest, relabelled, b, c});
    QSignalSpy shotsChanged(world.model.get(), &DocumentsModel::shotsChanged);
    ASSERT_TRUE(world.load());

    const QList<ListedRecord> &shots = world.model->shots();
    ASSERT_EQ(shots.size(), 4);
    EXPECT_EQ(shots.at(0), newest);
    EXPECT_EQ(shots.at(1), relabelled);
    EXPECT_EQ(shots.at(2), b);
    EXPECT_EQ(shots.at(3), c);
    // b moves from index 1 to index 2 but has to keep its address: the new record goes in at the
    // front and a.png is replaced where it is, so the tail is left alone.
    EXPECT_EQ(&shots.at(2), bHeld) << "the unchanged records were copied";
    EXPECT_EQ(&shots.at(3), cHeld);
    EXPECT_EQ(shotsChanged.count(), 1);
    // Every index has shifted by one, so a lookup that still used the old positions would return
    // the neighbouring record.
    for (const ListedRecord &shot : shots)
        EXPECT_EQ(world.model->shot(StoredForms::uuidText(shot.uuid)), shot);
    EXPECT_EQ(world.model->shotCounts().value(Category::data), 1);
    EXPECT_EQ(world.model->shotCounts().value(Category::code), 0);

    // The oldest gone with a newer one in front: the list is cut at the end.
    const Screenshot newer = world.shot("newer.png", Category::code, 0);
    // The library still lists c, so the missing file alone takes it out. One added in front and
    // one cut from the end leave the size at 4.
    QFile::remove(c.filePath);
    world.library->setScreenshots({newer, newest, relabelled, b, c});
    ASSERT_TRUE(world.load());
    ASSERT_EQ(world.model->shots().size(), 4);
    EXPECT_EQ(world.model->shots().first(), newer);
    EXPECT_EQ(world.model->shots().last(), b);
    EXPECT_FALSE(world.model->shot(idOf(c)).has_value());
    EXPECT_EQ(world.model->shot(idOf(b)), b);

    // A screenshot place shows them, and follows the next change.
    world.model->setPlace(FilesPlace::shots());
    world.settle();
    ASSERT_EQ(world.visibleNames(), (QStringList{"newer.png", "newest.png", "a.png", "b.png"}));
    world.library->setScreenshots({world.shot("latest.png", Category::code, 0), newer, newest, relabelled, b});
    ASSERT_TRUE(world.load());
    world.settle();
    EXPECT_EQ(world.visibleNames(), (QStringList{"latest.png", "newer.png", "newest.png", "a.png", "b.png"}));
}

TEST(DocumentsModelShots, aLoadThatFindsEveryScreenshotGoneShowsNone)
{
    ShotWorld world;
    const Screenshot a = world.shot("a.png", Category::code, 1);
    const Screenshot b = world.shot("b.png", Category::bug, 2);
    world.library->setScreenshots({a, b});
    ASSERT_TRUE(world.load());
    ASSERT_EQ(world.model->shots().size(), 2);

    // The records stay in the library and just their files go, so the load has records to read but
    // none to keep.
    QFile::remove(a.filePath);
    QFile::remove(b.filePath);
    ASSERT_TRUE(world.load());

    // Finding nothing is a result like any other: it has to clear the list, the counts and the
    // lookup instead of leaving the earlier ones standing.
    EXPECT_TRUE(world.model->shots().isEmpty());
    EXPECT_TRUE(world.model->shotCounts().isEmpty());
    EXPECT_FALSE(world.model->shot(idOf(a)).has_value());
}
