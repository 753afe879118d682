// The capture preview's card in its three label forms, with a note, with a very long title
// and with the thumbnail's placeholder, each on a desktop-like backdrop with its shadow; and
// the whole panel at the bottom right of a 1440 × 900 screen below a top bar.

#include "CapturePreview/CaptureCardModel.h"
#include "ShotRegistry.h"
#include "Views/CapturePreview/CapturePanel.h"
#include "Views/CapturePreview/CapturePreview.h"
#include "Views/CapturePreview/CapturePreviewCard.h"
#include "Views/CapturePreview/CardThumbnail.h"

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
                          300, thumbnailReady});

}
