#pragma once

// A banner on the desktop: the stand-in for a local user notification, sent to the
// freedesktop notification service (org.freedesktop.Notifications) on the session bus,
// delivered at once, with whatever sound the desktop gives banners. Without a service nothing shows and a
// warning is logged. Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>

class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // The app's notifier on the session bus.
    static DesktopNotifier &shared();

    explicit DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    // Asks for the banner and returns at once.
    void show(const QString &title, const QString &body);

private:
    QDBusConnection m_bus;
};
