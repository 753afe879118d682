/*
 * Keeps the desktop's colour scheme and animation setting current from two sources. start()
 * subscribes to the settings portal on D-Bus and asks it for both values; gsettings is brought in,
 * once, when there is no bus, a portal question fails or the portal reports no preference. Answers
 * and later changes from either source end in the same setters. colorScheme() derives its result
 * from what is stored, with a portal choice of dark or light ahead of gsettings, and the signals
 * go out only when a result changes.
 */
#include "HalvernApp/Platform/DesktopSettings.h"

#include "HalvernCore/Platform/ChildProcess.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString gnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString gtkThemeKey = QStringLiteral("gtk-theme");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal wraps the value in one variant per level it passes through.
QVariant unwrapped(QVariant value)
{
    // The depth varies between a reply and a signal, so this peels until a plain value is left; a
    // value that is not wrapped passes through unchanged.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// gsettings prints strings quoted ('prefer-dark') and booleans bare (true).
QString gsettingsValue(QString printed)
{
    printed = printed.trimmed();
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    // 'prefer-dark' with its quotes is 13 characters, and mid(1, 11) leaves prefer-dark.
    if (printed.size() >= 2 && printed.startsWith(u'\'') && printed.endsWith(u'\''))
        printed = printed.mid(1, printed.size() - 2);
    return printed;
}

// Other text gives no value rather than false, so an unexpected answer leaves the animation
// setting as it was.
std::optional<bool> booleanOf(const QString &text)
{
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

}

DesktopSettings &DesktopSettings::shared()
{
    // A child of the application, so gsettings' monitor ends with it and not after.
    static QPointer<DesktopSettings> instance;
    // The QPointer turns null when the application deletes its child, so no dangling pointer is
    // returned.
    if (!instance) {
        instance = new DesktopSettings(QDBusConnection::sessionBus(),
                                       QStandardPaths::findExecutable(QStringLiteral("gsettings")),
                                       QCoreApplication::instance());
    }
    instance->start();
    return *instance;
}

DesktopSettings::DesktopSettings(const QDBusConnection &bus, const QString &gsettingsProgram, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_gsettings(gsettingsProgram)
{
}

DesktopSettings::~DesktopSettings()
{
    // The monitor, and a question gsettings has not answered yet, end with us.
    for (QProcess *process : findChildren<QProcess *>()) {
        // Disconnected before the kill, so that the finished signal it causes does not run a
        // handler on an object being destroyed.
        process->disconnect(this);
        process->kill();
        // The wait is bounded for each process: three questions and the monitor can hold this up
        // for two seconds at most.
        process->waitForFinished(500);
    }
}

void DesktopSettings::start()
{
    // Set before anything else, so the repeated calls from shared() do not subscribe or ask again.
    if (std::exchange(m_started, true))
        return;
    if (!m_bus.isConnected()) {
        askGsettings();
        return;
    }
    // The slot takes the whole message: QtDBus refuses a slot with a QDBusVariant parameter
    // until that type has been registered, and fails without a word.
    m_bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(portalSettingChanged(QDBusMessage)));
    // Asked after subscribing, so that a change made between the two steps is still heard.
    askPortal(Key::colorScheme);
    askPortal(Key::animations);
}

void DesktopSettings::askPortal(Key key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
    if (key == Key::colorScheme)
        call << appearanceGroup << colorSchemeKey;
    else
        call << gnomeGroup << animationsKey;
    // A portal that stays silent for 2000 ms yields an error reply, which takes the same way to
    // gsettings as a missing one.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // No portal, or one that does not carry this key: the desktop's gsettings.
            askGsettings();
            // Both questions can end here; the second finds gsettings already asked and does
            // nothing more.
            return;
        }
        const QVariant value = unwrapped(reply.arguments().constFirst());
        if (key == Key::colorScheme) {
            // Without this flag a value that is no number would read as 0, which stands for "no
            // preference" and would replace the stored scheme.
            bool isNumber = false;
            const uint scheme = value.toUInt(&isNumber);
            if (isNumber)
                setPortalScheme(scheme);
        } else if (value.metaType() == QMetaType::fromType<bool>()) {
            setAnimations(value.toBool());
        }
    });
}

void DesktopSettings::portalSettingChanged(const QDBusMessage &message)
{
    // SettingChanged (s namespace, s key, v value)
    const QList<QVariant> arguments = message.arguments();
    // The three arguments are read by position below, so a shorter message is dropped first.
    if (arguments.size() < 3)
        return;
    const QString group = arguments.at(0).toString();
    const QString key = arguments.at(1).toString();
    const QVariant changed = unwrapped(arguments.at(2));
    if (group == appearanceGroup && key == colorSchemeKey) {
        bool isNumber = false;
        const uint scheme = changed.toUInt(&isNumber);
        if (isNumber)
            setPortalScheme(scheme);
    } else if (group == gnomeGroup && key == animationsKey && changed.metaType() == QMetaType::fromType<bool>()) {
        setAnimations(changed.toBool());
    }
}

void DesktopSettings::askGsettings()
{
    // One round is enough: the questions fetch the present values and the monitor reports what
    // changes afterwards. Without the program the flag stays unset and nothing is started.
    if (m_gsettings.isEmpty() || std::exchange(m_askedGsettings, true))
        return;
    // The three questions run side by side and may be answered in any order; each answer is
    // applied on its own.
    for (const QString &key : {colorSchemeKey, gtkThemeKey, animationsKey}) {
        auto *get = new QProcess(this);
        connect(get, &QProcess::finished, this, [this, get, key](int exitCode, QProcess::ExitStatus status) {
            get->deleteLater();
            // A desktop without the schema answers with an error: no preference.
            if (status == QProcess::NormalExit && exitCode == 0)
                setGnomeValue(key, gsettingsValue(QString::fromUtf8(get->readAllStandardOutput())));
        });
        // QProcess does not emit finished for a program that failed to start, so the object is
        // released here. Other errors are left to the finished handler, as a crash emits both
        // signals.
        connect(get, &QProcess::errorOccurred, get, [get](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                get->deleteLater();
        });
        ChildProcess::endWithParent(*get);
        get->start(m_gsettings, {QStringLiteral("get"), gnomeGroup, key});
    }

    m_monitor = new QProcess(this);
    m_monitor->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_monitor, &QProcess::readyReadStandardOutput, this, [this] {
        // One signal can cover several lines, while an incomplete line stays buffered until its
        // end arrives.
        while (m_monitor->canReadLine())
            readGsettingsLine(QString::fromUtf8(m_monitor->readLine()));
    });
    ChildProcess::endWithParent(*m_monitor);
    m_monitor->start(m_gsettings, {QStringLiteral("monitor"), gnomeGroup});
}

void DesktopSettings::readGsettingsLine(const QString &line)
{
    // "color-scheme: 'prefer-dark'"
    const qsizetype colon = line.indexOf(u':');
    // Drops a line with no colon or with nothing before it. In the example above the colon is at
    // 12, so left(12) is the key and the rest is trimmed and unquoted.
    if (colon <= 0)
        return;
    setGnomeValue(line.left(colon).trimmed(), gsettingsValue(line.mid(colon + 1)));
}

void DesktopSettings::setPortalScheme(uint value)
{
    // The derived result is compared, not the raw number: if the theme's name already made the
    // desktop dark, a portal change from 0 to 1 emits nothing.
    const std::optional<AppPalette::Appearance> before = colorScheme();
    m_portalScheme = value;
    if (colorScheme() != before)
        emit colorSchemeChanged();
    // "No preference" leaves it to the theme: a desktop dark by its theme's name alone
    // ("Adwaita-dark", color-scheme left at default) says so only in gsettings.
    if (value == 0)
        askGsettings();
}

void DesktopSettings::setGnomeValue(const QString &key, const QString &value)
{
    if (key == animationsKey) {
        if (const std::optional<bool> enabled = booleanOf(value))
            setAnimations(*enabled);
        return;
    }
    // The monitor reports the whole group, so keys of no interest here arrive too.
    if (key != colorSchemeKey && key != gtkThemeKey)
        return;
    // The value is stored even while the portal decides: with the portal at 2, a change to
    // prefer-dark leaves the result light and emits nothing, but counts once the portal goes back
    // to 0.
    const std::optional<AppPalette::Appearance> before = colorScheme();
    (key == colorSchemeKey ? m_gnomeColorScheme : m_gtkTheme) = value;
    if (colorScheme() != before)
        emit colorSchemeChanged();
}

void DesktopSettings::setAnimations(std::optional<bool> enabled)
{
    // Both sources may report the same value, which is signalled once. An unset value differs from
    // true and from false, so the first known one is signalled.
    if (enabled == m_animations)
        return;
    m_animations = enabled;
    emit animationsChanged();
}

std::optional<AppPalette::Appearance> DesktopSettings::colorScheme() const
{
    if (m_portalScheme == 1u)
        return AppPalette::Appearance::dark;
    if (m_portalScheme == 2u)
        return AppPalette::Appearance::light;
    // Any other portal state, such as 0 or no answer yet, leaves the choice to gsettings.
    return gnomeScheme(m_gnomeColorScheme, m_gtkTheme);
}

// An explicit color-scheme wins over the theme's name: prefer-light with Adwaita-dark is light,
// default with Adwaita-dark is dark, and default with Adwaita gives no preference rather than
// light.
std::optional<AppPalette::Appearance> DesktopSettings::gnomeScheme(const QString &colorScheme, const QString &gtkTheme)
{
    if (colorScheme == u"prefer-dark")
        return AppPalette::Appearance::dark;
    if (colorScheme == u"prefer-light")
        return AppPalette::Appearance::light;
    // Before "color-scheme" a dark desktop was a dark theme: "Adwaita-dark", "Breeze-Dark".
    if (gtkTheme.contains(QStringLiteral("dark"), Qt::CaseInsensitive))
        return AppPalette::Appearance::dark;
    return std::nullopt;
}
