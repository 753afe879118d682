#include "HalvernApp/Style/Symbols.h"

#include "HalvernApp/Support/AppLogging.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <optional>

namespace {

struct SymbolName
{
    const char *symbol;
    const char *theme; // the freedesktop icon name of the same meaning; empty: our drawing only
};

// Each theme name was looked at under GNOME's Adwaita and KDE's Breeze (scripts/screenshots
// --icon-theme): a name is kept only where both draw the same thing the symbol means. Where
// one of them draws something else (Adwaita's "emblem-important" is a "!", its
// "folder-saved-search" a magnifier, its "edit-clear-all" stacked windows; Breeze's "go-jump"
// is a chevron that reads as a row to open) our drawing stands.
// clang-format off
constexpr SymbolName symbolNames[] = {
    // places
    {"tray.full",                               "mail-inbox-symbolic"},
    {"questionmark.circle",                     "dialog-question-symbolic"},
    {"calendar",                                "x-office-calendar-symbolic"},
    {"sparkles",                                ""},
    {"clock.arrow.circlepath",                  "document-open-recent-symbolic"},
    {"doc.on.doc",                              "edit-copy-symbolic"},
    {"creditcard",                              "auth-smartcard-symbolic"},
    {"airplane",                                "airplane-mode-symbolic"},
    {"person.text.rectangle",                   ""},
    {"cross.case",                              ""},
    {"briefcase",                               "applications-office-symbolic"},
    {"house",                                   "user-home-symbolic"},
    {"shippingbox",                             "package-x-generic-symbolic"},
    {"archivebox",                              ""},
    {"play.rectangle",                          "video-x-generic-symbolic"},
    {"doc",                                     "text-x-generic-symbolic"},
    {"camera.viewfinder",                       "applets-screenshooter-symbolic"},
    // labels
    {"chevron.left.forwardslash.chevron.right", "text-x-script-symbolic"},
    {"macwindow",                               ""},
    {"ladybug.fill",                            "bug-symbolic"},
    {"paintpalette.fill",                       "applications-graphics-symbolic"},
    {"book.fill",                               "accessories-dictionary-symbolic"},
    {"chart.bar.fill",                          "x-office-spreadsheet-symbolic"},
    {"terminal.fill",                           "utilities-terminal-symbolic"},
    {"globe",                                   "web-browser-symbolic"},
    {"video.fill",                              "camera-video-symbolic"},
    {"bookmark.fill",                           "user-bookmarks-symbolic"},
    {"person.fill",                             "avatar-default-symbolic"},
    {"square.grid.2x2.fill",                    "view-app-grid-symbolic"},
    {"creditcard.fill",                         "auth-smartcard-symbolic"},
    {"person.text.rectangle.fill",              ""},
    {"cross.card.fill",                         ""},
    {"briefcase.fill",                          "applications-office-symbolic"},
    {"house.fill",                              "user-home-symbolic"},
    {"shippingbox.fill",                        "package-x-generic-symbolic"},
    {"archivebox.fill",                         ""},
    {"play.rectangle.fill",                     "video-x-generic-symbolic"},
    // rows, cards, menus and empty states
    {"folder",                                  "folder-symbolic"},
    {"ellipsis",                                "view-more-horizontal-symbolic"},
    {"doc.text.magnifyingglass",                "edit-find-symbolic"},
    {"magnifyingglass",                         "system-search-symbolic"},
    {"checkmark.circle",                        "object-select-symbolic"},
    {"checkmark.circle.fill",                   "emblem-ok-symbolic"},
    {"arrow.turn.down.right",                   ""},
    {"photo",                                   "image-x-generic-symbolic"},
    {"photo.on.rectangle.angled",               "emblem-photos-symbolic"},
    {"xmark",                                   "window-close-symbolic"},
    {"eye.slash",                               "view-conceal-symbolic"},
    {"text.viewfinder",                         ""},
    {"wand.and.stars",                          ""},
    {"gearshape",                               "emblem-system-symbolic"},
    {"power",                                   "system-shutdown-symbolic"},
    {"line.3.horizontal",                       "open-menu-symbolic"},
    // explanation lines
    {"building.2",                              ""},
    {"banknote",                                "money-symbolic"},
    {"bell",                                    "alarm-symbolic"},
    {"hourglass",                               "task-due-symbolic"},
    {"square.on.square",                        "edit-copy-symbolic"},
    {"folder.badge.person.crop",                ""},
    {"character.cursor.ibeam",                  "insert-text-symbolic"},
    {"arrow.uturn.backward",                    "edit-undo-symbolic"},
    // settings pages and the welcome steps
    {"gearshape.fill",                          "emblem-system-symbolic"},
    {"tray.2.fill",                             "mail-inbox-symbolic"},
    {"doc.on.doc.fill",                         "edit-copy-symbolic"},
    {"photo.stack.fill",                        "emblem-photos-symbolic"},
    {"plus",                                    "list-add-symbolic"},
    {"minus.circle",                            "list-remove-symbolic"},
    {"minus.circle.fill",                       "list-remove-symbolic"},
    {"arrow.right",                             "go-next-symbolic"},
    {"exclamationmark.triangle.fill",           "dialog-warning-symbolic"},
    {"folder.fill",                             "folder-symbolic"},
    {"lock.fill",                               "changes-prevent-symbolic"},
};
// clang-format on

const QString genericSymbol = QStringLiteral("doc");

std::optional<QString> themeNameOf(const QString &name)
{
    for (const SymbolName &entry : symbolNames) {
        if (name == QLatin1StringView(entry.symbol))
            return QString::fromLatin1(entry.theme);
    }
    return std::nullopt;
}

// Draws a symbol's shape, from the theme or our drawing, filled with one colour; the
// colour follows the application's palette for the icon's mode unless one is fixed.
class SymbolIconEngine : public QIconEngine
{
public:
    SymbolIconEngine(QIcon themed, QByteArray drawing, std::optional<QColor> colour)
        : m_themed(std::move(themed))
        , m_drawing(std::move(drawing))
        , m_colour(colour)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The size is in device pixels already; the scale only marks the result.
    QPixmap scaledPixmap(const QSize &pixels, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        if (pixels.isEmpty())
            return {};
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (!m_themed.isNull()) {
                painter.drawPixmap(image.rect(), m_themed.pixmap(pixels));
            } else {
                QSvgRenderer renderer(m_drawing);
                renderer.render(&painter, QRectF(image.rect()));
            }
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), colourFor(mode));
        }
        QPixmap result = QPixmap::fromImage(std::move(image));
        result.setDevicePixelRatio(scale);
        return result;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new SymbolIconEngine(m_themed, m_drawing, m_colour); }
    QString key() const override { return QStringLiteral("TallowinSymbol"); }

private:
    QColor colourFor(QIcon::Mode mode) const
    {
        if (m_colour && mode != QIcon::Disabled)
            return *m_colour;
        const QPalette palette = QGuiApplication::palette();
        switch (mode) {
        case QIcon::Disabled: return palette.color(QPalette::Disabled, QPalette::WindowText);
        case QIcon::Selected: return palette.color(QPalette::HighlightedText);
        default: return palette.color(QPalette::WindowText);
        }
    }

    QIcon m_themed;
    QByteArray m_drawing;
    std::optional<QColor> m_colour;
};

QByteArray drawingOf(const QString &name)
{
    QFile file(QStringLiteral(":/symbols/%1.svg").arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The known name itself, or the generic symbol for an unknown one.
QString knownName(const QString &name)
{
    if (themeNameOf(name))
        return name;
    qCDebug(lcSymbols) << "No symbol is named" << name << "- drawing the generic document symbol";
    return genericSymbol;
}

QIcon makeIcon(const QString &name, std::optional<QColor> colour)
{
    const QString theme = *themeNameOf(name);
    const QIcon themed = !theme.isEmpty() && QIcon::hasThemeIcon(theme) ? QIcon::fromTheme(theme) : QIcon();
    return QIcon(new SymbolIconEngine(themed, themed.isNull() ? drawingOf(name) : QByteArray(), colour));
}

}

namespace Symbols {

QIcon icon(const QString &name)
{
    // The theme is read once per symbol; switching themes while running keeps the first.
    static QHash<QString, QIcon> icons;
    const QString known = knownName(name);
    auto found = icons.constFind(known);
    if (found == icons.constEnd())
        found = icons.insert(known, makeIcon(known, std::nullopt));
    return *found;
}

QPixmap pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio)
{
    // Drawn once per name, size, colour and scale: rows, the sidebar and the cards ask for the
    // same few on every paint, and each drawing renders a vector image on the UI thread.
    static QHash<QString, QPixmap> drawn;
    // The icon theme too: a symbol the theme draws changes with it.
    const QString key = name + u'@' + QString::number(size) + u'#' + QString::number(colour.rgba(), 16) + u'x'
        + QString::number(devicePixelRatio) + u'/' + QIcon::themeName();
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    // Names times sizes, colours and scales are few; a bound all the same.
    if (drawn.size() >= 256)
        drawn.clear();
    const QIcon tinted = makeIcon(knownName(name), colour);
    return *drawn.insert(key, tinted.pixmap(QSize(size, size), devicePixelRatio));
}

QStringList names()
{
    QStringList all;
    for (const SymbolName &entry : symbolNames)
        all.append(QString::fromLatin1(entry.symbol));
    return all;
}

QString themeName(const QString &name)
{
    return themeNameOf(name).value_or(QString());
}

bool fromTheme(const QString &name)
{
    const std::optional<QString> theme = themeNameOf(name);
    return theme && !theme->isEmpty() && QIcon::hasThemeIcon(*theme);
}

}
