#pragma once

// The loading state a preview view keeps: the token of its request in flight (dropped when
// the view leaves the screen or changes file), a generation number so a late answer for an
// earlier file is ignored, and the short fade-in of a picture that arrives. UI thread.

#include "HalvernApp/Previews/PreviewImage.h"

#include <QVariantAnimation>
#include <QWidget>

class PreviewLoading
{
public:
    // Repaints view while a picture fades in.
    explicit PreviewLoading(QWidget *view);
    ~PreviewLoading();

    // A new request: drops the one in flight and gives the new request's token.
    PreviewRequestToken begin();
    // Drops the request in flight; its answer, should one come, is ignored.
    void cancel();
    // The generation of the request begun last; an answer is current while it matches.
    quint64 generation() const { return m_generation; }
    bool isCurrent(quint64 generation) const { return m_request && generation == m_generation; }
    // The answer arrived: the request is done and the picture starts to fade in.
    void finish();
    // No fade: a cached picture shows at once, a cleared view shows nothing.
    void stopFade() { m_fade.stop(); }
    qreal opacity() const;

private:
    PreviewRequestToken m_request;
    quint64 m_generation = 0;
    QVariantAnimation m_fade;
};
