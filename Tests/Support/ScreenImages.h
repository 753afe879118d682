/*
 * Paints a made-up desktop into a QImage. draw() scales a QPainter, lets Detail::Painter fill the
 * desktop, then has window() draw a frame and passes the content rectangle it returns to the
 * method for the screen's kind. Words, counts and colours come from one random engine shared by
 * these methods, so the order of the draws is part of the picture, while several sizes and
 * positions come straight from the seed. The recapture's values never enter the engine's seed,
 * which is what keeps a second shot recognisable as the same window.
 */
#pragma once

// Pictures of a desktop for the image-hash and feature-print tests and benchmark: one
// window of a kind (editor, chat, browser, terminal, dashboard, dialog) in a light or dark
// theme, at any size. The seed decides what the window holds, so two seeds give two
// different windows of the same kind; a Recapture changes what a second screenshot of the
// same window would (the cursor, the clock, one scrolled line).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <array>
#include <random>

namespace ScreenImages {

enum class Kind { editor, chat, browser, terminal, dashboard, dialog };
enum class Theme { light, dark };

// Kept by hand: a new Kind has to be added here as well as to the switch in draw().
inline constexpr std::array allKinds{Kind::editor, Kind::chat,      Kind::browser,
                                     Kind::terminal, Kind::dashboard, Kind::dialog};

struct Screen
{
    Kind kind = Kind::editor;
    Theme theme = Theme::light;
    // Counts from zero up: the layout takes remainders of it, and a negative seed would push them
    // out of their ranges. Past about 68,000 the editor's seed * 31337 no longer fits an int.
    int seed = 1;
};

// The clock shows on every kind. cursorLine is a row of the window in the editor but a column in
// the terminal. A scrolled line is one line of code in the editor, 8 units in the chat and 12 in
// the browser; the dashboard and the dialog use neither number.
struct Recapture
{
    int cursorLine = 3;
    QString clock = QStringLiteral("10:42");
    int scrolledLines = 0;
};

namespace Detail {

struct Palette
{
    // palette() fills these by position, so reordering them without reordering both of its lists
    // would swap colours silently.
    QColor desktop, bar, barText, window, titleBar, panel, text, faintText, accent, line;
};

inline Palette palette(Theme theme)
{
    if (theme == Theme::dark)
        return {QColor(64, 76, 110),   QColor(24, 24, 28),   QColor(230, 230, 230), QColor(30, 31, 36),
                QColor(48, 49, 56),    QColor(38, 40, 46),   QColor(215, 218, 224), QColor(120, 124, 134),
                QColor(90, 150, 250),  QColor(60, 62, 70)};
    return {QColor(120, 160, 200), QColor(236, 236, 238), QColor(30, 30, 30),    QColor(255, 255, 255),
            QColor(232, 232, 234), QColor(245, 246, 248), QColor(35, 38, 44),    QColor(140, 144, 150),
            QColor(20, 110, 240),  QColor(220, 222, 226)};
}

// Sizes are in pixels of the logical space, so text scales with the painter and not with the
// screen's resolution. Qt substitutes another family where DejaVu is not installed, which changes
// the pictures.
inline QFont font(int pixelSize, bool monospace = false, bool bold = false)
{
    QFont result(monospace ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    result.setPixelSize(pixelSize);
    result.setBold(bold);
    return result;
}

inline QString word(std::mt19937 &random)
{
    static const char *const words[] = {"return", "value",  "config", "user",   "update", "index", "render",
                                        "client", "server", "token",  "result", "error",  "list",  "parse",
                                        "build",  "file",   "merge",  "status", "window", "theme", "import"};
    // Takes the engine's output directly, because the standard fixes that sequence but leaves the
    // distributions' results to each library. Adding or removing a word changes the pictures of
    // all seeds.
    return QString::fromLatin1(words[random() % std::size(words)]);
}

inline QString sentence(std::mt19937 &random, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += (i ? QStringLiteral(" ") : QString()) + word(random);
    return text;
}

// Draws in a logical 1440 × 900 space; the caller scales the painter to the image.
class Painter
{
public:
    Painter(QPainter &painter, const Screen &screen, const Recapture &recapture)
        : p(painter)
        , colours(palette(screen.theme))
        , random(std::uint32_t(screen.seed * 7919 + int(screen.kind) * 104729 + int(screen.theme)))
        , shot(recapture)
        , seed(screen.seed)
    {
    }

    // Has to come first, since it covers the whole canvas. It takes no random draws.
    void desktop()
    {
        p.fillRect(0, 0, 1440, 900, colours.desktop);
        p.fillRect(0, 0, 1440, 26, colours.bar);
        p.setPen(colours.barText);
        p.setFont(font(14, false, true));
        p.drawText(16, 18, QStringLiteral("Files"));
        p.setFont(font(14));
        p.drawText(80, 18, QStringLiteral("Edit   View   Go   Window   Help"));
        p.drawText(1370, 18, shot.clock);
    }

    // A window frame; returns its content rectangle.
    QRect window(const QRect &frame, const QString &title)
    {
        // The shadow is the same rectangle moved 4 right and 6 down; the opaque frame drawn next
        // leaves only its right and bottom edges showing.
        p.fillRect(frame.adjusted(4, 6, 4, 6), QColor(0, 0, 0, 60));
        p.fillRect(frame, colours.window);
        p.fillRect(frame.x(), frame.y(), frame.width(), 34, colours.titleBar);
        const QColor buttons[] = {QColor(250, 95, 85), QColor(250, 190, 50), QColor(40, 200, 65)};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(buttons[i]);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(frame.x() + 20 + i * 20, frame.y() + 17), 6, 6);
        }
        p.setPen(colours.text);
        p.setFont(font(14, false, true));
        p.drawText(QRect(frame.x(), frame.y(), frame.width(), 34), Qt::AlignCenter, title);
        // Only the top edge moves, by the title bar's 34: a frame at y 60 and 800 high leaves
        // content at y 94 and 766 high.
        return frame.adjusted(0, 34, 0, 0);
    }

    void editor(const QRect &whole)
    {
        // An activity bar on the left and a status bar in the accent colour at the bottom.
        p.fillRect(whole.x(), whole.y(), 48, whole.height(), colours.titleBar.darker(130));
        p.fillRect(whole.x(), whole.bottom() - 24, whole.width(), 24, colours.accent);
        const QRect area = whole.adjusted(48, 0, 0, -24);
        // Between 160 and 359 wide: seed 1 gives 227, and seed 3 gives 161 because 201 wraps
        // round.
        const int sidebar = 160 + seed * 67 % 200;
        p.fillRect(area.x(), area.y(), sidebar, area.height(), colours.panel);
        p.setFont(font(13));
        p.setPen(colours.text);
        const int files = 8 + int(random() % 12);
        for (int i = 0; i < files; ++i)
            p.drawText(area.x() + 16 + (i % 3 == 0 ? 0 : 14), area.y() + 28 + i * 24, word(random) + QStringLiteral(".cpp"));
        const int left = area.x() + sidebar;
        if (seed % 2) {
            // A minimap of the file along the right edge.
            for (int row = 0; row < area.height() - 40; row += 4)
                p.fillRect(area.right() - 90, area.y() + 40 + row, 20 + (row * 7 + seed * 13) % 60, 2, colours.faintText);
        }
        p.fillRect(left, area.y(), area.width() - sidebar, 30, colours.titleBar);
        p.drawText(left + 16, area.y() + 20, word(random) + QStringLiteral(".cpp"));
        // Gives 17, 21 or 25; only the spacing changes, as the code's font stays at 14.
        const int lineHeight = 17 + seed % 3 * 4; // each window its own font size
        const int lines = (area.height() - 50) / lineHeight;
        const QColor tokenColours[] = {colours.accent, QColor(200, 90, 160), QColor(60, 170, 110), colours.text};
        p.setFont(font(14, true));
        for (int line = 0; line < lines; ++line) {
            const int number = line + 1 + shot.scrolledLines;
            std::mt19937 lineRandom(std::uint32_t(seed * 31337 + number));
            const int y = area.y() + 50 + line * lineHeight;
            p.setPen(colours.faintText);
            p.drawText(left + 8, y + 14, QString::number(number).rightJustified(3));
            int x = left + 56 + int(lineRandom() % 4) * 28;
            const int tokens = int(lineRandom() % 7);
            for (int token = 0; token < tokens; ++token) {
                p.setPen(tokenColours[lineRandom() % 4]);
                const QString text = word(lineRandom);
                p.drawText(x, y + 14, text);
                // Counts 9 units for each character and 9 for the gap, without measuring the font:
                // "return" moves x on by 63.
                x += int(text.size()) * 9 + 9;
            }
            // The cursor follows the last token of a window row, not of a file line, so scrolling
            // leaves it on the same row. A row outside the window draws none.
            if (line == shot.cursorLine)
                p.fillRect(x + 2, y + 1, 2, 17, colours.text);
        }
    }

    void chat(const QRect &area)
    {
        const int channels = 200 + seed * 37 % 100;
        // The theme is not kept, so the window colour's lightness tells it: 255 in the light
        // palette, 33 in the dark one.
        p.fillRect(area.x(), area.y(), channels, area.height(),
                   colours.window.lightness() > 128 ? colours.accent.darker(220) : QColor(120, 72, 150));
        p.setFont(font(14));
        p.setPen(QColor(235, 235, 245));
        // The bound is drawn again at each turn, which gives 10 to 17 names. Drawing it once
        // beforehand would shift every later draw and change the messages.
        for (int i = 0; i < 10 + int(random() % 8); ++i)
            p.drawText(area.x() + 18, area.y() + 32 + i * 28, QStringLiteral("# ") + word(random));
        // Only the messages move when scrolled; the channels and the input box stay in place.
        int y = area.y() + 24 - shot.scrolledLines * 8;
        const int messages = 6 + int(random() % 5);
        for (int i = 0; i < messages && y < area.bottom() - 140; ++i) {
            // Messages 2, 5, 8 and so on, counting from 0, are the person's own: on the right and
            // without an avatar.
            const bool mine = i % 3 == 2;
            const int width = 300 + int(random() % 260);
            const int height = 40 + int(random() % 3) * 22;
            const int x = mine ? area.right() - width - 40 : area.x() + channels + 70;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsv(int(random() % 360), 120, 200));
            if (!mine)
                p.drawEllipse(QPoint(area.x() + channels + 36, y + 20), 16, 16);
            p.setBrush(mine ? (colours.window.lightness() > 128 ? colours.accent : QColor(44, 84, 150)) : colours.panel);
            p.drawRoundedRect(x, y, width, height, 14, 14);
            p.setPen(mine ? QColor(255, 255, 255) : colours.text);
            p.drawText(QRect(x + 14, y + 8, width - 28, height - 16), Qt::TextWordWrap,
                       sentence(random, 3 + int(random() % 8)));
            y += height + 22;
        }
        // Drawn after the messages so that it covers the end of one reaching this far: a message
        // may start 141 above the bottom edge and be 84 high, while the box starts at 70.
        p.setPen(colours.line);
        p.setBrush(colours.window);
        p.drawRoundedRect(area.x() + channels + 24, area.bottom() - 70, area.width() - channels - 48, 46, 10, 10);
        p.setPen(colours.faintText);
        p.drawText(area.x() + channels + 44, area.bottom() - 40, QStringLiteral("Message ") + word(random));
    }

    void browser(const QRect &area)
    {
        p.fillRect(area.x(), area.y(), area.width(), 40, colours.titleBar);
        p.setBrush(colours.window);
        p.setPen(colours.line);
        p.drawRoundedRect(area.x() + 120, area.y() + 6, area.width() - 240, 28, 14, 14);
        p.setPen(colours.faintText);
        p.setFont(font(13));
        p.drawText(area.x() + 140, area.y() + 25, QStringLiteral("https://") + word(random) + QStringLiteral(".example.com/") + word(random));
        const QRect page = area.adjusted(0, 40, 0, 0);
        const int hue = int(random() % 360);
        p.fillRect(page.x(), page.y(), page.width(), 64, QColor::fromHsv(hue, 160, 190));
        p.setPen(QColor(255, 255, 255));
        p.setFont(font(22, false, true));
        p.drawText(page.x() + 40, page.y() + 42, sentence(random, 2));
        const int column = page.x() + 120 + int(random() % 120);
        // The picture, heading and paragraphs move up with scrolling, while the address bar and
        // the coloured strip stay.
        int y = page.y() + 100 - shot.scrolledLines * 12;
        // A quarter turn round the colour wheel from the strip's hue: 300 becomes 30.
        p.fillRect(column, y, 420 + int(random() % 200), 220, QColor::fromHsv((hue + 90) % 360, 90, 210));
        y += 250;
        p.setFont(font(26, false, true));
        p.setPen(colours.text);
        p.drawText(column, y + 20, sentence(random, 3));
        y += 50;
        p.setFont(font(15));
        // Fills the page downwards, so a scrolled page shows the same text higher up and draws
        // further lines at the bottom.
        while (y < page.bottom() - 30) {
            const int lines = 2 + int(random() % 4);
            for (int line = 0; line < lines && y < page.bottom() - 30; ++line, y += 24)
                p.drawText(column, y, sentence(random, 6 + int(random() % 6)));
            y += 18;
        }
        // Comes last to lie over any text that runs under it, and takes no draws, so the number of
        // lines above does not affect it.
        p.fillRect(page.right() - 300, page.y() + 100, 240, 300, colours.panel);
    }

    void terminal(const QRect &area)
    {
        // Most terminals keep a dark ground whatever the desktop's theme.
        const bool light = false;
        p.fillRect(area, light ? QColor(250, 250, 247) : QColor(12, 12, 16));
        p.setFont(font(14, true));
        int y = area.y() + 22 - shot.scrolledLines * 18;
        const int lines = (area.height() - 20) / 18;
        for (int line = 0; line < lines; ++line, y += 18) {
            if (y < area.y() + 8)
                continue;
            // About one line in five is a prompt; the others are output of 1 to 9 words.
            const bool prompt = random() % 5 == 0;
            p.setPen(prompt ? QColor(40, 170, 80) : (light ? QColor(40, 40, 40) : QColor(210, 210, 210)));
            const QString text = prompt ? QStringLiteral("~/src $ ") + word(random) + QStringLiteral(" --") + word(random)
                                        : sentence(random, 1 + int(random() % 9));
            p.drawText(area.x() + 12, y, text);
        }
        // A block in the bottom row, 9 units for each column; a negative cursorLine hides it.
        if (shot.cursorLine >= 0)
            p.fillRect(area.x() + 12 + shot.cursorLine * 9, area.bottom() - 22, 9, 17, light ? QColor(40, 40, 40) : QColor(210, 210, 210));
    }

    void dashboard(const QRect &area)
    {
        p.fillRect(area.x(), area.y(), 180, area.height(), colours.panel);
        const int columns = 3;
        // Takes off the side panel, 20 on either side and the gaps between cards: a width of 1320
        // leaves 1060, so each card is 353 wide.
        const int cardWidth = (area.width() - 180 - 40 - (columns - 1) * 20) / columns;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < columns; ++column) {
                const QRect card(area.x() + 200 + column * (cardWidth + 20), area.y() + 20 + row * 330, cardWidth, 300);
                p.setPen(colours.line);
                p.setBrush(colours.window);
                p.drawRoundedRect(card, 8, 8);
                p.setPen(colours.text);
                p.setFont(font(15, false, true));
                p.drawText(card.x() + 16, card.y() + 28, sentence(random, 2));
                p.setFont(font(30, false, true));
                p.drawText(card.x() + 16, card.y() + 70, QString::number(random() % 90000));
                // Between 6 and 13 bars share the card's width less its margins. At 13 each has 24
                // units, 6 of them the gap.
                const int bars = 6 + int(random() % 8);
                const int barWidth = (card.width() - 32) / bars;
                for (int bar = 0; bar < bars; ++bar) {
                    // At most 189, which puts the top of the tallest bar 94 below the card's top,
                    // clear of the number written at 70.
                    const int height = 20 + int(random() % 170);
                    p.fillRect(card.x() + 16 + bar * barWidth, card.bottom() - 16 - height, barWidth - 6, height,
                               QColor::fromHsv((row * 3 + column) * 60, 120, 200));
                }
            }
        }
    }

    // A file manager's list of names and sizes.
    void files(const QRect &area)
    {
        p.fillRect(area.x(), area.y(), 150, area.height(), colours.panel);
        p.setFont(font(13));
        // Rows go on until the window is full, so its height decides how many draws are taken and
        // with them what the dialog drawn afterwards says.
        for (int row = 0; row * 26 + 30 < area.height(); ++row) {
            if (row % 2)
                p.fillRect(area.x() + 150, area.y() + row * 26 + 8, area.width() - 150, 26, colours.panel);
            p.setPen(colours.text);
            p.drawText(area.x() + 166, area.y() + row * 26 + 26, word(random) + QStringLiteral(".pdf"));
            p.setPen(colours.faintText);
            p.drawText(area.right() - 90, area.y() + row * 26 + 26, QStringLiteral("%1 KB").arg(random() % 900));
        }
    }

    // A column of desktop icons with their names.
    void icons()
    {
        p.setFont(font(12));
        for (int i = 0; i < 5 + int(random() % 4); ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromHsv(int(random() % 360), 110, 230));
            // The icon and its label below share a centre at x 1358: 1330 plus half of 56, and
            // 1300 plus half of 116.
            p.drawRoundedRect(1330, 60 + i * 96, 56, 56, 8, 8);
            p.setPen(QColor(255, 255, 255));
            p.drawText(QRect(1300, 120 + i * 96, 116, 20), Qt::AlignCenter, word(random));
        }
    }

    void dialog(const QRect &)
    {
        // The rectangle passed in is not used. The box starts at 799 at the furthest, so its frame
        // ends before the icons' labels at 1300.
        const QRect box(720 + int(random() % 80), 300 + int(random() % 60), 500, 260);
        const QRect content = window(box, QStringLiteral("Save changes?"));
        p.setFont(font(15));
        p.setPen(colours.text);
        // The 80 left free at the bottom is for the two buttons.
        p.drawText(content.adjusted(24, 24, -24, -80), Qt::TextWordWrap, sentence(random, 10 + int(random() % 10)));
        p.setPen(colours.line);
        p.setBrush(colours.panel);
        p.drawRoundedRect(content.right() - 250, content.bottom() - 54, 100, 32, 6, 6);
        p.setBrush(colours.accent);
        p.drawRoundedRect(content.right() - 130, content.bottom() - 54, 100, 32, 6, 6);
    }

    // Borrowed from the caller, which has to keep the painter alive and active while this object
    // draws.
    QPainter &p;
    Palette colours;
    // One sequence for the whole picture: adding, removing or moving a draw changes everything
    // drawn from it afterwards.
    std::mt19937 random;
    Recapture shot;
    int seed;
};

}

// Drawing text needs a running QGuiApplication.
inline QImage draw(const Screen &screen, QSize size = QSize(1440, 900), const Recapture &recapture = {})
{
    // The pixels start out undefined; desktop() is what gives each of them a colour.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Width and height scale separately: 720 × 450 halves both, while a size of another shape
    // stretches the picture instead of cropping it.
    painter.scale(size.width() / 1440.0, size.height() / 900.0);
    Detail::Painter draw(painter, screen, recapture);
    draw.desktop();
    const QRect frame(60 + screen.seed % 5 * 8, 60, 1320, 800);
    switch (screen.kind) {
    case Kind::editor:
        draw.editor(draw.window(frame, QStringLiteral("main.cpp — project")));
        break;
    case Kind::chat:
        draw.chat(draw.window(QRect(240 + screen.seed % 5 * 8, 70, 960, 790), QStringLiteral("Team chat")));
        break;
    case Kind::browser:
        // Browsers are mostly kept full-screen.
        draw.browser(draw.window(QRect(0, 26, 1440, 874), QStringLiteral("Browser")));
        break;
    case Kind::terminal:
        // Keeps the window on the canvas for any seed from zero up. Seed 1 puts it at 173, 129
        // with a size of 831 × 573.
        draw.terminal(draw.window(QRect(120 + screen.seed * 53 % 130, 100 + screen.seed * 29 % 60,
                                        760 + screen.seed * 71 % 150, 530 + screen.seed * 43 % 90),
                                  QStringLiteral("Terminal")));
        break;
    case Kind::dashboard:
        draw.dashboard(draw.window(frame, QStringLiteral("Dashboard")));
        break;
    case Kind::dialog:
        // The order is from back to front, so the dialog lies over the file manager, and it also
        // fixes which draws each of them gets.
        draw.icons();
        draw.files(draw.window(QRect(40, 90, 520 + screen.seed * 61 % 200, 460 + screen.seed * 37 % 120),
                               QStringLiteral("Files")));
        draw.dialog(frame);
        break;
    }
    return image;
}

}
