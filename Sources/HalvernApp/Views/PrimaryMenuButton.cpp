#include "PrimaryMenuButton.h"

#include "Style/Symbols.h"

#include <QMenu>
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
