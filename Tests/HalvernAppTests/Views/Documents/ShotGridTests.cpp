/*
 * Exercises the screenshot grid from its loading state to its menu: empty-state and header
 * wording, selection by mouse, clipboard and quick look. A ShotGridWorld holds the model, the grid
 * and records of what was opened, trashed or relabelled. A widget test shows the grid, loads
 * screenshots, acts through the model, menu entries or synthetic input, and reads the outcome from
 * the model, the tiles or those records. Menu entries are addressed by position, so a change in
 * their order affects several tests.
 */
#include "HalvernApp/Views/Documents/ShotGrid.h"

#include "QtPrinters.h"
#include "ShotGridWorld.h"
#include "HalvernApp/Views/PreviewPanel.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>

namespace {

using Category = Screenshot::Category;

// Flattens a menu to its titles so that it compares as one list. A separator becomes a dash, which
// makes its position part of the comparison.
QStringList titles(const QList<FileListMenu::Entry> &entries)
{
    QStringList list;
    for (const FileListMenu::Entry &entry : entries)
        list.append(entry.isSeparator() ? QStringLiteral("—") : entry.title);
    return list;
}

// Looks at the menu's top level alone, so an entry of a submenu has to be looked up in that
// submenu. Gives the first match when titles repeat, and null when there is none.
QAction *actionTitled(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// A grid shown with three screenshots, for the menu's two ways of choosing its targets.
struct ThreeShots : ShotGridWorld
{
    bool showLoaded()
    {
        show();
        return loadShots({shots[0], shots[1], shots[2]});
    }

    std::array<Screenshot, 3> shots{shot("a.png"), shot("b.png"), shot("c.png")};
};

// The grid's parent, to see which keys the grid passes on.
class KeyWitness : public QWidget
{
public:
    QList<int> keys;

protected:
    // Qt offers a key press to the parent widget when the child ignores it, so a key recorded here
    // was not consumed by the grid. The base handler is not called and the event stays accepted,
    // so it goes no further.
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

} // namespace

TEST(ShotGrid, showsOnlyTheProgressUntilLoadedThenTheTilesTheSearchViewOrNoScreenshots)
{
    ShotGridWorld world;
    const Screenshot code = world.shot("login.png", Category::code);
    ShotGrid &grid = world.show();
    // Before the first load the state is loading, not empty, so a library not yet read is not
    // reported as having no screenshots.
    EXPECT_EQ(grid.showing(), ShotGrid::Showing::loading);

    ASSERT_TRUE(world.loadShots({code}));
    EXPECT_EQ(grid.showing(), ShotGrid::Showing::grid);
    EXPECT_EQ(grid.focusWidget(), &world.tiles());

    // A search ends on a worker.
    world.model->setQuery(QStringLiteral("zebra"));
    world.settle();
    EXPECT_EQ(grid.showing(), ShotGrid::Showing::empty);
    EXPECT_EQ(grid.emptyState()->content(), EmptyState::searchContent(QStringLiteral("zebra"), "Screenshots"));
    EXPECT_FALSE(grid.emptyState()->content().button) << "all of them were searched";

    // Spaces alone are a search too.
    world.model->setPlace(FilesPlace::shots(Category::bug));
    world.model->setQuery(QStringLiteral(" "));
    world.settle();
    EXPECT_EQ(grid.emptyState()->content().title, QStringLiteral("No Results for \u201C \u201D"));
    EXPECT_EQ(grid.emptyState()->content().description,
              QStringLiteral("Nothing in Bug Screenshots matches. Check the spelling or try a new search."));
    EXPECT_EQ(grid.emptyState()->content().button, QStringLiteral("Search All Screenshots"));
    // The button widens the place but must leave the query alone, or the search it offers to
    // repeat would be lost.
    grid.emptyState()->button()->click();
    EXPECT_EQ(world.model->place(), FilesPlace::shots());
    EXPECT_EQ(world.model->query(), QStringLiteral(" "));

    world.model->setPlace(FilesPlace::shots(Category::bug));
    world.model->setQuery({});
    EXPECT_EQ(grid.emptyState()->content(), ShotGrid::emptyContent({}, world.model->place(), AppSettings::shared()));
    EXPECT_EQ(grid.emptyState()->content().title, QStringLiteral("No Screenshots"));
}

TEST(ShotGrid, noScreenshotsSaysWhichFoldersTallowinLooksIn)
{
    const QString home = QDir::homePath();
    const struct
    {
        const char *name;
        QStringList watched;
        QString description;
    } cases[] = {
        {"one folder", {"~/Pictures/Tallowin/Inbox"},
         "Tallowin looks for new screenshots in ~/Pictures/Tallowin/Inbox. Screenshots saved there will appear here."},
        {"one folder in two forms", {home + "/Pictures/Tallowin/Inbox", "~/Pictures/Tallowin/Inbox/"},
         "Tallowin looks for new screenshots in ~/Pictures/Tallowin/Inbox. Screenshots saved there will appear here."},
        {"three folders", {"~/Pictures/Tallowin/Inbox", "~/Desktop", "/srv/shots"},
         "Tallowin looks for new screenshots in ~/Pictures/Tallowin/Inbox, ~/Desktop and /srv/shots. Screenshots "
         "saved there will appear here."},
        {"none", {}, "Tallowin looks in no folder for screenshots. Add one in Settings, under Capture."},
    };
    // Folders are brought to one form before they are listed: the home path becomes ~, a trailing
    // slash goes and repeats collapse, so the two spellings of Inbox give one name. A path outside
    // home, such as /srv/shots, is kept whole, and the last two names are joined by "and".
    for (const auto &test : cases) {
        AppSettings settings;
        settings.watchedFolders = test.watched;
        const EmptyState::Content content = ShotGrid::emptyContent({}, FilesPlace::shots(), settings);
        EXPECT_EQ(content.title, QStringLiteral("No Screenshots")) << test.name;
        EXPECT_EQ(content.description, test.description) << test.name;
        EXPECT_FALSE(content.button) << test.name;
    }
}

TEST(ShotGrid, theHeaderNamesThePlaceAndCountsTheScreenshotsShown)
{
    struct Case
    {
        const char *name;
        qsizetype count;
        qsizetype labelled;
        bool organising;
        QString query;
        QString line;
    };
    const QList<Case> cases{
        {"one", 1, 1, true, {}, "1 screenshot. Each one is labelled and filed as you take it."},
        {"one found", 1, 0, true, "login", "1 screenshot match"},
        {"grouped digits", 1204, 1204, true, {}, "1,204 screenshots. Each one is labelled and filed as you take it."},
        {"most unlabelled", 1204, 310, true, {}, "1,204 screenshots, 310 labelled."},
        {"none labelled", 12, 0, true, {}, "12 screenshots, none labelled yet."},
        {"labelled, organising off", 3, 3, false, {}, "3 screenshots, 3 labelled."},
        {"none found", 0, 0, true, "x", "0 screenshots match"},
        {"a search of a space", 3, 1, true, " ", "3 screenshots match"},
    };
    // A query, even a single space, wins over the rest and gives a bare match count. Otherwise the
    // sentence about labelling and filing needs every screenshot labelled and organising on: 3 of
    // 3 with organising off falls back to "3 labelled", just as 310 of 1,204 does with it on.
    for (const Case &test : cases)
        EXPECT_EQ(ShotGrid::line(test.count, test.labelled, test.organising, test.query), test.line) << test.name;

    ShotGridWorld world;
    ShotGrid &grid = world.show();
    ASSERT_TRUE(world.loadShots({world.shot("a.png", Category::code), world.shot("b.png", Category::bug)}));
    EXPECT_EQ(world.tiles().title(), QStringLiteral("Screenshots"));
    EXPECT_EQ(world.tiles().line(), QStringLiteral("2 screenshots. Each one is labelled and filed as you take it."));

    world.model->setPlace(FilesPlace::shots(Category::code));
    EXPECT_EQ(world.tiles().title(), QStringLiteral("Code Screenshots"));
    EXPECT_EQ(world.tiles().line(), QStringLiteral("1 screenshot. Each one is labelled and filed as you take it."));
    world.model->setQuery(QStringLiteral("a"));
    // Read straight after setQuery() with no settle(), so the wording has to follow the query
    // itself, not the end of the search.
    EXPECT_EQ(world.tiles().line(), QStringLiteral("1 screenshot match"));

    world.model->setPlace(std::nullopt);
    EXPECT_EQ(grid.title(), QStringLiteral("Screenshots"));
}

TEST(ShotGrid, aClickSelectsOnlyItsTileCtrlClickTogglesAndAClickOnEmptySpaceClears)
{
    ShotGridWorld world;
    QList<Screenshot> shots;
    for (int index = 0; index < 6; ++index)
        shots.append(world.shot(QStringLiteral("shot-%1.png").arg(index), Category::code, index));
    world.show();
    ASSERT_TRUE(world.loadShots(shots));
    // The points below rest on this: with at least 3 columns the 6 tiles fill at most two rows, so
    // a point under the second row is under all of them, and tile 0 has a neighbour to its right.
    ASSERT_GE(world.tiles().layoutColumns().count, 3);

    world.click(0);
    EXPECT_EQ(world.model->selection(), world.selectionOf({shots[0]}));
    world.click(1, Qt::ControlModifier);
    world.click(2, Qt::ControlModifier);
    EXPECT_EQ(world.model->selection(), world.selectionOf({shots[0], shots[1], shots[2]}));
    world.click(1, Qt::ControlModifier);
    EXPECT_EQ(world.model->selection(), world.selectionOf({shots[0], shots[2]}));
    // Shift selects no range here. It acts as a plain click, so tiles 0 and 2 give way to tile 4
    // alone.
    world.click(4, Qt::ShiftModifier);
    EXPECT_EQ(world.model->selection(), world.selectionOf({shots[4]}));

    const QRect first = world.tiles().tileRect(0);
    const QRect below = world.tiles().tileRect(world.tiles().layoutColumns().count);
    struct Empty
    {
        const char *name;
        QPoint point;
    };
    const QList<Empty> empties{
        {"between two tiles", QPoint(first.right() + ShotTileArea::columnSpacing / 2, first.center().y())},
        {"between two rows", QPoint(first.center().x(), first.bottom() + ShotTileArea::rowSpacing / 2)},
        {"the title", QPoint(first.left() + 10, 20)},
        {"above the tiles", QPoint(first.center().x(), first.top() - 10)},
        {"the left margin", QPoint(5, first.center().y())},
        {"after the last tile", QPoint(world.tiles().tileRect(5).right() + 40, world.tiles().tileRect(5).center().y())},
        {"under the tiles", QPoint(first.center().x(), below.bottom() + 14)},
    };
    for (const Empty &empty : empties) {
        // Selecting a tile in each round gives the next click something to clear. Otherwise the
        // check could pass on a selection left empty by the round before.
        world.click(3);
        world.clickAt(empty.point);
        EXPECT_TRUE(world.model->selection().isEmpty()) << empty.name;
    }
}

TEST(ShotGrid, aDoubleClickOpensTheFileAndTheMenusFirstEntriesActOnTheTileUnderThePointer)
{
    ShotGridWorld world;
    const Screenshot first = world.shot("first.png");
    const Screenshot second = world.shot("second.png");
    world.show();
    ASSERT_TRUE(world.loadShots({first, second}));

    QTest::mouseClick(world.tiles().viewport(), Qt::LeftButton, {}, world.centreOf(1));
    QTest::mouseDClick(world.tiles().viewport(), Qt::LeftButton, {}, world.centreOf(1));
    // Exactly one path is expected, so the single click that comes before the double click must
    // not open the file itself.
    EXPECT_EQ(world.opened, QStringList{second.filePath});

    world.opened.clear();
    world.model->setSelection(world.selectionOf({first, second}));
    // The selection of both is passed in, but entries 0, 1, 2 and 4 (Open, Preview, Show in File
    // Manager, Copy Image) use just the screenshot given first. Position 3 is a separator.
    const QList<FileListMenu::Entry> entries = world.grid->menuEntries(first, world.model->selection());
    entries.at(0).action();
    EXPECT_EQ(world.opened, QStringList{first.filePath});

    entries.at(1).action();
    ASSERT_TRUE(world.grid->quickLook());
    EXPECT_EQ(world.grid->quickLook()->path(), first.filePath);

    // Without a file manager on the bus, the folder opens.
    world.opened.clear();
    entries.at(2).action();
    EXPECT_EQ(world.opened, QStringList{world.folder.path()});

    QGuiApplication::clipboard()->clear();
    entries.at(4).action();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // The clipboard carries the picture and the file's URL together, so it can be pasted as an
    // image or as a file.
    EXPECT_TRUE(copied->hasImage());
    EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(first.filePath)});
}

TEST(ShotGrid, theMenuOfATileOutsideTheSelectionTrashesThatOneAndLeavesTheSelection)
{
    ThreeShots world;
    ASSERT_TRUE(world.showLoaded());
    const auto &[a, b, c] = world.shots;
    world.model->setSelection(world.selectionOf({a, b}));

    QMenu *menu = nullptr;
    QObject::connect(world.grid.get(), &ShotGrid::menuShown, [&menu](QMenu *shown) { menu = shown; });
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, world.centreOf(2),
                                 world.tiles().viewport()->mapToGlobal(world.centreOf(2)));
    // The menu pointer is read right after this call, so menuShown has to be emitted before the
    // event handler returns.
    QCoreApplication::sendEvent(world.tiles().viewport(), &rightClick);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(world.model->selection(), world.selectionOf({a, b}));

    QAction *trash = actionTitled(menu, QStringLiteral("Move to Trash"));
    ASSERT_NE(trash, nullptr);
    trash->trigger();
    EXPECT_EQ(world.actions->trashCalls, QList<QSet<QString>>{world.selectionOf({c})});
    EXPECT_EQ(world.model->selection(), world.selectionOf({a, b}));
    menu->close();
}

TEST(ShotGrid, theMenuOfOneOfThreeSelectedTrashesAllThreeButLabelsOnlyThatOne)
{
    ThreeShots world;
    ASSERT_TRUE(world.showLoaded());
    const auto &[a, b, c] = world.shots;
    world.model->setSelection(world.selectionOf({a, b, c}));

    // The caller owns the menu returned here. Declared after the world, it is destroyed before the
    // grid its entries act on.
    std::unique_ptr<QMenu> menu(world.grid->menu(b));
    QMenu *labels = actionTitled(menu.get(), QStringLiteral("Label As"))->menu();
    ASSERT_NE(labels, nullptr);
    actionTitled(labels, QStringLiteral("Design"))->trigger();
    ASSERT_EQ(world.labels->relabelCalls.size(), 1);
    EXPECT_EQ(world.labels->relabelCalls.at(0).first.uuid, b.uuid);
    EXPECT_EQ(world.labels->relabelCalls.at(0).second, Category::design);
    EXPECT_EQ(world.model->message(), QStringLiteral("Labelled Design."));

    // The title carries the count when several go, and all three travel in one call.
    actionTitled(menu.get(), QStringLiteral("Move 3 to Trash"))->trigger();
    EXPECT_EQ(world.actions->trashCalls, QList<QSet<QString>>{world.selectionOf({a, b, c})});
}

TEST(ShotGrid, theMenuListsItsEntriesInOrderWithTheTwelveLabelsAndCopyTextForAnyText)
{
    ShotGridWorld world;
    world.show();
    Screenshot shot = world.shot("notes.png", Category::code);

    const QStringList withoutText{"Open", "Preview", "Show in File Manager", "—", "Copy Image",
                                  "Label As", "—", "Move to Trash"};
    QStringList withText = withoutText;
    withText.insert(5, QStringLiteral("Copy Text"));
    struct Case
    {
        const char *name;
        std::optional<QString> text;
        QStringList titles;
    };
    const QList<Case> cases{
        {"no recognised text", std::nullopt, withoutText},
        {"empty text", QString(), withoutText},
        {"only spaces", QStringLiteral("   "), withText},
        {"a line", QStringLiteral("  int main()\n"), withText},
    };
    for (const Case &test : cases) {
        // Missing and empty text both hide Copy Text, but three spaces still offer it. The text is
        // copied untrimmed: the last case's leading spaces and line break must come back from the
        // clipboard.
        shot.ocrText = test.text;
        const QList<FileListMenu::Entry> entries = world.grid->menuEntries(shot, {});
        EXPECT_EQ(titles(entries), test.titles) << test.name;
        if (test.titles == withText) {
            // A known text goes in first, so an entry that copied nothing would leave "before" and
            // fail the check.
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            entries.at(5).action();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), *test.text) << test.name;
            EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasImage()) << test.name;
        }
    }

    // The loop leaves its last text on the screenshot, so Copy Text is entry 5 and Label As entry
    // 6. Without text, Label As would be entry 5.
    const QList<FileListMenu::Entry> entries = world.grid->menuEntries(shot, {});
    EXPECT_EQ(titles(entries.at(6).submenu),
              (QStringList{"Code", "Bug", "Docs", "Design", "Data", "Terminal", "Meeting", "Reference", "Interface",
                           "Personal", "Browser", "Other"}));
}

TEST(ShotGrid, spaceTogglesTheQuickLookOnTheSelectedScreenshotAndOtherwisePassesOn)
{
    // The window goes last: the world's grid is its child.
    KeyWitness window;
    ShotGridWorld world;
    const Screenshot a = world.shot("a.png");
    const Screenshot b = world.shot("b.png");
    // The grid is owned by world.grid and is also a child of the window. The world goes first and
    // deletes the grid, which takes itself off its parent's list, so the window does not delete it
    // a second time.
    world.grid = std::make_unique<ShotGrid>(*world.model, &window, world.files);
    window.resize(900, 600);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    ASSERT_TRUE(world.loadShots({a, b}));
    world.tiles().setFocus();

    QTest::keyClick(&world.tiles(), Qt::Key_Space);
    EXPECT_FALSE(world.grid->quickLook());
    EXPECT_EQ(window.keys, QList<int>{Qt::Key_Space});

    // An identifier that is no loaded screenshot, say a document's, passes on too.
    world.model->setSelection({QStringLiteral("00000000-0000-0000-0000-00000000D0C5")});
    QTest::keyClick(&world.tiles(), Qt::Key_Space);
    EXPECT_FALSE(world.grid->quickLook());
    EXPECT_EQ(window.keys.size(), 2);

    world.click(1);
    QTest::keyClick(&world.tiles(), Qt::Key_Space);
    ASSERT_TRUE(world.grid->quickLook());
    EXPECT_EQ(world.grid->quickLook()->path(), b.filePath);
    QTest::keyClick(&world.tiles(), Qt::Key_Space);
    EXPECT_FALSE(world.grid->quickLook());
    QTest::keyClick(&world.tiles(), Qt::Key_Space);
    EXPECT_TRUE(world.grid->quickLook());
    // Still 2 after three more presses: opening, closing and reopening the preview each consumed
    // the key.
    EXPECT_EQ(window.keys.size(), 2);
}

TEST(ShotGrid, aScreenshotWhoseFileWentKeepsItsTileAndItsActionsDoNothing)
{
    ShotGridWorld world;
    const Screenshot gone = world.shot("gone.png");
    world.show();
    ASSERT_TRUE(world.loadShots({gone}));
    // The file must go after the load, so that the tile exists while its path leads nowhere.
    ASSERT_TRUE(QFile::remove(gone.filePath));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

    const QList<FileListMenu::Entry> entries = world.grid->menuEntries(gone, {});
    // Open, Show in File Manager and Copy Image may not fall back to anything else: the folder is
    // not opened either, and the clipboard is neither overwritten nor cleared.
    entries.at(0).action();
    entries.at(2).action();
    entries.at(4).action();

    EXPECT_TRUE(world.opened.isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(world.tiles().indexOf(StoredForms::uuidText(gone.uuid)), 0);
}
