/*
 * Checks the manager that ties a tray item to a popover holding one panel. setup() creates all
 * three, and after it a tray click or a direct call opens the popover, with a notification posted
 * just before. The size and position rules are static functions and are checked as tables of
 * numbers. The platform here has no tray, so clicks are emitted as signals and the popover is
 * placed by the pointer. The remaining tests follow the icon's colour, the panel's state between
 * openings and the clean-up when the application quits.
 */
#include "HalvernApp/Views/MenuBar/MenuBarManager.h"

#include "HalvernApp/Platform/DesktopSettings.h"
#include "HalvernApp/Settings/AppAppearance.h"

#include "CapturedLog.h"
#include "SettledPreviews.h"
#include "FakePanelServices.h"
#include "HalvernApp/Views/MenuBar/FilesCard.h"
#include "HalvernApp/Views/MenuBar/MenuBarPopover.h"
#include "HalvernApp/Views/MenuBar/MenuBarView.h"
#include "HalvernApp/Views/MenuRow.h"
#include "HalvernApp/Style/AppPalette.h"

#include "QtPrinters.h"

#include <QApplication>
#include <QHash>
#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Summary = HalvernDatabase::DocumentSummary;

// The manager asks for its services through a callback into panel, so panel is declared first: it
// is built before the manager and destroyed after it.
struct ManagerWorld
{
    PanelWorld panel;
    MenuBarManager manager{[this] { return panel.services(); }};
};

// Runs the event loop until the condition holds, for at most five seconds. It returns false on a
// timeout, so the result has to be asserted.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 5000);
}

// Counts the popover's resizes.
class ResizeCounter : public QObject
{
public:
    int resizes = 0;

protected:
    // Returns false so that the resize still reaches the popover; the filter watches without
    // taking the event.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            ++resizes;
        return false;
    }
};

// Numbers from zero: a count of 2 gives DOC-0 and DOC-1, and a count of 0 an empty list.
QStringList identifiers(int count)
{
    QStringList list;
    for (int index = 0; index < count; ++index)
        list.append(QStringLiteral("DOC-%1").arg(index));
    return list;
}

TEST(MenuBarManager, setsUpItsItemAndAPanelEvenWithoutATray)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "offscreen has no tray";
    ManagerWorld world;
    CapturedLog log;

    world.manager.setup();
    // The second call must change nothing, which the single log line of each kind below confirms.
    world.manager.setup();

    ASSERT_TRUE(world.manager.statusItem());
    EXPECT_EQ(world.manager.statusItem()->toolTip(), "Tallowin");
    // With no context menu set, the secondary button is free to open the panel through the
    // activated signal.
    EXPECT_EQ(world.manager.statusItem()->contextMenu(), nullptr);
    EXPECT_FALSE(world.manager.statusItem()->icon().isNull());
    ASSERT_TRUE(world.manager.popover());
    ASSERT_TRUE(world.manager.panel());
    EXPECT_FALSE(world.manager.isPopoverShown());
    EXPECT_EQ(log.matching("Failed to create status item").size(), 1);
    EXPECT_EQ(log.matching("Menu bar manager initialized").size(), 1);
}

// The shared manager is a static that outlives the application; what it shows must be gone
// by the time the application quits.
TEST(MenuBarManager, letsGoOfItsItemAndOpenPopoverWhenTheApplicationQuits)
{
    ManagerWorld world;
    world.manager.setup();
    world.manager.showPopover();
    ASSERT_TRUE(waitFor([&] { return world.manager.isPopoverShown(); }));
    // These pointers turn null when their objects are deleted, which tells a real deletion from
    // the manager merely forgetting them.
    QPointer<QWidget> popover = world.manager.popover();
    QPointer<QWidget> panel = world.manager.panel();
    QPointer<QSystemTrayIcon> item = world.manager.statusItem();

    // aboutToQuit is a private signal that outside code cannot emit, so it is invoked by name. The
    // direct connection runs the manager's clean-up before the call returns, while the test
    // application itself keeps running.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));

    EXPECT_TRUE(popover.isNull());
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(item.isNull());
    EXPECT_EQ(world.manager.popover(), nullptr);
    EXPECT_EQ(world.manager.statusItem(), nullptr);
    EXPECT_FALSE(world.manager.isPopoverShown());
    world.manager.togglePopover(); // nothing left to open, and no crash
}

TEST(MenuBarManager, doesNothingBeforeSetup)
{
    ManagerWorld world;
    // Watches the notification centre, to show that an opening that cannot happen is not announced
    // either.
    QSignalSpy posts(&world.panel.center, &NotificationCenter::posted);

    world.manager.showPopover();
    world.manager.togglePopover();
    world.manager.updateSizeToFitContent();

    EXPECT_FALSE(world.manager.popover());
    EXPECT_TRUE(posts.isEmpty());
}

TEST(MenuBarManager, eitherButtonOnTheItemOpensAndClosesThePanel)
{
    ManagerWorld world;
    world.manager.setup();
    QSystemTrayIcon *item = world.manager.statusItem();
    // The rows form one sequence on the same item, each starting from the state the last one left.
    // Trigger and Context both toggle, in any mix; the middle button and the double click leave
    // the closed panel closed.
    const struct
    {
        QSystemTrayIcon::ActivationReason reason;
        bool shown;
    } clicks[] = {
        {QSystemTrayIcon::Trigger, true},
        {QSystemTrayIcon::Context, false},
        {QSystemTrayIcon::Context, true},
        {QSystemTrayIcon::Trigger, false},
        {QSystemTrayIcon::MiddleClick, false},
        {QSystemTrayIcon::DoubleClick, false},
    };
    int step = 0;
    for (const auto &click : clicks) {
        // The clicks follow each other at once, so a close made through the item must not hold
        // back the next opening, unlike a close from outside.
        emit item->activated(click.reason);
        EXPECT_EQ(world.manager.isPopoverShown(), click.shown) << "click " << step++;
    }
}

TEST(MenuBarManager, postsOnceBeforeEachOpeningAndNeverWhileOpen)
{
    ManagerWorld world;
    world.manager.setup();
    // Holds whether the popover was showing at the moment of each post. The value false proves
    // that the post comes before the opening, and the list's length counts the openings.
    QList<bool> shownAtPost;
    QObject::connect(&world.panel.center, &NotificationCenter::posted, [&](const QString &name) {
        if (name == Notifications::menuBarWillOpen)
            shownAtPost.append(world.manager.isPopoverShown());
    });

    world.manager.togglePopover();
    EXPECT_EQ(shownAtPost, QList<bool>{false});
    world.manager.showPopover();
    EXPECT_EQ(shownAtPost, QList<bool>{false}) << "showPopover while open posts nothing";
    world.manager.togglePopover();
    EXPECT_FALSE(world.manager.isPopoverShown());
    EXPECT_EQ(shownAtPost.size(), 1) << "closing posts nothing";

    world.manager.showPopover();
    EXPECT_TRUE(world.manager.isPopoverShown());
    EXPECT_EQ(shownAtPost, (QList<bool>{false, false}));
}

TEST(MenuBarManager, bothWaysOfOpeningMakeThePanelActive)
{
    for (bool byLink : {false, true}) {
        // Each way of opening gets a world of its own, so the second pass starts with a closed
        // popover and no memory of the first.
        ManagerWorld world;
        world.manager.setup();

        if (byLink)
            world.manager.showPopover();
        else
            world.manager.togglePopover();

        // Being shown is not enough: the popover must also become the application's active popup,
        // which may take a few turns of the event loop.
        EXPECT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == world.manager.popover(); }))
            << (byLink ? "link" : "click");
        world.manager.popover()->closePopover();
    }
}

// By the time the tray reports its click the popover is already closed, so a plain toggle would
// open it again. The manager has to remember the recent close and swallow that one click.
TEST(MenuBarManager, theClickOnTheItemThatClosedThePanelFromOutsideDoesNotReopenIt)
{
    ManagerWorld world;
    world.manager.setup();
    world.manager.togglePopover();

    // A press outside a popup closes it before the tray reports its click.
    world.manager.popover()->close();
    world.manager.togglePopover();
    EXPECT_FALSE(world.manager.isPopoverShown());

    // Past the time within which a tray click is taken as the one that closed the popup.
    QTest::qWait(350);
    world.manager.togglePopover();
    EXPECT_TRUE(world.manager.isPopoverShown()) << "a later click opens it again";
}

TEST(MenuBarManager, fitsThePopoverToThePanelUpToItsLimit)
{
    // Heights are rounded up, so 300.2 becomes 301, and then capped at 560. A fitted height of 40
    // or less is not taken as a real size and gives nullopt, as does one equal to the current
    // height; 40.5 is enough and becomes 41. The width stays as it is.
    const QSize current(280, 300);
    const struct
    {
        qreal fitted;
        std::optional<QSize> size;
    } cases[] = {
        {300.2, QSize(280, 301)},
        {612, QSize(280, 560)},
        {560.4, QSize(280, 560)},
        {40, std::nullopt},
        {12, std::nullopt},
        {40.5, QSize(280, 41)},
        {300, std::nullopt},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(MenuBarManager::fittedSize(entry.fitted, current), entry.size) << entry.fitted;
}

TEST(MenuBarManager, setsTheSizeOnceForUnchangedContent)
{
    ManagerWorld world;
    world.manager.setup();
    ResizeCounter counter;
    world.manager.popover()->installEventFilter(&counter);
    // The first load may still change the panel's height, so it is allowed to settle before the
    // counting starts.
    world.panel.library->setSummary(Summary{3, 0, 1});
    world.manager.panel()->model().loadData();
    ASSERT_TRUE(waitFor([&] { return !world.manager.panel()->model().isLoading(); }));
    QApplication::processEvents();
    counter.resizes = 0;
    // The same counts are non-zero as before, so the panel shows other numbers at the same height
    // and the popover has no reason to resize.
    world.panel.library->setSummary(Summary{5, 0, 2});
    world.manager.panel()->model().loadData();
    ASSERT_TRUE(waitFor([&] { return !world.manager.panel()->model().isLoading(); }));
    QApplication::processEvents();
    EXPECT_EQ(counter.resizes, 0) << "new counts, same height";

    world.manager.updateSizeToFitContent();
    world.manager.updateSizeToFitContent();

    EXPECT_EQ(counter.resizes, 0);
    EXPECT_EQ(world.manager.popover()->contentSize(), QSize(280, world.manager.panel()->sizeHint().height()));
}

TEST(MenuBarManager, aPanelTallerThanTheLimitScrollsAndKeepsItsWidth)
{
    ManagerWorld world;
    world.manager.setup();
    MenuBarView *panel = world.manager.panel();
    auto *tall = new QWidget;
    tall->setFixedSize(200, 500);
    // The layout makes the widget a child of the panel, which then owns and deletes it. At 500
    // pixels it takes the panel past the 560 limit together with the panel's own rows.
    panel->layout()->addWidget(tall);

    world.manager.updateSizeToFitContent();
    world.manager.showPopover();
    QApplication::processEvents();

    QScrollArea *scroller = world.manager.popover()->scrollArea();
    EXPECT_EQ(scroller->viewport()->height(), 560);
    EXPECT_EQ(panel->width(), 280);
    EXPECT_GE(scroller->viewport()->width(), 280) << "the scroll bar takes no room from the panel";
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    EXPECT_GT(panel->height(), 700);
    // The scroll range is the part that does not fit: a panel 760 high in a 560 viewport would
    // scroll by 200.
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), panel->height() - 560);
}

TEST(MenuBarManager, placesThePopoverByItsTrayItemOrThePointer)
{
    const QRect screen(0, 0, 1440, 900);
    const QSize size(280, 400);
    // The popover is centred on the item and kept 4 pixels off it. An item at x 1000, 24 wide, has
    // its centre at 1011, and less half of 280 that gives 871; below a top bar y is 24 + 4 = 28,
    // above a bottom one 876 - 4 - 400 = 472. The pointer counts as an item one pixel high, so 300
    // gives 305. The result is then held inside the area, with the top left corner winning if the
    // popover is too large.
    const struct
    {
        const char *name;
        std::optional<QRect> item;
        QPoint pointer;
        QRect area;
        QPoint position;
    } cases[] = {
        {"item in a top bar", QRect(1000, 0, 24, 24), {}, screen, QPoint(871, 28)},
        {"item in a bottom bar", QRect(1000, 876, 24, 24), {}, screen, QPoint(871, 472)},
        {"item at the right edge", QRect(1420, 0, 20, 24), {}, screen, QPoint(1160, 28)},
        {"item at the left edge", QRect(0, 876, 24, 24), {}, screen, QPoint(0, 472)},
        {"no geometry: at the pointer", std::nullopt, QPoint(600, 300), screen, QPoint(460, 305)},
        {"pointer low on the screen", std::nullopt, QPoint(600, 800), screen, QPoint(460, 396)},
        {"pointer in a corner", std::nullopt, QPoint(1439, 10), screen, QPoint(1160, 15)},
        {"second screen to the right", QRect(2000, 0, 24, 24), {}, QRect(1440, 30, 1920, 1050), QPoint(1871, 30)},
        {"popover taller than the screen", std::nullopt, QPoint(100, 100), QRect(0, 0, 800, 300), QPoint(0, 0)},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(MenuBarManager::popoverPosition(entry.item, entry.pointer, entry.area, size), entry.position)
            << entry.name;
    }
}

TEST(MenuBarManager, opensAtThePointerWhenTheTrayTellsNoItemPosition)
{
    ManagerWorld world;
    world.manager.setup();
    // An invalid or an empty rectangle both count as no position, and either one sends the popover
    // to the pointer.
    ASSERT_FALSE(world.manager.statusItem()->geometry().isValid() && !world.manager.statusItem()->geometry().isEmpty())
        << "offscreen, the tray tells no position";
    const QPoint pointer(400, 150);
    QCursor::setPos(pointer);
    // Makes sure the platform really moved the pointer, since the checks below measure from it.
    ASSERT_EQ(QCursor::pos(), pointer);

    world.manager.showPopover();
    ASSERT_TRUE(waitFor([&] { return world.manager.isPopoverShown(); }));

    const QRect frame = world.manager.popover()->geometry();
    // One pixel of slack, because the centre of a rectangle with an even width is rounded to a
    // whole pixel.
    EXPECT_LE(std::abs(frame.center().x() - pointer.x()), 1) << "centred on the pointer";
    EXPECT_GT(frame.top(), pointer.y()) << "below the pointer, in the screen's upper half";
    EXPECT_LE(frame.top(), pointer.y() + 10);
    world.manager.popover()->closePopover();
}

// The colour of the icon's fully drawn pixels.
// The colour most of the icon's opaque pixels have: the mark's, not its ring's.
QColor iconColour(const QIcon &icon)
{
    // Converted to a format whose colours are not multiplied by alpha, so pixel values can be
    // compared with palette colours.
    const QImage image = icon.pixmap(QSize(18, 18)).toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Smoothed edges are partly transparent and would add blends to the count, so they are
            // skipped.
            if (pixel.alpha() == 255)
                ++counts[pixel.rgba()];
        }
    }
    QRgb most = 0;
    int seen = 0;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        if (count.value() > seen) {
            seen = count.value();
            most = count.key();
        }
    }
    // An icon without a single opaque pixel gives an invalid colour, which equals no palette
    // colour and so fails the comparison.
    return seen ? QColor::fromRgba(most) : QColor();
}

TEST(MenuBarManager, drawsTheTrayIconInTheDesktopsTextColourAndFollowsItsSwitch)
{
    const QPalette before = QApplication::palette();
    const QPalette light = AppPalette::palette(AppPalette::Appearance::light);
    const QPalette dark = AppPalette::palette(AppPalette::Appearance::dark);
    // If both themes had the same text colour, the checks below could not tell them apart. It
    // stands before any global state is changed, so stopping here leaves nothing to restore.
    ASSERT_NE(light.color(QPalette::WindowText), dark.color(QPalette::WindowText));
    std::optional<AppPalette::Appearance> desktop = AppPalette::Appearance::light;
    // The function reads the local variable by reference, so the test can switch the desktop later
    // by assigning to it.
    AppAppearance::setDesktopScheme([&desktop] { return desktop; });
    QApplication::setPalette(light);
    ManagerWorld world;
    world.manager.setup();

    EXPECT_EQ(iconColour(world.manager.statusItem()->icon()), light.color(QPalette::WindowText)) << "light";

    // Changes the application's palette alone. The tray belongs to the desktop, so the icon must
    // not take its colour from here.
    QApplication::setPalette(dark);
    EXPECT_EQ(iconColour(world.manager.statusItem()->icon()), light.color(QPalette::WindowText))
        << "the app's own dark theme leaves the desktop's tray light";

    desktop = AppPalette::Appearance::dark;
    // Assigning the variable tells nobody; this signal is what makes the manager draw the icon
    // again.
    emit DesktopSettings::shared().colorSchemeChanged();
    EXPECT_EQ(iconColour(world.manager.statusItem()->icon()), dark.color(QPalette::WindowText))
        << "after the desktop's switch";
    EXPECT_TRUE(world.manager.statusItem()->icon().isMask()) << "a desktop may still tint it";

    // The scheme function is shared by the whole process and still refers to a local of this test,
    // so it has to be replaced before returning. The palette is put back for the tests that
    // follow.
    AppAppearance::setDesktopScheme([] { return std::nullopt; });
    QApplication::setPalette(before);
}

TEST(MenuBarManager, keepsOnePanelWhoseFiledStateOutlivesClosing)
{
    ManagerWorld world;
    world.panel.library->setSummary(Summary{1, 0, 0});
    // The one proposed identifier matches the summary's count of one and is what fileAll() has to
    // file.
    world.panel.library->proposed = identifiers(1);
    world.manager.setup();
    world.manager.togglePopover();
    MenuBarView *panel = world.manager.panel();
    panel->model().fileAll();
    ASSERT_TRUE(waitFor([&] { return !panel->model().filing(); }));

    // Closes the popover and opens it again. The reload that may follow must not wipe the filed
    // state.
    world.manager.togglePopover();
    world.manager.togglePopover();
    ASSERT_TRUE(waitFor([&] { return !panel->model().isLoading(); }));

    // The same panel object is reused, which is how the result and its undo button can outlast the
    // closing.
    EXPECT_EQ(world.manager.panel(), panel);
    EXPECT_EQ(panel->filesCard()->statusSymbol(), "checkmark.circle.fill");
    EXPECT_TRUE(waitFor([&] { return panel->filesCard()->statusText() == "Filed 1 file"; }));
    EXPECT_TRUE(panel->filesCard()->undoButton());
}

TEST(MenuBarManager, aRowClosesThePanelBeforeItsWindowOpens)
{
    ManagerWorld world;
    world.manager.setup();
    world.manager.showPopover();
    QList<bool> shownAtCall;
    // Runs at the moment the row's action is called and notes whether the popover still shows. The
    // value false means it was closed first, so it cannot lie over the window being opened.
    world.panel.actions.onCall = [&](const QString &) { shownAtCall.append(world.manager.isPopoverShown()); };

    // The row at index 3 is the one that opens the settings, as the recorded call confirms; a
    // change in the order of the rows has to be followed here.
    QTest::mouseClick(world.manager.panel()->commandRows().at(3), Qt::LeftButton);

    EXPECT_EQ(world.panel.actions.calls, QStringList{"openSettings"});
    EXPECT_EQ(shownAtCall, QList<bool>{false});
}

}
