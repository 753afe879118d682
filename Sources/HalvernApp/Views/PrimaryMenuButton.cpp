#include "HalvernApp/Views/PrimaryMenuButton.h"

#include "HalvernApp/Style/Symbols.h"

#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>

PrimaryMenuButton::PrimaryMenuButton(QWidget *parent)
    : QToolButton(parent)
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("primaryMenu"));
    setIcon(Symbols::icon(QStringLiteral("line.3.horizontal")));
    setIconSize(QSize(16, 16));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setToolTip(tr("Main Menu"));
    setAccessibleName(tr("Main Menu"));
    setFixedSize(30, 28);
    setMenu(m_menu);
    m_menu->installEventFilter(this);
}

bool PrimaryMenuButton::eventFilter(QObject *watched, QEvent *event)
{
    // The menu hangs from the button's right edge, inside the window, as a window's primary
    // menu does; Qt would hang it from the left edge, past the window.
    if (watched == m_menu && event->type() == QEvent::Show) {
        const QPoint corner = mapToGlobal(QPoint(width(), height()));
        QPoint position(corner.x() - m_menu->width(), m_menu->y());
        if (QScreen *shown = screen())
            position.setX(std::max(position.x(), shown->availableGeometry().left()));
        m_menu->move(position);
    }
    return QToolButton::eventFilter(watched, event);
}

void PrimaryMenuButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The arrow a menu button draws says nothing the menu icon does not.
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
