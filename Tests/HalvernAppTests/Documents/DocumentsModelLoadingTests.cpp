/*
 * Checks how the window's model turns library reads into what it shows: the place it opens at, its
 * counts, sections, selection and search results. The library is a fake whose reads can be held
 * and released by number, which makes the moments between two loads visible. Reloads and searches
 * wait on a clock the test advances, while results come back through the event loop, so tests move
 * the clock first and then wait for a signal. Several tests hold a read or stop one millisecond
 * short of a delay to show that nothing has changed yet.
 */
#include "HalvernApp/Documents/DocumentsModel.h"

#include "FactsRowBuilder.h"
#include "ModelWorld.h"
#include "QtPrinters.h"
#include "HalvernCore/Support/HeapRelease.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Status = FileFacts::Status;

// Keeps the order of the rows, so comparing these lists also checks sorting and ranking.
QStringList names(const DocumentRows &rows)
{
    QStringList list;
    for (const DocumentRow &row : rows)
        list.append(row->item.fileName);
    return list;
}

QString idOf(const FactsRow &row)
{
    return row.id();
}

} // namespace

// With neither ready nor filed documents there is no better place to move to, so the model stays
// at ready. It still counts as loaded, which sets an empty library apart from one not yet read.
TEST(DocumentsModelLoading, anEmptyLibraryStaysAtReadyAndIsLoaded)
{
    ModelWorld world;
    QSignalSpy loaded(world.model.get(), &DocumentsModel::loadedChanged);

    ASSERT_TRUE(world.load());

    EXPECT_EQ(world.model->place(), FilesPlace::ready());
    EXPECT_TRUE(world.model->loaded());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(world.model->visible().isEmpty());
    EXPECT_EQ(world.model->cleanUpBytes(), 0);
    // The model passes its own limit on to the read and does not ask for an unbounded list.
    EXPECT_EQ(world.library->lastLimit(), DocumentsModel::loadLimit);
}

// Only the first load may choose a place for the user. After that the place is the user's own
// choice, even when it is empty.
TEST(DocumentsModelLoading, theFirstLoadMovesToRecentlyFiledWhenNothingIsReadyAndLaterLoadsKeepThePlace)
{
    ModelWorld world;
    const FactsRow filed = FactsRowBuilder("filed.pdf").status(Status::filed);
    world.library->setRows({filed});
    world.model->setSelection({idOf(filed)});

    ASSERT_TRUE(world.load());

    EXPECT_EQ(world.model->place(), FilesPlace::recent());
    EXPECT_EQ(names(world.model->visible()), QStringList{"filed.pdf"});
    // The move to another place empties the selection in a later turn of the event loop, so it may
    // still be there when the load has been applied.
    EXPECT_TRUE(QTest::qWaitFor([&] { return world.model->selection().isEmpty(); }, 1000));
    EXPECT_TRUE(world.model->selection().isEmpty());

    // Nothing is ready here either, just as in the first load, yet the second load must not move
    // away again.
    world.model->setPlace(FilesPlace::ready());
    ASSERT_TRUE(world.load());
    EXPECT_EQ(world.model->place(), FilesPlace::ready());
}

// A place chosen before the first load counts as the user's choice. Without that rule the filed
// document would draw the window to recently filed.
TEST(DocumentsModelLoading, aWindowOpenedAtTheScreenshotsStaysThere)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("filed.pdf").status(Status::filed)});
    world.model->setPlace(FilesPlace::shots());

    ASSERT_TRUE(world.load());

    EXPECT_EQ(world.model->place(), FilesPlace::shots());
}

// Two reloads, the first held inside its read. Its result is out of date by the time it ends, so
// it must be thrown away whole, and the second must not read beside it.
TEST(DocumentsModelLoading, aLoadOvertakenByANewerOneChangesNothingNotEvenLoaded)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("first.pdf")});
    world.library->holdReads();
    world.model->reload(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return world.library->waitingReads() == 1; }, 5000));
    world.model->reload(false);
    // One load at a time: the newer one starts only once the overtaken one has ended.
    world.settle(1);
    EXPECT_EQ(world.library->waitingReads(), 1);

    // Lets only the first read go on. The second load then starts and is held at its own read, so
    // the state between the two can be checked.
    world.library->releaseRead(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return world.library->finishedLoads() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return world.library->waitingReads() == 1; }, 5000));
    world.settle(1);

    // The overtaken load has finished, but not even the loaded flag or the counts may show it.
    EXPECT_FALSE(world.model->loaded());
    EXPECT_TRUE(world.model->counts().isEmpty());

    // Created only now, so that the signal it waits for can come from the newer load alone.
    QSignalSpy applied(world.model.get(), &DocumentsModel::loadApplied);
    world.library->releaseRead(2);
    ASSERT_TRUE(ModelWorld::waitFor(applied));
    EXPECT_TRUE(world.model->loaded());
    EXPECT_EQ(world.model->counts().value(FilesPlace::ready()), 1);
}

// An opening window first reads a short page and the counts, then the whole list. The whole read
// is held here, so whatever is visible before its release must come from that first page.
TEST(DocumentsModelLoading, anOpeningWindowShowsItsFirstScreenBeforeTheWholeLoad)
{
    // The counts the library gives for the first screen, the places the model has to ask for in
    // turn, and the place it ends up showing.
    struct Case
    {
        const char *name;
        QHash<FilesPlace, qint64> counts;
        QList<FilesPlace> asked; // the places whose first rows are read, in turn
        FilesPlace shown;
    };
    // The totals of 3 and 1 for all files differ on purpose from the two rows in the library. A
    // count of 2 later on can therefore only come from the whole load.
    const QHash<FilesPlace, qint64> someReady{{FilesPlace::ready(), 2}, {FilesPlace::recent(), 1}, {FilesPlace::all(), 3}};
    const QHash<FilesPlace, qint64> noneReady{{FilesPlace::ready(), 0}, {FilesPlace::recent(), 1}, {FilesPlace::all(), 1}};
    const Case cases[] = {
        {"the place it opens at", someReady, {FilesPlace::ready()}, FilesPlace::ready()},
        {"Recently Filed when nothing is ready", noneReady, {FilesPlace::ready(), FilesPlace::recent()},
         FilesPlace::recent()},
    };
    for (const Case &test : cases) {
        ModelWorld world;
        const QList<FactsRow> whole{FactsRowBuilder("new.pdf").status(FileFacts::Status::proposed),
                                    FactsRowBuilder("old.pdf").status(FileFacts::Status::filed)};
        world.library->setRows(whole);
        // The places asked before the one shown have empty first pages.
        QHash<FilesPlace, QList<FactsRow>> firstRows;
        // Each place asked gets an empty page first, then the one to be shown gets its row. In the
        // second case ready stays empty, which sends the model on to recently filed.
        for (const FilesPlace &place : test.asked)
            firstRows.insert(place, {});
        firstRows.insert(test.shown, {whole.first()});
        world.library->setFirstScreen(test.counts, firstRows);
        // Holds the whole read only; the short first read still goes through, as the wait for
        // loaded below depends on.
        world.library->holdReads();
        QSignalSpy applied(world.model.get(), &DocumentsModel::loadApplied);
        world.model->reload(false);

        // The whole load waits; the first screen is up already, its counts right after it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return world.model->loaded(); }, 5000)) << test.name;
        EXPECT_EQ(world.library->firstPlaces(), test.asked) << test.name;
        EXPECT_EQ(world.model->place(), test.shown) << test.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return world.model->counts() == test.counts; }, 5000)) << test.name;
        ASSERT_EQ(world.model->visible().size(), 1) << test.name;
        EXPECT_EQ(world.model->visible().first()->item.fileName, QStringLiteral("new.pdf")) << test.name;
        EXPECT_TRUE(world.model->row(whole.first().id()).has_value()) << test.name;
        // The signal belongs to the whole load, so the first screen must not send it although the
        // model already counts as loaded.
        EXPECT_TRUE(applied.isEmpty()) << test.name;

        world.library->releaseRead(1);
        ASSERT_TRUE(ModelWorld::waitFor(applied)) << test.name;
        EXPECT_EQ(world.model->counts().value(FilesPlace::all()), 2) << test.name;
        EXPECT_EQ(world.model->list(FilesPlace::all()).size(), 2) << test.name;

        // Later loads go straight to the whole read.
        world.library->releaseRead(2);
        ASSERT_TRUE(world.load()) << test.name;
        // The list of places asked has not grown, so the short first read was not repeated.
        EXPECT_EQ(world.library->firstPlaces(), test.asked) << test.name;
    }
}

// Filing from the first screen would take only the rows already there. The request is kept until
// the whole list is in and then covers all of it.
TEST(DocumentsModelLoading, fileAllOnTheFirstScreenWaitsForTheWholeList)
{
    ModelWorld world;
    QList<FactsRow> ready;
    for (int index = 0; index < 5; ++index)
        ready.append(FactsRowBuilder(QStringLiteral("ready-%1.pdf").arg(index)).status(FileFacts::Status::proposed));
    world.library->setRows(ready);
    world.library->setFirstScreen({{FilesPlace::ready(), 5}}, {{FilesPlace::ready(), ready.mid(0, 2)}});
    world.library->holdReads();
    QSignalSpy applied(world.model.get(), &DocumentsModel::loadApplied);
    world.model->reload(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.model->loaded(); }, 5000));

    // The first screen holds two of the five rows.
    ASSERT_EQ(world.model->visible().size(), 2);
    world.model->fileAll();
    world.settle(1);
    // The request has been made and the event loop has had its turn, yet nothing is filed while
    // the whole read is held.
    EXPECT_TRUE(world.actions->fileCalls.isEmpty());

    world.library->releaseRead(1);
    ASSERT_TRUE(ModelWorld::waitFor(applied));
    // The condition moves the clock itself each time it is tested, because the filing goes on
    // chunk by chunk with the turns of that clock.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            world.timers.advance(0);
            return !world.model->filing() && world.model->lastFiled() == 5;
        },
        5000));
    QSet<QString> filed;
    for (const FakeDocumentActions::FileCall &call : world.actions->fileCalls)
        filed += call.uuids.value_or(QSet<QString>());
    EXPECT_EQ(filed.size(), 5);
}

// A load whose read fails is still applied, as an empty library. The rows and the undo offer of
// the earlier load must go, or the window would show documents it can no longer vouch for.
TEST(DocumentsModelLoading, aFailedReadShowsAnEmptyLibraryWithoutUndo)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("a.pdf")});
    world.library->setLatestBatch(QStringLiteral("batch-1"));
    ASSERT_TRUE(world.load());
    ASSERT_TRUE(world.model->canUndo());

    world.library->setFailing(true);
    ASSERT_TRUE(world.load());

    EXPECT_TRUE(world.model->visible().isEmpty());
    EXPECT_FALSE(world.model->canUndo());
    EXPECT_TRUE(world.model->shots().isEmpty());
}

// Changes that come close together share one load, and the delay runs from the first of them. The
// changes come at 0, 100 and 200 milliseconds; at 399 nothing has been read, at 400 there is one
// read for all three.
TEST(DocumentsModelLoading, threeChangesWithinTheFoldMakeOneLoad)
{
    ModelWorld world;
    QSignalSpy applied(world.model.get(), &DocumentsModel::loadApplied);

    world.model->reload(true);
    world.timers.advance(100);
    world.model->reload(true);
    world.timers.advance(100);
    world.model->reload(true);
    world.timers.advance(199);
    EXPECT_EQ(world.library->documentReads(), 0);
    world.timers.advance(1);

    ASSERT_TRUE(ModelWorld::waitFor(applied));
    world.settle();
    EXPECT_EQ(world.library->documentReads(), 1);
    EXPECT_EQ(applied.count(), 1);

    // A change after that load opens a new delay of its own and leads to a second read.
    world.model->reload(true);
    world.timers.advance(400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count() == 2; }, 5000));
    EXPECT_EQ(world.library->documentReads(), 2);
}

// During a burst the longer delay applies, again counted from the first change. A second change
// after the usual delay finds no load done yet and does not push it back.
TEST(DocumentsModelLoading, whileFilesArriveChangesFoldIntoFewerLoads)
{
    ModelWorld world;
    QSignalSpy applied(world.model.get(), &DocumentsModel::loadApplied);
    ASSERT_TRUE(world.load());
    const int readsBefore = world.library->documentReads();

    HeapRelease::burstBegan();
    world.model->reload(true);
    world.timers.advance(DocumentsModel::reloadDelay);
    world.model->reload(true);
    // Stops one millisecond before the burst delay has passed since the first change, to show that
    // the load comes then and not earlier.
    world.timers.advance(DocumentsModel::burstReloadDelay - DocumentsModel::reloadDelay - 1);
    EXPECT_EQ(world.library->documentReads(), readsBefore);
    world.timers.advance(1);
    // The burst is marked by calls that belong to no object of this test, so it has to be ended
    // here, or the later reload would still get the longer delay.
    HeapRelease::burstEnded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count() == 2; }, 5000));
    EXPECT_EQ(world.library->documentReads(), readsBefore + 1);

    // Once they stop, a change is shown as soon as before.
    world.model->reload(true);
    world.timers.advance(DocumentsModel::reloadDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count() == 3; }, 5000));
}

// The selection can hold documents and screenshots together. A load removes identifiers it no
// longer finds, and it must look among both kinds before it does so.
TEST(DocumentsModelLoading, aGoneDocumentLeavesTheSelectionAndALoadedScreenshotStays)
{
    ModelWorld world;
    QTemporaryDir folder;
    const FactsRow kept = FactsRowBuilder("kept.pdf");
    const FactsRow gone = FactsRowBuilder("gone.pdf");
    Screenshot shot;
    shot.filePath = folder.filePath("shot.png");
    shot.fileName = "shot.png";
    QFile(shot.filePath).open(QIODevice::WriteOnly);
    world.library->setRows({kept, gone});
    world.library->setScreenshots({shot});
    ASSERT_TRUE(world.load());
    // Screenshots are selected by the stored text form of their identifier, so the test has to
    // build it in the same way.
    const QString shotID = StoredForms::uuidText(shot.uuid);
    world.model->setSelection({idOf(kept), idOf(gone), shotID});

    world.library->setRows({kept});
    ASSERT_TRUE(world.load());

    EXPECT_EQ(world.model->selection(), (QSet<QString>{idOf(kept), shotID}));
}

// Choosing the place already shown must have no effect at all: no regrouping, no signal, and no
// loss of the selection.
TEST(DocumentsModelLoading, theSamePlaceAgainRecomputesNothing)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("a.pdf")});
    ASSERT_TRUE(world.load());
    // Set after the load, because a load would remove an identifier that matches no row.
    world.model->setSelection({QStringLiteral("X")});
    QSignalSpy sections(world.model.get(), &DocumentsModel::sectionsChanged);
    QSignalSpy place(world.model.get(), &DocumentsModel::placeChanged);

    world.model->setPlace(FilesPlace::ready());
    // A place change empties the selection only in a later turn of the event loop. Running that
    // turn here shows that none was scheduled.
    QCoreApplication::processEvents();

    EXPECT_EQ(sections.count(), 0);
    EXPECT_EQ(place.count(), 0);
    EXPECT_EQ(world.model->selection(), QSet<QString>{QStringLiteral("X")});
}

// The two halves of a place change come at different times: the list is new as soon as setPlace
// returns, the selection is emptied one turn of the event loop later.
TEST(DocumentsModelLoading, aPlaceChangeRegroupsAtOnceAndEmptiesTheSelectionAfterwards)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("ready.pdf"), FactsRowBuilder("left.pdf").status(Status::left)});
    ASSERT_TRUE(world.load());
    world.model->setSelection({QStringLiteral("X")});

    world.model->setPlace(FilesPlace::all());

    EXPECT_EQ(names(world.model->visible()), (QStringList{"ready.pdf", "left.pdf"}));
    EXPECT_EQ(world.model->selection(), QSet<QString>{QStringLiteral("X")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(world.model->selection().isEmpty());

    // With no place at all the last list stays on screen instead of going blank.
    world.model->setPlace(std::nullopt);
    EXPECT_EQ(names(world.model->visible()), (QStringList{"ready.pdf", "left.pdf"}));
}

// Checks both sides of the search pause: a query cleared before it ends ranks nothing, and one
// left alone ranks when 120 milliseconds have passed.
TEST(DocumentsModelLoading, aSearchRanksAfterItsPauseAndTypingThenClearingKeepsTheWholeList)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("holiday.pdf"), FactsRowBuilder("water bill.pdf"),
                            FactsRowBuilder("lease.pdf")});
    ASSERT_TRUE(world.load());

    world.model->setQuery(QStringLiteral("water"));
    world.timers.advance(50);
    // Cleared after 50 milliseconds. The clock then runs on to 250, well past the moment the first
    // query would have been ranked.
    world.model->setQuery(QString());
    world.timers.advance(200);
    world.settle();

    EXPECT_EQ(names(world.model->visible()), (QStringList{"holiday.pdf", "water bill.pdf", "lease.pdf"}));
    EXPECT_EQ(world.model->sections().size(), 1);
    // A titled section is the sign of the normal grouping; search results come as one section
    // without a title.
    EXPECT_FALSE(world.model->sections().first().title.isEmpty());

    world.model->setQuery(QStringLiteral("Water"));
    // At 119 milliseconds the whole list is still up, so typing does not empty the window while
    // the search waits.
    world.timers.advance(119);
    world.settle();
    EXPECT_EQ(world.model->visible().size(), 3);
    QSignalSpy sections(world.model.get(), &DocumentsModel::sectionsChanged);
    world.timers.advance(1);
    ASSERT_TRUE(ModelWorld::waitFor(sections));
    EXPECT_EQ(names(world.model->visible()), QStringList{"water bill.pdf"});
    EXPECT_EQ(world.model->sections().size(), 1);
    EXPECT_TRUE(world.model->sections().first().title.isEmpty());
}

// The query contains a single character that stands for the three letters ffi. It finds the text
// only if the query is broken up into plain letters before the comparison.
TEST(DocumentsModelLoading, aQueryPastedWithLigaturesFindsTheTextTheLibraryKeepsInPlainLetters)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("chairs.pdf").text(QStringLiteral("Office chairs, final notice")),
                            FactsRowBuilder("lease.pdf")});
    ASSERT_TRUE(world.load());

    world.model->setQuery(QStringLiteral("Oﬃce"));
    QSignalSpy sections(world.model.get(), &DocumentsModel::sectionsChanged);
    world.timers.advance(120);
    ASSERT_TRUE(ModelWorld::waitFor(sections));

    EXPECT_EQ(names(world.model->visible()), QStringList{"chairs.pdf"});
}

// A new place makes the pending search pointless, so the model ranks the new list without waiting
// for the pause and drops the search it had scheduled.
TEST(DocumentsModelLoading, aPlaceChangeWhileSearchingRanksAtOnceAndDropsTheOldRanking)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("water bill.pdf"), FactsRowBuilder("water left.pdf").status(Status::left)});
    ASSERT_TRUE(world.load());
    world.model->setQuery(QStringLiteral("water"));
    QSignalSpy ranked(world.model.get(), &DocumentsModel::sectionsChanged);

    world.model->setPlace(FilesPlace::all());
    ASSERT_TRUE(ModelWorld::waitFor(ranked));
    world.settle();
    // One change only: the list goes straight to the ranked result, without showing the new place
    // unranked in between.
    EXPECT_EQ(ranked.count(), 1);
    EXPECT_EQ(names(world.model->visible()), (QStringList{"water bill.pdf", "water left.pdf"}));

    QSignalSpy later(world.model.get(), &DocumentsModel::sectionsChanged);
    // Goes far past the 120 millisecond pause. If the first search were still scheduled, it would
    // rank again now.
    world.timers.advance(500);
    world.settle();
    EXPECT_EQ(later.count(), 0);
}

// Blank characters leave no term to rank by, so the rows keep the library's order, b before a, and
// appear without any pause. The section is still the untitled one of a search.
TEST(DocumentsModelLoading, aQueryOfSpacesShowsThePlaceUnrankedAsOneSearchSection)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("b.pdf"), FactsRowBuilder("a.pdf")});
    ASSERT_TRUE(world.load());

    world.model->setQuery(QStringLiteral(" \t "));

    EXPECT_EQ(names(world.model->visible()), (QStringList{"b.pdf", "a.pdf"}));
    ASSERT_EQ(world.model->sections().size(), 1);
    EXPECT_TRUE(world.model->sections().first().title.isEmpty());
}

// A query of ten thousand letters is ranked like any other and finds nothing, so the one document
// has to disappear from the list.
TEST(DocumentsModelLoading, aLongQueryIsRankedAndALineBreakIsPartOfIt)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("water bill.pdf")});
    ASSERT_TRUE(world.load());

    world.model->setQuery(QString(10000, u'w'));
    QSignalSpy sections(world.model.get(), &DocumentsModel::sectionsChanged);
    world.timers.advance(120);
    ASSERT_TRUE(ModelWorld::waitFor(sections));
    EXPECT_TRUE(world.model->visible().isEmpty());

    // Tabs and spaces are cut from both ends and the letters made small, but a line break stops
    // the cutting: the last space goes, the break before it stays.
    EXPECT_EQ(DocumentsModel::searchTerm(QStringLiteral("\t Water\n ")), QStringLiteral("water\n"));
}

// Review rows need guesses as soon as they are shown, so the load works them out beforehand and
// leaves them in the cache.
TEST(DocumentsModelLoading, theLoadWorksOutTheGuessesOfEveryReviewRowOnce)
{
    ModelWorld world;
    const FactsRow unsure = FactsRowBuilder("unsure.pdf")
                                .status(Status::review)
                                .text(QStringLiteral("Invoice number 42. Amount due. Payment terms: 30 days."));
    world.library->setRows({unsure});

    ASSERT_TRUE(world.load());

    // Reads the cache without filling it, and before guesses is called, so a value here can only
    // come from the load. An unknown identifier gives no value.
    const std::optional<QList<DocKind>> cached = world.model->cachedGuesses(idOf(unsure));
    ASSERT_TRUE(cached);
    EXPECT_EQ(world.model->guesses(*world.model->row(idOf(unsure))), *cached);
    EXPECT_FALSE(world.model->cachedGuesses(QStringLiteral("NOT-A-ROW")));
}
