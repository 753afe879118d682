/*
 * Drives the list of documents through a real widget, over a model whose library, actions and
 * timers the test controls. Most tests put rows in the library, show the list, load the model,
 * then send clicks, keys or menu actions and read what the model, the recorded calls or the opened
 * paths became. Waiting is done by moving the world's timers by hand, so toast times are checked
 * to the millisecond. The rename and why sheets are tested on their own, without a list.
 */
#include "HalvernApp/Views/Documents/FileList.h"

#include "FactsRowBuilder.h"
#include "ModelWorld.h"
#include "QtPrinters.h"
#include "HalvernApp/Views/Documents/FileRowDelegate.h"
#include "HalvernApp/Views/Documents/Header.h"
#include "HalvernApp/Views/Documents/RenameSheet.h"
#include "HalvernApp/Views/Documents/Toast.h"
#include "HalvernApp/Views/Documents/WhySheet.h"
#include "HalvernApp/Documents/DocumentListModel.h"

#include <QAction>
#include <QDBusConnection>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Status = FileFacts::Status;

// A list over a model of the test's own, with files that exist and a desktop that records
// what it is asked to open.
struct ListWorld : ModelWorld
{
    // The opener writes down the path and returns true in place of starting a program. The
    // connection is named after a bus that is opened nowhere here, so it is not connected to a
    // desktop.
    ListWorld()
        : files([this](const QUrl &url) {
            opened.append(url.toLocalFile());
            return true;
        },
                QDBusConnection(QStringLiteral("no-bus")))
    {
    }

    // Writes a small file into the temporary folder and points the row at it, so opening and
    // previewing have a real path. The row is not in the library until the test passes it to
    // setRows.
    FactsRow document(const QString &name, Status status = Status::proposed)
    {
        FactsRow row = FactsRowBuilder(name).status(status);
        row.item.filePath = folder.filePath(name);
        QFile file(row.item.filePath);
        file.open(QIODevice::WriteOnly);
        file.write("%PDF-1.4");
        return row;
    }

    // Builds the list over the world's model and keeps it in the world. The fixed size gives the
    // rows real rectangles to click and leaves free space below a few rows, which the context menu
    // test relies on.
    FileList &show()
    {
        list = std::make_unique<FileList>(*model, nullptr, files);
        list->resize(600, 500);
        list->show();
        return *list;
    }

    // The list rows of the documents, in order.
    QList<int> documentRows() const
    {
        QList<int> rows;
        for (int row = 0; row < list->rows()->rowCount(); ++row) {
            if (list->rows()->kindAt(row) == DocumentListModel::RowKind::document)
                rows.append(row);
        }
        return rows;
    }

    // The point is in the viewport's coordinates, so mouse events built from it go to viewport()
    // and not to the view itself.
    QPoint centreOf(int row) const { return list->view()->visualRect(list->rows()->index(row)).center(); }

    void key(Qt::Key key) { QTest::keyClick(list->view(), key); }

    QTemporaryDir folder;
    QStringList opened;
    FileActions files;
    // Declared last so that it is destroyed first, while the file actions and the base's model it
    // was given still exist.
    std::unique_ptr<FileList> list;
};

// Separators become dashes, so that comparing titles also checks how the entries are grouped.
QStringList titles(const QList<FileListMenu::Entry> &entries)
{
    QStringList list;
    for (const FileListMenu::Entry &entry : entries)
        list.append(entry.isSeparator() ? QStringLiteral("—") : entry.title);
    return list;
}

// The pointer leads into the given list, so it is valid only as long as that list. A temporary
// list lasts to the end of the full expression, which is enough to call an action on the same
// line. Null when no entry has the title.
const FileListMenu::Entry *entryTitled(const QList<FileListMenu::Entry> &entries, const QString &title)
{
    for (const FileListMenu::Entry &entry : entries) {
        if (entry.title == title)
            return &entry;
    }
    return nullptr;
}

} // namespace

// The query is set before the first load to show that loading wins over the search's own empty
// state: with nothing loaded, it is too early to say that nothing was found.
TEST(FileList, showsOnlyTheProgressUntilTheFirstLoadThenTheEmptyStateWithoutAHeader)
{
    ListWorld world;
    world.model->setQuery(QStringLiteral("water"));
    FileList &list = world.show();
    EXPECT_EQ(list.showing(), FileList::Showing::loading);

    world.model->setQuery({});
    ASSERT_TRUE(world.load());
    EXPECT_EQ(list.showing(), FileList::Showing::empty);
    EXPECT_EQ(list.emptyState()->content().title, QStringLiteral("No Files Yet")) << "a new library";

    // The same widget must leave the empty state once a later load brings a row.
    world.library->setRows({world.document("a.pdf")});
    ASSERT_TRUE(world.load());
    EXPECT_EQ(list.showing(), FileList::Showing::list);
}

TEST(FileList, theHeaderRowComesFirstAndIsNeverSelectedAndUntitledSectionsHaveNoTitleRow)
{
    ListWorld world;
    world.library->setRows({world.document("a.pdf", Status::review), world.document("b.pdf", Status::review)});
    world.model->setPlace(FilesPlace::notSure());
    FileList &list = world.show();
    ASSERT_TRUE(world.load());

    // One header and two documents make 3 rows; a title row for the untitled section would make it
    // 4.
    EXPECT_EQ(list.rows()->rowCount(), 3);
    EXPECT_EQ(list.rows()->kindAt(0), DocumentListModel::RowKind::header);
    EXPECT_NE(list.view()->indexWidget(list.rows()->index(0)), nullptr);
    // Selecting all must skip the header, so the model gets 2 identifiers from 3 rows.
    list.view()->selectAll();
    EXPECT_EQ(world.model->selection().size(), 2);
    EXPECT_FALSE(list.view()->selectionModel()->isSelected(list.rows()->index(0)));

    // The selection also runs the other way: clearing it in the model must clear it in the view.
    world.model->setSelection({});
    EXPECT_TRUE(list.view()->selectionModel()->selectedIndexes().isEmpty());
}

TEST(FileList, doubleClickOpensOneAndReturnOpensEverySelectedDocument)
{
    ListWorld world;
    world.library->setRows({world.document("a.pdf"), world.document("b.pdf"), world.document("c.pdf")});
    FileList &list = world.show();
    ASSERT_TRUE(world.load());
    const QList<int> rows = world.documentRows();

    // The plain click comes first to show that it opens nothing: the record must hold b.pdf
    // exactly once after both.
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, world.centreOf(rows[1]));
    QTest::mouseDClick(list.view()->viewport(), Qt::LeftButton, {}, world.centreOf(rows[1]));
    EXPECT_EQ(world.opened, QStringList{world.folder.filePath("b.pdf")});

    // Cleared so that the count of 3 comes from the Return key alone and does not include the
    // double click's file.
    world.opened.clear();
    list.view()->selectAll();
    world.key(Qt::Key_Return);
    EXPECT_EQ(world.opened.size(), 3);
}

TEST(FileList, spaceTogglesTheQuickLookAndPassesOnWithoutASelection)
{
    ListWorld world;
    world.library->setRows({world.document("a.pdf")});
    FileList &list = world.show();
    ASSERT_TRUE(world.load());

    // False tells the caller that the key was not used, which lets it pass on; no preview may be
    // left open either.
    EXPECT_FALSE(list.toggleQuickLook());
    EXPECT_FALSE(list.quickLook());

    list.view()->selectAll();
    world.key(Qt::Key_Space);
    ASSERT_TRUE(list.quickLook());
    EXPECT_EQ(list.quickLook()->path(), world.folder.filePath("a.pdf"));
    world.key(Qt::Key_Space);
    // The preview need not be gone when the key press returns, so the test runs the event loop
    // until it is, for at most two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list.quickLook(); }, 2000));
    EXPECT_FALSE(list.quickLook());
}

TEST(FileList, theMenusKeyHintsAreKeysThatDoTheEntrysWorkInTheList)
{
    ListWorld world;
    world.library->setRows({world.document("a.pdf")});
    FileList &list = world.show();
    ASSERT_TRUE(world.load());
    list.view()->selectAll();
    // The menu has no parent, so the test owns it and must delete it.
    std::unique_ptr<QMenu> menu(FileList::buildMenu(list.menuEntries({world.model->selection().values()}), nullptr));

    // The list's own keys; Delete is the window's (its test presses it there).
    struct Case
    {
        QString title;
        QKeySequence hint;
        std::function<bool()> done;
    };
    // Each hint is pressed in the list and must have the effect its entry promises. Key_Enter is
    // the keypad's key, so this covers another key than the Return test does. An entry without a
    // check has only its hint compared.
    const QList<Case> cases{
        {QStringLiteral("Open"), QKeySequence(Qt::Key_Enter), [&] { return world.opened.size() == 1; }},
        {QStringLiteral("Preview"), QKeySequence(Qt::Key_Space), [&] { return list.quickLook() != nullptr; }},
        {QStringLiteral("Move to Trash"), QKeySequence(Qt::Key_Delete), nullptr},
    };
    // Collects the entries that show a key at all, so a hint added to another entry fails here
    // even without a case of its own.
    QStringList hinted;
    for (QAction *action : menu->actions()) {
        if (!action->shortcut().isEmpty())
            hinted.append(action->text());
    }
    EXPECT_EQ(hinted, (QStringList{QStringLiteral("Open"), QStringLiteral("Preview"), QStringLiteral("Move to Trash")}));
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.title.toStdString());
        EXPECT_EQ(FileList::shortcutHint(testCase.title, FileList::Surface::list), testCase.hint);
        if (!testCase.done)
            continue;
        QTest::keyClick(list.view(), testCase.hint[0].key(), testCase.hint[0].keyboardModifiers());
        EXPECT_TRUE(testCase.done());
    }
    // Hints belong to a surface: the same title has a key in the list and none in the grid.
    EXPECT_TRUE(FileList::shortcutHint(QStringLiteral("Open"), FileList::Surface::grid).isEmpty())
        << "Enter opens nothing in the grid";
    EXPECT_TRUE(FileList::shortcutHint(QStringLiteral("Rename\u2026"), FileList::Surface::list).isEmpty());
}

TEST(FileList, theMenuOffersWhatAppliesToTheDocumentsActedOn)
{
    ListWorld world;
    const FactsRow proposed = world.document("proposed.pdf");
    const FactsRow review = world.document("review.pdf", Status::review);
    const FactsRow filed = world.document("filed.pdf", Status::filed);
    const FactsRow left = world.document("left.pdf", Status::left);
    world.library->setRows({proposed, review, filed, left});
    FileList &list = world.show();
    ASSERT_TRUE(world.load());

    // The status decides the middle of the menu. A proposed document can be filed, one under
    // review can be told its kind instead, and a settled one gets neither, nor a rename.
    EXPECT_EQ(titles(list.menuEntries({proposed.id()})),
              (QStringList{"Open", "Preview", "Show in File Manager", "—", "File Now", "Rename…",
                           "Leave Where It Is", "—", "Why This Name?", "—", "Move to Trash"}));
    const QList<FileListMenu::Entry> reviewMenu = list.menuEntries({review.id()});
    EXPECT_EQ(titles(reviewMenu), (QStringList{"Open", "Preview", "Show in File Manager", "—", "Rename…",
                                               "It Is…", "Leave Where It Is", "—", "Why This Name?", "—",
                                               "Move to Trash"}));
    EXPECT_EQ(entryTitled(reviewMenu, "It Is…")->submenu.size(), 17);
    // With nothing to offer between them, two separators stand side by side in the entries. QMenu
    // shows such neighbours as one by default, so the entries need not be tidied first.
    for (const FactsRow &settled : {filed, left})
        EXPECT_EQ(titles(list.menuEntries({settled.id()})),
                  (QStringList{"Open", "Preview", "Show in File Manager", "—", "—", "Why This Name?", "—",
                               "Move to Trash"}));

    // The filed document is named first, although the proposed one comes first in the library; the
    // Open check below depends on this order. Rename is absent because it applies to one document
    // at a time.
    const QList<FileListMenu::Entry> three = list.menuEntries({filed.id(), proposed.id(), left.id()});
    EXPECT_EQ(titles(three), (QStringList{"Open", "Preview", "Show in File Manager", "—", "File 3 Now",
                                          "Leave Where It Is", "—", "Why This Name?", "—", "Move 3 to Trash"}));
    // Of the three, only the proposed document reaches the file call, while the trash call gets
    // all of them.
    entryTitled(three, "File 3 Now")->action();
    ASSERT_EQ(world.actions->fileCalls.size(), 1);
    EXPECT_EQ(world.actions->fileCalls.first().uuids, QSet<QString>{proposed.id()});
    entryTitled(three, "Move 3 to Trash")->action();
    EXPECT_EQ(world.actions->trashCalls.first(), (QSet<QString>{filed.id(), proposed.id(), left.id()}));
    // Open takes the first identifier given, not the first row of the list, and opens that one
    // alone.
    entryTitled(three, "Open")->action();
    EXPECT_EQ(world.opened, QStringList{filed.item.filePath});

    EXPECT_TRUE(list.menuEntries({}).isEmpty());
    EXPECT_TRUE(list.menuEntries({QStringLiteral("GONE")}).isEmpty());
    // Five pixels above the viewport's bottom edge lies below the four rows, so there is no
    // document to act on.
    EXPECT_TRUE(list.contextIdentifiers(QPoint(5, list.view()->viewport()->height() - 5)).isEmpty());
    // An identifier that the model no longer has is dropped and the rest still work, so a menu can
    // be asked for after a document has gone.
    entryTitled(list.menuEntries({review.id(), QStringLiteral("GONE")}), "Leave Where It Is")->action();
    EXPECT_EQ(world.actions->leaveCalls, QStringList{review.id()});
}

TEST(FileList, aRightClickActsOnTheSelectionOrOnTheRowUnderThePointer)
{
    ListWorld world;
    const FactsRow a = world.document("a.pdf");
    const FactsRow b = world.document("b.pdf");
    const FactsRow c = world.document("c.pdf");
    world.library->setRows({a, b, c});
    FileList &list = world.show();
    ASSERT_TRUE(world.load());
    const QList<int> rows = world.documentRows();
    // The selection is made in the model, and the view's context menu must follow it.
    world.model->setSelection({a.id(), b.id()});

    // A click inside the selection acts on both selected documents, one outside it on c alone, and
    // one on the header, row 0, on nothing.
    EXPECT_EQ(list.contextIdentifiers(world.centreOf(rows[0])).size(), 2);
    EXPECT_EQ(list.contextIdentifiers(world.centreOf(rows[2])), QStringList{c.id()});
    EXPECT_TRUE(list.contextIdentifiers(world.centreOf(0)).isEmpty());
}

TEST(FileList, emptyStatesFollowThePlaceTheSearchAndTheLastFileAll)
{
    struct Case
    {
        std::optional<FilesPlace> place;
        const char *title;
        const char *description;
    };
    const Case cases[] = {
        {FilesPlace::ready(), "All Filed", "New downloads are named and filed as they arrive."},
        {FilesPlace::notSure(), "Nothing to Check", "Every file was clear enough to name."},
        {FilesPlace::comingUp(), "Nothing Coming Up", "Bills with a due date and IDs with an end date show here."},
        {FilesPlace::cleanUp(), "Nothing to Clean Up", "No copies or leftover installers."},
        {FilesPlace::recent(), "No Files", "Files show here once they are filed."},
        {FilesPlace::kind(Screenshot::Category::travel), "No Files",
         "Files in Downloads and Desktop show here once they are read."},
        {std::nullopt, "No Files", "Files in Downloads and Desktop show here once they are read."},
    };
    // The settings are handed straight to emptyContent, so the texts do not depend on what is
    // stored on the machine that runs the test.
    AppSettings settings;
    settings.documentsEnabled = true;
    settings.documentFolders = {QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop")};
    settings.autoFileNewDocuments = true;
    for (const Case &test : cases) {
        ListWorld world;
        // One document elsewhere: the library is not new.
        world.library->setRows({FactsRowBuilder("elsewhere.pdf").status(Status::left)});
        world.model->setPlace(test.place);
        ASSERT_TRUE(world.load());
        const EmptyState::Content content = FileList::emptyContent(*world.model, settings);
        EXPECT_EQ(content.title, QString::fromUtf8(test.title));
        EXPECT_EQ(content.description, QString::fromUtf8(test.description));
        EXPECT_FALSE(content.button);
    }

    // The title of the ready place is the same either way, but its description has to follow the
    // setting: with automatic filing off, new downloads wait for the user.
    ListWorld world;
    settings.autoFileNewDocuments = false;
    world.model->setPlace(FilesPlace::ready());
    world.library->setRows({FactsRowBuilder("elsewhere.pdf").status(Status::left)});
    ASSERT_TRUE(world.load());
    EXPECT_EQ(FileList::emptyContent(*world.model, settings).description,
              QStringLiteral("New downloads are named and wait here for you to file."));
}

TEST(FileList, aNewLibrarySaysWhichFoldersAreWatchedAndThatNewFilesWillAppearHere)
{
    AppSettings settings;
    settings.documentsEnabled = true;
    settings.documentFolders = {QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop"), QStringLiteral("~/Scans")};
    // These places share the new library's text, including no place at all. The first element is
    // wrapped in an optional so that the braces hold one type.
    for (const std::optional<FilesPlace> &place : {std::optional(FilesPlace::ready()), std::optional(FilesPlace::all()),
                                                   std::optional(FilesPlace::recent()), std::optional<FilesPlace>()}) {
        ListWorld world;
        world.model->setPlace(place);
        FileList &list = world.show();
        ASSERT_TRUE(world.load());
        EXPECT_EQ(list.showing(), FileList::Showing::empty);

        const EmptyState::Content content = FileList::emptyContent(*world.model, settings);
        EXPECT_EQ(content.title, QStringLiteral("No Files Yet"));
        // The folders are shown by their last part, so ~/Downloads reads Downloads, and three
        // names are joined as "A, B and C".
        EXPECT_EQ(content.description,
                  QStringLiteral("Tallowin watches Downloads, Desktop and Scans. New files there will appear here."));
        EXPECT_FALSE(content.button);
    }

    // The places with a message of their own keep it in a new library: nothing to check is true
    // there too.
    ListWorld world;
    world.model->setPlace(FilesPlace::notSure());
    ASSERT_TRUE(world.load());
    EXPECT_EQ(FileList::emptyContent(*world.model, settings).title, QStringLiteral("Nothing to Check"));
    // Switching documents off outweighs the folders: three are still listed in the settings, yet
    // the text says that none is watched.
    settings.documentsEnabled = false;
    world.model->setPlace(FilesPlace::ready());
    EXPECT_EQ(FileList::emptyContent(*world.model, settings).description,
              QStringLiteral("Tallowin watches no folder for documents. Choose its folders in Settings, under Files."));
}

TEST(FileList, aSearchThatFindsNothingNamesThePlaceAndOffersAllFiles)
{
    ListWorld world;
    world.library->setRows({FactsRowBuilder("a.pdf")});
    world.model->setPlace(FilesPlace::ready());
    FileList &list = world.show();
    ASSERT_TRUE(world.load());

    world.model->setQuery(QStringLiteral("zebra"));
    // The search does not run at once on setQuery, so the timers are moved on and the world
    // settles before the list is read.
    world.timers.advance(1000);
    world.settle();

    ASSERT_EQ(list.showing(), FileList::Showing::empty);
    const EmptyState::Content content = list.emptyState()->content();
    EXPECT_EQ(content.title, QStringLiteral("No Results for \u201Czebra\u201D"));
    EXPECT_EQ(content.description, QStringLiteral("Nothing in Ready to File matches. Check the spelling or try a new search."));
    EXPECT_EQ(content.button, QStringLiteral("Search All Files"));
    // The button widens the place and keeps the query, so the same search runs over all files.
    list.emptyState()->button()->click();
    EXPECT_EQ(world.model->place(), FilesPlace::all());
    EXPECT_EQ(world.model->query(), QStringLiteral("zebra"));

    // A query of spaces is quoted as typed, not trimmed. The place is All Files since the click,
    // so there is nothing wider to offer and the button is gone.
    world.model->setQuery(QStringLiteral("  "));
    EXPECT_EQ(FileList::emptyContent(*world.model, AppSettings()).title, QStringLiteral("No Results for \u201C  \u201D"));
    EXPECT_FALSE(FileList::emptyContent(*world.model, AppSettings()).button) << "All Files was searched";
}

TEST(FileList, readyAfterFileAllCountsWhatWasFiledAndLeadsOnToRecentlyFiled)
{
    // The three totals cover the singular, the plural and the thousands separator: 1, 12 and
    // 1,204.
    for (const auto &[total, description] : {std::pair(1, "1 file filed."), std::pair(12, "12 files filed."),
                                              std::pair(1204, "1,204 files filed.")}) {
        ListWorld world;
        QList<FactsRow> rows;
        for (int index = 0; index < total; ++index)
            rows.append(FactsRowBuilder(QStringLiteral("r%1.pdf").arg(index)));
        world.library->setRows(rows);
        ASSERT_TRUE(world.load());
        world.model->fileAll();
        // Filing goes on in turns of timers and events, so both are run until it ends. The limit
        // of 100 turns lets the test fail instead of hanging if it never does.
        for (int turn = 0; turn < 100 && world.model->filing(); ++turn) {
            world.timers.advance(0);
            QCoreApplication::processEvents();
        }
        // The library now holds one filed document, which leaves Ready empty without making the
        // library new. The count has to come from the model, since the list is built only after
        // the filing.
        world.library->setRows({FactsRowBuilder("r.pdf").status(Status::filed)});
        world.model->setPlace(FilesPlace::ready());
        FileList &list = world.show();
        ASSERT_TRUE(world.load());

        EXPECT_EQ(list.showing(), FileList::Showing::empty);
        EXPECT_EQ(list.emptyState()->content().description, QString::fromUtf8(description));
        EXPECT_EQ(list.emptyState()->content().button, QStringLiteral("See Recently Filed"));
        list.emptyState()->button()->click();
        EXPECT_EQ(world.model->place(), FilesPlace::recent());
    }
}

TEST(FileList, theToastWaitsThreeOrSixSecondsAndANewTextWaitsAgain)
{
    ListWorld world;
    FileList &list = world.show();

    world.model->setMessage(QStringLiteral("Filed."));
    // The toast takes over the message through the event loop, so events are processed after a
    // change before its text or its waiting time is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.toast()->text(), QStringLiteral("Filed."));
    EXPECT_FALSE(list.toast()->showsUndo());
    // A message without undo lasts 3000 ms: still there after 2999, gone one later.
    world.timers.advance(2999);
    EXPECT_TRUE(world.model->message());
    world.timers.advance(1);
    EXPECT_FALSE(world.model->message());
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.toast()->text().isEmpty());

    // A message that offers undo lasts 6000 ms. Here 1000 pass before the same text is set and
    // 4999 + 1 after it, which adds up only if the wait was not started again.
    world.model->trash({QStringLiteral("A")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.toast()->showsUndo());
    world.timers.advance(1000);
    // The same text again does not start the wait again.
    world.model->setMessage(QStringLiteral("Moved to the Trash."));
    QCoreApplication::processEvents();
    world.timers.advance(4999);
    EXPECT_TRUE(world.model->message());
    world.timers.advance(1);
    EXPECT_FALSE(world.model->message());

    // A second message a second later gets its own whole wait.
    world.model->setMessage(QStringLiteral("Filed."));
    QCoreApplication::processEvents();
    world.timers.advance(1000);
    // The first message would have ended 2000 ms from here. The new one is still there after 2999,
    // so the old wait must have been dropped and not merely joined by a second one.
    world.model->setMessage(QStringLiteral("Saved Spending.csv."));
    QCoreApplication::processEvents();
    world.timers.advance(2999);
    EXPECT_TRUE(world.model->message());
    world.timers.advance(1);
    EXPECT_FALSE(world.model->message());
    // The offer to undo ends with its message and does not carry over to a later one.
    EXPECT_FALSE(world.model->offerUndo());

    world.model->trash({QStringLiteral("B")});
    QCoreApplication::processEvents();
    list.toast()->undoButton()->click();
    EXPECT_EQ(world.actions->undoCalls.size(), 1);
}

TEST(FileList, aGuessButtonRelabelsThatDocumentAndTheMenuLeavesOnlyIt)
{
    ListWorld world;
    FactsRow unsure = world.document("unsure.pdf", Status::review);
    // The text is full of invoice words so that the model has at least one guess; without a guess
    // there would be no guess button to press.
    unsure.item.ocrText = QStringLiteral("Invoice number 42. Amount due. Payment terms: 30 days. Invoice total.");
    const FactsRow other = world.document("other.pdf", Status::review);
    world.library->setRows({unsure, other});
    world.model->setPlace(FilesPlace::notSure());
    FileList &list = world.show();
    ASSERT_TRUE(world.load());
    const QList<DocKind> guesses = world.model->cachedGuesses(unsure.id()).value_or(QList<DocKind>());
    ASSERT_FALSE(guesses.isEmpty());
    world.model->setSelection({unsure.id()});
    const int row = list.rows()->rowOf(unsure.id());
    // The delegate lays out its buttons inside the row's rectangle, so the rectangle must come
    // from the view for the click to land on them.
    const QRect rect = list.view()->visualRect(list.rows()->index(row));

    const QList<FileRowDelegate::ReviewButton> buttons = list.delegate()->reviewButtons(rect, *world.model->row(unsure.id()));
    // At most two guesses get a button, and one more button follows them: one guess makes 2
    // buttons, three guesses make 3.
    ASSERT_EQ(buttons.size(), qMin<qsizetype>(2, guesses.size()) + 1);
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, buttons.first().rect.center());
    ASSERT_EQ(world.actions->relabelCalls.size(), 1);
    EXPECT_EQ(world.actions->relabelCalls.first(), std::pair(unsure.id(), guesses.first()));

    // The menu is asked for one row, and its last entry must leave that document only; the other
    // document under review stays untouched.
    std::unique_ptr<QMenu> menu(list.delegate()->kindMenu(*world.model->row(unsure.id()), nullptr));
    ASSERT_EQ(menu->actions().size(), 19);
    menu->actions().last()->trigger();
    EXPECT_EQ(world.actions->leaveCalls, QStringList{unsure.id()});
}

TEST(FileList, theRenameSheetStartsFromTheNameWithoutItsExtensionAndSavesWhatIsTyped)
{
    FactsRow withProposal = FactsRowBuilder("scan.pdf");
    // The proposed name wins over the file's own: the sheet starts from its last part without
    // .pdf. Without a proposal, scan 3.pdf gives "scan 3". The why sheet's title keeps the
    // extension.
    withProposal.facts.proposedPath = QStringLiteral("/home/ana/Invoices/Acme Invoice 2024-05.pdf");
    EXPECT_EQ(RenameSheet::initialName(withProposal), QStringLiteral("Acme Invoice 2024-05"));
    EXPECT_EQ(RenameSheet::initialName(FactsRow(FactsRowBuilder("scan 3.pdf"))), QStringLiteral("scan 3"));
    EXPECT_EQ(WhySheet::title(withProposal), QStringLiteral("Acme Invoice 2024-05.pdf"));

    QStringList saved;
    auto *sheet = new RenameSheet(DocumentRow(withProposal), [&](const QString &name) { saved.append(name); }, nullptr);
    // The sheet has no parent and is not deleted here: it deletes itself after closing, and the
    // QPointer turns null when that has happened.
    QPointer<RenameSheet> open(sheet);
    sheet->show();
    sheet->field()->clear();
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // The list holds one empty string. An emptied field is passed on as typed, so what an empty
    // name means is left to the receiver.
    EXPECT_EQ(saved, QStringList{QString()});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !open; }, 2000));
    EXPECT_FALSE(open);

    auto *cancelled = new RenameSheet(DocumentRow(withProposal), [&](const QString &name) { saved.append(name); }, nullptr);
    QPointer<RenameSheet> second(cancelled);
    cancelled->show();
    QTest::keyClick(cancelled, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !second; }, 2000));
    // Still the one name from the first sheet: Escape closes the second without calling its save
    // function.
    EXPECT_EQ(saved.size(), 1);
}

TEST(FileList, theWhySheetGrowsTallerWithItsLinesButNeverWider)
{
    const FactsRow plain = FactsRowBuilder("notes.txt").status(Status::left);
    // The proposal, amount and dates are there to give this sheet more lines than the plain one.
    // Both sheets get the same date below, so the difference comes from the rows.
    FactsRow rich = FactsRowBuilder("scan.pdf").kind(DocKind::invoice).sender(QStringLiteral("Acme"));
    rich.facts.proposedPath = QStringLiteral("/home/ana/Documents/Invoices/2024/Acme Invoice 2024-05.pdf");
    rich.facts.amount = 120;
    rich.facts.docDate = utcAt(2024, 5, 3);
    rich.facts.dueDate = utcAt(2025, 4, 1);
    WhySheet short_(DocumentRow(plain), nullptr, utcAt(2025, 3, 14));
    WhySheet long_(DocumentRow(rich), nullptr, utcAt(2025, 3, 14));
    short_.show();
    long_.show();

    EXPECT_GT(long_.lines().size(), short_.lines().size());
    // The long proposed path and the extra lines may add only height: both widths are compared
    // with the same constant.
    EXPECT_GT(long_.sizeHint().height(), short_.sizeHint().height());
    EXPECT_EQ(short_.width(), WhySheet::sheetWidth);
    EXPECT_EQ(long_.width(), WhySheet::sheetWidth);
}
