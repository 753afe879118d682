#pragma once

// The window that hangs below the tray item: a frameless popup holding the panel in a
// scroll area, closed by a click outside it or Escape. It remembers when a click outside
// closed it, so the tray item can tell the click that closed it from one that opens it
// again. UI thread.

#include <QElapsedTimer>
#include <QFrame>

class QScrollArea;

class MenuBarPopover : public QFrame
{
    Q_OBJECT

public:
    // Takes the panel.
    explicit MenuBarPopover(QWidget *panel);

    QWidget *panel() const { return m_panel; }
    QScrollArea *scrollArea() const { return m_scroller; }
    // Sets the size of what shows of the panel (the frame adds its border).
    void setContentSize(const QSize &size);
    QSize contentSize() const;
    // Closes it as the app's own step (a row opening a window, the tray item's toggle).
    void closePopover();
    // A click outside closed it within the last moment (the press that reached the tray
    // item too).
    bool justClosedByOutsideClick() const;

protected:
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_panel;
    QScrollArea *m_scroller;
    bool m_closingOnPurpose = false;
    QElapsedTimer m_outsideClose;
};
