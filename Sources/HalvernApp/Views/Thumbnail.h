#pragma once

// A picture thumbnail that fills the frame its caller gives it, cropped, for screenshot
// tiles, the screenshot inspector and the capture preview (ThumbnailCache). Until the
// picture is there, a faint rectangle with the "photo" symbol; a file that cannot be
// decoded keeps the symbol and is tried again the next time the view comes on screen.
// UI thread.

#include "HalvernApp/Views/PreviewLoading.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class Thumbnail : public QWidget
{
    Q_OBJECT

public:
    Thumbnail(const QString &path, int maxPixel, QWidget *parent = nullptr);
    ~Thumbnail() override;

    QString path() const { return m_path; }
    // Another file: its cached picture or the symbol at once, never the old picture.
    void setPath(const QString &path);
    bool hasImage() const { return m_image.has_value(); }

    // For delegates: the picture filling rect, cropped, or the placeholder without one.
    static void paint(QPainter &painter, const QRectF &rect, const QPalette &palette, const QImage *image,
                      qreal opacity = 1.0);

signals:
    void imageShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void load();

    QString m_path;
    int m_maxPixel;
    std::optional<QImage> m_image;
    PreviewLoading m_loading{this};
};
