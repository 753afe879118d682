#pragma once

// What the desktop tells of the window in front: the app's stand-in for the platform's front
// application and its focused window's accessibility title. The Linux reader asks the X
// server (X11FrontWindowReader); tests script one. A reader may be asked from any thread.

#include <QString>

#include <optional>

struct FrontWindow
{
    QString windowInstance;           // first string of WM_CLASS ("code", "xterm")
    QString windowClass;              // second string of WM_CLASS ("Code", "XTerm")
    std::optional<QString> desktopId; // the desktop file naming the app ("org.gnome.Terminal")
    std::optional<QString> appName;   // that desktop file's name, else the window class
    std::optional<QString> title;     // _NET_WM_NAME, else WM_NAME
    std::optional<qint32> pid;        // _NET_WM_PID
    quint32 displayId = 0;            // the primary output, 0 when none is known

    bool operator==(const FrontWindow &) const = default;
};

class FrontWindowReader
{
public:
    virtual ~FrontWindowReader() = default;
    // None without a display, without a window in front, or when it closed during the read.
    virtual std::optional<FrontWindow> read() = 0;
};
