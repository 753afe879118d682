#include "HalvernApp/Platform/TrayColours.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace TrayColours {

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

}

std::optional<QColor> foreground()
{
    // The offscreen platform answers as an X11 application too, without a connection.
    if (QGuiApplication::platformName() != QLatin1StringView("xcb"))
        return std::nullopt;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    return foreground(connection, 0);
}

std::optional<QColor> foreground(xcb_connection_t *connection, int screen)
{
    // Atoms that no client made yet mean no tray has ever said anything.
    const xcb_atom_t selection = atom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
    const xcb_atom_t colours = atom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colours == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_selection_owner_reply_t *owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t tray = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    if (tray == XCB_WINDOW_NONE)
        return std::nullopt;
    // Twelve cardinals, red, green and blue in 16 bits each of the foreground, then of the
    // error, warning and success colours: the first three are ours.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, tray, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr);
    std::optional<QColor> found;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= int(3 * sizeof(uint32_t))) {
        uint32_t rgb[3];
        std::memcpy(rgb, xcb_get_property_value(reply), sizeof(rgb));
        found = QColor::fromRgba64(quint16(rgb[0] & 0xFFFF), quint16(rgb[1] & 0xFFFF), quint16(rgb[2] & 0xFFFF));
    }
    std::free(reply);
    return found;
}

}
