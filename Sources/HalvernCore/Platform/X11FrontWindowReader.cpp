#include "HalvernCore/Platform/X11FrontWindowReader.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <memory>

namespace {

struct Disconnect
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> own(Reply *reply)
{
    return Owned<Reply>(reply, &std::free);
}

struct Property
{
    QByteArray bytes;
    bool windowGone = false;
};

Property readProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t atom, xcb_atom_t type)
{
    xcb_generic_error_t *error = nullptr;
    const auto reply =
        own(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, type, 0, 4096), &error));
    Property property;
    if (error) {
        property.windowGone = error->error_code == XCB_WINDOW;
        std::free(error);
        return property;
    }
    if (reply && reply->format == 8)
        property.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                    xcb_get_property_value_length(reply.get()));
    return property;
}

xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name)
{
    const auto reply =
        own(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

quint32 primaryOutput(xcb_connection_t *connection, xcb_window_t root)
{
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return 0;
    const auto reply = own(
        xcb_randr_get_output_primary_reply(connection, xcb_randr_get_output_primary(connection, root), nullptr));
    return reply ? reply->output : 0;
}

struct DesktopEntry
{
    QString id;
    QString name;
};

// The [Desktop Entry] keys we need of one desktop file.
std::optional<DesktopEntry> readDesktopFile(const QString &path, QString *startupClass)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    DesktopEntry entry{QFileInfo(path).completeBaseName(), {}};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1StringView("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        if (line.startsWith(QLatin1StringView("Name=")))
            entry.name = line.sliced(5);
        else if (startupClass && line.startsWith(QLatin1StringView("StartupWMClass=")))
            *startupClass = line.sliced(15);
    }
    return entry;
}

std::optional<DesktopEntry> desktopEntryFor(const QStringList &folders, const std::optional<QString> &applicationId,
                                            const QString &instance, const QString &windowClass)
{
    if (applicationId) {
        for (const QString &folder : folders) {
            const QString path = folder + u'/' + *applicationId + QLatin1StringView(".desktop");
            if (QFileInfo::exists(path))
                return readDesktopFile(path, nullptr);
        }
        return DesktopEntry{*applicationId, {}};
    }
    if (windowClass.isEmpty() && instance.isEmpty())
        return std::nullopt;
    const auto names = [&](const QString &text) {
        return (!windowClass.isEmpty() && text.compare(windowClass, Qt::CaseInsensitive) == 0)
               || (!instance.isEmpty() && text.compare(instance, Qt::CaseInsensitive) == 0);
    };
    for (const QString &folder : folders) {
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QString startupClass;
            const auto entry = readDesktopFile(folder + u'/' + name, &startupClass);
            if (entry && (names(startupClass) || names(entry->id)))
                return entry;
        }
    }
    return std::nullopt;
}

}

X11FrontWindowReader::X11FrontWindowReader(QByteArray display, QStringList applicationFolders)
    : m_display(std::move(display))
    , m_applicationFolders(std::move(applicationFolders))
{
    if (m_applicationFolders.isEmpty())
        m_applicationFolders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<FrontWindow> X11FrontWindowReader::read()
{
    int screenNumber = 0;
    const Connection connection(xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()))
        return std::nullopt;
    xcb_ewmh_connection_t ewmh{};
    if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection.get(), &ewmh), nullptr))
        return std::nullopt;
    const std::unique_ptr<xcb_ewmh_connection_t, void (*)(xcb_ewmh_connection_t *)> wipe(&ewmh,
                                                                                          &xcb_ewmh_connection_wipe);
    if (screenNumber < 0 || screenNumber >= ewmh.nb_screens)
        return std::nullopt;

    xcb_window_t active = XCB_WINDOW_NONE;
    if (!xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, screenNumber), &active, nullptr)
        || active == XCB_WINDOW_NONE)
        return std::nullopt;

    FrontWindow window;
    const Property windowClass = readProperty(connection.get(), active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (windowClass.windowGone)
        return std::nullopt;
    const QList<QByteArray> classParts = windowClass.bytes.split('\0');
    window.windowInstance = QString::fromLocal8Bit(classParts.value(0));
    window.windowClass = QString::fromLocal8Bit(classParts.value(1));

    const Property utf8Title = readProperty(connection.get(), active, ewmh._NET_WM_NAME, ewmh.UTF8_STRING);
    if (!utf8Title.bytes.isEmpty()) {
        window.title = QString::fromUtf8(utf8Title.bytes);
    } else {
        const Property title = readProperty(connection.get(), active, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
        if (title.windowGone)
            return std::nullopt;
        if (!title.bytes.isEmpty())
            window.title = QString::fromLatin1(title.bytes);
    }

    uint32_t pid = 0;
    if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, active), &pid, nullptr) && pid > 0)
        window.pid = qint32(pid);

    const Property applicationId = readProperty(
        connection.get(), active, atomNamed(connection.get(), "_GTK_APPLICATION_ID"), ewmh.UTF8_STRING);
    const std::optional<QString> gtkId =
        applicationId.bytes.isEmpty() ? std::nullopt : std::optional(QString::fromUtf8(applicationId.bytes));
    if (const auto entry = desktopEntryFor(m_applicationFolders, gtkId, window.windowInstance, window.windowClass)) {
        window.desktopId = entry->id;
        if (!entry->name.isEmpty())
            window.appName = entry->name;
    }
    if (!window.appName && !window.windowClass.isEmpty())
        window.appName = window.windowClass;

    window.displayId = primaryOutput(connection.get(), ewmh.screens[screenNumber]->root);
    return window;
}
