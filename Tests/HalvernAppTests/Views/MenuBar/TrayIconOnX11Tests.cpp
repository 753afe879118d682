// The tray item on a real X server: a small tray host of the test's own owns the
// system-tray selection and docks the icon the app asks it to take, as a desktop's panel
// does; a click on the docked icon must open the panel. The app side runs in a child
// process of this same program on that display (the tests' own process draws offscreen).

#include "HalvernApp/Views/MenuBar/MenuBarManager.h"

#include "FakePanelServices.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const char *const childVariable = "TALLOWIN_TRAY_CHILD";

// The app's side, in the child: the tray item over fakes, until a click opens the panel.
class TrayChild : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(childVariable))
            return;
        PanelWorld world;
        MenuBarManager manager([&] { return world.services(); });
        manager.setup();
        std::fprintf(stderr, "tray available: %d\n", int(QSystemTrayIcon::isSystemTrayAvailable()));
        const bool opened = QTest::qWaitFor([&] { return manager.isPopoverShown(); }, 20'000);
        std::fprintf(stderr, "panel opened: %d\n", int(opened));
        std::fflush(stderr);
        // Leave before the tests run; the application's teardown is not under test here.
        _exit(opened ? EXIT_SUCCESS : EXIT_FAILURE);
    }
};

const auto *const trayChild = ::testing::AddGlobalTestEnvironment(new TrayChild);

// The desktop's side: a tray window that owns "_NET_SYSTEM_TRAY_S0" and docks icons.
class TrayHost
{
public:
    explicit TrayHost(const QByteArray &display)
        : m_connection(xcb_connect(display.constData(), nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_tray = xcb_generate_id(m_connection);
        const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_tray, m_root, 0, 0, 200, 30, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(m_connection, m_tray);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(m_connection, m_tray, selection, XCB_CURRENT_TIME);

        // Tells clients already running that a tray is there.
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = m_root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = m_tray;
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&manager));
        xcb_flush(m_connection);
    }
    ~TrayHost() { xcb_disconnect(m_connection); }

    // Handles what has arrived: dock requests and the docked icon's mapping.
    void pump()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            switch (event->response_type & ~0x80) {
            case XCB_CLIENT_MESSAGE: {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                constexpr uint32_t requestDock = 0;
                if (message->type == m_opcode && message->data.data32[1] == requestDock)
                    dock(message->data.data32[2]);
                break;
            }
            case XCB_MAP_NOTIFY: {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (m_icon != XCB_WINDOW_NONE && map->window == m_icon)
                    m_iconMapped = true;
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
    }

    bool iconShown() const { return m_iconMapped; }
    xcb_window_t tray() const { return m_tray; }

    // The window the icon lay in when it was clicked.
    xcb_window_t parentAtClick() const { return m_parentAtClick; }

    // A left click in the middle of the icon, delivered to the application that made it.
    void clickIcon()
    {
        m_parentAtClick = parentOf(m_icon);
        for (uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
            xcb_button_press_event_t button{};
            button.response_type = type;
            button.detail = 1;
            button.time = XCB_CURRENT_TIME;
            button.root = m_root;
            button.event = m_icon;
            button.child = XCB_WINDOW_NONE;
            button.root_x = button.event_x = 11;
            button.root_y = button.event_y = 11;
            button.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            button.same_screen = 1;
            xcb_send_event(m_connection, 0, button.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&button));
        }
        xcb_flush(m_connection);
    }

private:
    xcb_window_t parentOf(xcb_window_t window)
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
        return parent;
    }

    void dock(xcb_window_t icon)
    {
        m_icon = icon;
        xcb_reparent_window(m_connection, icon, m_tray, 0, 0);
        const uint32_t size[] = {22, 22};
        xcb_configure_window(m_connection, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(m_connection, icon);
        xcb_flush(m_connection);
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_tray = XCB_WINDOW_NONE;
    xcb_atom_t m_opcode = XCB_ATOM_NONE;
    xcb_window_t m_icon = XCB_WINDOW_NONE;
    bool m_iconMapped = false;
    xcb_window_t m_parentAtClick = XCB_WINDOW_NONE;
};

TEST(TrayIconOnX11, docksItsIconInTheTrayAndAClickOnItOpensThePanel)
{
    XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb is installed by scripts/setup";
    TrayHost host(server.display());
    TestFolder folder;

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, "1");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", QString::fromLatin1(server.display()));
    // No session bus, so Qt takes the X11 tray rather than a StatusNotifier host.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TrayIconOnX11.*"});
    ASSERT_TRUE(app.waitForStarted(10'000));

    QElapsedTimer clock;
    clock.start();
    qint64 lastClick = -1'000'000;
    while (app.state() != QProcess::NotRunning && clock.elapsed() < 25'000) {
        host.pump();
        if (host.iconShown() && clock.elapsed() - lastClick > 1000) {
            host.clickIcon();
            lastClick = clock.elapsed();
        }
        app.waitForFinished(20);
    }
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished(5000);
    }

    ASSERT_TRUE(host.iconShown()) << "the app asked the tray to dock its icon";
    EXPECT_EQ(host.parentAtClick(), host.tray()) << "the icon lay in the tray";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), EXIT_SUCCESS) << "the click opened the panel";
}

}
