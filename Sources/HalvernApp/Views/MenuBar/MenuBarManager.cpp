#include "HalvernApp/Views/MenuBar/MenuBarManager.h"

#include "HalvernCore/Support/Logging.h"
#include "HalvernApp/Views/MenuBar/MenuBarPopover.h"
#include "HalvernApp/Views/MenuBar/MenuBarView.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernApp/Platform/DesktopSettings.h"
#include "HalvernApp/Platform/TrayColours.h"
#include "HalvernApp/Settings/AppAppearance.h"
#include "HalvernApp/Style/Brand.h"
#include "HalvernApp/Views/MenuRow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWindow>

#include <cmath>

namespace {

constexpr int gap = 4; // between the tray item and the popover

// The colours of the tray icon: the tray's own foreground where the tray tells it. Else the
// text colour of the desktop's appearance (the tray follows the desktop, not the app's own
// theme), ringed in that appearance's window colour: a tray drawn lighter or darker than
// its desktop (a light panel under a dark theme) still shows the mark. Hosts that read the
// icon as a mask (Plasma) recolour it to theirs.
std::pair<QColor, std::optional<QColor>> trayIconColours()
{
    if (const std::optional<QColor> tray = TrayColours::foreground())
        return {*tray, std::nullopt};
    const QPalette desktop = AppPalette::palette(AppAppearance::desktopAppearance());
    return {desktop.color(QPalette::Active, QPalette::WindowText), desktop.color(QPalette::Active, QPalette::Window)};
}

}

MenuBarManager::MenuBarManager(std::function<MenuBarPanelModel::Services()> services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

MenuBarManager::~MenuBarManager()
{
    // A manager may outlive the application: its windows went with it at quit, and
    // widgets deleted after that would crash on the way out.
    if (QCoreApplication::instance())
        tearDown();
}

void MenuBarManager::tearDown()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    delete std::exchange(m_popover, nullptr);
    m_panel = nullptr; // the popover's child
    delete std::exchange(m_statusItem, nullptr);
}

void MenuBarManager::setup()
{
    if (m_popover)
        return;
    MenuBarPanelModel::Services services = m_services();
    m_center = services.center;

    m_iconColours = trayIconColours();
    m_statusItem = new QSystemTrayIcon(Brand::trayIcon(m_iconColours.first, m_iconColours.second));
    QCoreApplication::instance()->installEventFilter(this);
    connect(&DesktopSettings::shared(), &DesktopSettings::colorSchemeChanged, this, &MenuBarManager::recolourIcon);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &MenuBarManager::tearDown);
    m_statusItem->setToolTip(QStringLiteral("Tallowin"));
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            togglePopover();
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCCritical(lcMenuBarManager, "Failed to create status item");
    // Qt shows the item as soon as a tray appears, also when none is there yet.
    m_statusItem->show();

    m_panel = new MenuBarView(std::move(services));
    m_popover = new MenuBarPopover(m_panel);
    answerRowKeys();
    connect(&m_panel->model(), &MenuBarPanelModel::closeRequested, m_popover, &MenuBarPopover::closePopover);
    connect(&m_panel->model(), &MenuBarPanelModel::loaded, this, &MenuBarManager::updateSizeToFitContent,
            Qt::QueuedConnection);
    updateSizeToFitContent();
    qCInfo(lcMenuBarManager, "Menu bar manager initialized");
}

bool MenuBarManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        recolourIcon();
    return QObject::eventFilter(watched, event);
}

void MenuBarManager::recolourIcon()
{
    const auto colours = trayIconColours();
    if (!m_statusItem || colours == m_iconColours)
        return;
    m_iconColours = colours;
    m_statusItem->setIcon(Brand::trayIcon(colours.first, colours.second));
}

void MenuBarManager::answerRowKeys()
{
    // The open popover has the keyboard; a key a row shows does what a click on the row does.
    for (MenuRow *row : m_panel->findChildren<MenuRow *>()) {
        if (!row->shortcut())
            continue;
        const QKeySequence keys = QKeySequence::fromString(*row->shortcut(), QKeySequence::NativeText);
        if (keys.isEmpty()) {
            qCWarning(lcMenuBarManager, "The row \"%s\" shows a key that is none: \"%s\"", qUtf8Printable(row->title()),
                      qUtf8Printable(*row->shortcut()));
            continue;
        }
        auto *action = new QAction(row->title(), m_popover);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, row, &QAbstractButton::click);
        m_popover->addAction(action);
    }
}

bool MenuBarManager::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void MenuBarManager::showPopover()
{
    if (!m_popover || isPopoverShown())
        return;
    open();
}

void MenuBarManager::togglePopover()
{
    if (!m_popover)
        return;
    if (isPopoverShown()) {
        m_popover->closePopover();
        return;
    }
    // The click on the item that closed the popover from outside arrives here after it.
    if (m_popover->justClosedByOutsideClick())
        return;
    open();
}

void MenuBarManager::open()
{
    m_center->post(Notifications::menuBarWillOpen);
    place();
    m_popover->show();
    // A popup takes the keyboard here; asking for activation too lets the window manager
    // put it in front of the focused window.
    m_popover->raise();
    m_popover->activateWindow();
    showKeyHints();
}

void MenuBarManager::showKeyHints()
{
    // A key reaches the open panel only while it holds the keyboard. An X11 popup takes it
    // as it opens, unless another client holds it still (a tray host busy with the click,
    // say): then the keys go to the window in front and the panel names none.
    bool keys = true;
    if (QGuiApplication::platformName() == QLatin1StringView("xcb"))
        keys = m_popover->windowHandle() && m_popover->windowHandle()->setKeyboardGrabEnabled(true);
    for (MenuRow *row : m_panel->findChildren<MenuRow *>())
        row->setShortcutShown(keys);
}

void MenuBarManager::place()
{
    std::optional<QRect> item;
    if (m_statusItem) {
        const QRect geometry = m_statusItem->geometry();
        if (geometry.isValid() && !geometry.isEmpty())
            item = geometry;
    }
    const QPoint pointer = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(item ? item->center() : pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_popover->move(popoverPosition(item, pointer, screen->availableGeometry(), m_popover->size()));
}

void MenuBarManager::updateSizeToFitContent()
{
    if (!m_popover)
        return;
    const int fitted = m_panel->sizeHint().height();
    m_panel->resize(MenuBarView::panelWidth, std::max(fitted, 1));
    const std::optional<QSize> size = fittedSize(fitted, m_fittedSize);
    if (!size)
        return;
    m_fittedSize = *size;
    // A panel taller than the popover scrolls; the scroll bar gets its own room so the
    // panel keeps its width.
    const bool scrolls = fitted > size->height();
    const int bar = scrolls ? m_popover->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    m_popover->setContentSize(QSize(size->width() + bar, size->height()));
    if (m_popover->isVisible())
        place();
}

std::optional<QSize> MenuBarManager::fittedSize(qreal fittedHeight, const QSize &current)
{
    if (fittedHeight <= minimumFittedHeight)
        return std::nullopt;
    const QSize size(popoverWidth, int(std::min<qreal>(std::ceil(fittedHeight), maximumHeight)));
    if (current == size)
        return std::nullopt;
    return size;
}

QPoint MenuBarManager::popoverPosition(const std::optional<QRect> &item, const QPoint &pointer, const QRect &screen,
                                       const QSize &size)
{
    const QRect anchor = item ? *item : QRect(pointer, QSize(1, 1));
    int x = anchor.center().x() - size.width() / 2;
    const bool below = anchor.center().y() < screen.center().y();
    int y = below ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
    y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
    return QPoint(x, y);
}
