/*
 * Keeps at most one live request token and raises the generation on each cancel, which begin and
 * the destructor also go through, so an older request no longer matches.
 */
#include "HalvernApp/Views/PreviewLoading.h"

PreviewLoading::PreviewLoading(QWidget *view)
{
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(150);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&m_fade, &QVariantAnimation::valueChanged, view, qOverload<>(&QWidget::update));
}

PreviewLoading::~PreviewLoading()
{
    cancel();
}

PreviewRequestToken PreviewLoading::begin()
{
    cancel();
    m_request = makePreviewRequestToken();
    return m_request;
}

void PreviewLoading::cancel()
{
    // The flag is set before the token is let go, so holders of a copy can still see it.
    if (m_request)
        m_request->store(true);
    m_request.reset();
    ++m_generation;
}

void PreviewLoading::finish()
{
    m_request.reset();
    m_fade.start();
}

qreal PreviewLoading::opacity() const
{
    return m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toReal() : 1.0;
}
