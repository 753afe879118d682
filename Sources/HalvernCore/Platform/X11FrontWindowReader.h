#pragma once

// The window in front on an X11 desktop, through EWMH: _NET_ACTIVE_WINDOW of the root, the
// window's _NET_WM_NAME (else WM_NAME), _NET_WM_PID and WM_CLASS, the desktop file it names
// (_GTK_APPLICATION_ID, else a desktop file whose StartupWMClass or name is the window class)
// and the primary RandR output as the display. Each read opens a connection of its own, so a
// broken server costs one empty read and any thread may read. On Wayland without X, or with
// no window in front, there is nothing to read.

#include "HalvernCore/Platform/FrontWindowReader.h"

#include <QByteArray>
#include <QStringList>

class X11FrontWindowReader : public FrontWindowReader
{
public:
    // The display to ask ("" for $DISPLAY) and the folders holding desktop files (none: the
    // desktop's applications folders).
    explicit X11FrontWindowReader(QByteArray display = {}, QStringList applicationFolders = {});

    std::optional<FrontWindow> read() override;

private:
    QByteArray m_display;
    QStringList m_applicationFolders;
};
