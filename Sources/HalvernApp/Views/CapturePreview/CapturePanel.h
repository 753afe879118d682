#pragma once

// The capture preview's window: frameless, above other windows, never focused and shown
// without activating the app, on every workspace, moved by dragging its background. With a
// compositor it is translucent and draws a soft shadow around the card; without one it is
// exactly the card, since clear pixels would show black. UI thread.

#include <QPoint>
#include <QWidget>

#include <optional>

class QPainter;

class CapturePanel : public QWidget
{
    Q_OBJECT

public:
    explicit CapturePanel(bool translucent);

    // Takes the card, dropping the one before.
    void setCard(QWidget *card);
    QWidget *card() const { return m_card; }
    // Room around the card for the shadow.
    int shadowMargin() const { return m_margin; }

    static constexpr int shadowRoom = 16;
    // The soft shadow under a card, spreading margin around it.
    static void paintShadow(QPainter &painter, const QRectF &card, int margin);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_card = nullptr;
    int m_margin = 0;
    std::optional<QPoint> m_dragOffset;
};
