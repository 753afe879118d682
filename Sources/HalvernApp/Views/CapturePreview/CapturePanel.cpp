/*
 * Holds one card in a frameless window, sizes itself to the card plus a margin, paints a shadow in
 * that margin and follows a left-button drag. The margin is fixed at construction: shadowRoom when
 * translucent, otherwise 0, which also turns the painting off. A press the card leaves unhandled
 * reaches the panel and starts the drag.
 */
#include "HalvernApp/Views/CapturePreview/CapturePanel.h"


#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal cardRadius = 14;

}

CapturePanel::CapturePanel(bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::NoDropShadowWindowHint)
    , m_margin(translucent ? shadowRoom : 0)
{
    setObjectName(QStringLiteral("CapturePreview"));
    setAccessibleName(QStringLiteral("Tallowin capture preview"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows tooltips in the active window only, and this one never becomes it.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setFocusPolicy(Qt::NoFocus);
}

void CapturePanel::setCard(QWidget *card)
{
    if (m_card) {
        // deleteLater lets a handler of the old card that is still running return before the card
        // goes.
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = card;
    card->setParent(this);
    const QSize size = card->sizeHint();
    card->setGeometry(m_margin, m_margin, size.width(), size.height());
    setFixedSize(size + QSize(2 * m_margin, 2 * m_margin));
    // setParent hides a widget, so the card has to be shown again.
    card->show();
}

void CapturePanel::paintEvent(QPaintEvent *)
{
    if (!m_card || m_margin == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Source mode overwrites the old pixels; blending transparent over them would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintShadow(painter, QRectF(m_card->geometry()), m_margin);
}

void CapturePanel::paintShadow(QPainter &painter, const QRectF &card, int margin)
{
    // Rings that fade outwards, a little below the card.
    const QRectF below = card.translated(0, 3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int ring = margin - 2; ring > 0; --ring) {
        const qreal spread = ring;
        // The rings overlap, so the shade builds up towards the card. With margin 16 they run from
        // 14 to 1, and alpha from int(2.75) = 2 to int(7.625) = 7.
        painter.setBrush(QColor(0, 0, 0, int(2 + 6 * (1.0 - spread / margin))));
        QPainterPath path;
        path.addRoundedRect(below.adjusted(-spread, -spread, spread, spread), cardRadius + spread, cardRadius + spread);
        painter.drawPath(path);
    }
    painter.restore();
}

void CapturePanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The distance from window corner to pointer stays constant through the drag.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void CapturePanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragOffset)
        move(event->globalPosition().toPoint() - *m_dragOffset);
}

void CapturePanel::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}
