// The capture preview on a real X server: shown while another window of the app has the
// keyboard, it appears at the bottom right of the screen, on every workspace, and leaves the
// focus where it was; and after a label chosen from its menu it hides once the pointer has
// gone. The app side runs in a child process of this same program on that display (the
// tests' own process draws offscreen).

#include "HalvernApp/Views/CapturePreview/CapturePreview.h"

#include "HalvernApp/CapturePreview/DesktopWindowHints.h"
#include "PreviewFixtures.h"
#include "TestEnvironment.h"
#include "HalvernApp/Views/CapturePreview/CapturePanel.h"
#include "HalvernApp/Views/CapturePreview/CapturePreviewCard.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char *const childVariable = "TALLOWIN_PREVIEW_CHILD";

xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t inputFocus()
{
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return focus;
}

std::optional<uint32_t> desktopOf(xcb_window_t window)
{
    const char name[] = "_NET_WM_DESKTOP";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection(), xcb_intern_atom(connection(), 1, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return std::nullopt;
    xcb_get_property_reply_t *property = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::free(atom);
    std::optional<uint32_t> desktop;
    if (property && xcb_get_property_value_length(property) == 4)
        desktop = *static_cast<uint32_t *>(xcb_get_property_value(property));
    std::free(property);
    return desktop;
}

bool check(bool condition, const char *what)
{
    std::fprintf(stderr, "%s: %s\n", what, condition ? "yes" : "NO");
    return condition;
}

// Moves the X pointer, as a person's hand would: the server sends the crossings.
void warpPointer(const QPoint &to)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection())).data;
    xcb_warp_pointer(connection(), XCB_NONE, screen->root, 0, 0, 0, 0, int16_t(to.x()), int16_t(to.y()));
    xcb_flush(connection());
}

// The menu's part, in the child: the pointer rests on the card, its label menu opens and
// stays open past the card's seven seconds, a label is chosen, the pointer goes away.
bool chooseALabelAndLeave(const Screenshot &record)
{
    CapturePreview::Services services = CapturePreview::Services::standard();
    services.settings = [] { return AppSettings(); };
    services.card.relabel = [](const Screenshot &shown, Screenshot::Category label) {
        Screenshot relabelled = shown;
        relabelled.category = label;
        return relabelled;
    };
    CapturePreview preview(std::move(services));
    preview.show(record);
    bool passed = check(preview.panel() && QTest::qWaitForWindowExposed(preview.panel()), "the preview is on screen");
    warpPointer(preview.panel()->frameGeometry().center());
    passed = check(QTest::qWaitFor([&] { return preview.isHovering(); }, 3000), "the card sees the pointer") && passed;

    QToolButton *labelMenu = preview.card()->labelMenuButton();
    bool stayedWhileChoosing = false;
    QTimer::singleShot(8000, labelMenu->menu(), [&] {
        stayedWhileChoosing = preview.isOnScreen() && preview.panel()->windowOpacity() > 0.99;
        labelMenu->menu()->actions().value(6)->trigger();
        labelMenu->menu()->hide();
    });
    labelMenu->showMenu();
    passed = check(stayedWhileChoosing, "the card stays while its menu is open") && passed;
    passed = check(QTest::qWaitFor([&] { return !preview.card()->noteText().isEmpty(); }, 3000), "the label is noted")
        && passed;
    // The pointer rests on the card a moment after the choice, as a hand does.
    QTest::qWait(300);
    warpPointer(QPoint(5, 5));
    QElapsedTimer gone;
    gone.start();
    const bool hidden = QTest::qWaitFor([&] { return !preview.isOnScreen(); }, 12000);
    std::fprintf(stderr, "hidden %lld ms after the pointer went\n", static_cast<long long>(gone.elapsed()));
    passed = check(hidden && gone.elapsed() >= 6500, "the card hides seven seconds after the pointer went") && passed;
    return passed;
}

// The app's side, in the child.
class PreviewChild : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(childVariable))
            return;
        if (qEnvironmentVariable(childVariable) == u"hover") {
            TestFolder folder;
            Screenshot record;
            record.filePath = PreviewFixtures::picture(folder.filePath("shot.png"), QSize(800, 500));
            record.fileName = QStringLiteral("shot.png");
            const bool passed = chooseALabelAndLeave(record);
            std::fflush(stderr);
            QDir(folder.path()).removeRecursively();
            _exit(passed ? EXIT_SUCCESS : EXIT_FAILURE);
        }
        TestFolder folder;
        Screenshot record;
        record.filePath = PreviewFixtures::picture(folder.filePath("shot.png"), QSize(800, 500));
        record.fileName = QStringLiteral("shot.png");

        QWidget front;
        front.setWindowTitle(QStringLiteral("front"));
        front.resize(300, 200);
        front.show();
        front.activateWindow();
        bool passed = check(QTest::qWaitFor([&] { return inputFocus() == xcb_window_t(front.winId()); }, 10'000),
                            "the front window has the keyboard");

        CapturePreview::Services services = CapturePreview::Services::standard();
        services.settings = [] { return AppSettings(); };
        CapturePreview preview(std::move(services));
        preview.show(record);
        passed = check(preview.panel() && QTest::qWaitForWindowExposed(preview.panel()), "the preview is on screen")
            && passed;
        QTest::qWait(400); // ample for the preview to take the keyboard, were it to

        passed = check(inputFocus() == xcb_window_t(front.winId()), "the front window keeps the keyboard") && passed;
        passed = check(QGuiApplication::focusWindow() == front.windowHandle(), "the app's focus stays") && passed;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        passed = check(preview.panel()->pos() == CapturePreview::position(available, preview.panel()->size()),
                       "it sits at the bottom right")
            && passed;
        passed = check(desktopOf(xcb_window_t(preview.panel()->winId())) == 0xFFFFFFFFu, "on every workspace") && passed;
        std::fflush(stderr);
        // _exit skips the destructors, the temporary folder's among them.
        QDir(folder.path()).removeRecursively();
        _exit(passed ? EXIT_SUCCESS : EXIT_FAILURE);
    }
};

const auto *const previewChild = ::testing::AddGlobalTestEnvironment(new PreviewChild);

// Runs the child's side of a scenario on a fresh X server and takes its verdict.
void runChild(const char *scenario)
{
    XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb is installed by scripts/setup";

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, scenario);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", QString::fromLatin1(server.display()));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CapturePreviewOnX11.*"});
    ASSERT_TRUE(app.waitForStarted(10'000));
    if (!app.waitForFinished(30'000)) {
        app.kill();
        app.waitForFinished(5000);
    }

    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), EXIT_SUCCESS) << "see the child's lines above";
}

TEST(CapturePreviewOnX11, appearsWithoutTakingTheFocusFromTheFrontWindow)
{
    runChild("1");
}

TEST(CapturePreviewOnX11, hidesAfterALabelChosenFromItsMenuOnceThePointerWent)
{
    runChild("hover");
}

}
