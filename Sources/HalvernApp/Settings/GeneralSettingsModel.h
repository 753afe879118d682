#pragma once

// What the General settings page shows and does: starting at login through the autostart
// entry, with the message when that fails, and the appearance, applied again after each
// change. The Dock and update settings have nothing to do here and keep their values. The
// view binds to it; main thread.

#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/LoginItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class GeneralSettingsModel : public QObject
{
    Q_OBJECT

public:
    struct ThemeChoice
    {
        QString title;
        QString value; // as stored in theme
    };

    // applyAppearance runs after each later change of the theme (AppAppearance::apply in the
    // app).
    GeneralSettingsModel(SettingsStore &store, LoginItem loginItem, std::function<void()> applyAppearance,
                         QObject *parent = nullptr);
    // installed says whether this copy can start at login at all: a copy run from where it
    // was built never registers itself, so the switch cannot act for it.
    GeneralSettingsModel(SettingsStore &store, LoginItem loginItem, bool installed,
                         std::function<void()> applyAppearance, QObject *parent = nullptr);

    static const QList<ThemeChoice> &themeChoices();

    // The stored setting, not what the desktop reports for the entry; always off for a copy
    // that cannot start at login.
    bool launchAtLogin() const;
    // Whether the switch can act; when not, the reason is shown beside it.
    bool canLaunchAtLogin() const { return m_installed; }
    static const QString notInstalledReason;
    // Registers or unregisters the entry (nothing for a copy that cannot); only then stores the setting and clears the
    // message. On failure the setting stays and loginError() says what to do.
    void setLaunchAtLogin(bool want);
    std::optional<QString> loginError() const { return m_loginError; }

    QString theme() const;
    void setTheme(const QString &theme);

    // The message for a refused change, naming the autostart folder in its "~" form.
    static QString loginErrorText(const QString &autostartFolder);

signals:
    void loginErrorChanged();

private:
    SettingsStore &m_store;
    LoginItem m_loginItem;
    bool m_installed = true;
    std::optional<QString> m_loginError;
};
