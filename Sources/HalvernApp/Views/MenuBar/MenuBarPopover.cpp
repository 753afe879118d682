/*
 * Frames the panel in a popup and tells its two ways of closing apart. closePopover() marks a
 * close as the app's own; a hide without that mark counts as a click outside and starts a timer,
 * which justClosedByOutsideClick() reads.
 */
#include "HalvernApp/Views/MenuBar/MenuBarPopover.h"

#include "HalvernApp/Style/AppPalette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int border = 1;
// Longer than a click's press-to-activation delay through a tray host, shorter than a
// deliberate second click.
constexpr qint64 outsideCloseMilliseconds = 300;

}

MenuBarPopover::MenuBarPopover(QWidget *panel)
    : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_panel(panel)
{
    setObjectName(QStringLiteral("MenuBarPopover"));
    setAccessibleName(QStringLiteral("Tallowin"));
    // The press that closes the popup must not reach the tray icon under it as well, or the
    // icon would open the popup again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(border, border, border, border);
    m_scroller = new QScrollArea;
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The panel keeps the size it is given, so one taller than the viewport scrolls instead of
    // being squeezed.
    m_scroller->setWidgetResizable(false);
    m_scroller->viewport()->setAutoFillBackground(false);
    m_scroller->setWidget(panel);
    layout->addWidget(m_scroller);
}

void MenuBarPopover::setContentSize(const QSize &size)
{
    // Content of 280 by 400 makes a window of 282 by 402.
    setFixedSize(size + QSize(2 * border, 2 * border));
}

QSize MenuBarPopover::contentSize() const
{
    return size() - QSize(2 * border, 2 * border);
}

void MenuBarPopover::closePopover()
{
    // close() delivers the hide event before it returns, so the flag has to be set around it.
    m_closingOnPurpose = true;
    close();
    m_closingOnPurpose = false;
}

bool MenuBarPopover::justClosedByOutsideClick() const
{
    // An activation 120 ms after the outside click gives true, one after 400 ms false.
    return m_outsideClose.isValid() && m_outsideClose.elapsed() < outsideCloseMilliseconds;
}

void MenuBarPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (m_closingOnPurpose)
        m_outsideClose.invalidate();
    else
        m_outsideClose.start();
}

void MenuBarPopover::keyPressEvent(QKeyEvent *event)
{
    // QFrame's handler would close a popup on Escape too, but without the mark, and it would count
    // as an outside click.
    if (event->key() == Qt::Key_Escape) {
        closePopover();
        return;
    }
    QFrame::keyPressEvent(event);
}

void MenuBarPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Window));
    painter.setPen(AppPalette::separator(colours));
    // Half a pixel in, the one-pixel pen stays within the window's edge.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
