/*
 * Backs a settings page for the theme and for opening at login. The theme is only stored; a
 * reaction to store changes, set up in the constructor, applies it. The login setting touches the
 * system first and is stored once that has worked.
 */
#include "HalvernApp/Settings/GeneralSettingsModel.h"

#include "HalvernApp/Settings/SettingsPaths.h"
#include "HalvernApp/Settings/SettingsReaction.h"

const QString GeneralSettingsModel::notInstalledReason
    = QStringLiteral("Only an installed copy of Tallowin can open when you log in; this one runs from where it "
                     "was built.");

// Counts the app as installed, so the login toggle can be used.
GeneralSettingsModel::GeneralSettingsModel(SettingsStore &store, LoginItem loginItem,
                                           std::function<void()> applyAppearance, QObject *parent)
    : GeneralSettingsModel(store, std::move(loginItem), true, std::move(applyAppearance), parent)
{
}

GeneralSettingsModel::GeneralSettingsModel(SettingsStore &store, LoginItem loginItem, bool installed,
                                           std::function<void()> applyAppearance, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_loginItem(std::move(loginItem))
    , m_installed(installed)
{
    struct Look
    {
        QString theme;
        bool showDockIcon;
        // Compares both fields, so a change of either setting makes two looks differ.
        bool operator==(const Look &) const = default;
    };
    reactToChanges<Look>(
        m_store, this, [](const AppSettings &settings) { return Look{settings.theme, settings.showDockIcon}; },
        std::move(applyAppearance));
}

const QList<GeneralSettingsModel::ThemeChoice> &GeneralSettingsModel::themeChoices()
{
    // The second text is what gets stored. AppAppearance::resolve() knows "light" and "dark" by
    // name; "system" follows the desktop like any other value.
    static const QList<ThemeChoice> choices{
        {QStringLiteral("Match the system"), QStringLiteral("system")},
        {QStringLiteral("Light"), QStringLiteral("light")},
        {QStringLiteral("Dark"), QStringLiteral("dark")},
    };
    return choices;
}

bool GeneralSettingsModel::launchAtLogin() const
{
    // A copy that is not installed shows the toggle off even when the stored setting is on, and
    // leaves that setting alone.
    return m_installed && m_store.settings().launchAtLogin;
}

void GeneralSettingsModel::setLaunchAtLogin(bool want)
{
    if (!m_installed)
        return;
    // The entry is changed before the store, so after a failure the stored value still tells what
    // was last achieved.
    try {
        if (want)
            m_loginItem.registerItem();
        else
            m_loginItem.unregisterItem();
    } catch (const LoginItemError &) {
        m_loginError = loginErrorText(m_loginItem.folder());
        // The toggle goes back to the stored value.
        emit loginErrorChanged();
        return;
    }
    m_store.update([want](AppSettings &settings) { settings.launchAtLogin = want; });
    // A success clears the error of an earlier try, and the signal is sent only if there was one.
    if (m_loginError) {
        m_loginError.reset();
        emit loginErrorChanged();
    }
}

QString GeneralSettingsModel::theme() const
{
    return m_store.settings().theme;
}

void GeneralSettingsModel::setTheme(const QString &theme)
{
    m_store.update([&theme](AppSettings &settings) { settings.theme = theme; });
}

QString GeneralSettingsModel::loginErrorText(const QString &autostartFolder)
{
    return QStringLiteral("Tallowin could not change its autostart entry. Check that %1 can be written, then try again.")
        .arg(SettingsPaths::abbreviatingHome(autostartFolder));
}
