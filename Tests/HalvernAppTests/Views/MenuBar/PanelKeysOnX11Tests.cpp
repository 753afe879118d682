// The tray panel's key hints on a real X server: a hint is shown only where its key reaches
// the open panel. The app side runs in a child process of this same program on that display
// (the tests' own process draws offscreen); this side may hold the keyboard first, as a
// tray host busy with the click that opened the panel does.

#include "HalvernApp/Views/MenuBar/MenuBarManager.h"
#include "HalvernApp/Views/MenuBar/MenuBarView.h"
#include "HalvernApp/Views/MenuRow.h"

#include "FakePanelServices.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const char *const childVariable = "TALLOWIN_PANEL_KEYS_CHILD";

// The app's side, in the child: opens the panel and tells how many of its keys it shows.
class PanelChild : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(childVariable))
            return;
        PanelWorld world;
        MenuBarManager manager([&] { return world.services(); });
        manager.setup();
        manager.showPopover();
        const bool opened = QTest::qWaitFor([&] { return manager.isPopoverShown(); }, 10'000);
        int keys = 0;
        int shown = 0;
        for (const MenuRow *row : manager.panel()->findChildren<MenuRow *>()) {
            keys += row->shortcut() ? 1 : 0;
            shown += row->shortcutShown() ? 1 : 0;
        }
        std::printf("panel opened: %d, keys: %d, shown: %d\n", int(opened), keys, shown);
        std::fflush(stdout);
        // Leave before the tests run; the application's teardown is not under test here.
        _exit(opened ? EXIT_SUCCESS : EXIT_FAILURE);
    }
};

const auto *const panelChild = ::testing::AddGlobalTestEnvironment(new PanelChild);

}

TEST(PanelKeysOnX11, thePanelNamesItsKeysOnlyWhenItHoldsTheKeyboard)
{
    XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb is installed by scripts/setup";
    struct Case
    {
        const char *name;
        bool keyboardHeldElsewhere;
        bool hintsShown;
    };
    const Case cases[] = {
        {"the keyboard free", false, true},
        {"another client holding the keyboard", true, false},
    };
    // The X server starts over when its last client leaves: this one stays between the cases.
    xcb_connection_t *keeper = xcb_connect(server.display().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(keeper), 0);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        xcb_connection_t *other = xcb_connect(server.display().constData(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(other), 0);
        if (test.keyboardHeldElsewhere) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
            xcb_grab_keyboard_reply_t *grab = xcb_grab_keyboard_reply(
                other, xcb_grab_keyboard(other, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr);
            ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
            std::free(grab);
        }
        TestFolder folder;
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childVariable, "1");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", QString::fromLatin1(server.display()));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PanelKeysOnX11.*"});
        ASSERT_TRUE(app.waitForFinished(30'000));
        const QString output = QString::fromUtf8(app.readAllStandardOutput());
        xcb_disconnect(other);

        const QRegularExpressionMatch said
            = QRegularExpression(QStringLiteral("panel opened: 1, keys: (\\d+), shown: (\\d+)")).match(output);
        ASSERT_TRUE(said.hasMatch()) << output.toStdString();
        ASSERT_GT(said.captured(1).toInt(), 0);
        EXPECT_EQ(said.captured(2).toInt(), test.hintsShown ? said.captured(1).toInt() : 0);
    }
    xcb_disconnect(keeper);
}
