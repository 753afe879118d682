#pragma once

// The desktop's own preferences the interface follows while it runs: light or dark, and
// whether it may animate. Read from the freedesktop settings portal
// (org.freedesktop.portal.Settings: "org.freedesktop.appearance" "color-scheme", and
// "org.gnome.desktop.interface" "enable-animations"), and where no portal answers from
// gsettings (org.gnome.desktop.interface "color-scheme", "gtk-theme", "enable-animations").
// Every read is asynchronous: a question to the bus or to gsettings never holds the UI
// thread, and what the desktop answers later, or changes, arrives as a signal. One shared
// instance; UI thread.

#include "HalvernApp/Style/AppPalette.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class QDBusMessage;
class QProcess;

class DesktopSettings : public QObject
{
    Q_OBJECT

public:
    // Over the session bus and the gsettings on PATH; started on first use.
    static DesktopSettings &shared();

    // A bus without a portal and an empty program path each count as absent.
    DesktopSettings(const QDBusConnection &bus, const QString &gsettingsProgram, QObject *parent = nullptr);
    ~DesktopSettings() override;

    // Asks the desktop and starts listening for its changes; once, later calls do nothing.
    void start();

    // The desktop's preference; none while unknown or when it states none.
    std::optional<AppPalette::Appearance> colorScheme() const;
    // Whether the desktop lets applications animate; none while unknown.
    std::optional<bool> animationsEnabled() const { return m_animations; }

    // The gsettings value of "color-scheme" and "gtk-theme" as a preference: "prefer-dark"
    // or a theme named dark ("Adwaita-dark", "Breeze-Dark"), "prefer-light"; else none.
    static std::optional<AppPalette::Appearance> gnomeScheme(const QString &colorScheme, const QString &gtkTheme);

signals:
    void colorSchemeChanged();
    void animationsChanged();

private slots:
    void portalSettingChanged(const QDBusMessage &message);

private:
    enum class Key { colorScheme, animations };
    void askPortal(Key key);
    void askGsettings();
    void readGsettingsLine(const QString &line);
    void setPortalScheme(uint value);
    void setGnomeValue(const QString &key, const QString &value);
    void setAnimations(std::optional<bool> enabled);

    QDBusConnection m_bus;
    QString m_gsettings;
    bool m_started = false;
    bool m_askedGsettings = false;

    // What each source said; the portal wins where it spoke.
    std::optional<uint> m_portalScheme; // 0 none, 1 dark, 2 light
    QString m_gnomeColorScheme;
    QString m_gtkTheme;
    std::optional<bool> m_animations;
    QProcess *m_monitor = nullptr;
};
