// The app's three windows, made once and found again by identifier.

#include "HalvernApp/Shell/AppDelegate.h"

#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Platform/WindowIdentity.h"
#include "HalvernApp/Shell/AppCommands.h"
#include "HalvernApp/Documents/FilesNav.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

const char *const windowIdProperty = "tallowinWindowId";

QString frameKey(const QString &id)
{
    return QStringLiteral("Tallowin.") + id;
}

}

struct AppDelegate::WindowKind
{
    QString id;
    QString title;
    QSize size;
    QSize minimumSize;
    const std::function<QWidget *()> &make;
};

QWidget *AppDelegate::window(const QString &id) const
{
    return m_windows.value(id).data();
}

bool AppDelegate::holdsArrivals() const
{
    if (m_welcomeDue)
        return true;
    const QWidget *welcome = window(welcomeWindow);
    return welcome && welcome->isVisible();
}

bool AppDelegate::hasVisibleWindows() const
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        const Qt::WindowType type = window->windowType();
        return (type == Qt::Window || type == Qt::Dialog) && window->isVisible() && !window->isMinimized();
    });
}

void AppDelegate::openFiles()
{
    const bool open = window(filesWindow);
    showFilesWindow();
    // Files means the documents: a window left on its screenshots goes back to them.
    if (open)
        NotificationCenter::shared().post(Notifications::showPlace, QStringLiteral("files"));
}

void AppDelegate::showFilesWindow()
{
    showWindow({ filesWindow, QStringLiteral("Tallowin"), QSize(1080, 680), QSize(820, 480),
        m_services.makeDocumentsView });
}

void AppDelegate::openSettings()
{
    showWindow({ settingsWindow, tr("Settings"), QSize(720, 580), QSize(680, 500), m_services.makeSettingsView });
}

void AppDelegate::openMainWindow()
{
    if (!window(filesWindow)) {
        // The new window reads the place when it comes on screen.
        FilesNav::pending = QStringLiteral("screenshots");
        showFilesWindow();
        return;
    }
    showFilesWindow();
    NotificationCenter::shared().post(Notifications::showPlace, QStringLiteral("screenshots"));
}

void AppDelegate::openWelcome()
{
    if (QWidget *existing = window(welcomeWindow)) {
        bringForward(existing, false);
        return;
    }
    if (!m_services.makeWelcomeView)
        return;
    QWidget *welcome = m_services.makeWelcomeView(*this);
    welcome->setProperty(windowIdProperty, welcomeWindow);
    // A close button only: no minimise, no maximise, no resizing.
    welcome->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    welcome->setWindowTitle(tr("Welcome to Tallowin"));
    welcome->setFixedSize(600, 560);
    welcome->installEventFilter(this);
    WindowIdentity::apply(welcome);
    AppCommands::install(*welcome, *this, canCheckForUpdates());
    m_windows.insert(welcomeWindow, welcome);
    centre(welcome);
    bringForward(welcome, false);
    // A modal alert shown before it (the library could not be opened, say) blocks it: the
    // welcome must not cover the one window that takes input.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

QWidget *AppDelegate::showWindow(const WindowKind &kind)
{
    if (QWidget *existing = window(kind.id)) {
        bringForward(existing, true);
        return existing;
    }
    if (!kind.make)
        return nullptr;
    QWidget *made = kind.make();
    made->setProperty(windowIdProperty, kind.id);
    // A view that names its window (the settings take their page's title) keeps its name.
    if (made->windowTitle().isEmpty())
        made->setWindowTitle(kind.title);
    made->setMinimumSize(kind.minimumSize);
    const std::optional<QByteArray> frame = m_services.defaults->data(frameKey(kind.id));
    if (!frame || !made->restoreGeometry(*frame)) {
        made->resize(kind.size);
        centre(made);
    }
    made->installEventFilter(this);
    WindowIdentity::apply(made);
    AppCommands::install(*made, *this, canCheckForUpdates());
    if (kind.id == settingsWindow)
        AppCommands::closeOnEscape(*made);
    m_windows.insert(kind.id, made);
    bringForward(made, true);
    return made;
}

void AppDelegate::bringForward(QWidget *window, bool restoreMinimised)
{
    if (restoreMinimised && window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    // Offscreen there is no stacking order or focus to hand over (and Qt warns at each try).
    if (QGuiApplication::platformName() == QLatin1StringView("offscreen"))
        return;
    window->raise();
    window->activateWindow();
}

void AppDelegate::saveFrame(QWidget *window)
{
    const QString id = window->property(windowIdProperty).toString();
    if (id == filesWindow || id == settingsWindow)
        m_services.defaults->setData(frameKey(id), window->saveGeometry());
}

bool AppDelegate::canCheckForUpdates() const
{
    return m_services.canCheckForUpdates && m_services.canCheckForUpdates();
}

void AppDelegate::centre(QWidget *window)
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = qobject_cast<QWidget *>(watched);
    if (!window || !window->isWindow())
        return false;
    if (event->type() == QEvent::Hide) {
        saveFrame(window);
    } else if (event->type() == QEvent::MouseButtonPress && window->property(windowIdProperty) == welcomeWindow) {
        // A press no control took moves the welcome window, which has no title bar to drag.
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton && window->windowHandle())
            return window->windowHandle()->startSystemMove();
    }
    return false;
}
