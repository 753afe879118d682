/*
 * Shows the model's message over another widget and clears it in the model after a wait. Model
 * signals go through scheduleFollow to one queued follow, which compares the message with m_shown
 * and hides, refits or shows the toast. The end of the wait does not hide the toast directly: it
 * resets the message and the Undo offer in the model, and their signals bring follow round again.
 * place sets size and position and is called for each step of the fade, each resize of the widget
 * below and each change of content.
 */
#include "HalvernApp/Views/Documents/Toast.h"

#include "HalvernApp/Views/Documents/DocumentsFonts.h"
#include "HalvernApp/Style/AppPalette.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

namespace {

constexpr int margin = 16;

}

Toast::Toast(DocumentsModel &model, QWidget *over)
    : QWidget(over)
    , m_model(model)
    , m_over(over)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_text = new QLabel;
    m_text->setFont(DocumentsFonts::callout());
    m_undo = new QPushButton(QStringLiteral("Undo"));
    m_undo->setFlat(true);
    m_undo->setCursor(Qt::PointingHandCursor);
    m_undo->setFont(DocumentsFonts::callout(QFont::DemiBold));
    m_undo->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: palette(highlight); }"));
    connect(m_undo, &QPushButton::clicked, &m_model, &DocumentsModel::undo);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(12);
    row->addWidget(m_text);
    row->addWidget(m_undo);

    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);
    m_fade.setTargetObject(m_opacity);
    m_fade.setPropertyName("opacity");
    m_fade.setDuration(250);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    // The fade drives the slide too: at opacity 0 the toast stands 12 below its place, at 0.5 it
    // stands 6 below, and at 1 it has arrived.
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_slide = int((1.0 - value.toReal()) * 12);
        place();
    });

    // The toast is a child outside any layout, so it has to watch the other widget's resizes to
    // stay centred at the bottom.
    over->installEventFilter(this);
    // An action sets the message and the Undo offer one after the other: the toast follows
    // once both are set.
    connect(&m_model, &DocumentsModel::messageChanged, this, &Toast::scheduleFollow);
    connect(&m_model, &DocumentsModel::offerUndoChanged, this, &Toast::scheduleFollow);
    hide();
    follow();
}

QString Toast::text() const
{
    return isVisible() ? m_text->text() : QString();
}

bool Toast::showsUndo() const
{
    return isVisible() && m_undo->isVisible();
}

void Toast::scheduleFollow()
{
    if (m_followPending)
        return;
    // Further signals before the queued call runs are covered by it, since follow reads the
    // model's state at that time.
    m_followPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_followPending = false;
        follow();
    }, Qt::QueuedConnection);
}

void Toast::follow()
{
    const std::optional<QString> message = m_model.message();
    m_undo->setVisible(m_model.offerUndo());
    if (!message) {
        m_shown.reset();
        if (m_wait)
            m_model.timers().cancel(*m_wait);
        // The ticket is forgotten along with its wait, so that startWait does not cancel an old
        // one later.
        m_wait.reset();
        hide();
        return;
    }
    // The text is the same but the Undo button may have come or gone, so only size and place are
    // worked out again; the fade and the running wait go on.
    if (message == m_shown) {
        adjustSize();
        place();
        return;
    }
    // Read before m_shown is replaced: only a toast that was not showing fades in, while a new
    // text in a visible one just changes.
    const bool wasShown = m_shown.has_value();
    m_shown = message;
    m_text->setText(*message);
    adjustSize();
    show();
    raise();
    if (!wasShown) {
        m_fade.stop();
        m_fade.setStartValue(0.0);
        m_fade.setEndValue(1.0);
        m_fade.start();
    }
    place();
    startWait();
}

void Toast::startWait()
{
    // One wait at a time: an older one left running would clear the new message too early.
    if (m_wait)
        m_model.timers().cancel(*m_wait);
    m_wait = m_model.timers().after(m_model.offerUndo() ? undoWait : plainWait, this, [this] {
        // The wait is over, so its ticket is dropped before the model's signals can lead to a
        // cancel.
        m_wait.reset();
        m_model.setMessage(std::nullopt);
        m_model.setOfferUndo(false);
    });
}

void Toast::place()
{
    const QSize size = sizeHint();
    resize(size);
    move((m_over->width() - size.width()) / 2, m_over->height() - size.height() - margin + m_slide);
}

bool Toast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_over && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void Toast::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow, whose widest step reaches about 2 past the sides and 4
    // below.
    const QRectF capsule = QRectF(rect()).adjusted(2, 1, -2, -4);
    // A soft shadow under the capsule: black at 12 %, 2 down.
    for (int step = 3; step >= 1; --step) {
        QPainterPath shadow;
        const QRectF spread = capsule.adjusted(-step * 0.7, 2 - step * 0.3, step * 0.7, 2 + step * 0.7);
        shadow.addRoundedRect(spread, spread.height() / 2, spread.height() / 2);
        painter.fillPath(shadow, QColor(0, 0, 0, 10));
    }
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.96);
    painter.fillPath(path, material);
    // An edge that shows over the list in both palettes.
    painter.setPen(QPen(AppPalette::controlBorder(palette()), 1));
    painter.drawPath(path);
}
