#pragma once

// Names an app window to the desktop as the app its desktop entry starts, so taskbars and
// window switchers group its windows under the entry's name and icon: on X11 the window's
// WM_CLASS becomes "tallowin" for both its instance and its class (Qt's class would be the
// application name, "Tallowin", which matches no desktop file id); on Wayland the
// application's desktop file name is its app id already. UI thread.

#include <QByteArray>

class QWidget;

namespace WindowIdentity {

// The desktop entry's id, without ".desktop": the app id and the X11 window class.
inline constexpr char desktopId[] = "tallowin";

// Marks the window, before it is first shown.
void apply(QWidget *window);
// From now on marks every top-level window as it is shown (dialogs, menus of their own,
// the tray panel), so none is grouped apart from the rest.
void applyToEveryWindow();

}
