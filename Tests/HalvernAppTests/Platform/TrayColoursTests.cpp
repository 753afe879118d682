#include "HalvernApp/Platform/TrayColours.h"

#include "QtPrinters.h"
#include "XvfbServer.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// A tray of the test's own on an X display: it owns the tray selection of screen 0 and,
// when given one, states its colours as a desktop's panel may.
class StatedTray
{
public:
    StatedTray(xcb_connection_t *connection, const std::optional<QColor> &foreground)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t tray = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, screen->root, 0, 0, 100, 24, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        if (foreground) {
            const QRgba64 rgb = foreground->rgba64();
            uint32_t colours[12] = {rgb.red(), rgb.green(), rgb.blue()};
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, tray, atom(connection, "_NET_SYSTEM_TRAY_COLORS"),
                                XCB_ATOM_CARDINAL, 32, 12, colours);
        }
        xcb_set_selection_owner(connection, tray, atom(connection, "_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
        xcb_flush(connection);
    }

private:
    static xcb_atom_t atom(xcb_connection_t *connection, const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }
};

}

TEST(TrayColours, readsTheForegroundATrayStatesAndNothingWhereNoneIsStated)
{
    XvfbServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb is installed by scripts/setup";
    struct Case
    {
        const char *name;
        bool tray;
        std::optional<QColor> stated;
    };
    const Case cases[] = {
        {"no tray", false, std::nullopt},
        {"a tray that states nothing", true, std::nullopt},
        {"a light tray", true, QColor(0x20, 0x20, 0x20)},
        {"a dark tray", true, QColor(0xF0, 0xF0, 0xF0)},
    };
    // The X server starts over when its last client leaves: this one stays between the cases.
    xcb_connection_t *keeper = xcb_connect(server.display().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(keeper), 0);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case on a fresh connection: a tray leaves with the connection that owns it.
        xcb_connection_t *connection = xcb_connect(server.display().constData(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        std::optional<StatedTray> tray;
        if (test.tray)
            tray.emplace(connection, test.stated);

        const std::optional<QColor> read = TrayColours::foreground(connection, 0);

        if (test.stated) {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->rgb(), test.stated->rgb());
        } else {
            EXPECT_FALSE(read);
        }
        xcb_disconnect(connection);
    }
    xcb_disconnect(keeper);
}
