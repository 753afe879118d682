/*
 * Steps the capture preview through fade in, stay, hover, replacement and fade out on a fake
 * clock. The tests build a PreviewWorld, whose constructor hands the preview fake timers,
 * settings, app actions and a pointer probe; they then move the clock to absolute seconds and look
 * at the panel, its opacity and the card. The times share one pattern: 0.18 s to fade in, a hide 7
 * s after the last thing that restarted it, 0.18 s to fade out. Where the real event loop has to
 * do the work, QTest::qWaitFor waits while the fake clock stands still. The test of the program's
 * end uses no PreviewWorld and runs this program again as a child process.
 */
#include "HalvernApp/Views/CapturePreview/CapturePreview.h"

#include "FakeAppActions.h"
#include "SettledPreviews.h"
#include "FakePreviewTimers.h"
#include "PreviewFixtures.h"
#include "HalvernApp/Views/CapturePreview/CapturePanel.h"
#include "HalvernApp/Views/CapturePreview/CardThumbnail.h"
#include "HalvernApp/Views/CapturePreview/CapturePreviewCard.h"

#include "QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// A preview together with the fakes it runs on. The services capture this object's address, so it
// has to stay where it was built.
struct PreviewWorld
{
    // One clock serves both the preview and its card, so a single step of at() moves the fades,
    // the hide and the card's own timers together.
    std::shared_ptr<FakePreviewTimers> timers = std::make_shared<FakePreviewTimers>();
    AppSettings settings;
    FakeAppActions actions;
    std::unique_ptr<CapturePreview> preview;

    PreviewWorld()
    {
        CapturePreview::Services services;
        // Settings are read from the world at the time of the call, so a test can flip
        // showCapturePreview between two shows of the same preview.
        services.settings = [this] { return settings; };
        services.timers = timers;
        // The record comes back unchanged, whatever label was asked for: the tests look at the
        // note and the timing, not at the new category.
        services.card.relabel = [](const Screenshot &record, Screenshot::Category) { return record; };
        services.card.redact = [](const QString &) { return std::optional<Redactor::Redaction>(); };
        services.card.reveal = [](const QString &) {};
        services.card.actions = [this]() -> AppActions * { return &actions; };
        services.card.timers = timers;
        services.compositing = [] { return true; };
        services.pointerInside = [this](const QWidget *) { return pointerOver; };
        preview = std::make_unique<CapturePreview>(std::move(services));
    }

    // A card's thumbnail request still on the decoding pool must not outlive the test.
    ~PreviewWorld()
    {
        // The preview goes while the settings, actions and timers its services refer to still
        // exist; settle() then waits out the decoding that is left.
        preview.reset();
        PreviewFixtures::settle();
    }

    // Moves the clock to an absolute second.
    void at(double seconds) { timers->advanceTo(qint64(seconds * 1000)); }
    // The pointer onto the card and off it, each with the card's event.
    void enter()
    {
        // The flag is set before the signal, so a preview that asks the pointer probe while
        // handling the event gets the same answer as the event gives.
        pointerOver = true;
        emit preview->card()->hovered(true);
    }
    void leave()
    {
        // Tests that want the pointer gone without a leave event set pointerOver themselves and do
        // not call this.
        pointerOver = false;
        emit preview->card()->hovered(false);
    }

    // Where the desktop has the pointer, whatever events the card got.
    bool pointerOver = false;
    bool shown() const { return preview->isOnScreen(); }
};

// Makes a record by name alone, with a path under /shots where nothing here writes a picture. The
// name is what tells one card from another in the checks.
Screenshot screenshot(const QString &name)
{
    Screenshot record;
    record.filePath = QStringLiteral("/shots/") + name;
    record.fileName = name;
    return record;
}

TEST(CapturePreview, showsANewCardFadingInAndHidesItSevenSecondsLater)
{
    PreviewWorld world;

    world.preview->show(screenshot("a.png"));
    ASSERT_TRUE(world.shown());
    EXPECT_DOUBLE_EQ(world.preview->panel()->windowOpacity(), 0.0);
    world.at(0.18);
    EXPECT_DOUBLE_EQ(world.preview->panel()->windowOpacity(), 1.0);

    world.at(6.9);
    EXPECT_TRUE(world.shown());
    // The hide begins at 7.0 s, but isOnScreen() stays true until the fade is over at 7.18 s.
    // Checks for a hidden card therefore look a little later than 7 s after the restart.
    world.at(7.0);
    EXPECT_TRUE(world.shown()) << "fading out";
    world.at(7.18);
    EXPECT_FALSE(world.shown());
    EXPECT_TRUE(world.preview->panel()) << "the window stays for the next show";
}

TEST(CapturePreview, aSecondShowReplacesTheCardAndRestartsTheTime)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));
    const CapturePreviewCard *first = world.preview->card();
    CapturePanel *panel = world.preview->panel();

    world.at(3);
    world.preview->show(screenshot("b.png"));

    EXPECT_NE(world.preview->card(), first);
    // The window is kept and only its card is swapped. The second show at 3 s moves the hide to 10
    // s, so the card is still there at 9.9 and gone by 10.2, after the fade.
    EXPECT_EQ(world.preview->panel(), panel);
    EXPECT_EQ(world.preview->card()->model().screenshot().fileName, "b.png");
    world.at(9.9);
    EXPECT_TRUE(world.shown());
    world.at(10.2);
    EXPECT_FALSE(world.shown());
}

TEST(CapturePreview, staysWhileThePointerRestsOnItAndHidesSevenSecondsAfterItLeaves)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));

    world.at(5);
    world.enter();
    // Without the hover the card would have gone at 7.18 s. The leave at 19.9 s starts a full
    // seven seconds: the fade begins at 26.9 and is over at 27.08.
    world.at(19.9);
    EXPECT_TRUE(world.shown());
    world.leave();
    world.at(26.9);
    EXPECT_TRUE(world.shown());
    world.at(27.2);
    EXPECT_FALSE(world.shown());
}

TEST(CapturePreview, aLeaveTheDesktopLeftOutStillHidesSevenSecondsAfterThePointerWent)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));
    world.enter();

    // A label chosen from the card's menu: the menu took the pointer, and no leave came.
    world.at(3);
    world.preview->card()->model().relabel(Screenshot::Category::code);
    // The note arrives through the real event loop, so this wait takes real time while the fake
    // clock stays at 3 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return world.preview->card()->noteText() == "Labelled"; }, 5000));
    world.at(4);
    // The flag alone changes and no hovered(false) is sent, so the preview can learn of it just by
    // asking the probe. With the hide done between 11.4 and 11.8 s, less 7 s and the 0.18 s fade,
    // that check falls between about 4.2 and 4.6 s.
    world.pointerOver = false;

    world.at(11.4);
    EXPECT_TRUE(world.shown());
    world.at(11.8);
    EXPECT_FALSE(world.shown()) << "seen gone at the check after 4 s, hidden 7 s later";
}

TEST(CapturePreview, aConfirmationNoteRestartsTheHide)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));

    world.at(5);
    // The note at 5 s moves the hide from 7 s to 12 s, and the fade ends at 12.18 s.
    world.preview->card()->model().flash("Copied");

    world.at(11.9);
    EXPECT_TRUE(world.shown());
    world.at(12.2);
    EXPECT_FALSE(world.shown());
}

TEST(CapturePreview, aPointerThatStaysKeepsItUntilTheCloseButton)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));
    world.enter();

    world.at(120);
    EXPECT_TRUE(world.shown());

    world.preview->card()->closeButton()->click();
    world.at(120.2);
    EXPECT_FALSE(world.shown());
}

TEST(CapturePreview, closingDuringTheFadeInLeavesNoLaterHide)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));
    world.at(0.05);

    // The close comes at 0.05 s, before the fade in has reached 0.18 s. Had the first card's hide
    // at 7 s survived it, the second card, shown at 5 s, would be fading or gone at 7.5 s.
    emit world.preview->card()->closeRequested();
    world.at(0.3);
    EXPECT_FALSE(world.shown());

    world.at(5);
    world.preview->show(screenshot("b.png"));
    world.at(7.5);
    EXPECT_TRUE(world.shown()) << "the first card's hide was cancelled; the second has until 12 s";
    world.at(12.2);
    EXPECT_FALSE(world.shown());
}

TEST(CapturePreview, aShowDuringTheFadeOutStaysOnScreen)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));
    world.at(7.1);

    // At 7.1 s the first card is halfway through its fade out, which would end at 7.18 s. The new
    // show has to stop that fade, or its end would hide the second card.
    world.preview->show(screenshot("b.png"));
    world.at(7.5);

    EXPECT_TRUE(world.shown());
    EXPECT_DOUBLE_EQ(world.preview->panel()->windowOpacity(), 1.0);
}

TEST(CapturePreview, aCardReplacedUnderThePointerHidesOnceThePointerIsGone)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));
    world.enter();

    // The new card gets no enter or leave of its own.
    world.at(2);
    world.preview->show(screenshot("b.png"));
    // A new card starts as not hovered even with the pointer on it; the probe finds the pointer
    // within the next half second. After the pointer goes at 20 s the same check starts the seven
    // seconds, which gives a hide between 27.2 and 27.7 s.
    EXPECT_FALSE(world.preview->isHovering());
    world.at(2.5);
    EXPECT_TRUE(world.preview->isHovering()) << "the pointer rests on the new card";
    world.at(20);
    EXPECT_TRUE(world.shown());

    world.pointerOver = false;
    world.at(27.2);
    EXPECT_TRUE(world.shown());
    world.at(27.7);
    EXPECT_FALSE(world.shown());
}

TEST(CapturePreview, theSettingOffShowsNothingAndLeavesACardOnScreenItsTime)
{
    PreviewWorld world;
    world.settings.showCapturePreview = false;
    world.preview->show(screenshot("a.png"));
    EXPECT_FALSE(world.preview->panel()) << "no window is made";

    world.settings.showCapturePreview = true;
    world.preview->show(screenshot("b.png"));
    world.at(4);
    world.settings.showCapturePreview = false;
    world.preview->show(screenshot("c.png"));

    // The refused show of c.png neither replaces the card nor restarts its time: b.png was shown
    // at 0 s and is gone at 7.18 s.
    EXPECT_EQ(world.preview->card()->model().screenshot().fileName, "b.png");
    world.at(7.2);
    EXPECT_FALSE(world.shown()) << "the visible card keeps its time";
}

TEST(CapturePreview, aHideBeforeAnyShowDoesNothing)
{
    PreviewWorld world;

    world.preview->hide();
    world.at(1);

    EXPECT_FALSE(world.preview->panel());
    // A hide without a window must not leave a timer behind that would fire into a later show.
    EXPECT_EQ(world.timers->pending(), 0u);
}

TEST(CapturePreview, aFreshDocumentOpensTheCardWithItsNameAndHidesLikeAScreenshot)
{
    PreviewWorld world;
    Screenshot document = screenshot("scan0042.pdf");
    document.subcategory = QStringLiteral("invoice");
    document.mimeType = QStringLiteral("application/pdf");
    document.category = Screenshot::Category::finance;
    document.suggestedName = QStringLiteral("Acme Invoice 4711.pdf");

    world.preview->show(document);

    ASSERT_TRUE(world.shown());
    // The title comes from the suggested name without its extension, not from the file name
    // scan0042.pdf.
    EXPECT_EQ(world.preview->card()->titleText(), "Acme Invoice 4711");
    world.at(7.2);
    EXPECT_FALSE(world.shown());
}

TEST(CapturePreview, aClickOnTheThumbnailOpensTheScreenshotsAndCloses)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));

    emit world.preview->card()->thumbnail()->clicked();
    world.at(0.4);

    EXPECT_EQ(world.actions.calls, QStringList{"openMainWindow"});
    EXPECT_FALSE(world.shown());
}

TEST(CapturePreview, sitsTwentyInFromTheRightAndBottomOfThePrimaryScreen)
{
    // The position is left + width - panel width - 20, and the same downwards. In the first case
    // 1440 - 402 - 20 = 1018 and 875 - 118 - 20 = 737. The third has a screen left of and above
    // the origin: -1280 + 1280 - 370 - 20 = -390. QRect::right() and bottom() lie one pixel short
    // of these edges, so using them would miss by one.
    const struct
    {
        QRect available;
        QSize panel;
        QPoint position;
    } cases[] = {
        {QRect(0, 0, 1440, 875), QSize(402, 118), QPoint(1018, 737)},
        {QRect(1440, 30, 1920, 1050), QSize(370, 86), QPoint(2970, 974)},
        {QRect(-1280, -200, 1280, 1024), QSize(370, 86), QPoint(-390, 718)},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(CapturePreview::position(entry.available, entry.panel), entry.position);

    PreviewWorld world;
    world.preview->show(screenshot("a.png"));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(world.preview->panel()->pos(), CapturePreview::position(available, world.preview->panel()->size()));
}

}

// The shared preview is a static, destroyed after the application: a card still on screen
// when the program ends must not take the program down with it.
TEST(CapturePreview, aCardStillShownWhenTheProgramEndsLetsItEndCleanly)
{
    // This branch runs in the child: it returns with the card still on screen, so the shared
    // preview meets the program's end that way.
    if (qEnvironmentVariableIsSet("TALLOWIN_CARD_AT_EXIT")) {
        CapturePreview::shared().show(screenshot("left-on-screen.png"));
        ASSERT_TRUE(CapturePreview::shared().isOnScreen());
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TALLOWIN_CARD_AT_EXIT", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=CapturePreview.aCardStillShownWhenTheProgramEndsLetsItEndCleanly"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough, since a filter that matches no test also ends with 0. The
    // filter above has to follow this test's name if it changes.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(CapturePreview, eachIconButtonNamesItselfInATooltipWhileAnotherAppsWindowHasTheFocus)
{
    PreviewWorld world;
    world.preview->show(screenshot("a.png"));
    world.at(0.18);
    ASSERT_TRUE(world.preview->panel()->isVisible());
    // The window the person works in; the card never takes the focus from it.
    QWidget elsewhere;
    elsewhere.show();

    for (QAbstractButton *button : world.preview->card()->actionButtons()) {
        SCOPED_TRACE(button->toolTip().toStdString());
        // The last button's tooltip is taken down first, so the wait below cannot be met by a
        // leftover.
        QToolTip::hideText();
        QTest::mouseMove(button, button->rect().center());
        // The other window is made active after the pointer has reached the button, so the tooltip
        // has to appear while the card's own window is inactive.
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

        EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == button->toolTip(); }, 3000));
    }
    QToolTip::hideText();
}
