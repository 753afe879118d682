/*
 * Recolours chosen palette roles of a widget with a quieter application tone. follow attaches a
 * Follower, which is a child of the widget and so is deleted with it. The Follower colours the
 * roles at once, then filters the widget's events and does so again when a palette changes.
 */
#include "HalvernApp/Style/TextTone.h"

#include "HalvernApp/Style/AppPalette.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace TextTone {

namespace {

class Follower : public QObject
{
public:
    Follower(QWidget *widget, Tone tone, QList<QPalette::ColorRole> roles)
        : QObject(widget)
        , m_widget(widget)
        , m_tone(tone)
        , m_roles(std::move(roles))
    {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // setPalette inside apply sends PaletteChange back through this filter, so m_applying
        // keeps apply from calling itself.
        if (watched == m_widget && !m_applying
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        m_applying = true;
        // The widget's own text role still holds the tone of the palette before the change.
        const QPalette application = QApplication::palette();
        const QColor colour = m_tone == Tone::secondary ? AppPalette::secondaryText(application)
                                                        : AppPalette::tertiaryText(application);
        QColor faded = colour;
        // An opaque tone becomes 0.45 when disabled, one at 0.6 becomes 0.27.
        faded.setAlphaF(colour.alphaF() * 0.45);
        QPalette toned = m_widget->palette();
        for (QPalette::ColorRole role : std::as_const(m_roles)) {
            toned.setColor(QPalette::Active, role, colour);
            toned.setColor(QPalette::Inactive, role, colour);
            toned.setColor(QPalette::Disabled, role, faded);
        }
        // Equality compares colours only, so the resolve mask is checked too: it records which
        // roles the widget sets itself.
        if (toned != m_widget->palette() || toned.resolveMask() != m_widget->palette().resolveMask())
            m_widget->setPalette(toned);
        m_applying = false;
    }

    QWidget *m_widget;
    Tone m_tone;
    QList<QPalette::ColorRole> m_roles;
    bool m_applying = false;
};

}

void follow(QWidget *widget, Tone tone, const QList<QPalette::ColorRole> &roles)
{
    new Follower(widget, tone, roles);
}

}
