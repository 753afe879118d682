// The app's links: "tallowin://<host>[/<page>]" and the same under the two older schemes.

#include "HalvernApp/Shell/AppDelegate.h"

#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernApp/Shell/AppLink.h"
#include "HalvernApp/Shell/AppNotifications.h"
#include "HalvernApp/Support/ShellLogging.h"
#include "HalvernApp/Views/Settings/SettingsPage.h"

// The table is built at the first call and shared by the later ones. Handlers that ignore the link
// still take it, so that one member-pointer type fits them all.
const QHash<QString, AppDelegate::HostAction> &AppDelegate::hostActions()
{
    // Hosts are compared exactly; any other host, or none, opens the screenshots place.
    static const QHash<QString, HostAction> actions{
        { QStringLiteral("library"), &AppDelegate::openMainWindowFor },
        { QStringLiteral("main"), &AppDelegate::openMainWindowFor },
        { QStringLiteral("inbox"), &AppDelegate::openInbox },
        { QStringLiteral("settings"), &AppDelegate::openSettingsFor },
        { QStringLiteral("menu"), &AppDelegate::openMenuPanel },
        { QStringLiteral("files"), &AppDelegate::openFilesFor },
        { QStringLiteral("welcome"), &AppDelegate::openWelcomeFor },
        { QStringLiteral("capture"), &AppDelegate::triggerScreenshotFor },
    };
    return actions;
}

void AppDelegate::open(const QStringList &links)
{
    // Each text is handled by itself: one that does not parse, or whose scheme is foreign, is
    // skipped and the rest still run. A start's command-line arguments come through here too.
    for (const QString &text : links) {
        const std::optional<AppLink> link = AppLink::parse(text);
        if (!link || !link->isOurs())
            continue;
        qCInfo(lcAppDelegate, "Opening link %s", qUtf8Printable(link->logName()));
        // With "tallowin:files" there is no authority, so the host is empty and the fallback opens
        // the main window, not the files.
        const HostAction action = hostActions().value(link->host, &AppDelegate::openMainWindowFor);
        (this->*action)(*link);
    }
}

void AppDelegate::openMainWindowFor(const AppLink &)
{
    openMainWindow();
}

void AppDelegate::openInbox(const AppLink &)
{
    openMainWindow();
    NotificationCenter::shared().post(Notifications::showInbox);
}

void AppDelegate::openSettingsFor(const AppLink &link)
{
    // The window comes first, so one made by this very call already exists when the page is
    // posted.
    openSettings();
    // Only a page of the fixed list is passed on; the link's text goes no further.
    if (link.pathSegments.isEmpty())
        return;
    // Only the first path segment counts. One that names no page leaves the settings open with
    // nothing posted.
    if (const std::optional<SettingsPage> page = fromRaw<SettingsPage>(link.pathSegments.front()))
        NotificationCenter::shared().post(Notifications::showSettingsPage, toRaw(*page));
}

void AppDelegate::openMenuPanel(const AppLink &)
{
    // The service is a std::function that may be unset, and calling an empty one throws.
    if (m_services.showMenuPanel)
        m_services.showMenuPanel();
}

void AppDelegate::openFilesFor(const AppLink &)
{
    openFiles();
}

void AppDelegate::openWelcomeFor(const AppLink &)
{
    openWelcome();
}

void AppDelegate::triggerScreenshotFor(const AppLink &)
{
    triggerScreenshot();
}
