#pragma once

// A page-shaped card showing a file's preview (Thumbs): used in document rows, the
// inspector, the explanation sheet and the rename rows. A small card (below 100 points
// wide) fills and crops its picture to the top; a large one fits it. The file's icon, when
// that is all there is, is drawn inset without card, border or shadow. A cached preview
// shows on the first paint; a loaded one fades in. UI thread.

#include "HalvernApp/Views/PreviewLoading.h"
#include "HalvernApp/Previews/PreviewImage.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <optional>

class PagePreview : public QWidget
{
    Q_OBJECT

public:
    PagePreview(const QString &path, qreal width, qreal height, QWidget *parent = nullptr);
    ~PagePreview() override;

    QString path() const { return m_path; }
    // Another file: the old picture goes at once and the new file's preview loads.
    void setPath(const QString &path);
    bool hasImage() const { return m_image.has_value(); }
    bool showsIcon() const { return m_image && m_image->isIcon; }

    QSize sizeHint() const override;

    // How a card is drawn, for the widget and for delegates that draw many cards without a
    // widget each. The card fills cardRect; its shadow falls below it (leave shadowMargin).
    struct Look
    {
        qreal cornerRadius;
        qreal iconInset;
        bool fills; // fill and crop to the top, else fit to the top
        qreal shadowOpacity;
        qreal shadowRadius;
        qreal shadowOffset;
    };
    static Look look(qreal width);
    static qreal shadowMargin(qreal width);
    // An absent image draws the white placeholder card; opacity fades the picture in. With
    // the file's path, an icon is drawn afresh in the palette given (the cached icon image
    // keeps the colours of the palette it was made in).
    static void paint(QPainter &painter, const QRectF &cardRect, const std::optional<PreviewImage> &image,
                      qreal opacity = 1.0, const QString &path = {}, const QPalette &palette = {});

signals:
    // A picture arrived (from the cache or a load).
    void imageShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void load();
    void display(const PreviewImage &image);

    QString m_path;
    qreal m_width;
    qreal m_height;
    std::optional<PreviewImage> m_image;
    PreviewLoading m_loading{this};
};
