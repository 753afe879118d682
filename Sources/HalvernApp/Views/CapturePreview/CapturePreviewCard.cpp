/*
 * Builds the capture card's widgets and keeps them in step with a CaptureCardModel. Clicks on the
 * buttons and menu go to the model, and its screenshotChanged and noteChanged signals come back to
 * showScreenshot and showNote, which read the model afresh, so no click handler changes the labels
 * itself. The card never closes itself: it emits closeRequested for its owner to act on, and
 * hovered so that the owner can hold it open. Action icons are pixmaps with their colour painted
 * in, and drawSymbols renders them anew when the palette changes.
 */
#include "HalvernApp/Views/CapturePreview/CapturePreviewCard.h"

#include "HalvernApp/Views/CapturePreview/CardThumbnail.h"
#include "HalvernApp/Views/PagePreview.h"
#include "HalvernApp/Style/AppFonts.h"
#include "HalvernApp/Style/AppPalette.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Style/TextTone.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int noteFadeMilliseconds = 150;

QFont captionFont()
{
    return AppFonts::system(10);
}

// Labels draw with WindowText and tool buttons with ButtonText, so one call serves both.
void setSecondary(QWidget *widget)
{
    TextTone::follow(widget, TextTone::Tone::secondary, {QPalette::WindowText, QPalette::ButtonText});
}

// The label's colour as a 6 × 6 dot.
class Dot : public QWidget
{
public:
    Dot()
    {
        setFixedSize(6, 6);
    }
    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(rect()));
    }
};

// The close button: a bold cross on a faint circle.
class CloseButton : public QAbstractButton
{
public:
    CloseButton()
    {
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QObject::tr("Close"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppPalette::primaryFill(palette(), isDown() ? 0.14 : 0.06));
        painter.drawEllipse(QRectF(rect()));
        const QPixmap cross = Symbols::pixmap(QStringLiteral("xmark"), 8, AppPalette::secondaryText(palette()),
                                              devicePixelRatioF());
        // An 8 wide cross in a 16 wide button leaves (16 - 8) / 2 = 4 on each side.
        painter.drawPixmap(QPointF(4, 4), cross);
    }
};

}

CapturePreviewCard::CapturePreviewCard(Screenshot screenshot, CaptureCardModel::Services services, QWidget *parent)
    : QWidget(parent)
    , m_model(std::move(screenshot), std::move(services))
{
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    // It is made for documents too, though hidden for them, because its size gives the page's
    // holder the same footprint and the titles line up.
    m_thumbnail = new CardThumbnail(m_model.screenshot().filePath);
    row->addWidget(m_thumbnail, 0, Qt::AlignTop);
    if (!m_model.copiesPicture()) {
        // A document's first page, page-shaped, where a screenshot shows its picture.
        m_thumbnail->hide();
        auto *holder = new QWidget;
        holder->setFixedSize(m_thumbnail->size());
        auto *centred = new QHBoxLayout(holder);
        centred->setContentsMargins(0, 0, 0, 0);
        m_page = new PagePreview(m_model.screenshot().filePath, 44, 56);
        m_page->setCursor(Qt::PointingHandCursor);
        m_page->setToolTip(tr("Open in Tallowin"));
        // Clicks on the page are read in eventFilter, where a document goes to openDocuments
        // instead of openMainWindow.
        m_page->installEventFilter(this);
        centred->addWidget(m_page, 0, Qt::AlignCenter);
        row->addWidget(holder, 0, Qt::AlignTop);
    }

    auto *columnBox = new QWidget;
    // The fixed width is also the limit showScreenshot elides titles to, so a long title cannot
    // widen the card.
    columnBox->setFixedWidth(columnWidth);
    auto *column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_title = new QLabel;
    m_title->setFont(AppFonts::system(12, QFont::DemiBold));
    // Plain text keeps a title that contains markup from being rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);

    auto *labelLine = m_labelLine = new QHBoxLayout;
    labelLine->setContentsMargins(0, 0, 0, 0);
    labelLine->setSpacing(6);
    m_dot = new Dot;
    labelLine->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_label = new QLabel;
    m_label->setFont(captionFont());
    m_label->setTextFormat(Qt::PlainText);
    setSecondary(m_label);
    labelLine->addWidget(m_label, 0, Qt::AlignVCenter);
    auto *yes = new QPushButton(tr("Yes"));
    yes->setFont(captionFont());
    yes->setFixedSize(yes->fontMetrics().horizontalAdvance(yes->text()) + 16, 18);
    yes->setCursor(Qt::PointingHandCursor);
    m_yes = yes;
    labelLine->addWidget(m_yes, 0, Qt::AlignVCenter);
    m_menuButton = new QToolButton;
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setFont(captionFont());
    // The same quiet tone as the label it changes.
    setSecondary(m_menuButton);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    // Being a child of the button ties the menu to the card's window: CapturePreview climbs the
    // popup's parents to learn whether it belongs to its panel.
    m_menu = new QMenu(m_menuButton);
    for (const CaptureCardModel::MenuEntry &entry : CaptureCardModel::menu()) {
        // Copied into the action, as entry lasts only for this turn of the loop.
        const Screenshot::Category label = entry.label;
        m_menu->addAction(entry.title, this, [this, label] { m_model.relabel(label); });
    }
    m_menuButton->setMenu(m_menu);
    labelLine->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    labelLine->addStretch(1);
    column->addLayout(labelLine);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 2, 0, 0);
    actions->setSpacing(12);
    // The order matters: showScreenshot hides the first two by index for a record with no picture
    // to copy, so a new button goes after them.
    const struct
    {
        const char *symbol;
        QString tip;
        void (CaptureCardModel::*action)();
    } buttons[] = {
        {"doc.on.doc", tr("Copy"), &CaptureCardModel::copyImage},
        {"eye.slash", tr("Copy with private info hidden"), &CaptureCardModel::copyHidden},
        {"text.viewfinder", tr("Copy text"), &CaptureCardModel::copyText},
        {"folder", tr("Show in File Manager"), &CaptureCardModel::showInFileManager},
    };
    for (const auto &button : buttons) {
        auto *action = new QToolButton;
        action->setAutoRaise(true);
        // Kept on the button so that drawSymbols can render the icon again without this table.
        action->setProperty("symbol", QString::fromLatin1(button.symbol));
        // As wide as the symbol, so the note beside the four has room.
        action->setFixedSize(18, 18);
        action->setIconSize(QSize(14, 14));
        action->setToolTip(button.tip);
        action->setAccessibleName(button.tip);
        action->setCursor(Qt::PointingHandCursor);
        action->setFocusPolicy(Qt::NoFocus);
        const auto call = button.action;
        connect(action, &QToolButton::clicked, this, [this, call] { (m_model.*call)(); });
        actions->addWidget(action);
        m_actions.append(action);
    }
    actions->addStretch(1);
    m_note = new QLabel;
    m_note->setFont(captionFont());
    m_note->setTextFormat(Qt::PlainText);
    setSecondary(m_note);
    m_noteOpacity = new QGraphicsOpacityEffect(m_note);
    // A child widget has no opacity of its own, windowOpacity being for windows, so an effect does
    // the fading.
    m_note->setGraphicsEffect(m_noteOpacity);
    actions->addWidget(m_note);
    column->addLayout(actions);
    row->addWidget(columnBox, 0, Qt::AlignTop);

    m_close = new CloseButton;
    row->addWidget(m_close, 0, Qt::AlignTop);

    m_noteFade = new QVariantAnimation(this);
    m_noteFade->setDuration(noteFadeMilliseconds);
    connect(m_noteFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_noteOpacity->setOpacity(value.toDouble()); });
    // This runs after a fade in as well, hence the check; after a fade out it drops the text that
    // stayed readable until then.
    connect(m_noteFade, &QVariantAnimation::finished, this, [this] {
        if (!m_model.note())
            m_note->clear();
    });

    // CapturePreview answers closeRequested with a fade, so the card still exists when the handler
    // returns.
    connect(m_thumbnail, &CardThumbnail::clicked, this, [this] {
        m_model.openMainWindow();
        emit closeRequested();
    });
    connect(m_yes, &QAbstractButton::clicked, this, [this] { m_model.acceptSuggestion(); });
    connect(m_close, &QAbstractButton::clicked, this, &CapturePreviewCard::closeRequested);
    connect(&m_model, &CaptureCardModel::screenshotChanged, this, &CapturePreviewCard::showScreenshot);
    connect(&m_model, &CaptureCardModel::noteChanged, this, &CapturePreviewCard::showNote);

    // Both calls need the widgets above: drawSymbols walks m_actions, and showScreenshot fills the
    // labels that are empty until now.
    drawSymbols();
    showScreenshot();
    m_noteOpacity->setOpacity(0);
}

QString CapturePreviewCard::titleText() const
{
    // The text as drawn, so a long title comes back elided; the tooltip has the whole.
    return m_title->text();
}

QString CapturePreviewCard::labelText() const
{
    return m_label->text();
}

bool CapturePreviewCard::showsDot() const
{
    // isHidden reads the dot's own flag; isVisible would be false until the card's window is
    // shown.
    return !m_dot->isHidden();
}

QAbstractButton *CapturePreviewCard::yesButton() const
{
    return m_yes->isHidden() ? nullptr : m_yes;
}

QString CapturePreviewCard::noteText() const
{
    // Taken from the model, since the label keeps an old note's text while it fades out.
    return m_model.note().value_or(QString());
}

void CapturePreviewCard::showScreenshot()
{
    const QString title = m_model.title();
    // One line: a long title ends in an ellipsis, and shows whole as a tooltip.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, columnWidth));
    m_title->setToolTip(title);

    const CaptureCardModel::LabelLine line = m_model.labelLine();
    m_dot->setVisible(line.dot.has_value());
    if (line.dot)
        static_cast<Dot *>(m_dot)->colour = *line.dot;
    m_label->setText(line.text);
    m_yes->setVisible(line.suggestion.has_value());
    m_menuButton->setText(line.menuTitle);
    m_menuButton->setVisible(line.form != CaptureCardModel::LabelForm::document);
    // A document that is no picture has no picture to copy.
    for (QAbstractButton *copy : {m_actions.value(0), m_actions.value(1)})
        copy->setVisible(m_model.copiesPicture());
    // The dot stands 5 from its name, the other forms' items 6 apart.
    m_labelLine->setSpacing(line.dot ? 5 : 6);

    // The path is compared first, so that a change of label alone leaves the picture as it is.
    if (m_thumbnail->path() != m_model.screenshot().filePath)
        m_thumbnail->setPath(m_model.screenshot().filePath);
    if (m_page && m_page->path() != m_model.screenshot().filePath)
        m_page->setPath(m_model.screenshot().filePath);
    // Repainting the card repaints its children, which brings out the dot's new colour.
    update();
}

void CapturePreviewCard::showNote()
{
    // With no note left the old text stays, so that the fade out has something to show.
    if (const std::optional<QString> &note = m_model.note())
        m_note->setText(*note);
    m_noteFade->stop();
    // A note arriving in mid-fade goes on from the present opacity: at 0.4 it rises to 1.0 in the
    // same 150 ms.
    m_noteFade->setStartValue(m_noteOpacity->opacity());
    m_noteFade->setEndValue(m_model.note() ? 1.0 : 0.0);
    m_noteFade->start();
}

void CapturePreviewCard::drawSymbols()
{
    for (QAbstractButton *action : std::as_const(m_actions)) {
        const QString symbol = action->property("symbol").toString();
        action->setIcon(QIcon(Symbols::pixmap(symbol, 14, AppPalette::secondaryText(palette()), devicePixelRatioF())));
    }
}

void CapturePreviewCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A 1 wide line is centred on its path, so the half-pixel inset keeps the border inside the
    // widget and on whole pixels.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    painter.setPen(QPen(AppPalette::primaryFill(palette(), 0.08), 1));
    painter.drawPath(shape);
}

void CapturePreviewCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit hovered(true);
}

void CapturePreviewCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit hovered(false);
}

bool CapturePreviewCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_model.openDocuments();
        emit closeRequested();
        // Consumed here, so the page does not see this release; its other events go through to it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CapturePreviewCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The text tones need nothing here, as TextTone follows the palette itself.
    if (event->type() == QEvent::PaletteChange)
        drawSymbols();
}
