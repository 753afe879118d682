#include "AppAppearance.h"

#include "Models/AppSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

namespace AppAppearance {

namespace {

DesktopScheme &desktopScheme()
{
    static DesktopScheme scheme = portalScheme;
    return scheme;
}

// The palette the desktop gave the application, kept before the first palette of ours
// replaces it.
const QPalette &desktopPalette()
{
    static const QPalette palette = QGuiApplication::palette();
    return palette;
}

// The portal wraps the value in one variant per level it passes through.
QVariant unwrapped(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

}

void apply()
{
    const AppSettings settings = AppSettings::shared();
    AppPalette::apply(resolve(settings.theme, desktopScheme(), desktopPalette()));
}

AppPalette::Appearance resolve(const QString &theme, const DesktopScheme &scheme, const QPalette &palette)
{
    if (theme == u"light")
        return AppPalette::Appearance::light;
    if (theme == u"dark")
        return AppPalette::Appearance::dark;
    if (scheme) {
        if (const std::optional<AppPalette::Appearance> preferred = scheme())
            return *preferred;
    }
    return AppPalette::appearanceOf(palette);
}

std::optional<AppPalette::Appearance> portalScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                                       QStringLiteral("org.freedesktop.portal.Settings"),
                                                       QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 250);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const uint value = unwrapped(reply.arguments().constFirst()).toUInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    if (value == 1)
        return AppPalette::Appearance::dark;
    if (value == 2)
        return AppPalette::Appearance::light;
    return std::nullopt;
}

void setDesktopScheme(DesktopScheme scheme)
{
    desktopScheme() = std::move(scheme);
}

}
