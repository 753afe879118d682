/*
 * Checks what the reader reports about the active window of an X11 display. Each test starts its
 * own Xvfb server, and a Desktop connects to it as an ordinary client, makes windows and sets the
 * properties that applications and a window manager would set. The reader has a connection of its
 * own, so sync() must come after the last change and before read().
 */
#include "HalvernCore/Platform/X11FrontWindowReader.h"

#include "QtPrinters.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"


#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Makes windows and sets their properties with plain xcb calls.
class Desktop
{
public:
    explicit Desktop(const QByteArray &display)
        : m_connection(xcb_connect(display.constData(), nullptr))
    {
        // Takes the root window of the first screen. The active window is announced as a property
        // on it.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Desktop() { xcb_disconnect(m_connection); }

    // The window is never mapped. It only has to exist and carry properties for the reader to
    // find.
    xcb_window_t makeWindow()
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    }
    void destroy(xcb_window_t window) { xcb_destroy_window(m_connection, window); }

    // Format 8 with an explicit size, so a value with NUL bytes inside it, as WM_CLASS has,
    // arrives whole.
    void setText(xcb_window_t window, const char *property, const char *type, const QByteArray &value)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type), 8,
                            uint32_t(value.size()), value.constData());
    }
    void setNumber(xcb_window_t window, const char *property, const char *type, uint32_t value)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type), 32, 1, &value);
    }
    // Does the window manager's part, as none is started on these servers.
    void activate(xcb_window_t window) { setNumber(m_root, "_NET_ACTIVE_WINDOW", "WINDOW", window); }
    // The server answers a connection's requests in order, so once this reply is here the earlier
    // changes have been carried out. The focus itself is of no interest, and the reply is freed at
    // once.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    // The 0 lets the server create an atom it does not know yet. The reply is allocated by xcb and
    // has to be freed here.
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
                                            nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

}

TEST(X11FrontWindowReader, readsTheActiveWindow)
{
    // Declared before the desktop and the reader, so the server is the last of the three to go.
    XvfbServer server("640x480x24");
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb is installed by scripts/setup";
    Desktop desktop(server.display());
    TestFolder applications;
    applications.write("org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Example Editor\n");
    // The action group comes first with a Name of its own, so taking the first Name in the file
    // would give "Other". The file name does not match the window class either, which leaves
    // StartupWMClass as the link.
    applications.write("debian-xterm.desktop", "[Desktop Action New]\nName=Other\n[Desktop Entry]\nName=XTerm\n"
                                               "StartupWMClass=XTerm\n");
    X11FrontWindowReader reader(server.display(), {applications.path()});

    const xcb_window_t editor = desktop.makeWindow();
    desktop.setText(editor, "_NET_WM_NAME", "UTF8_STRING", QString("main.c \u2014 MyApp").toUtf8());
    desktop.setNumber(editor, "_NET_WM_PID", "CARDINAL", 4242);
    // WM_CLASS is two NUL-terminated strings, instance and then class. The size 10 is 4+1+4+1, and
    // without it the value would end after "code".
    desktop.setText(editor, "WM_CLASS", "STRING", QByteArray("code\0Code\0", 10));
    // Names the desktop file without its suffix. The class "Code" matches neither of the two
    // files, so the entry has to be found through this property.
    desktop.setText(editor, "_GTK_APPLICATION_ID", "UTF8_STRING", "org.example.Editor");
    desktop.activate(editor);
    desktop.sync();

    const auto window = reader.read();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, QString("main.c \u2014 MyApp"));
    EXPECT_EQ(window->pid, 4242);
    EXPECT_EQ(window->windowInstance, "code");
    EXPECT_EQ(window->windowClass, "Code");
    EXPECT_EQ(window->desktopId, "org.example.Editor");
    EXPECT_EQ(window->appName, "Example Editor");

    // A plain window: WM_NAME only, the desktop file found by its window class.
    const xcb_window_t terminal = desktop.makeWindow();
    desktop.setText(terminal, "WM_NAME", "STRING", "user@host: ~");
    desktop.setText(terminal, "WM_CLASS", "STRING", QByteArray("xterm\0XTerm\0", 12));
    desktop.activate(terminal);
    desktop.sync();

    const auto plain = reader.read();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->title, "user@host: ~");
    EXPECT_FALSE(plain->pid);
    EXPECT_EQ(plain->desktopId, "debian-xterm");
    EXPECT_EQ(plain->appName, "XTerm");
}

TEST(X11FrontWindowReader, findsNothingWithoutAWindowInFront)
{
    XvfbServer server("640x480x24");
    ASSERT_FALSE(server.display().isEmpty());
    Desktop desktop(server.display());
    X11FrontWindowReader reader(server.display());
    EXPECT_FALSE(reader.read()) << "no _NET_ACTIVE_WINDOW";

    const xcb_window_t closed = desktop.makeWindow();
    // The property is not cleared when the window goes, so the reader is given the id of a window
    // that no longer exists.
    desktop.activate(closed);
    desktop.destroy(closed);
    desktop.sync();
    EXPECT_FALSE(reader.read()) << "the window in front closed";

    EXPECT_FALSE(X11FrontWindowReader(":4711").read()) << "no server there";
}
