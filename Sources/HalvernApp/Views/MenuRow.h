#pragma once

// One action row of the tray panel: its symbol, its title, then at the right end an
// optional badge and an optional shortcut hint. clicked() runs the action. UI thread.

#include "HalvernApp/Views/HoverRow.h"

#include <QString>

#include <optional>

class MenuRow : public HoverRow
{
    Q_OBJECT

public:
    MenuRow(const QString &icon, const QString &title, std::optional<QString> shortcut = std::nullopt,
            std::optional<QString> badge = std::nullopt, QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QString title() const { return m_title; }
    std::optional<QString> shortcut() const { return m_shortcut; }
    // Whether the row shows its key: only where the key would reach the panel.
    bool shortcutShown() const { return m_shortcut && m_shortcutShown; }
    void setShortcutShown(bool shown);
    std::optional<QString> badge() const { return m_badge; }
    void setBadge(std::optional<QString> badge);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Where each part is drawn in a row of the given width; absent parts have empty rects.
    struct Layout
    {
        QRectF symbol, title, badge, shortcut;
    };
    Layout layout(qreal width) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_title;
    std::optional<QString> m_shortcut;
    bool m_shortcutShown = true;
    std::optional<QString> m_badge;
};
