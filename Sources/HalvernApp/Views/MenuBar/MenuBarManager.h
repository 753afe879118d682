#pragma once

// The app's item in the desktop's tray and the popover below it that holds the panel.
// setup() makes both once at launch; a click on the item (either button) opens or closes
// the popover, and the "menu" link opens it. Each opening first posts
// Notifications::menuBarWillOpen, on which the panel reloads. While the popover is open,
// the keys its rows show (Ctrl+Q on "Quit Tallowin") act as a click on the row. Without a
// tray (a desktop with no StatusNotifier host or system-tray area) the popover is still
// made, so the link opens it at the pointer, and the item appears if a tray does later.
// The item's icon is drawn in the text colour of the desktop's own appearance (the tray is
// the desktop's, whatever the app's theme) and follows the desktop's switch.
// One for the app's delegate; UI thread.

#include "HalvernApp/MenuBar/MenuBarPanelModel.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class MenuBarPopover;
class MenuBarView;
class NotificationCenter;
class QSystemTrayIcon;

class MenuBarManager : public QObject
{
    Q_OBJECT

public:
    // The panel is made in setup() over these services; the app's composition root makes
    // the app's manager over the standard ones, tests make their own.
    explicit MenuBarManager(std::function<MenuBarPanelModel::Services()> services, QObject *parent = nullptr);
    ~MenuBarManager() override;

    static constexpr int popoverWidth = 280;
    static constexpr int maximumHeight = 560;
    static constexpr int minimumFittedHeight = 40; // a fit at or below this is no layout yet

    // Makes the tray item and the popover; once, at launch.
    void setup();
    // Opens the popover when it is closed.
    void showPopover();
    // Closes the popover when it is open, else opens it.
    void togglePopover();
    // Fits the popover's height to the panel, at most maximumHeight (the rest scrolls).
    void updateSizeToFitContent();

    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    MenuBarPopover *popover() const { return m_popover; }
    MenuBarView *panel() const { return m_panel; }
    bool isPopoverShown() const;

    // The popover's size for the panel's fitted height, none when it should stay as it is.
    static std::optional<QSize> fittedSize(qreal fittedHeight, const QSize &current);
    // Where the popover's top-left corner goes: centred below the tray item, or above it
    // when the item lies in the screen's lower half; at the pointer when the tray tells no
    // item geometry; kept inside the screen's available area.
    static QPoint popoverPosition(const std::optional<QRect> &item, const QPoint &pointer, const QRect &screen,
                                  const QSize &size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void recolourIcon();
    void showKeyHints();
    void answerRowKeys();
    void open();
    void place();
    // Deletes the item and the popover while the application that shows them still exists.
    void tearDown();

    std::function<MenuBarPanelModel::Services()> m_services;
    NotificationCenter *m_center = nullptr;
    QSystemTrayIcon *m_statusItem = nullptr; // no parent: deleted in tearDown(), never after the app
    MenuBarPopover *m_popover = nullptr;
    MenuBarView *m_panel = nullptr;
    QSize m_fittedSize; // the size last fitted, without a scroll bar's room
    std::pair<QColor, std::optional<QColor>> m_iconColours; // the mark, its ring
};
