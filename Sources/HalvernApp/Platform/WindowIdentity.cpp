#include "WindowIdentity.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

namespace WindowIdentity {

void apply(QWidget *window)
{
    // The offscreen platform answers as an X11 application too, without a connection.
    if (!window || QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // Instance and class, each ending in a zero byte (ICCCM 4.1.2.5).
    QByteArray value = QByteArray(desktopId) + '\0' + QByteArray(desktopId) + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, uint32_t(value.size()), value.constData());
    xcb_flush(connection);
}

}
