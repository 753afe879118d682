#include "HalvernApp/Platform/WindowIdentity.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

namespace WindowIdentity {

namespace {

class EveryWindow : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window's Show comes before the desktop maps it, while its class can still count.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && !widget->property(markedProperty).toBool()) {
                widget->setProperty(markedProperty, true);
                apply(widget);
            }
        }
        return false;
    }

    static constexpr char markedProperty[] = "tallowinWindowClass";
};

}

void applyToEveryWindow()
{
    if (QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return;
    qApp->installEventFilter(new EveryWindow(qApp));
}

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
