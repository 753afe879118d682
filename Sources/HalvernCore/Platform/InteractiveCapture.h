#pragma once

// The desktop's interactive screenshot, the person choosing what to capture: the freedesktop
// screenshot portal (org.freedesktop.portal.Screenshot on the session bus). The portal saves
// the picture where the desktop keeps them; one that lands outside every watched folder is
// moved, never over another file, into the app's screenshots folder, where the watcher finds
// it. Without a portal nothing happens but one info line. Main thread.

#include "HalvernCore/Models/AppSettings.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

class QDBusMessage;

class InteractiveCapture : public QObject
{
    Q_OBJECT

public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

    // The app's capture on the session bus, with the settings of the moment.
    static InteractiveCapture &shared();

    InteractiveCapture(const QDBusConnection &bus, std::function<AppSettings()> settings, QObject *parent = nullptr);

    // Asks the portal for an interactive screenshot and returns at once. A request while one
    // is open is ignored: the portal is already asking the person.
    void capture();
    bool isCapturing() const { return !m_requestPath.isEmpty(); }

signals:
    // The picture is in place: at the portal's path when a watched folder holds it, else in
    // the screenshots folder.
    void captured(const QString &path);
    // The request ended without a picture: no portal, cancelled, or the portal failed.
    void failed();

private slots:
    void handleResponse(const QDBusMessage &message);

private:
    void listenAt(const QString &requestPath);
    void stopListening();
    void finish(const QString &picturePath);
    void end(bool withPicture);

    QDBusConnection m_bus;
    std::function<AppSettings()> m_settings;
    QString m_requestPath;
};
