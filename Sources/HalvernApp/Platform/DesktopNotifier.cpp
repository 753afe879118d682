/*
 * Sends desktop banners as asynchronous Notify calls over D-Bus. show() returns once the call is
 * queued; a watcher receives the answer later, logs an error under the banner's title and then
 * removes itself.
 */
#include "HalvernApp/Platform/DesktopNotifier.h"

#include "HalvernApp/Support/ShellLogging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace {

// The service and its interface share this name, so the call passes it for both.
const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

}

DesktopNotifier &DesktopNotifier::shared()
{
    static DesktopNotifier notifier(QDBusConnection::sessionBus());
    return notifier;
}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void DesktopNotifier::show(const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        notificationsService, notificationsPath, notificationsService, QStringLiteral("Notify"));
    // Application name, no notification to replace, icon, summary, body, no actions, hints,
    // the server's default timeout.
    call << QStringLiteral("Tallowin") << uint(0) << QStringLiteral("tallowin") << title << body << QStringList()
         << QVariantMap{ { QStringLiteral("desktop-entry"), QStringLiteral("tallowin") } }
         << int(-1);
    // As a child of the notifier, a watcher still waiting for its answer is deleted with it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The title is captured by value because show() has returned by the time this runs.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [title](QDBusPendingCallWatcher *finished) {
        if (finished->isError()) {
            qCWarning(lcAppDelegate, "Could not show the notification \"%s\": %s", qUtf8Printable(title),
                qUtf8Printable(finished->error().message()));
        }
        finished->deleteLater();
    });
}
