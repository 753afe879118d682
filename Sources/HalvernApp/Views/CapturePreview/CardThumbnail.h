#pragma once

// The capture preview's thumbnail: the picture in a rounded frame with a faint inner
// border. A click reports clicked(); dragging it offers the file itself to the place it is
// dropped (its URL as text/uri-list), or an empty drag when the file is gone. UI thread.

#include "HalvernApp/Views/Thumbnail.h"

#include <QPoint>

class QMimeData;

class CardThumbnail : public Thumbnail
{
    Q_OBJECT

public:
    static constexpr int maxPixel = 360;

    explicit CardThumbnail(const QString &path, QWidget *parent = nullptr);

    // What a drag of the thumbnail carries.
    static QMimeData *dragContents(const QString &path);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint m_pressedAt;
    bool m_pressed = false;
};
