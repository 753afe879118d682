/*
 * Puts a card for a new record in a floating panel and runs its life by timers: fade in,
 * countdown, fade out. show builds the card, places the panel and starts the fade, the countdown
 * and the pointer check; hide stops the last two and fades to 0 before hiding the window. hover
 * records whether the pointer is inside, and the countdown reads that when it runs out. A timer id
 * of 0 stands for no timer.
 */
#include "HalvernApp/Views/CapturePreview/CapturePreview.h"

#include "HalvernApp/Views/CapturePreview/CapturePanel.h"
#include "HalvernApp/CapturePreview/DesktopWindowHints.h"
#include "HalvernApp/Views/CapturePreview/CapturePreviewCard.h"
#include "HalvernCore/Models/SettingsStorage.h"

#include <QApplication>
#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr qint64 fadeStepMilliseconds = 16;

}

CapturePreview::Services CapturePreview::Services::standard()
{
    Services services;
    services.settings = [] { return SettingsStorage::current(); };
    services.timers = PreviewTimers::standard();
    services.card = CaptureCardModel::Services::standard(services.timers);
    services.compositing = [] { return DesktopWindowHints::compositing(); };
    services.pointerInside = [](const QWidget *panel) {
        // A menu of the card is a window of its own: while it is open the person is choosing.
        for (const QWidget *popup = QApplication::activePopupWidget(); popup; popup = popup->parentWidget()) {
            // The menu is a child of the card's button, so the parent chain leads from it to the
            // panel.
            if (popup == panel)
                return true;
        }
        return panel->frameGeometry().contains(QCursor::pos());
    };
    return services;
}

CapturePreview &CapturePreview::shared()
{
    static CapturePreview preview(Services::standard());
    return preview;
}

CapturePreview::CapturePreview(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

CapturePreview::~CapturePreview()
{
    m_services.timers->stop(m_hideTimer);
    m_services.timers->stop(m_fadeTimer);
    m_services.timers->stop(m_pointerTimer);
    // The panel has no parent to delete it; the card goes with it as its child.
    delete m_panel;
}

CapturePreviewCard *CapturePreview::card() const
{
    // The cast holds because show hands the panel nothing but CapturePreviewCard objects.
    return m_panel ? static_cast<CapturePreviewCard *>(m_panel->card()) : nullptr;
}

bool CapturePreview::isOnScreen() const
{
    return m_panel && m_panel->isVisible();
}

void CapturePreview::show(const Screenshot &record)
{
    if (!m_services.settings().showCapturePreview)
        return;

    auto *card = new CapturePreviewCard(record, m_services.card);
    QPointer<CapturePreview> self(this);
    connect(card, &CapturePreviewCard::hovered, this, [self](bool inside) {
        if (self)
            self->hover(inside);
    });
    connect(card, &CapturePreviewCard::closeRequested, this, [self] {
        if (self)
            self->hide();
    });
    // A confirmation gets its full time to be read before the card goes.
    connect(&card->model(), &CaptureCardModel::noteChanged, this, [self, card] {
        // A replaced card lives until its deferred deletion and must not restart the new card's
        // countdown.
        if (self && self->card() == card && card->model().note())
            self->scheduleHide();
    });

    if (!m_panel) {
        // Asked once, when the panel is made; later shows keep that margin and translucency.
        const bool translucent = m_services.compositing && m_services.compositing();
        m_panel = new CapturePanel(translucent);
    }
    m_panel->setCard(card);
    place();

    ++m_generation;
    m_panel->setWindowOpacity(0);
    if (!m_panel->isVisible()) {
        // winId forces the native window into being, so the workspace hint has a window to act on
        // before it is shown.
        m_panel->winId();
        DesktopWindowHints::showOnEveryWorkspace(m_panel);
        m_panel->show();
    }
    m_panel->raise();
    fadeTo(1, {});

    // A card replaced under the pointer gets no leave event.
    m_hovering = false;
    scheduleHide();
    // If the pointer already rests on the new card, the first check after 500 ms turns m_hovering
    // on again, provided pointerInside is set.
    watchPointer();
}

void CapturePreview::hide()
{
    m_services.timers->stop(m_hideTimer);
    m_hideTimer = 0;
    m_services.timers->stop(m_pointerTimer);
    m_pointerTimer = 0;
    if (!m_panel)
        return;
    const quint64 generation = ++m_generation;
    QPointer<CapturePanel> panel(m_panel);
    fadeTo(0, [this, generation, panel] {
        if (panel && generation == m_generation)
            panel->hide();
    });
}

void CapturePreview::hover(bool inside)
{
    // Entering leaves the countdown running; only its expiry looks at m_hovering. Leaving starts a
    // full new one.
    m_hovering = inside;
    if (!inside)
        scheduleHide();
}

void CapturePreview::scheduleHide()
{
    m_services.timers->stop(m_hideTimer);
    QPointer<CapturePreview> self(this);
    m_hideTimer = m_services.timers->start(hideMilliseconds, [self] {
        if (!self)
            return;
        self->m_hideTimer = 0;
        // With the pointer inside, no countdown is pending after this until hover(false) starts
        // another 7 s.
        if (!self->m_hovering)
            self->hide();
    });
}

void CapturePreview::watchPointer()
{
    m_services.timers->stop(m_pointerTimer);
    m_pointerTimer = 0;
    if (!m_services.pointerInside)
        return;
    QPointer<CapturePreview> self(this);
    m_pointerTimer = m_services.timers->start(pointerCheckMilliseconds, [self] {
        if (!self)
            return;
        self->m_pointerTimer = 0;
        if (!self->m_panel || !self->m_panel->isVisible())
            return;
        const bool inside = self->m_services.pointerInside(self->m_panel);
        // Acting only on a change matters: calling hover(false) at each 500 ms check would restart
        // the 7 s countdown forever.
        if (inside != self->m_hovering)
            self->hover(inside);
        self->watchPointer();
    });
}

void CapturePreview::place()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().front();
    if (!screen)
        return;
    m_panel->move(position(screen->availableGeometry(), m_panel->size()));
}

QPoint CapturePreview::position(const QRect &available, const QSize &panel)
{
    // QRect::right() is left + width - 1, hence the + 1. On an area of 1920 × 1040 at 0, 0 a 300 ×
    // 100 panel goes to 1600, 920.
    return QPoint(available.right() + 1 - panel.width() - screenInset,
                  available.bottom() + 1 - panel.height() - screenInset);
}

void CapturePreview::fadeTo(qreal target, std::function<void()> done)
{
    m_services.timers->stop(m_fadeTimer);
    m_fadeTimer = 0;
    // Starting from the current opacity lets a hide in mid-fade go on without a jump.
    const qreal from = m_panel->windowOpacity();
    const qint64 start = m_services.timers->now();
    const QEasingCurve curve(QEasingCurve::InOutQuad);
    QPointer<CapturePreview> self(this);
    // Steps on the preview's clock, so tests move the fades with it.
    auto step = std::make_shared<std::function<void()>>();
    *step = [self, from, target, start, curve, done = std::move(done), weakStep = std::weak_ptr(step)] {
        if (!self || !self->m_panel)
            return;
        const qreal progress = std::min<qreal>(1, qreal(self->m_services.timers->now() - start) / fadeMilliseconds);
        self->m_panel->setWindowOpacity(from + (target - from) * curve.valueForProgress(progress));
        if (progress >= 1) {
            self->m_fadeTimer = 0;
            if (done)
                done();
            return;
        }
        // The last step lands on the fade's end.
        const qint64 remaining = start + fadeMilliseconds - self->m_services.timers->now();
        // The step holds only a weak reference to itself, as a strong one would be a cycle that
        // never frees; the pending timer's callback keeps it alive between steps.
        if (const auto next = weakStep.lock())
            self->m_fadeTimer = self->m_services.timers->start(std::min(fadeStepMilliseconds, remaining),
                                                               [next] { (*next)(); });
    };
    (*step)();
}
