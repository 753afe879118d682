/*
 * Walks the welcome window through its steps, hello, folders and reading, by pressing the buttons
 * and keys a user would. The fixture replaces the file counting, the library, the restart of
 * watching and the opening of documents with counters and fixed answers, so each test can tell
 * which of them a press set off. Unanimated views swap steps at once; animated ones keep the
 * leaving step beside the new one until the slide ends. The title text helper is tested at the end
 * without a window.
 */
#include "HalvernApp/Views/Welcome/WelcomeView.h"

#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Views/Controls/SwitchButton.h"
#include "HalvernApp/Views/Welcome/FoldersStep.h"
#include "HalvernApp/Views/Welcome/HelloStep.h"
#include "HalvernApp/Views/Welcome/StepButton.h"
#include "HalvernApp/Views/Welcome/StepTitle.h"

#include "PreviewFixtures.h"
#include "QtPrinters.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using PreviewFixtures::waitUntil;
using Step = WelcomeModel::Step;

// Holds the settings store and the counters that the view's callbacks write to. The view is a
// local of each test body, so it is destroyed before the members it refers to.
class WelcomeViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings and the done flag are put back to a fresh start, since a flag or folder list
        // left by an earlier test would change what the welcome offers.
        store.setSettings(AppSettings{});
        UserDefaults::standard().remove(WelcomeModel::doneKey);
    }

    // Builds and shows a view on fake sources. No drive is detected, so the folders step offers
    // two folders, Downloads and Desktop, each reported with 4 files. The reading finds 0 files
    // and an empty library.
    std::unique_ptr<WelcomeView> makeView(bool animated)
    {
        WelcomeView::Setup setup;
        setup.services.showDocuments = [this] { ++documentsShown; };
        // Captures the fixture and reads window when it is called, because the view does not exist
        // yet at this point.
        setup.services.welcomeWindow = [this] { return window; };
        setup.store = &store;
        // The counting callback holds its own share of the counter, so a count that is still
        // running when the test ends has somewhere to write. The counter is atomic because
        // counting runs off the main thread.
        setup.folders = FoldersStepModel::Sources{
            QDir::homePath(), [](const QString &) { return QList<CloudFolders::Drive>{}; },
            [counts = counts](const QString &) {
                ++*counts;
                return qint64(4);
            },
            [this] { ++restarts; }};
        setup.reading.countFiles = [](const QStringList &) { return qint64(0); };
        setup.reading.readLibrary = [] { return ReadingState{}; };
        setup.animated = animated;
        auto view = std::make_unique<WelcomeView>(setup);
        window = view.get();
        view->show();
        return view;
    }

    // Gives null when the current step is no StepFrame, and press and back use the result
    // unchecked. back also needs a step that has a back button, which leaves the folders step:
    // hello and reading have none.
    static StepFrame *frame(const WelcomeView &view) { return qobject_cast<StepFrame *>(view.currentStep()); }
    static void press(const WelcomeView &view) { frame(view)->primaryButton()->click(); }
    static void back(const WelcomeView &view) { frame(view)->backButton()->click(); }
    // The slide is over when the leaving step is gone and the current one sits at 0, 0.
    static bool slid(const WelcomeView &view) { return !view.leavingStep() && view.currentStep()->pos().isNull(); }

    SettingsStore store;
    std::shared_ptr<std::atomic<int>> counts = std::make_shared<std::atomic<int>>(0);
    int restarts = 0;
    int documentsShown = 0;
    QWidget *window = nullptr;
};

TEST_F(WelcomeViewTest, startsAtHelloAndMovesOnWithContinueAndBackWithBack)
{
    const auto view = makeView(false);
    EXPECT_EQ(view->size(), WelcomeView::fixedSize);
    ASSERT_NE(qobject_cast<HelloStep *>(view->currentStep()), nullptr);
    EXPECT_EQ(frame(*view)->backButton(), nullptr);

    press(*view);
    ASSERT_NE(qobject_cast<FoldersStep *>(view->currentStep()), nullptr);
    EXPECT_EQ(view->model().step(), Step::folders);
    EXPECT_EQ(view->findChildren<HelloStep *>().size(), 0) << "the old step is gone";

    back(*view);
    EXPECT_NE(qobject_cast<HelloStep *>(view->currentStep()), nullptr);
    // forward tells the direction of the last move, from which a slide takes its side.
    EXPECT_FALSE(view->model().forward());
}

TEST_F(WelcomeViewTest, slidesTheNextStepInFromTheRightAndTheEarlierOneFromTheLeft)
{
    const auto view = makeView(true);

    press(*view);
    // Checked before the event loop runs again, so the new step still stands to the right of its
    // final place.
    EXPECT_GT(view->currentStep()->x(), 0);
    ASSERT_NE(view->leavingStep(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return slid(*view); }));
    EXPECT_EQ(view->leavingStep(), nullptr);

    back(*view);
    // Going back, the step starts at a negative x and slides in from the left.
    EXPECT_LT(view->currentStep()->x(), 0);
    ASSERT_TRUE(waitUntil([&] { return slid(*view); }));
    EXPECT_NE(qobject_cast<HelloStep *>(view->currentStep()), nullptr);
}

TEST_F(WelcomeViewTest, playsTheHelloEntranceAgainAfterBack)
{
    const auto view = makeView(true);
    auto *first = qobject_cast<HelloStep *>(view->currentStep());
    ASSERT_TRUE(waitUntil([&] { return !first->entranceRunning(); }));
    EXPECT_EQ(first->entranceProgress(), (QList<qreal>{1, 1, 1, 1, 1, 1}));
    // The delays rise by 80 from one point to the next, so the points come in one after another.
    EXPECT_EQ(first->pointDelays(), (QList<int>{250, 330, 410, 490}));

    press(*view);
    ASSERT_TRUE(waitUntil([&] { return slid(*view); }));
    back(*view);
    // The first hello step went away when the folders slid in, so this is a new object; the old
    // pointer must not be used here.
    auto *again = qobject_cast<HelloStep *>(view->currentStep());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->entranceRunning());
    EXPECT_LT(again->entranceProgress().last(), 1.0) << "the last point waits its turn";
    ASSERT_TRUE(waitUntil([&] { return !again->entranceRunning(); }));
    EXPECT_EQ(again->entranceProgress(), (QList<qreal>{1, 1, 1, 1, 1, 1}));
}

TEST_F(WelcomeViewTest, offersTheFoldersAfreshWithNewCountsWhenComingForwardAgain)
{
    const auto view = makeView(false);
    press(*view);
    auto *folders = qobject_cast<FoldersStep *>(view->currentStep());
    // Two folders are offered, so the first visit makes two counts and the second brings the total
    // to 4.
    ASSERT_TRUE(waitUntil([&] { return *counts == 2; }));
    ASSERT_TRUE(waitUntil([&] { return folders->details() == QStringList(2, QStringLiteral("4 files")); }));
    // The switch is changed in the step alone. As nothing is saved, the next folders step starts
    // from the untouched settings and shows Desktop on again.
    folders->switches()[1]->click();
    EXPECT_FALSE(folders->model().choices()[1].on);

    back(*view);
    press(*view);
    auto *again = qobject_cast<FoldersStep *>(view->currentStep());
    // Read straight after the press, before the event loop can deliver a count, so both rows must
    // still say that counting is under way.
    EXPECT_EQ(again->details(), QStringList(2, QStringLiteral("Counting\u2026")));
    EXPECT_TRUE(again->model().choices()[1].on);
    ASSERT_TRUE(waitUntil([&] { return *counts == 4; }));
    EXPECT_TRUE(waitUntil([&] { return again->details() == QStringList(2, QStringLiteral("4 files")); }));
    EXPECT_EQ(restarts, 0) << "nothing was saved";
}

TEST_F(WelcomeViewTest, disablesContinueWhileNoFolderIsOn)
{
    const auto view = makeView(false);
    press(*view);
    auto *folders = qobject_cast<FoldersStep *>(view->currentStep());
    StepButton *proceed = folders->primaryButton();
    EXPECT_TRUE(proceed->isEnabled());

    folders->switches()[0]->click();
    folders->switches()[1]->click();
    EXPECT_FALSE(proceed->isEnabled());
    // A disabled button ignores click, so the step must not change.
    proceed->click();
    EXPECT_EQ(view->model().step(), Step::folders);

    // One folder turned on again is enough to continue.
    folders->switches()[1]->click();
    EXPECT_TRUE(proceed->isEnabled());
}

TEST_F(WelcomeViewTest, savesTheFoldersThenGoesOnToTheReading)
{
    const auto view = makeView(false);
    press(*view);
    auto *folders = qobject_cast<FoldersStep *>(view->currentStep());
    folders->switches()[1]->click();

    press(*view);

    // Desktop was switched off, so Downloads is the one folder left, stored with a tilde for the
    // home folder.
    EXPECT_EQ(store.settings().documentFolders, QStringList{QStringLiteral("~/Downloads")});
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(view->model().step(), Step::reading);
    EXPECT_EQ(frame(*view)->backButton(), nullptr) << "no way back from the reading";
}

TEST_F(WelcomeViewTest, pressesThePrimaryButtonWithReturn)
{
    const auto view = makeView(false);
    // Qt triggers window shortcuts in the active window, so the test waits for activation before
    // it sends keys.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));

    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(view->model().step(), Step::folders);
    // This is the keypad's Enter, sent to the step and not to the window, so both keys and both
    // targets are covered.
    QTest::keyClick(view->currentStep(), Qt::Key_Enter);
    EXPECT_EQ(view->model().step(), Step::reading);
}

TEST_F(WelcomeViewTest, givesClicksAndReturnOnlyToTheStepSlidingIn)
{
    const auto view = makeView(true);
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    press(*view);
    ASSERT_NE(view->leavingStep(), nullptr);
    const StepButton *leavingButton = qobject_cast<StepFrame *>(view->leavingStep())->primaryButton();
    // Taken in the view's coordinates while the hello step is still sliding out, so the click
    // lands where its button is at that moment.
    const QPoint onLeavingButton = leavingButton->mapTo(view.get(), leavingButton->rect().center());

    // Made after the first press, so it counts only the moves that follow.
    QSignalSpy moves(&view->model(), &WelcomeModel::stepChanged);

    // Sent to the native window, so Qt itself finds the widget under the point; a click sent to
    // the button directly would skip that search.
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, onLeavingButton);
    EXPECT_EQ(moves.size(), 0) << "the hello step sliding out took the click";
    QTest::keyClick(view.get(), Qt::Key_Return);

    // Return on the folders step saves the default choice and moves on, hence the single restart
    // below.
    EXPECT_EQ(view->model().step(), Step::reading) << "the folders step took Return, not hello";
    EXPECT_EQ(restarts, 1);
}

TEST_F(WelcomeViewTest, endsTheWelcomeFromTheReadingStep)
{
    const auto view = makeView(false);
    press(*view);
    press(*view);

    // The first two presses lead through hello and folders; this third one is the reading step's
    // own button and ends the welcome.
    press(*view);

    EXPECT_EQ(UserDefaults::standard().boolean(WelcomeModel::doneKey), std::optional<bool>(true));
    EXPECT_FALSE(view->isVisible()) << "the welcome window closed";
    EXPECT_EQ(documentsShown, 1);
}

TEST_F(WelcomeViewTest, closingTheWindowEarlyLeavesTheWelcomeToComeBack)
{
    const auto view = makeView(false);
    press(*view);
    view->close();
    // Going from hello to the folders writes no done flag, and closing the window there must not
    // write one either.
    EXPECT_FALSE(UserDefaults::standard().contains(WelcomeModel::doneKey));
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(documentsShown, 0);
}

TEST(StepTitle, putsExactlyOneSpaceBeforeAnAccentAndNoneWithout)
{
    const StepTitle withAccent(QStringLiteral("What should it"), QStringLiteral("tidy?"), QStringLiteral("A line."));
    const StepTitle plain(QStringLiteral("What should it"), QString(), QStringLiteral("A line."));

    EXPECT_EQ(withAccent.titleText(), QStringLiteral("What should it tidy?"));
    EXPECT_EQ(plain.titleText(), QStringLiteral("What should it"));
    EXPECT_EQ(plain.lineText(), QStringLiteral("A line."));
    // An empty accent adds no trailing space; "a" and "b" are joined with one.
    EXPECT_EQ(StepTitle::titleLine(QStringLiteral("a"), QString()), QStringLiteral("a"));
    EXPECT_EQ(StepTitle::titleLine(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a b"));
}

}
