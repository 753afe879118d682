/*
 * Drives a MenuBarView over the fakes in PanelWorld and checks what its user would see and what
 * its clicks cause. A typical test sets counts, records or settings on the fakes, calls shown() to
 * build the view and wait for its first load, then clicks or changes something and calls settle()
 * before reading again. Results are read from the widgets or from what the fakes recorded. The
 * last test puts a HalvernDatabase and a FullTextRebuild behind the panel instead, so it builds
 * its view by hand.
 */
#include "HalvernApp/Views/MenuBar/MenuBarView.h"

#include "SettledPreviews.h"
#include "HalvernCore/Database/FullTextRebuild.h"
#include "FakePanelServices.h"
#include "OlderLibrary.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "TestEnvironment.h"
#include "HalvernApp/Views/MenuBar/FilesCard.h"
#include "HalvernApp/Views/MenuBar/Hairline.h"
#include "HalvernApp/Views/MenuBar/PanelSwitchRow.h"
#include "HalvernApp/Views/MenuRow.h"
#include "HalvernApp/Views/RecentScreenshotRow.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"

#include "QtPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Summary = HalvernDatabase::DocumentSummary;

// The clock handed to the views is fixed at this moment, so nothing they derive from it depends on
// when the tests run.
const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), Qt::UTC);

// Keeps the event loop running while it waits, so queued signals and timers still arrive. It gives
// up after 5 seconds and returns false, which the caller has to check.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 5000);
}

struct ViewWorld
{
    // Declared before the view because members are destroyed in reverse order: the view must go
    // before the services it was built on.
    PanelWorld panel;
    std::unique_ptr<MenuBarView> view;

    // Shows the panel and waits for the load its showing starts.
    MenuBarView &shown()
    {
        // A second call would replace the view, so references from an earlier call, and widgets
        // found through them, would no longer be valid.
        view = std::make_unique<MenuBarView>(panel.services(), [] { return now; });
        view->show();
        settle();
        return *view;
    }
    void settle()
    {
        // The wait returns at once if no load is running, so events are processed first to let a
        // queued load begin. Further rounds catch work that the end of one load queues in turn.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            EXPECT_TRUE(waitFor([&] { return !view->model().isLoading(); }));
        }
    }
};

int visibleHairlines(const MenuBarView &view)
{
    int count = 0;
    // Asks about visibility relative to the view, so a line counts unless it, or a parent below
    // the view, is hidden; whether the view itself is on screen makes no difference.
    for (const Hairline *line : view.findChildren<Hairline *>())
        count += line->isVisibleTo(&view) ? 1 : 0;
    return count;
}

Screenshot record(const QString &path, qint64 id)
{
    Screenshot record;
    record.id = id;
    record.filePath = path;
    record.fileName = QFileInfo(path).fileName();
    record.category = Screenshot::Category::code;
    // Two minutes before the fixed clock, that is 10:28 UTC.
    record.createdAt = now.addSecs(-120);
    return record;
}

TEST(MenuBarView, listsItsRowsWithTheDesktopsShortcutHints)
{
    ViewWorld world;
    const MenuBarView &view = world.shown();

    QStringList rows;
    // Flattens a row into one string so a failure prints the whole list at once; a row without a
    // shortcut ends in "-".
    for (const MenuRow *row : view.commandRows())
        rows.append(row->icon() + " | " + row->title() + " | " + row->shortcut().value_or("-"));
    EXPECT_EQ(rows, (QStringList{
                        "doc.on.doc | Files | Ctrl+Shift+F",
                        "photo.on.rectangle.angled | Screenshots | Ctrl+Shift+L",
                        "camera.viewfinder | Take a Screenshot | -",
                        "gearshape | Settings\u2026 | Ctrl+,",
                        "power | Quit Tallowin | Ctrl+Q",
                    }));
    for (const MenuRow *row : view.commandRows())
        EXPECT_FALSE(row->badge()) << row->title().toStdString();
    EXPECT_EQ(view.width(), 280);
}

TEST(MenuBarView, showsTheCardAndItsHairlineOnlyWithSomethingToFile)
{
    // The first count is files ready and the third is copies. The middle one alone does not bring
    // up the card, as {0, 4, 0} shows, and nullopt stands for a library that could not be read.
    const struct
    {
        const char *name;
        std::optional<Summary> summary;
        bool card;
    } cases[] = {
        {"unreadable library", std::nullopt, false},
        {"nothing waiting", Summary{0, 4, 0}, false},
        {"copies only", Summary{0, 0, 3}, true},
        {"one ready", Summary{1, 0, 0}, true},
    };
    for (const auto &entry : cases) {
        ViewWorld world;
        world.panel.library->setSummary(entry.summary);
        const MenuBarView &view = world.shown();

        EXPECT_EQ(view.showsCard(), entry.card) << entry.name;
        // Two hairlines are there without the card, and the card brings a third.
        EXPECT_EQ(visibleHairlines(view), entry.card ? 3 : 2) << entry.name;
    }
}

TEST(MenuBarView, theCardOffersWhatItsCountsAllow)
{
    const struct
    {
        const char *name;
        Summary summary;
        QString text;
        bool fileAll;
        std::optional<QString> cleanUp;
    } cases[] = {
        {"copies only", {0, 0, 3}, "0 files ready to file", false, "3 copies"},
        {"one ready", {1, 0, 0}, "1 file ready to file", true, std::nullopt},
        {"many ready, one copy", {1234, 0, 1}, "1,234 files ready to file", true, "1 copy"},
    };
    for (const auto &entry : cases) {
        ViewWorld world;
        world.panel.library->setSummary(entry.summary);
        const FilesCard &card = *world.shown().filesCard();

        // The wording follows the ready count alone: 0 and 1,234 take the plural, 1 the singular,
        // and thousands are grouped. With only copies the card still reads "0 files ready to
        // file".
        EXPECT_EQ(card.statusText(), entry.text) << entry.name;
        EXPECT_EQ(card.statusSymbol(), "tray.full") << entry.name;
        EXPECT_EQ(card.fileAllButton() != nullptr, entry.fileAll) << entry.name;
        EXPECT_FALSE(card.undoButton()) << entry.name;
        EXPECT_FALSE(card.progress()) << entry.name;
        // An action that is not on offer is a null button, but the clean-up row exists either way
        // and is merely hidden, hence the visibility check.
        EXPECT_EQ(card.cleanUpRow()->isVisibleTo(&card), entry.cleanUp.has_value()) << entry.name;
        if (entry.cleanUp) {
            EXPECT_EQ(card.cleanUpRow()->badge(), entry.cleanUp) << entry.name;
        }
    }
}

TEST(MenuBarView, fileAllShowsProgressThenTheFiledCountWithUndo)
{
    ViewWorld world;
    world.panel.library->setSummary(Summary{12, 0, 0});
    world.panel.library->proposed = QStringList{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
    QStringList textsWhileFiling;
    // Starts true and is and-ed with each sample, so one bad moment turns it false for good. With
    // no samples it would stay true, which is why the list of texts must also be non-empty.
    bool progressWhileFiling = true;
    MenuBarView &view = world.shown();
    FilesCard &card = *view.filesCard();
    world.panel.onYield = [&] {
        textsWhileFiling.append(card.statusText());
        progressWhileFiling = progressWhileFiling && card.progress() && !card.fileAllButton();
    };

    QTest::mouseClick(card.fileAllButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !view.model().filing(); }));
    // The test moves the counts itself, from 12 ready to 12 in the middle count, so that a later
    // read of the summary finds nothing left to file.
    world.panel.library->setSummary(Summary{0, 12, 0});
    world.settle();

    ASSERT_FALSE(textsWhileFiling.isEmpty());
    for (const QString &text : textsWhileFiling)
        EXPECT_TRUE(text.startsWith("Filing ") && text.endsWith(" files\u2026")) << text.toStdString();
    EXPECT_TRUE(progressWhileFiling);
    EXPECT_TRUE(waitFor([&] { return card.statusText() == "Filed 12 files"; })) << card.statusText().toStdString();
    EXPECT_EQ(card.statusSymbol(), "checkmark.circle.fill");
    EXPECT_TRUE(view.showsCard()) << "the filed count stays after the ready count fell to 0";
    ASSERT_TRUE(card.undoButton());

    // The files go back on a worker: the card says so meanwhile and offers nothing.
    QSemaphore undoing;
    // The two semaphores hold the undo halfway: the worker releases the first on entering and then
    // blocks on this one, so the card can be read while the undo is certainly still running. The
    // worker's wait of 20 seconds outlasts the test's own 5.
    QSemaphore mayFinish;
    world.panel.pipeline->whileUndoing = [&] {
        undoing.release();
        EXPECT_TRUE(mayFinish.tryAcquire(1, 20000));
    };
    // Set before the click, so that a summary read once the undo ends already reports the 12 files
    // as ready again.
    world.panel.library->setSummary(Summary{12, 0, 0});
    QTest::mouseClick(card.undoButton(), Qt::LeftButton);
    ASSERT_TRUE(undoing.tryAcquire(1, 5000));
    QApplication::processEvents();
    EXPECT_EQ(card.statusText(), "Undoing 12 files\u2026");
    EXPECT_EQ(card.statusSymbol(), "tray.full");
    EXPECT_TRUE(card.progress());
    EXPECT_FALSE(card.undoButton());
    EXPECT_FALSE(card.fileAllButton());
    mayFinish.release();
    ASSERT_TRUE(waitFor([&] { return !view.model().undoing(); }));
    world.settle();

    // Exactly one batch was undone, and it is the one the filing above recorded.
    EXPECT_EQ(world.panel.pipeline->undone, QStringList{world.panel.pipeline->filings.front().batch});
    EXPECT_EQ(card.statusText(), "12 files ready to file");
    EXPECT_TRUE(card.fileAllButton());
}

TEST(MenuBarView, theStatusRowAndCleanUpOpenTheirPlaces)
{
    ViewWorld world;
    world.panel.library->setSummary(Summary{2, 0, 2});
    MenuBarView &view = world.shown();
    // Attached after the view has loaded, so only posts from the clicks onwards are counted.
    QSignalSpy posts(&world.panel.center, &NotificationCenter::posted);

    QTest::mouseClick(view.filesCard()->statusRow(), Qt::LeftButton, {}, QPoint(60, 10));
    QTest::mouseClick(view.filesCard()->cleanUpRow(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return posts.size() >= 2; }));

    // Both clicks make the same call; only the posted place, checked below, tells them apart.
    EXPECT_EQ(world.panel.actions.calls, (QStringList{"openFiles", "openFiles"}));
    QStringList places;
    for (const QList<QVariant> &post : posts) {
        if (post.at(0).toString() == Notifications::showPlace)
            places.append(post.at(1).toString());
    }
    EXPECT_EQ(places, (QStringList{"ready", "cleanUp"}));
}

TEST(MenuBarView, showsAtMostThreeRecentScreenshotsThatOpenTheScreenshots)
{
    TestFolder folder;
    QList<Screenshot> newest;
    // Ids run from 1 to 5 in list order, so the three rows kept must be ids 1, 2 and 3.
    for (int index = 0; index < 5; ++index)
        newest.append(record(folder.write(QStringLiteral("shot-%1.png").arg(index), "png"), index + 1));
    ViewWorld world;
    world.panel.library->setNewest(newest);
    MenuBarView &view = world.shown();

    ASSERT_TRUE(view.showsRecent());
    const QList<RecentScreenshotRow *> rows = view.recentRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->screenshot().id, 1);
    EXPECT_EQ(rows[2]->screenshot().id, 3);
    // The two standing hairlines plus one for the recent section; no summary is set here to bring
    // up the card.
    EXPECT_EQ(visibleHairlines(view), 3);

    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(world.panel.actions.calls, QStringList{"openMainWindow"});

    world.panel.library->setNewest(QList<Screenshot>{});
    view.model().loadData();
    world.settle();
    EXPECT_FALSE(view.showsRecent());
    EXPECT_TRUE(view.recentRows().isEmpty());
}

TEST(MenuBarView, keepsRecentRowsThatReadTheSame)
{
    TestFolder folder;
    ViewWorld world;
    world.panel.library->setNewest(QList<Screenshot>{record(folder.write("shot.png", "png"), 1)});
    MenuBarView &view = world.shown();
    const RecentScreenshotRow *row = view.recentRows().value(0);

    view.model().loadData();
    world.settle();

    // Compares widget addresses, not contents: a reload with unchanged records must keep the same
    // row object rather than build an equal one.
    EXPECT_EQ(view.recentRows().value(0), row);
}

TEST(MenuBarView, theSwitchShowsAndSavesAutomaticFiling)
{
    ViewWorld world;
    world.panel.settings.update([](AppSettings &settings) { settings.autoFileNewDocuments = true; });
    MenuBarView &view = world.shown();
    SwitchButton *toggle = view.fileNewDownloads()->switchButton();
    EXPECT_EQ(toggle->accessibleName(), "File new downloads");
    EXPECT_TRUE(toggle->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton);
    // Read straight after the click with no wait, so the switch has to save within the click
    // itself.
    EXPECT_FALSE(world.panel.settings.settings().autoFileNewDocuments);

    world.panel.settings.update([](AppSettings &settings) { settings.autoFileNewDocuments = true; });
    EXPECT_TRUE(toggle->isChecked()) << "a change made elsewhere shows";
}

TEST(MenuBarView, saysWhatItDoesWithNewDownloadsAsTheSettingsStand)
{
    ViewWorld world;
    world.panel.settings.update([](AppSettings &settings) {
        settings.documentsEnabled = true;
        settings.documentFolders = {QStringLiteral("~/Downloads")};
        settings.autoFileNewDocuments = true;
    });
    MenuBarView &view = world.shown();
    EXPECT_EQ(view.summary()->text(), "Naming and filing new downloads");

    QTest::mouseClick(view.fileNewDownloads()->switchButton(), Qt::LeftButton);
    EXPECT_EQ(view.summary()->text(), "Naming new downloads for you to file");

    world.panel.settings.update([](AppSettings &settings) { settings.autoFileNewDocuments = true; });
    DocumentPipeline::setFilingOnArrivalGate([] { return false; });
    // The gate is static and would outlast this test, so the guard puts back an empty one on
    // leaving, even if a check fails.
    const auto open = qScopeGuard([] { DocumentPipeline::setFilingOnArrivalGate({}); });
    // The filing switch was turned on before the gate closed, so one more settings update follows
    // before the text is read. With filing on but the gate answering false, the summary must match
    // the one for filing switched off.
    world.panel.settings.update([](AppSettings &settings) { settings.syncedFolders = {}; });
    EXPECT_EQ(view.summary()->text(), "Naming new downloads for you to file") << "the welcome is still open";

    world.panel.settings.update([](AppSettings &settings) { settings.documentsEnabled = false; });
    EXPECT_EQ(view.summary()->text(), "Labelling new screenshots");
}

TEST(MenuBarView, reloadsEachTimeItIsShown)
{
    ViewWorld world;
    MenuBarView &view = world.shown();
    const int reads = world.panel.library->summaryReads;

    view.hide();
    view.show();
    world.settle();

    // Exactly one more read: a showing that loaded twice would fail as surely as one that did not
    // load.
    EXPECT_EQ(world.panel.library->summaryReads, reads + 1);
}

}

TEST(MenuBarView, saysTheLibraryIsUpdatingWithABarUntilTheRebuildIsDone)
{
    TestFolder folder;
    const int records = 3000;
    makeOlderLibrary(folder.path(), records);
    HalvernDatabase library(folder.path());
    // Order matters here: the rebuild refers to the library and the view's services point at the
    // rebuild, so they are declared in that order and destroyed in reverse.
    FullTextRebuild rebuild([&]() -> HalvernDatabase & { return library; });
    ViewWorld world;
    MenuBarPanelModel::Services services = world.panel.services();
    services.rebuild = &rebuild;
    // Built directly because shown() would take the services without the rebuild, and would also
    // wait for loading to end before the update row could be looked at.
    world.view = std::make_unique<MenuBarView>(services, [] { return now; });
    MenuBarView &view = *world.view;
    view.show();
    const int panelHeight = view.height();

    ASSERT_TRUE(waitFor([&] { return view.libraryUpdateRow()->isVisible(); }));
    const QList<QLabel *> labels = view.libraryUpdateRow()->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), "Updating the library...");
    // A quick rebuild may finish before the bar is seen above 0, so its end also satisfies the
    // wait.
    ASSERT_TRUE(waitFor([&] { return view.libraryUpdateBar()->value() > 0 || !rebuild.running(); }));
    EXPECT_GT(view.height(), panelHeight);

    // Calls qWaitFor directly for a limit of 30 seconds, since waitFor would stop after 5.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rebuild.running(); }, 30000));
    EXPECT_FALSE(view.libraryUpdateRow()->isVisible());
    // The rebuilt index must find the one matching record; the limit of 5 leaves room for a
    // duplicate to show up as a wrong count.
    EXPECT_EQ(library.allScreenshots({.searchQuery = "needle", .limit = 5}).size(), 1);
}
