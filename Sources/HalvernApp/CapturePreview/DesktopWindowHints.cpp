/*
 * Talks to the X server over Qt's own connection to find out whether a compositor is running and
 * to set a window's desktop property. Both functions first ask for that connection and give up
 * when there is none.
 */
#include "HalvernApp/CapturePreview/DesktopWindowHints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer, and creates the atom if it does not exist yet. A failed request
// gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb replies are allocated with malloc and belong to the caller; freeing null does nothing.
    std::free(reply);
    return found;
}

}

namespace DesktopWindowHints {

bool compositing()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    // The compositor of screen 0 owns this selection (EWMH).
    const xcb_atom_t selection = atom(connection, "_NET_WM_CM_S0");
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool found = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return found;
}

void showOnEveryWorkspace(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window)
        return;
    // winId creates the native window if there is none yet, so the property can be set before the
    // window is shown.
    const auto id = xcb_window_t(window->winId());
    // 0xFFFFFFFF: every desktop, read by the window manager when the window is mapped.
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    // xcb buffers requests, so without the flush the property might reach the server too late.
    xcb_flush(connection);
}

}
