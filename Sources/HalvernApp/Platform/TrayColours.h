#pragma once

// The colour the desktop's tray draws its own symbols in, where the tray says: an X11 tray
// (the freedesktop system tray protocol) may put it on its manager window as
// _NET_SYSTEM_TRAY_COLORS. An icon drawn in it shows on the tray's own background, whatever
// the desktop's theme. None where no tray runs, where it does not say, and off X11. UI thread.

#include <QColor>

#include <optional>

struct xcb_connection_t;

namespace TrayColours {

// The foreground colour of the tray of the app's own X display.
std::optional<QColor> foreground();
// The same, of the tray on that screen of the given X connection.
std::optional<QColor> foreground(xcb_connection_t *connection, int screen);

}
