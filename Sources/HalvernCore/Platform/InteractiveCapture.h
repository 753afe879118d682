#pragma once

// The desktop's interactive screenshot, the person choosing what to capture: the freedesktop
// screenshot portal (org.freedesktop.portal.Screenshot on the session bus). The portal saves
// the picture where the desktop keeps them; one that lands outside every watched folder is
// moved, never over another file, into the app's screenshots folder, where the watcher finds
// it. Where no portal answers, the whole screen is taken with the X11 screen grab and saved
// there under the name a screenshot tool gives; where that cannot be done either, the
// person is told why. Main thread.

#include "HalvernCore/Models/AppSettings.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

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

    // Takes the whole screen; a null image where it cannot be read (no X11 display).
    using ScreenGrab = std::function<QImage()>;
    // The X11 grab of the application's screen; none on any other platform.
    static QImage grabX11Screen();
    void setScreenGrab(ScreenGrab grab) { m_grab = std::move(grab); }
    // The pause before the grab, so the menu or panel that asked has left the screen.
    static constexpr int grabDelayMilliseconds = 350;

    // Asks the portal for an interactive screenshot and returns at once. A request while one
    // is open is ignored: the portal is already asking the person.
    void capture();
    bool isCapturing() const { return !m_requestPath.isEmpty() || m_grabbing; }

signals:
    // The picture is in place: at the portal's path when a watched folder holds it, else in
    // the screenshots folder.
    void captured(const QString &path);
    // The request ended without a picture: cancelled, the portal failed, or nothing could
    // take one.
    void failed();
    // Neither the portal nor the screen grab could take a picture: what to tell the person.
    void unavailable(const QString &title, const QString &reason);

private slots:
    void handleResponse(const QDBusMessage &message);

private:
    void listenAt(const QString &requestPath);
    void stopListening();
    void finish(const QString &picturePath);
    void grabInstead();
    // Moves the picture into the screenshots folder under name, or the first free numbered
    // form of it; the path it reached, none when it could not.
    std::optional<QString> placeInScreenshots(const QString &picturePath, const QString &name);
    void end(bool withPicture);

    QDBusConnection m_bus;
    std::function<AppSettings()> m_settings;
    QString m_requestPath;
    ScreenGrab m_grab = &InteractiveCapture::grabX11Screen;
    bool m_grabbing = false;
};
