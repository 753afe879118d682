// The brand and the tray panel's rows: the tray icon at 1× to 3× on a light and a dark bar,
// the wordmark at 14 and 30, menu rows (plain, hovered, with badge and shortcut) and
// recent-screenshot rows (with a thumbnail and with the placeholder).

#include "ShotRegistry.h"
#include "Shell/Brand.h"
#include "Style/AppPalette.h"
#include "Views/MenuRow.h"
#include "Views/RecentScreenshotRow.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

class BrandSheet : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const struct {
            QColor bar;
            QColor icon;
        } bars[] = {{QColor(0xF2F2F2), QColor(0x1F1F1F)}, {QColor(0x242424), QColor(0xF2F2F2)}};
        int y = 20;
        for (const auto &bar : bars) {
            painter.fillRect(QRect(20, y, 260, 70), bar.bar);
            int x = 36;
            for (qreal scale : {1.0, 2.0, 3.0}) {
                const QImage icon = Brand::menuBarImage(bar.icon, scale);
                painter.drawImage(QRectF(x, y + 35 - icon.height() / 2.0, icon.width(), icon.height()), icon);
                x += icon.width() + 24;
            }
            y += 90;
        }
        int baseline = y + 30;
        for (qreal size : {14.0, 30.0}) {
            const Brand::Wordmark mark = Brand::wordmark(size);
            mark.draw(painter, QPointF(24, baseline), palette().color(QPalette::WindowText));
            baseline += int(mark.size().height()) + 24;
        }
        painter.fillRect(QRect(24, baseline - 10, 40, 24), Brand::blue());
    }
};

QWidget *brand(const ShotContext &)
{
    return new BrandSheet;
}

QWidget *menuRows(const ShotContext &context)
{
    auto *panel = new QWidget;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(1);
    column->addWidget(new MenuRow("doc.on.doc", "Files", QStringLiteral("⇧⌘F")));
    auto *hovered = new MenuRow("photo.on.rectangle.angled", "Screenshots", QStringLiteral("⇧⌘L"));
    hovered->setHovering(true);
    column->addWidget(hovered);
    column->addWidget(new MenuRow("camera.viewfinder", "Take a Screenshot"));
    column->addWidget(new MenuRow("tray.full", "Ready to File", QStringLiteral("⇧⌘F"), QStringLiteral("12")));
    column->addWidget(new MenuRow("gearshape", "Settings…", QStringLiteral("⌘,")));
    column->addWidget(new MenuRow("power", "Quit Tallowin", QStringLiteral("⌘Q")));
    const QString paths[] = {"code-login-error-2025-03-01.png", "meeting-standup-notes.png"};
    for (const QString &name : paths) {
        if (const auto record = context.library.screenshot(name))
            column->addWidget(new RecentScreenshotRow(*record, context.now));
    }
    Screenshot gone = *context.library.screenshot("Screenshot 2025-03-12 at 11.02.55.png");
    gone.filePath += QStringLiteral(".gone");
    column->addWidget(new RecentScreenshotRow(gone, context.now));
    column->addStretch();
    return panel;
}

bool rowsReady(QWidget *panel)
{
    const QList<RecentScreenshotRow *> rows = panel->findChildren<RecentScreenshotRow *>();
    return rows.size() >= 2 && rows[0]->hasThumbnail() && rows[1]->hasThumbnail();
}

const bool registered = ShotRegistry::add({QStringLiteral("shell"), QStringLiteral("brand"), QSize(300, 360), brand})
    && ShotRegistry::add({QStringLiteral("shell"), QStringLiteral("menu-rows"), QSize(320, 330), menuRows, 250, rowsReady});

}
