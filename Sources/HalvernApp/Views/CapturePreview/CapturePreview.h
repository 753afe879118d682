#pragma once

// The floating card shown after each new screenshot, near the bottom-right corner of the
// primary screen: one window for the run, made on the first show; each show puts a new card
// in it, fades it in over 0.18 s and hides it 7 s later, or 7 s after the pointer last left
// it. Closing the card, or clicking its thumbnail, fades it out. A fresh document opens the
// card too, with the name it was filed or is to be filed under. One shared instance; UI thread.

#include "HalvernApp/CapturePreview/CaptureCardModel.h"
#include "HalvernApp/CapturePreview/PreviewTimers.h"
#include "HalvernCore/Models/AppSettings.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class CapturePanel;
class CapturePreviewCard;
class QWidget;

class CapturePreview : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        // The settings snapshot at the moment of a show.
        std::function<AppSettings()> settings;
        std::shared_ptr<PreviewTimers> timers;
        CaptureCardModel::Services card;
        // Whether the desktop composites windows (a translucent panel with a shadow).
        std::function<bool()> compositing;
        // Whether the pointer is over the panel, or over a menu the card opened. Asked while
        // the card is on screen, since the desktop may leave out the pointer's leave (it does
        // after a menu of the card took the pointer); none: only the card's own events count.
        std::function<bool(const QWidget *panel)> pointerInside;

        static Services standard();
    };

    static constexpr qint64 fadeMilliseconds = 180;
    static constexpr qint64 hideMilliseconds = 7000;
    static constexpr int screenInset = 20;
    static constexpr qint64 pointerCheckMilliseconds = 500;

    static CapturePreview &shared();
    explicit CapturePreview(Services services, QObject *parent = nullptr);
    ~CapturePreview() override;

    // Shows the card for a screenshot's or a document's record; nothing while the setting is off.
    void show(const Screenshot &record);
    // Fades the panel out and takes it off the screen; nothing when none was shown.
    void hide();

    // State, for tests
    CapturePanel *panel() const { return m_panel; }
    CapturePreviewCard *card() const;
    bool isOnScreen() const;
    bool isHovering() const { return m_hovering; }

    // Where the panel's top-left corner goes on a screen's available area: 20 in from its
    // right and bottom edges.
    static QPoint position(const QRect &available, const QSize &panel);

private:
    void hover(bool inside);
    void scheduleHide();
    void watchPointer();
    void place();
    void fadeTo(qreal target, std::function<void()> done);

    Services m_services;
    CapturePanel *m_panel = nullptr;
    bool m_hovering = false;
    int m_hideTimer = 0;
    int m_fadeTimer = 0;
    int m_pointerTimer = 0;
    // Each show and hide starts a new one; a fade that ends under an older one does nothing.
    quint64 m_generation = 0;
};
