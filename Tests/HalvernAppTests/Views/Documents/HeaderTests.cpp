/*
 * Checks what the document header says and offers for the model's current place, query and load
 * state: its title, count line, action and the progress of a running File All. Three cases call
 * static functions on a ModelWorld's model without building a widget; the last builds a Header and
 * clicks its button. Rows go into the library first and are then loaded, and place and query
 * change on that same model, so later expectations rest on earlier steps.
 */
#include "HalvernApp/Views/Documents/Header.h"

#include "FactsRowBuilder.h"
#include "ModelWorld.h"
#include "QtPrinters.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Status = FileFacts::Status;
using Action = Header::Action;

} // namespace

TEST(Header, countsTheDocumentsAndSaysWhatThePlaceIsFor)
{
    ModelWorld world;
    // a.pdf is the one file counted as ready, the filed pair shares a hash, and contract.pdf is
    // left. One of the pair stays, so Clean Up counts 1 file and 1.2 MB, not 2 files and 2.4 MB.
    world.library->setRows({FactsRowBuilder("a.pdf").kind(DocKind::bill),
                            FactsRowBuilder("copy.pdf").hash("same").size(1'200'000).status(Status::filed),
                            FactsRowBuilder("keeper.pdf").hash("same").size(1'200'000).status(Status::filed),
                            FactsRowBuilder("contract.pdf").kind(DocKind::contract).status(Status::left)});
    ASSERT_TRUE(world.load());

    EXPECT_EQ(Header::line(*world.model), "1 file, named and ready. Nothing moves until you file them.");
    EXPECT_EQ(Header::action(*world.model), Action::fileAll);

    // A single space already counts as a search: it swaps the line for a match count and withdraws
    // File All.
    world.model->setQuery(QStringLiteral(" "));
    EXPECT_EQ(Header::line(*world.model), "1 file match");
    EXPECT_EQ(Header::action(*world.model), Action::none);

    world.model->setQuery({});
    world.model->setPlace(FilesPlace::cleanUp());
    EXPECT_EQ(Header::line(*world.model),
              "1 file you can let go, 1.2 MB in all. They go to the Trash, and Undo brings them back.");
    EXPECT_EQ(Header::action(*world.model), Action::moveAllToTrash);

    world.model->setPlace(FilesPlace::kind(Screenshot::Category::finance));
    world.model->setQuery(QStringLiteral("nothing like it"));
    EXPECT_EQ(Header::action(*world.model), Action::exportSpending);

    world.model->setQuery({});
    // The empty optional must stay last: the title and the count of 4 after the loop are read with
    // no place set.
    for (const std::optional<FilesPlace> &place :
         {std::optional(FilesPlace::all()), std::optional(FilesPlace::kind(Screenshot::Category::work)),
          std::optional<FilesPlace>()}) {
        world.model->setPlace(place);
        EXPECT_EQ(Header::action(*world.model), Action::none);
        // The ready and Clean Up lines carry a comma after the count, so its absence means a bare
        // count.
        EXPECT_FALSE(Header::line(*world.model).contains(u','));
    }
    EXPECT_EQ(Header::title(*world.model), "Files");
    EXPECT_EQ(Header::line(*world.model), "4 files");
}

TEST(Header, countsThePlaceWholeWhileOnlyTheFirstScreenIsIn)
{
    ModelWorld world;
    QList<FactsRow> ready;
    for (int index = 0; index < 5; ++index)
        ready.append(FactsRowBuilder(QStringLiteral("ready-%1.pdf").arg(index)));
    world.library->setRows(ready);
    // The first screen brings a count of 5 but only 2 rows. Holding the full read and the counts
    // lets the arrival of each be observed separately.
    world.library->setFirstScreen({{FilesPlace::ready(), 5}}, {{FilesPlace::ready(), ready.mid(0, 2)}});
    world.library->holdReads();
    world.library->holdCounts(true);
    QSignalSpy applied(world.model.get(), &DocumentsModel::loadApplied);
    world.model->reload(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.model->loaded(); }, 5000));
    ASSERT_EQ(world.model->visible().size(), 2);

    // The rows are up before the counts: the rows shown stand for the place, and File All is offered.
    EXPECT_EQ(Header::line(*world.model), "2 files, named and ready. Nothing moves until you file them.");
    EXPECT_EQ(Header::action(*world.model), Action::fileAll);
    world.library->holdCounts(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !world.model->counts().isEmpty(); }, 5000));
    EXPECT_EQ(Header::line(*world.model), "5 files, named and ready. Nothing moves until you file them.");
    // A search counts the rows it shows, not the place.
    world.model->setQuery(QStringLiteral(" "));
    EXPECT_EQ(Header::line(*world.model), "2 files match");
    world.model->setQuery({});

    // The number must not jump when the held read is let through: 5 came from the counts before
    // and is now also the number of rows.
    world.library->releaseRead(1);
    ASSERT_TRUE(ModelWorld::waitFor(applied));
    EXPECT_EQ(Header::line(*world.model), "5 files, named and ready. Nothing moves until you file them.");
}

TEST(Header, showsTheProgressInEveryPlaceWhileFileAllRuns)
{
    ModelWorld world;
    QList<FactsRow> rows;
    for (int index = 0; index < 40; ++index)
        rows.append(FactsRowBuilder(QStringLiteral("r%1.pdf").arg(index)));
    world.library->setRows(rows);
    ASSERT_TRUE(world.load());
    world.actions->filedPerCall = 4;

    world.model->fileAll();
    // Two rounds of timers and events move the filing on without finishing it: at 4 files a call,
    // 12 of 40 is three calls' worth.
    world.timers.advance(0);
    QCoreApplication::processEvents();
    world.timers.advance(0);
    QCoreApplication::processEvents();

    EXPECT_EQ(Header::progress(*world.model), "Filing 12 of 40");
    // Filing replaces the place's own action, such as Move All to Trash in Clean Up.
    for (const FilesPlace &place : {FilesPlace::ready(), FilesPlace::cleanUp(), FilesPlace::kind(Screenshot::Category::finance)}) {
        world.model->setPlace(place);
        EXPECT_EQ(Header::action(*world.model), Action::filing);
    }
}

TEST(Header, moveAllToTrashHandsEveryCleanUpDocumentOverAtOnce)
{
    ModelWorld world;
    world.library->setRows({FactsRowBuilder("copy1.pdf").hash("same").status(Status::filed),
                            FactsRowBuilder("copy2.pdf").hash("same").status(Status::filed),
                            FactsRowBuilder("keeper.pdf").hash("same").status(Status::filed)});
    ASSERT_TRUE(world.load());
    world.model->setPlace(FilesPlace::cleanUp());
    Header header(*world.model);
    header.show();

    QPushButton *button = nullptr;
    for (QPushButton *candidate : header.findChildren<QPushButton *>()) {
        if (candidate->text() == "Move All to Trash")
            button = candidate;
    }
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    button->click();

    // Three files share one hash, so one is kept and two go, both in a single call.
    ASSERT_EQ(world.actions->trashCalls.size(), 1);
    EXPECT_EQ(world.actions->trashCalls.first().size(), 2);
}
