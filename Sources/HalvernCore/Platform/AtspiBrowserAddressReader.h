#pragma once

// The address of a browser window through AT-SPI, the desktop's accessibility bus (the one
// screen readers use). It finds the accessibility bus through the session bus (org.a11y.Bus),
// the window's program on it by process id, that program's active frame, and in it the
// address: the URI of the document on show, else the text of the address entry in a tool bar
// (Firefox's navigation bar, the Chromium family's omnibox). Each read opens private
// connections of its own with plain libdbus and bounds every call by the deadline, so a hung
// browser or bus costs at most the budget and never touches the app's own D-Bus connections.

#include "HalvernCore/Platform/BrowserAddressReader.h"

#include <QByteArray>

class AtspiBrowserAddressReader : public BrowserAddressReader
{
public:
    // The session bus to ask for the accessibility bus ("" for $DBUS_SESSION_BUS_ADDRESS) and
    // the accessibility bus itself ("" for $AT_SPI_BUS_ADDRESS, else what the session bus says).
    explicit AtspiBrowserAddressReader(QByteArray sessionBus = {}, QByteArray accessibilityBus = {});

    std::optional<QString> read(const FrontWindow &window, Deadline deadline) override;
    Accessibility accessibility(Deadline deadline) override;

private:
    QByteArray m_sessionBus;
    QByteArray m_accessibilityBus;
};
