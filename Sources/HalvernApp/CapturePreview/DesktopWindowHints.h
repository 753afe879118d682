#pragma once

// What the capture preview asks of an X11 desktop that Qt has no words for: whether a
// compositor runs (without one a translucent window shows black where it is clear), and
// keeping a window on every workspace. Elsewhere (Wayland, offscreen) both say no and do
// nothing. UI thread.

class QWidget;

namespace DesktopWindowHints {

bool compositing();
// Marks the window, before it is mapped, as shown on every workspace (_NET_WM_DESKTOP).
void showOnEveryWorkspace(QWidget *window);

}
