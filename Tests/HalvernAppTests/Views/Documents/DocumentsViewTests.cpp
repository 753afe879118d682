/*
 * Drives the documents window through ViewWorld, which holds a fake library, fake actions,
 * hand-driven timers and the window with its model. A test usually fills the library, shows the
 * window, changes the model, posts a notification or presses keys, and then checks the place, the
 * detail view, the sidebar, the inspector and the recorded calls. Loads are applied through the
 * event loop, so a test waits for loadApplied or for the state it expects, after advancing the
 * timers where a change is held back. FilesNav::pending, the notification centre and the reduced
 * motion setting are shared by the whole process.
 */
#include "HalvernApp/Views/Documents/DocumentsView.h"

#include "FactsRowBuilder.h"
#include "ManualAnimationClock.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernApp/Style/Motion.h"
#include "QtPrinters.h"
#include "HalvernApp/Views/Documents/FileList.h"
#include "HalvernApp/Views/Documents/Inspector.h"
#include "HalvernApp/Views/Documents/ShotGrid.h"
#include "HalvernApp/Views/Documents/Sidebar.h"
#include "ViewWorld.h"
#include "HalvernApp/Documents/FilesNav.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Status = FileFacts::Status;

// A badge of zero leaves the bare title, so "Ready to File (2)" and "Not Sure" can both be checked
// as plain strings.
QStringList titles(const QList<Sidebar::Row> &rows)
{
    QStringList list;
    for (const Sidebar::Row &row : rows)
        list.append(row.badge ? row.title + QStringLiteral(" (%1)").arg(row.badge) : row.title);
    return list;
}

} // namespace

TEST(DocumentsView, aPendingScreenshotsPlaceOpensTheGridAndEveryShowingChecksAndLoadsOnce)
{
    ViewWorld world;
    world.library->setRows({FactsRowBuilder("filed.pdf").status(Status::filed)});
    // The pending place has to be set before the window is shown, because the showing takes it up
    // and clears it.
    FilesNav::pending = QStringLiteral("screenshots");

    ASSERT_TRUE(world.show());

    EXPECT_EQ(world.windowModel().place(), FilesPlace::shots());
    EXPECT_NE(qobject_cast<ShotGrid *>(world.window->detail()), nullptr);
    EXPECT_FALSE(FilesNav::pending);
    EXPECT_EQ(world.relearns, 1);
    EXPECT_EQ(world.rereads, 1);
    EXPECT_FALSE(world.checkedUnloaded);
    EXPECT_EQ(world.library->documentReads(), 1);

    world.window->hide();
    // On a second showing the pending place is cleared again, but the window stays on the
    // screenshots it was left at. The counts go from 1 to 2, so each showing checks and loads
    // exactly once.
    FilesNav::pending = QStringLiteral("ready");
    ASSERT_TRUE(world.show());
    EXPECT_EQ(world.windowModel().place(), FilesPlace::shots());
    // The checks follow the showing's load, which a busy machine may still be applying.
    EXPECT_TRUE(QTest::qWaitFor([&] { return world.relearns == 2 && world.rereads == 2; }, 5000));
    EXPECT_EQ(world.relearns, 2);
    EXPECT_EQ(world.rereads, 2);
    EXPECT_EQ(world.library->documentReads(), 2);
    EXPECT_FALSE(FilesNav::pending);
}

TEST(DocumentsView, followsTheShellsPlaceRequestsAndReloadsOnChanges)
{
    ViewWorld world;
    ASSERT_TRUE(world.show());
    world.windowModel().setSelection({QStringLiteral("X")});

    // Neither a string the window does not take as a request nor a value that is no string may
    // move it: the place stays at ready.
    NotificationCenter::shared().post(Notifications::showPlace, QStringLiteral("notSure"));
    NotificationCenter::shared().post(Notifications::showPlace, 42);
    QCoreApplication::processEvents();
    EXPECT_EQ(world.windowModel().place(), FilesPlace::ready());

    NotificationCenter::shared().post(Notifications::showPlace, QStringLiteral("screenshots"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(world.windowModel().place(), FilesPlace::shots());
    // The selection belonged to the old place, so it is dropped with the change.
    EXPECT_TRUE(world.windowModel().selection().isEmpty());
    EXPECT_NE(qobject_cast<ShotGrid *>(world.window->detail()), nullptr);
    EXPECT_EQ(world.window->title(), QStringLiteral("Screenshots"));

    // The spy is made before the notification is posted, so it cannot miss the load. The reload is
    // held back on the fake timers; 400 ms is enough to let it start.
    QSignalSpy applied(&world.windowModel(), &DocumentsModel::loadApplied);
    NotificationCenter::shared().post(Notifications::documentsChanged);
    QCoreApplication::processEvents();
    world.timers.advance(400);
    EXPECT_TRUE(ModelWorld::waitFor(applied));

    // With no place chosen the window falls back to the list of files under the plain title.
    world.windowModel().setPlace(std::nullopt);
    EXPECT_EQ(world.window->title(), QStringLiteral("Files"));
    EXPECT_NE(qobject_cast<FileList *>(world.window->detail()), nullptr);
}

TEST(DocumentsView, anOpenWindowShowsAScreenshotThatArrivesWhileItIsOpen)
{
    ViewWorld world;
    FilesNav::pending = QStringLiteral("screenshots");
    ASSERT_TRUE(world.show());
    ASSERT_TRUE(world.windowModel().visibleShots().isEmpty());

    const Screenshot arrived = world.shot(QStringLiteral("Screenshot from 2025-03-01.png"));
    // The library has to hold the screenshot before the notification goes out, since the load that
    // follows reads the library.
    world.library->setScreenshots({arrived});
    QSignalSpy applied(&world.windowModel(), &DocumentsModel::loadApplied);
    NotificationCenter::shared().post(Notifications::screenshotProcessed, QVariant::fromValue(arrived));
    QCoreApplication::processEvents();
    world.timers.advance(400);

    ASSERT_TRUE(ModelWorld::waitFor(applied));
    ASSERT_EQ(world.windowModel().visibleShots().size(), 1);
    EXPECT_EQ(world.windowModel().visibleShots().constFirst().filePath, arrived.filePath);
}

TEST(DocumentsView, oneSelectedDocumentShowsTheInspectorAndTheShortcutsFollowTheModel)
{
    ViewWorld world;
    const FactsRow a = FactsRowBuilder("a.pdf");
    const FactsRow b = FactsRowBuilder("b.pdf");
    world.library->setRows({a, b});
    ASSERT_TRUE(world.show());
    // With nothing selected and nothing done yet, both shortcuts are off. A selection turns on
    // Trash, and a move to the Trash turns on Undo.
    EXPECT_FALSE(world.window->trashAction()->isEnabled());
    EXPECT_FALSE(world.window->undoAction()->isEnabled());

    world.windowModel().setSelection({a.id()});
    EXPECT_TRUE(world.window->showInspector());
    EXPECT_TRUE(world.window->trashAction()->isEnabled());
    // The inspector is for exactly one document, so a second one in the selection closes it.
    world.windowModel().setSelection({a.id(), b.id()});
    EXPECT_FALSE(world.window->showInspector());

    world.window->trashAction()->trigger();
    EXPECT_EQ(world.actions->trashCalls.size(), 1);
    EXPECT_TRUE(world.window->undoAction()->isEnabled());
    world.window->undoAction()->trigger();
    EXPECT_EQ(world.actions->undoCalls.size(), 1);
}

TEST(DocumentsView, theInspectorSlidesInAndOutOnTheAnimationClockOrAtOnceWithReducedMotion)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        Motion::setReduced(reduced);
        // The clock is made before the window and, as a local declared earlier, outlives it, so
        // the slide never runs without it.
        ManualAnimationClock clock;
        ViewWorld world;
        const FactsRow a = FactsRowBuilder("a.pdf");
        const FactsRow b = FactsRowBuilder("b.pdf");
        world.library->setRows({a, b});
        ASSERT_TRUE(world.show());
        QWidget *column = world.window->inspectorColumn();
        ASSERT_FALSE(column->isVisible());

        // With motion the column is visible at once but still narrower than 100 px, and reaches
        // 340 px once the clock has moved 400 ms. With reduced motion it is 340 px wide straight
        // away.
        world.windowModel().setSelection({a.id()});
        ASSERT_TRUE(column->isVisible());
        if (reduced)
            EXPECT_EQ(column->width(), 340);
        else
            EXPECT_LT(column->width(), 100) << "the slide starts from the window's edge";
        clock.advance(400);
        EXPECT_EQ(column->width(), 340);

        // Two selected documents close the inspector. With motion the column stays visible until
        // the slide is over; with reduced motion it is gone at once.
        world.windowModel().setSelection({a.id(), b.id()});
        EXPECT_EQ(column->isVisible(), !reduced) << "it slides out before it goes";
        clock.advance(400);
        EXPECT_FALSE(column->isVisible());
        EXPECT_FALSE(world.window->showInspector());
    }
    // The override is shared by the process, so it is taken back for the tests that follow.
    Motion::setReduced(std::nullopt);
}

TEST(DocumentsView, ctrlZUndoesFromTheSearchFieldUnlessItHasTypingToUndo)
{
    ViewWorld world;
    const FactsRow a = FactsRowBuilder("a.pdf");
    world.library->setRows({a});
    ASSERT_TRUE(world.show());
    world.windowModel().setSelection({a.id()});
    world.window->trashAction()->trigger();
    ASSERT_TRUE(world.window->undoAction()->isEnabled());
    QLineEdit *search = world.window->searchField();
    search->setFocus();
    // Window shortcuts match only in the active window, so without this line Ctrl+Z could not
    // reach the undo action.
    QApplication::setActiveWindow(world.window.get());

    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(world.actions->undoCalls.size(), 1) << "an empty field leaves Ctrl+Z to the window";

    QTest::keyClicks(search, QStringLiteral("bill"));
    // The count is taken after the typing and compared with itself, so the check says just that
    // this second Ctrl+Z adds no call. The field takes back "bill" as one step and ends up empty.
    const qsizetype before = world.actions->undoCalls.size();
    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(world.actions->undoCalls.size(), before) << "typing to undo is the field's";
    EXPECT_TRUE(search->text().isEmpty());
}

TEST(DocumentsView, theTrashHintOfTheMenusIsTheWindowsKeyFromTheList)
{
    ViewWorld world;
    const FactsRow a = FactsRowBuilder("a.pdf");
    world.library->setRows({a});
    ASSERT_TRUE(world.show());
    world.windowModel().setSelection({a.id()});
    // The menu's hint has to be the key the window really answers to, on both surfaces and also
    // when the title carries a count.
    for (const FileList::Surface surface : {FileList::Surface::list, FileList::Surface::grid})
        EXPECT_EQ(FileList::shortcutHint(QStringLiteral("Move 2 to Trash"), surface), world.window->trashAction()->shortcut());
    auto *list = qobject_cast<FileList *>(world.window->detail());
    ASSERT_NE(list, nullptr);
    QApplication::setActiveWindow(world.window.get());
    list->view()->setFocus();
    // Ctrl+Delete is pressed in the list's inner view, which has the focus, and still has to reach
    // the window's action.
    QTest::keyClick(list->view(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(world.actions->trashCalls.size(), 1);
}

TEST(DocumentsView, theDesktopsKeysFindTrashAndOpenWhereverTheFocusIs)
{
    ViewWorld world;
    const FactsRow a = FactsRowBuilder("a.pdf");
    const FactsRow b = FactsRowBuilder("b.pdf");
    world.library->setRows({a, b});
    ASSERT_TRUE(world.show());
    QApplication::setActiveWindow(world.window.get());
    // The focus starts in the sidebar, away from both the list and the search field, to show that
    // Ctrl+F works from there.
    world.window->sidebar()->setFocus();

    QTest::keyClick(world.window->sidebar(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(world.window->searchField()->hasFocus()) << "Ctrl+F goes to the search field";

    QTest::keyClicks(world.window->searchField(), QStringLiteral("ab"));
    // Delete removes the character after the cursor. At the end of "ab" it would have nothing to
    // remove; at the start it takes the "a" and leaves "b".
    world.window->searchField()->setCursorPosition(0);
    QTest::keyClick(world.window->searchField(), Qt::Key_Delete);
    EXPECT_EQ(world.window->searchField()->text(), QStringLiteral("b")) << "the field keeps Delete for its text";
    EXPECT_TRUE(world.actions->trashCalls.isEmpty());
    // The search is emptied so that it does not keep a.pdf out of the list used next.
    world.window->searchField()->clear();

    auto *list = qobject_cast<FileList *>(world.window->detail());
    ASSERT_NE(list, nullptr);
    world.windowModel().setSelection({a.id()});
    list->view()->setFocus();
    QTest::keyClick(list->view(), Qt::Key_Delete);
    ASSERT_EQ(world.actions->trashCalls.size(), 1) << "Delete moves to the Trash";
    EXPECT_EQ(world.actions->trashCalls.constFirst(), QSet<QString>{a.id()});

    EXPECT_EQ(FileList::shortcutHint(QStringLiteral("Open"), FileList::Surface::list).toString(QKeySequence::NativeText),
              QStringLiteral("Enter"));
    EXPECT_EQ(FileList::shortcutHint(QStringLiteral("Move to Trash"), FileList::Surface::list)
                  .toString(QKeySequence::NativeText),
              QStringLiteral("Del"));
}

TEST(DocumentsView, namesThePlaceThenTheAppInItsWindowTitle)
{
    ViewWorld world;
    // The title follows the model even though the window has not been shown.
    world.windowModel().setPlace(FilesPlace::notSure());
    EXPECT_EQ(world.window->windowTitle(), QStringLiteral("Not Sure \u2014 Tallowin"));
    world.windowModel().setPlace(std::nullopt);
    EXPECT_EQ(world.window->windowTitle(), QStringLiteral("Files \u2014 Tallowin"));
}

TEST(DocumentsView, theSidebarShowsThePlacesThatLeadSomewhere)
{
    ViewWorld world;
    ASSERT_TRUE(world.show());
    // An empty library still shows the five fixed places, but no Clean Up and no heading without
    // rows under it.
    EXPECT_EQ(titles(Sidebar::rows(world.windowModel())),
              (QStringList{"Ready to File", "Not Sure", "Coming Up", "Recently Filed", "All Files"}))
        << "no heading over no kinds";

    // Bills and receipts share one Finance row. The two files still to be filed make the count of
    // 2 beside Ready to File.
    world.library->setRows({FactsRowBuilder("a.pdf").kind(DocKind::bill), FactsRowBuilder("b.pdf").kind(DocKind::receipt),
                            FactsRowBuilder("c.pdf").kind(DocKind::receipt).hash("h").status(Status::filed),
                            FactsRowBuilder("d.pdf").kind(DocKind::receipt).hash("h").status(Status::filed),
                            FactsRowBuilder("e.zip").kind(DocKind::archive).status(Status::left)});
    Screenshot code = world.shot("code.png");
    code.category = Screenshot::Category::code;
    Screenshot bug = world.shot("bug.png");
    bug.category = Screenshot::Category::bug;
    // The bug is given before the code, yet the sidebar lists Code first, so the order is its own
    // and not the library's. The screenshot without a category gets no row besides All
    // Screenshots.
    world.library->setScreenshots({bug, code, world.shot("unsure.png")});
    ASSERT_TRUE(world.reload());

    EXPECT_EQ(titles(Sidebar::rows(world.windowModel())),
              (QStringList{"Ready to File (2)", "Not Sure", "Coming Up", "Clean Up (1)", "Recently Filed", "All Files",
                           "Kinds", "Finance", "Screenshots", "All Screenshots", "Code", "Bug"}));
    // Row 9 is All Screenshots, counted from 0 with the headings Kinds and Screenshots included.
    EXPECT_EQ(Sidebar::rows(world.windowModel()).at(9).place, FilesPlace::shots());

    // Once nothing is left to clean up, the row goes but the window keeps its place. The sidebar
    // then selects nothing rather than jumping to another row.
    world.windowModel().setPlace(FilesPlace::cleanUp());
    world.library->setRows({FactsRowBuilder("a.pdf").kind(DocKind::bill)});
    ASSERT_TRUE(world.reload());
    EXPECT_EQ(world.windowModel().place(), FilesPlace::cleanUp());
    EXPECT_TRUE(world.window->sidebar()->selectionModel()->selectedIndexes().isEmpty());
}

TEST(DocumentsView, theInspectorShowsWhatTheStatusAllows)
{
    FactsRow proposed = FactsRowBuilder("scan.pdf").kind(DocKind::invoice);
    proposed.facts.proposedPath = QDir::homePath() + QStringLiteral("/Documents/Invoices/2025/Acme Invoice.pdf");
    EXPECT_EQ(Inspector::actions(proposed), (QStringList{"File Now", "Rename…", "Show in File Manager"}));
    // The last fact is the folder without the file name, with the home directory shortened to "~".
    EXPECT_EQ(Inspector::facts(proposed).last(), std::pair(QStringLiteral("Goes to"), QStringLiteral("~/Documents/Invoices/2025")));

    const FactsRow review = FactsRowBuilder("x.pdf").status(Status::review);
    EXPECT_EQ(Inspector::actions(review), (QStringList{"Rename…", "Show in File Manager"}));
    // A document under review gets no File Now and no folder, and its kind is given as not sure.
    EXPECT_EQ(Inspector::facts(review), (QList<std::pair<QString, QString>>{{"Kind", "Not sure"}}));

    FactsRow filed = FactsRowBuilder("Receipt.pdf").kind(DocKind::receipt).status(Status::filed);
    filed.item.filePath = QStringLiteral("/srv/Receipts/Receipt.pdf");
    EXPECT_EQ(Inspector::actions(filed), QStringList{"Show in File Manager"});
    EXPECT_EQ(Inspector::facts(filed).last(), std::pair(QStringLiteral("Filed in"), QStringLiteral("/srv/Receipts")));

    // A file that was left alone was never put in a folder, so there is none to show.
    EXPECT_FALSE(Inspector::folder(FactsRow(FactsRowBuilder("l.pdf").status(Status::left))));
    EXPECT_EQ(Inspector::actions(FactsRow(FactsRowBuilder("n.pdf"))), (QStringList{"File Now", "Rename…", "Show in File Manager"}));

    FactsRow statement = FactsRowBuilder("s.pdf").kind(DocKind::bankStatement).status(Status::filed);
    statement.facts.amount = 900;
    FactsRow zero = FactsRowBuilder("z.pdf").kind(DocKind::bill).status(Status::filed);
    zero.facts.amount = 0;
    // Looks for the label alone, so the check does not depend on how the amount is written. An
    // amount of 900 gets a row; an amount of 0 gets none, though it is set.
    const auto hasAmount = [](const FactsRow &row) {
        for (const auto &[label, value] : Inspector::facts(row)) {
            if (label == "Amount")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(hasAmount(statement));
    EXPECT_FALSE(hasAmount(zero));

    ViewWorld world;
    world.library->setRows({proposed, review});
    ASSERT_TRUE(world.show());
    Inspector inspector(world.windowModel());
    // The placeholder counts the documents selected, while an id the library does not know counts
    // as no selection at all.
    world.windowModel().setSelection({proposed.id(), review.id()});
    EXPECT_EQ(inspector.placeholder()->content().title, QStringLiteral("2 Files"));
    world.windowModel().setSelection({QStringLiteral("GONE")});
    EXPECT_EQ(inspector.placeholder()->content().title, QStringLiteral("No Selection"));
    world.windowModel().setSelection({proposed.id()});
    ASSERT_TRUE(inspector.shown());
    EXPECT_EQ(inspector.shown()->id(), proposed.id());
}

TEST(DocumentsView, aLongFactWrapsOntoLinesOfItsOwnInTheInspector)
{
    FactsRow row = FactsRowBuilder("X51005676541.jpg").kind(DocKind::invoice).status(Status::filed);
    row.facts.sender = QStringLiteral("SYARIKAT PERNIAGAAN SOON HIN TRADING AND HARDWARE SUPPLIES");
    ViewWorld world;
    world.library->setRows({row});
    ASSERT_TRUE(world.show());
    Inspector inspector(world.windowModel());
    // At 300 px the long sender cannot fit on one line, which forces the wrap the checks below are
    // about.
    inspector.resize(300, 600);
    inspector.show();
    world.windowModel().setSelection({row.id()});
    ASSERT_TRUE(inspector.shown());
    // The layout is worked out in the event loop; before that the label's height would mean
    // nothing.
    QApplication::processEvents();

    QLabel *sender = nullptr;
    for (QLabel *label : inspector.findChildren<QLabel *>()) {
        if (label->text() == *row.facts.sender)
            sender = label;
    }
    ASSERT_NE(sender, nullptr);
    // One and a half line heights tell one line from two: with a spacing of 16 px the limit is 24,
    // which one line of 16 fails and two lines of 32 pass. The next check compares the height with
    // what the label needs at its real width.
    EXPECT_GT(sender->height(), sender->fontMetrics().lineSpacing() * 3 / 2) << "the sender runs over more than one line";
    EXPECT_GE(sender->height(), sender->heightForWidth(sender->width())) << "no line of it is cut off";
}

TEST(DocumentsView, typingInTheSearchFieldKeepsEveryKeyWhenTheScreenshotsComeBackFromNoResults)
{
    ViewWorld world;
    world.library->setScreenshots({world.shot("quarterly plan.png"), world.shot("notes.png")});
    FilesNav::pending = QStringLiteral("screenshots");
    ASSERT_TRUE(world.show());
    QApplication::setActiveWindow(world.window.get());
    QLineEdit *field = world.window->searchField();
    field->setFocus();
    const auto settled = [&](qsizetype shown) {
        return QTest::qWaitFor([&] { return world.windowModel().visibleShots().size() == shown; }, 5000);
    };
    QTest::keyClicks(field, QStringLiteral("zzz"));
    ASSERT_TRUE(settled(0)) << "a search without results";
    // The first key replaces the whole "zzz". Without the selection it would make "zzzQ", which
    // finds nothing.
    field->selectAll();

    // Each key goes to whatever has the keyboard when it is pressed, as a person's would.
    const QString typed = QStringLiteral("QX7R2M");
    // The "Q" matches "quarterly plan.png" and not "notes.png", hence one result. That brings the
    // grid back, the moment at which it could take the keyboard from the field.
    QTest::keyClick(QApplication::focusWidget(), typed.at(0).toLatin1());
    ASSERT_TRUE(settled(1)) << "the first letter finds a screenshot again";
    for (const QChar key : typed.mid(1))
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1());

    // Had the focus moved when the grid came or went, the later letters would have gone to another
    // widget and the text would be short.
    EXPECT_EQ(field->text(), typed);
    EXPECT_TRUE(field->hasFocus());
}

TEST(DocumentsView, theInspectorGivesWayWhenTheListBesideItEmpties)
{
    struct Case
    {
        const char *name;
        bool screenshots;
        // What empties the list once the one item is selected.
        std::function<void(ViewWorld &, const FactsRow &, const Screenshot &)> empty;
    };
    const QList<Case> cases{
        {"a search of documents without results", false,
         [](ViewWorld &world, const FactsRow &, const Screenshot &) {
             world.windowModel().setQuery(QStringLiteral("zzzz"));
             // A search of documents waits on the fake timers, so the clock has to move; the
             // screenshots case below needs no such step.
             world.timers.advance(400);
         }},
        {"the last one ready is filed", false,
         [](ViewWorld &world, const FactsRow &row, const Screenshot &) {
             // The copy keeps its id, so this is the selected document itself leaving the ready
             // list and not another one taking its place.
             FactsRow filed = row;
             filed.facts.status = Status::filed;
             world.library->setRows({filed});
             // In a lambda ASSERT_TRUE leaves just the lambda, so after a failed reload the checks
             // below still run and may fail as well.
             ASSERT_TRUE(world.reload());
         }},
        {"a search of screenshots without results", true,
         [](ViewWorld &world, const FactsRow &, const Screenshot &) {
             world.windowModel().setQuery(QStringLiteral("zzzz"));
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ViewWorld world;
        const FactsRow row = FactsRowBuilder("invoice.pdf").kind(DocKind::invoice);
        const Screenshot shot = world.shot("login.png");
        world.library->setRows({row});
        world.library->setScreenshots({shot});
        if (test.screenshots)
            FilesNav::pending = QStringLiteral("screenshots");
        ASSERT_TRUE(world.show());
        // Screenshots are selected by the stored text of their uuid, documents by their row id.
        world.windowModel().setSelection({test.screenshots ? StoredForms::uuidText(shot.uuid) : row.id()});
        ASSERT_TRUE(world.window->showInspector());

        test.empty(world, row, shot);

        // The selection is cleared when the emptied list is applied, which may take a few turns of
        // the event loop. The inspector is looked at after that.
        EXPECT_TRUE(QTest::qWaitFor([&] { return world.windowModel().selection().isEmpty(); }, 5000));
        EXPECT_FALSE(world.window->showInspector());
        // An empty screenshot list must leave the ordinary document Inspector behind, with nothing
        // shown in it; the cast fails for any other kind of widget.
        auto *inspector = qobject_cast<Inspector *>(world.window->inspector());
        ASSERT_NE(inspector, nullptr) << "no screenshot inspector is left";
        EXPECT_FALSE(inspector->shown());
    }
}

TEST(DocumentsView, askedForItsFilesTheWindowLeavesAScreenshotPlaceForTheDocumentsAndKeepsADocumentPlace)
{
    struct Case
    {
        FilesPlace before;
        FilesPlace after;
    };
    // A request for files moves the window when it shows screenshots, all of them or one category,
    // and then to ready. Places that already hold documents stay, so the person does not lose
    // where they were.
    const QList<Case> cases{
        {FilesPlace::shots(), FilesPlace::ready()},
        {FilesPlace::shots(Screenshot::Category::code), FilesPlace::ready()},
        {FilesPlace::notSure(), FilesPlace::notSure()},
        {FilesPlace::recent(), FilesPlace::recent()},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.before.title().toStdString());
        ViewWorld world;
        ASSERT_TRUE(world.show());
        world.windowModel().setPlace(test.before);

        // The place is set first, so the request meets a window that is already open somewhere
        // else than where it started.
        NotificationCenter::shared().post(Notifications::showPlace, QStringLiteral("files"));
        QCoreApplication::processEvents();

        EXPECT_EQ(world.windowModel().place(), test.after);
    }
}
