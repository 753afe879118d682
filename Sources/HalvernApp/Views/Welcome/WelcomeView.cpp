#include "HalvernApp/Views/Welcome/WelcomeView.h"

#include "HalvernApp/Views/Welcome/FoldersStep.h"
#include "HalvernApp/Views/Welcome/HelloStep.h"
#include "HalvernApp/Views/Welcome/ReadingStep.h"

#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {

// Fades a step over the window's plain background by covering it with that background,
// fully at opacity 0. A graphics effect would do the same, but Qt cannot draw one effect
// inside another, and the hello step's entrance uses effects of its own. The two steps of
// a slide never overlap, so covering each is the same as fading it.
class FadeVeil : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)

public:
    // A veil that lets clicks through, over the step coming in, or one that stops them,
    // over the step going out.
    enum class Clicks { through, stopped };

    FadeVeil(QWidget *step, qreal opacity, Clicks clicks)
        : QWidget(step)
        , m_opacity(opacity)
    {
        setObjectName(QStringLiteral("fadeVeil"));
        setAttribute(Qt::WA_TransparentForMouseEvents, clicks == Clicks::through);
        setGeometry(step->rect());
        raise();
        show();
    }

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor cover = palette().color(QPalette::Window);
        cover.setAlphaF(std::clamp(1.0 - m_opacity, 0.0, 1.0));
        painter.fillRect(rect(), cover);
    }

private:
    qreal m_opacity;
};

QPropertyAnimation *slide(QObject *target, const QByteArray &property, const QVariant &from, const QVariant &to)
{
    auto *animation = new QPropertyAnimation(target, property);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(WelcomeView::slideMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}

}

WelcomeView::WelcomeView(QWidget *parent)
    : WelcomeView(Setup{}, parent)
{
}

WelcomeView::WelcomeView(Setup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_model(new WelcomeModel(m_setup.services, this))
{
    setFixedSize(fixedSize);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    connect(m_model, &WelcomeModel::stepChanged, this, &WelcomeView::showStep);
    m_current = makeStep(m_model->step());
    m_current->setGeometry(rect());
}

QWidget *WelcomeView::makeStep(WelcomeModel::Step step)
{
    using Step = WelcomeModel::Step;
    QWidget *widget = nullptr;
    switch (step) {
    case Step::hello:
        widget = new HelloStep([this] { m_model->go(Step::folders, true); }, m_setup.animated, this);
        break;
    case Step::folders:
        widget = new FoldersStep(
            *m_setup.store, m_setup.folders, [this] { m_model->go(Step::hello, false); },
            [this] { m_model->go(Step::reading, true); }, this);
        break;
    case Step::reading:
        widget = new ReadingStep([this] { m_model->finish(); }, m_setup.reading, this);
        break;
    }
    return widget;
}

void WelcomeView::showStep(WelcomeModel::Step step, bool forward)
{
    // A move during a slide: the step sliding out goes at once.
    if (m_slide) {
        m_slide->stop();
        finishSlide();
    }
    QWidget *leaving = m_current;
    QWidget *incoming = makeStep(step);
    m_current = incoming;
    if (!leaving) {
        incoming->setGeometry(rect());
        incoming->show();
        return;
    }
    // The leaving step takes no clicks and no Return while it slides out.
    if (auto *frame = qobject_cast<StepFrame *>(leaving))
        frame->setKeysEnabled(false);
    if (!m_setup.animated) {
        delete leaving;
        incoming->setGeometry(rect());
        incoming->show();
        return;
    }
    m_leaving = leaving;
    const int distance = width();
    const QPoint start(forward ? distance : -distance, 0);
    const QPoint gone(forward ? -distance : distance, 0);
    incoming->setGeometry(QRect(start, size()));
    auto *incomingFade = new FadeVeil(incoming, 0, FadeVeil::Clicks::through);
    auto *leavingFade = new FadeVeil(leaving, 1, FadeVeil::Clicks::stopped);
    incoming->show();

    m_slide = new QParallelAnimationGroup(this);
    m_slide->addAnimation(slide(incoming, "pos", start, QPoint(0, 0)));
    m_slide->addAnimation(slide(incomingFade, "opacity", 0.0, 1.0));
    m_slide->addAnimation(slide(leaving, "pos", QPoint(0, 0), gone));
    m_slide->addAnimation(slide(leavingFade, "opacity", 1.0, 0.0));
    connect(m_slide, &QAbstractAnimation::finished, this, &WelcomeView::finishSlide);
    m_slide->start();
}

void WelcomeView::finishSlide()
{
    if (m_slide) {
        m_slide->deleteLater();
        m_slide = nullptr;
    }
    delete m_leaving.data();
    if (m_current) {
        m_current->move(0, 0);
        delete m_current->findChild<FadeVeil *>(QStringLiteral("fadeVeil"), Qt::FindDirectChildrenOnly);
    }
}

#include "WelcomeView.moc"
