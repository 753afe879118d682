#pragma once

// One recent screenshot in the tray panel: a 44 × 28 rounded thumbnail (or its "photo"
// placeholder), the screenshot's title and a detail line of label, application and time.
// The thumbnail comes from ThumbnailCache at 88 pixels, asked again each time the row is
// shown, so a changed file is decoded anew and nothing is decoded on the UI thread.

#include "HalvernApp/Views/HoverRow.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernApp/Views/PreviewLoading.h"

#include <QDateTime>
#include <QImage>

#include <optional>

class RecentScreenshotRow : public HoverRow
{
    Q_OBJECT

public:
    // now dates the detail line.
    RecentScreenshotRow(const Screenshot &screenshot, const QDateTime &now, QWidget *parent = nullptr);

    const Screenshot &screenshot() const { return m_screenshot; }
    bool hasThumbnail() const { return m_thumbnail.has_value(); }
    QString title() const;
    QString detail() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int thumbnailPixels = 88;

signals:
    void thumbnailShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void loadThumbnail();

    Screenshot m_screenshot;
    QDateTime m_now;
    std::optional<QImage> m_thumbnail;
    PreviewLoading m_loading{this};
};
