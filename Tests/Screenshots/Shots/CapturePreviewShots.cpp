// The capture preview's card in its three label forms, with a note, with a very long title
// and with the thumbnail's placeholder, and for a fresh document proposed or filed, each on a
// desktop-like backdrop with its shadow; and
// the whole panel at the bottom right of a 1440 × 900 screen below a top bar, and over a
// bottom panel whose tray holds Tallowin's icon, in the palette's own panel colours.

#include "HalvernApp/CapturePreview/CaptureCardModel.h"
#include "ShotRegistry.h"
#include "HalvernApp/Style/Brand.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Views/CapturePreview/CapturePanel.h"
#include "HalvernApp/Views/CapturePreview/CapturePreview.h"
#include "HalvernApp/Views/CapturePreview/CapturePreviewCard.h"
#include "HalvernApp/Views/CapturePreview/CardThumbnail.h"
#include "HalvernApp/Views/PagePreview.h"

#include <QFileInfo>

#include <QLinearGradient>
#include <QPainter>

#include <functional>

namespace {

using Category = Screenshot::Category;

CaptureCardModel::Services cardServices()
{
    CaptureCardModel::Services services = CaptureCardModel::Services::standard(PreviewTimers::standard());
    services.actions = []() -> AppActions * { return nullptr; };
    return services;
}

// A desktop behind the card: a soft gradient, and a top bar when it stands for a screen.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(bool topBar = false)
        : m_topBar(topBar)
    {
    }

    static constexpr int barHeight = 28;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(0x5B7DB1));
        sky.setColorAt(1, QColor(0xC7A4C9));
        painter.fillRect(rect(), sky);
        if (m_topBar)
            painter.fillRect(QRect(0, 0, width(), barHeight), QColor(0x1E1E1E));
        for (const QWidget *child : findChildren<CapturePreviewCard *>(Qt::FindDirectChildrenOnly))
            CapturePanel::paintShadow(painter, QRectF(child->geometry()), CapturePanel::shadowRoom);
    }

private:
    bool m_topBar;
};

// A screen whose bottom panel holds a tray: a few icons, Tallowin's among them, and a clock.
class TrayBackdrop : public Backdrop
{
public:
    static constexpr int panelHeight = 40;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        Backdrop::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette colours = palette();
        const QRect panel(0, height() - panelHeight, width(), panelHeight);
        painter.fillRect(panel, colours.color(QPalette::Window));
        painter.fillRect(QRect(panel.topLeft(), QSize(width(), 1)), AppPalette::separator(colours));
        const QColor text = colours.color(QPalette::WindowText);
        painter.setPen(text);
        QFont clock = font();
        clock.setPointSizeF(10);
        painter.setFont(clock);
        const QRect time(panel.right() - 70, panel.top(), 60, panel.height());
        painter.drawText(time, Qt::AlignCenter, QStringLiteral("10:30"));
        // Two neighbours drawn as plain shapes, then the app's own icon in the panel's text
        // colour, ringed as it is where the tray states no colour of its own.
        int x = time.left() - 34;
        const QIcon icon = Brand::trayIcon(text, colours.color(QPalette::Window));
        icon.paint(&painter, QRect(x, panel.center().y() - 9, 18, 18));
        for (int neighbour = 0; neighbour < 2; ++neighbour) {
            x -= 30;
            painter.setPen(QPen(text, 1.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(x + 2, panel.center().y() - 7, 14, 14));
        }
    }
};

std::optional<Screenshot> firstWhere(const ShotContext &context, const std::function<bool(const Screenshot &)> &test)
{
    for (const Screenshot &record : context.library.screenshots()) {
        if (!record.subcategory && test(record))
            return record;
    }
    return std::nullopt;
}

QWidget *cardOnBackdrop(const Screenshot &record, const std::function<void(CapturePreviewCard &)> &after = {})
{
    auto *backdrop = new Backdrop;
    auto *card = new CapturePreviewCard(record, cardServices(), backdrop);
    const QSize size = card->sizeHint();
    card->setGeometry(CapturePanel::shadowRoom + 8, CapturePanel::shadowRoom + 8, size.width(), size.height());
    backdrop->resize(size + QSize(2 * (CapturePanel::shadowRoom + 8), 2 * (CapturePanel::shadowRoom + 8)));
    if (after)
        after(*card);
    return backdrop;
}

bool thumbnailReady(QWidget *widget)
{
    const CapturePreviewCard *card = widget->findChild<CapturePreviewCard *>();
    return card && card->thumbnail()->hasImage();
}

bool pageReady(QWidget *widget)
{
    const CapturePreviewCard *card = widget->findChild<CapturePreviewCard *>();
    return card && card->page() && card->page()->hasImage();
}

// A proposed PDF document of the demo library, as it arrived, or as it is once filed.
Screenshot document(const ShotContext &context, bool filed)
{
    for (const FactsRow &row : context.library.documents()) {
        Screenshot record = row.item;
        if (row.facts.status != FileFacts::Status::proposed || !row.facts.proposedPath
            || !record.fileName.endsWith(QStringLiteral(".pdf")) || !QFileInfo::exists(record.filePath))
            continue;
        const QString name = QFileInfo(*row.facts.proposedPath).fileName();
        record.mimeType = QStringLiteral("application/pdf");
        record.isOrganized = filed;
        record.suggestedName = name;
        if (filed)
            record.fileName = name;
        return record;
    }
    return {};
}

Screenshot labelled(const ShotContext &context)
{
    return *context.library.screenshot("code-login-error-2025-03-01.png");
}

Shot cardShot(const char *name, std::function<QWidget *(const ShotContext &)> make, bool withPicture = true)
{
    return {QStringLiteral("capture-preview"), QString::fromLatin1(name), QSize(), std::move(make), 300,
            withPicture ? std::function<bool(QWidget *)>(thumbnailReady) : std::function<bool(QWidget *)>()};
}

QWidget *screen(const ShotContext &context)
{
    auto *backdrop = new Backdrop(true);
    backdrop->resize(1440, 900);
    auto *card = new CapturePreviewCard(labelled(context), cardServices(), backdrop);
    const QSize size = card->sizeHint();
    // Where the panel goes on a screen whose top bar the available area leaves out; the
    // card sits inside the panel's shadow room.
    const QSize panel = size + QSize(2 * CapturePanel::shadowRoom, 2 * CapturePanel::shadowRoom);
    const QPoint at = CapturePreview::position(QRect(0, Backdrop::barHeight, 1440, 900 - Backdrop::barHeight), panel);
    card->setGeometry(QRect(at + QPoint(CapturePanel::shadowRoom, CapturePanel::shadowRoom), size));
    return backdrop;
}

// The card where it opens on a screen with a bottom panel: above the tray, at the right.
QWidget *overTray(const ShotContext &context)
{
    auto *backdrop = new TrayBackdrop;
    backdrop->resize(1440, 900);
    auto *card = new CapturePreviewCard(labelled(context), cardServices(), backdrop);
    const QSize size = card->sizeHint();
    const QSize panel = size + QSize(2 * CapturePanel::shadowRoom, 2 * CapturePanel::shadowRoom);
    const QPoint at = CapturePreview::position(QRect(0, 0, 1440, 900 - TrayBackdrop::panelHeight), panel);
    card->setGeometry(QRect(at + QPoint(CapturePanel::shadowRoom, CapturePanel::shadowRoom), size));
    return backdrop;
}

const bool registered =
    ShotRegistry::add(cardShot("card-labelled", [](const ShotContext &context) { return cardOnBackdrop(labelled(context)); }))
    && ShotRegistry::add(cardShot("card-suggested", [](const ShotContext &context) {
           return cardOnBackdrop(*firstWhere(context, [](const Screenshot &record) {
               return record.category == Category::unknown && record.suggestedCategory.has_value();
           }));
       }))
    && ShotRegistry::add(cardShot("card-unsure", [](const ShotContext &context) {
           return cardOnBackdrop(*firstWhere(context, [](const Screenshot &record) {
               return record.category == Category::unknown && !record.suggestedCategory;
           }));
       }))
    && ShotRegistry::add(cardShot("card-note", [](const ShotContext &context) {
           return cardOnBackdrop(labelled(context), [](CapturePreviewCard &card) { card.model().flash("Copied, 2 hidden"); });
       }))
    && ShotRegistry::add(cardShot("card-long-title", [](const ShotContext &context) {
           Screenshot record = labelled(context);
           record.fileName = QStringLiteral("code-") + QString("an extraordinarily long window title that goes on ").repeated(10)
               + QStringLiteral(".png");
           return cardOnBackdrop(record);
       }))
    && ShotRegistry::add(cardShot(
        "card-placeholder",
        [](const ShotContext &context) {
            Screenshot record = labelled(context);
            record.filePath += QStringLiteral(".gone");
            return cardOnBackdrop(record);
        },
        false))
    && ShotRegistry::add({QStringLiteral("capture-preview"), QStringLiteral("screen-1440x900"), QSize(1440, 900), screen,
                          300, thumbnailReady})
    && ShotRegistry::add({QStringLiteral("capture-preview"), QStringLiteral("over-tray"), QSize(1440, 900), overTray,
                          300, thumbnailReady})
    && ShotRegistry::add(cardShot("card-filed", [](const ShotContext &context) {
           return cardOnBackdrop(labelled(context), [](CapturePreviewCard &card) { card.model().flash("Filed"); });
       }))
    && ShotRegistry::add({QStringLiteral("capture-preview"), QStringLiteral("card-document"), QSize(),
                          [](const ShotContext &context) { return cardOnBackdrop(document(context, false)); }, 300,
                          pageReady})
    && ShotRegistry::add({QStringLiteral("capture-preview"), QStringLiteral("card-document-filed"), QSize(),
                          [](const ShotContext &context) { return cardOnBackdrop(document(context, true)); }, 300,
                          pageReady});

}
