/*
 * Makes the demo library's files: PDFs, pictures of made-up desktop windows, and plain bytes. Each
 * of the three write functions at the end makes the parent folder, produces the file and hands
 * back its path, throwing when a step fails. writePicture works out where the window lies and
 * passes that area with a painter to one draw function; all of these but drawPhoto start from
 * drawFrame, drawDialog by way of drawEditor, and fill the rectangle it returns. The painter keeps
 * its pen, brush and font between steps, so each step has to set the ones it relies on.
 */
#include "DemoLibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <stdexcept>

namespace DemoLibraryFiles {

namespace {

// mkpath makes every missing folder on the way and also succeeds when the folder is already there,
// so several files can share one. A relative path is resolved against the current directory.
void makeParent(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("could not make the folder of " + path.toStdString());
}

// Sizes are pixels, not points, so text keeps its proportion to the fixed offsets below whatever
// the resolution of the device. Where DejaVu is not installed Qt picks a substitute and text
// widths change.
QFont font(int pixelSize, bool bold = false, bool monospace = false)
{
    QFont font(monospace ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The frame of a desktop window: title bar with its title, body filled.
QRect drawFrame(QPainter &painter, const QRect &area, const QString &title, QColor bar, QColor body, QColor text)
{
    // The body fills the whole area first and the title bar then covers its top 34 rows; the other
    // way round the bar would vanish.
    painter.fillRect(area, body);
    const QRect titleBar(area.left(), area.top(), area.width(), 34);
    painter.fillRect(titleBar, bar);
    const QColor dots[] = {QColor(0xFF5F57), QColor(0xFEBC2E), QColor(0x28C840)};
    for (int index = 0; index < 3; ++index) {
        painter.setBrush(dots[index]);
        painter.setPen(Qt::NoPen);
        // The centres lie 20, 40 and 60 pixels from the left edge, and 17 is half the bar's height
        // of 34.
        painter.drawEllipse(QPoint(area.left() + 20 + index * 20, area.top() + 17), 6, 6);
    }
    painter.setPen(text);
    painter.setFont(font(13, true));
    painter.drawText(titleBar, Qt::AlignCenter, title);
    // Callers get what is left below the bar. At the default picture size the area is 912 by 556
    // at (24, 20), so the body is 912 by 522 and starts at y = 54.
    return area.adjusted(0, 34, 0, 0);
}

// A file list in a strip 200 wide and numbered code to its right share one running y, which is set
// back to the top of the body between the two.
void drawEditor(QPainter &painter, const QRect &area, const QString &title)
{
    const QRect body = drawFrame(painter, area, title, QColor(0x2B2D31), QColor(0x1E1F22), QColor(0xBBBBBB));
    painter.fillRect(QRect(body.left(), body.top(), 200, body.height()), QColor(0x26282C));
    painter.setFont(font(13));
    const char *files[] = {"src", "  main.cpp", "  login.cpp", "  session.h", "tests", "  login_test.cpp"};
    int y = body.top() + 28;
    for (const char *file : files) {
        painter.setPen(QColor(0x9DA0A6));
        // Given a point and not a rectangle, drawText takes y as the baseline, so the first row
        // starts 28 below the body's top to leave room for the letters above it.
        painter.drawText(body.left() + 16, y, QString::fromLatin1(file));
        y += 24;
    }
    // The colours have no alpha byte: QColor ignores the alpha of a QRgb and comes out opaque.
    // Empty entries draw no text but still use up a row and a number, so the eleven entries count
    // from 1 to 11 and the last baseline is 30 + 10 * 26 = 290 below the body's top.
    const struct {
        const char *text;
        QRgb colour;
    } lines[] = {
        {"#include \"session.h\"", 0xCF8E6D},
        {"", 0},
        {"bool Login::verify(const Credentials &given)", 0x56A8F5},
        {"{", 0xBCBEC4},
        {"    if (given.user.isEmpty())", 0xCF8E6D},
        {"        throw LoginError(\"empty user\");", 0x6AAB73},
        {"    const auto stored = m_store.find(given.user);", 0xBCBEC4},
        {"    return stored && stored->matches(given.secret);", 0xBCBEC4},
        {"}", 0xBCBEC4},
        {"", 0},
        {"// error: no matching function for call to 'find'", 0xF75464},
    };
    painter.setFont(font(15, false, true));
    y = body.top() + 30;
    int number = 1;
    for (const auto &line : lines) {
        painter.setPen(QColor(0x4B5059));
        painter.drawText(body.left() + 216, y, QString::number(number++));
        painter.setPen(QColor(line.colour));
        painter.drawText(body.left() + 256, y, QString::fromLatin1(line.text));
        y += 26;
    }
}

// One column of monospaced rows, 26 pixels apart, without wrapping or scrolling. The default body
// of 522 holds 19 of them, the last at 30 + 18 * 26 = 498; a longer script would run out of the
// window.
void drawTerminal(QPainter &painter, const QRect &area, const QString &title)
{
    const QRect body = drawFrame(painter, area, title, QColor(0x303030), QColor(0x101010), QColor(0xCCCCCC));
    painter.setFont(font(15, false, true));
    const struct {
        const char *text;
        QRgb colour;
    } lines[] = {
        {"$ cmake --build build -j6", 0x7FD962},
        {"[1/4] Building CXX object Sources/main.cpp.o", 0xDDDDDD},
        {"[2/4] Building CXX object Sources/login.cpp.o", 0xDDDDDD},
        {"[3/4] Linking CXX executable tallowin", 0xDDDDDD},
        {"[4/4] Running tests", 0xDDDDDD},
        {"100% tests passed, 0 tests failed out of 214", 0x7FD962},
        {"$ git status", 0x7FD962},
        {"On branch main", 0xDDDDDD},
        {"nothing to commit, working tree clean", 0xDDDDDD},
        {"$ _", 0x7FD962},
    };
    int y = body.top() + 30;
    for (const auto &line : lines) {
        painter.setPen(QColor(line.colour));
        painter.drawText(body.left() + 18, y, QString::fromLatin1(line.text));
        y += 26;
    }
}

void drawChat(QPainter &painter, const QRect &area, const QString &title)
{
    const QRect body = drawFrame(painter, area, title, QColor(0x3F0E40), QColor(0xFFFFFF), QColor(0xFFFFFF));
    painter.fillRect(QRect(body.left(), body.top(), 220, body.height()), QColor(0x3F0E40));
    painter.setFont(font(14));
    const char *channels[] = {"# general", "# standup", "# design", "# random"};
    int y = body.top() + 30;
    for (const char *channel : channels) {
        painter.setPen(QColor(0xD1C4D2));
        painter.drawText(body.left() + 18, y, QString::fromLatin1(channel));
        y += 28;
    }
    const struct {
        const char *who;
        const char *text;
        QRgb avatar;
    } messages[] = {
        {"Mira", "Standup in five minutes, notes are in the doc", 0xE8912D},
        {"Jonas", "Yesterday: fixed the login crash. Today: release notes", 0x2EB67D},
        {"Ana", "Blocked on the design review, can we move it to 3pm?", 0x36C5F0},
        {"Mira", "Sure, 3pm works for everyone", 0xE8912D},
    };
    // Each message takes 70 pixels: the avatar reaches from y - 16 to y + 20, the name has its
    // baseline on y and the text 22 below it.
    y = body.top() + 34;
    for (const auto &message : messages) {
        painter.setBrush(QColor(message.avatar));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRect(body.left() + 244, y - 16, 36, 36), 6, 6);
        // The avatar is filled without an outline, but text is drawn with the pen. It has to be
        // set again in each round, or name and text would not show.
        painter.setPen(QColor(0x1D1C1D));
        painter.setFont(font(14, true));
        painter.drawText(body.left() + 294, y, QString::fromLatin1(message.who));
        painter.setFont(font(14));
        painter.drawText(body.left() + 294, y + 22, QString::fromLatin1(message.text));
        y += 70;
    }
}

void drawBrowser(QPainter &painter, const QRect &area, const QString &title)
{
    const QRect body = drawFrame(painter, area, title, QColor(0xDEE1E6), QColor(0xFFFFFF), QColor(0x333333));
    // The bar sits in the middle of the 44 pixel strip, as 8 + 28 + 8 = 44. It is drawn after the
    // strip, which would otherwise cover it.
    const QRect addressBar(body.left() + 80, body.top() + 8, body.width() - 160, 28);
    painter.fillRect(QRect(body.left(), body.top(), body.width(), 44), QColor(0xF1F3F4));
    painter.setBrush(QColor(0xFFFFFF));
    painter.setPen(QColor(0xDADCE0));
    painter.drawRoundedRect(addressBar, 14, 14);
    painter.setPen(QColor(0x5F6368));
    painter.setFont(font(13));
    painter.drawText(addressBar.adjusted(16, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("github.com/tallowin/app/pull/42"));
    painter.setPen(QColor(0x1F2328));
    painter.setFont(font(24, true));
    painter.drawText(body.left() + 60, body.top() + 100, QStringLiteral("Pull request 42: File documents as they arrive"));
    painter.setFont(font(14));
    int y = body.top() + 140;
    for (int line = 0; line < 8; ++line) {
        // Grey bars take the place of body text. Their widths go round in three steps; with a body
        // 912 wide they are 752, 662, 572, then 752 again.
        painter.fillRect(QRect(body.left() + 60, y, body.width() - 160 - (line % 3) * 90, 10), QColor(0xE6E8EB));
        y += 26;
    }
    painter.setBrush(QColor(0x1F883D));
    painter.setPen(Qt::NoPen);
    // y has moved on by 8 * 26 = 208, so the button starts 140 + 208 + 10 = 358 below the body's
    // top. More grey bars push it further down.
    painter.drawRoundedRect(QRect(body.left() + 60, y + 10, 150, 34), 6, 6);
    painter.setPen(Qt::white);
    painter.drawText(QRect(body.left() + 60, y + 10, 150, 34), Qt::AlignCenter, QStringLiteral("Merge"));
}

// Three layers, painted from back to front: a complete editor window, a dark veil, and the box.
// The title goes to the editor's frame, while the box carries fixed text of its own.
void drawDialog(QPainter &painter, const QRect &area, const QString &title)
{
    drawEditor(painter, area, title);
    // An alpha of 110 out of 255 lets about 57 percent of the editor through, title bar included,
    // so its text can still be made out behind the box.
    painter.fillRect(area, QColor(0, 0, 0, 110));
    // Half the box's size is taken off the centre. At the default size the centre is (479, 297)
    // and the box starts at (259, 187).
    const QRect dialog(area.center().x() - 220, area.center().y() - 110, 440, 220);
    painter.setBrush(QColor(0xF6F6F6));
    painter.setPen(QColor(0xB0B0B0));
    painter.drawRoundedRect(dialog, 12, 12);
    painter.setBrush(QColor(0xE5484D));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(dialog.left() + 50, dialog.top() + 56), 22, 22);
    painter.setPen(Qt::white);
    painter.setFont(font(26, true));
    // This square matches the circle: its centre at (50, 56) less the radius of 22 gives (28, 34),
    // and twice the radius gives 44. Move both together or the mark leaves the middle.
    painter.drawText(QRect(dialog.left() + 28, dialog.top() + 34, 44, 44), Qt::AlignCenter, QStringLiteral("!"));
    painter.setPen(QColor(0x222222));
    painter.setFont(font(16, true));
    painter.drawText(dialog.left() + 90, dialog.top() + 52, QStringLiteral("Tallowin quit unexpectedly"));
    painter.setFont(font(13));
    painter.drawText(QRect(dialog.left() + 90, dialog.top() + 64, 320, 80), Qt::TextWordWrap,
                     QStringLiteral("Segmentation fault in LoginWindow::verify at login.cpp line 42."));
    painter.setBrush(QColor(0x0A64D6));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRect(dialog.right() - 130, dialog.bottom() - 50, 110, 30), 6, 6);
    painter.setPen(Qt::white);
    painter.drawText(QRect(dialog.right() - 130, dialog.bottom() - 50, 110, 30), Qt::AlignCenter, QStringLiteral("Reopen"));
}

void drawChart(QPainter &painter, const QRect &area, const QString &title)
{
    const QRect body = drawFrame(painter, area, title, QColor(0xE8E8E8), QColor(0xFFFFFF), QColor(0x333333));
    painter.setPen(QColor(0x222222));
    painter.setFont(font(20, true));
    painter.drawText(body.left() + 50, body.top() + 50, QStringLiteral("Monthly active users"));
    const int values[] = {42, 55, 61, 58, 72, 80, 77, 91, 99, 104, 118, 126};
    // Bars grow upwards from here, so each one starts at the baseline less its height. The tallest
    // is 126 * 3 = 378 pixels; with the default body the baseline is y = 515 and that bar begins
    // at 137, below the heading at 104. Larger values need a smaller factor.
    const int baseline = body.bottom() - 60;
    for (int index = 0; index < 12; ++index) {
        const int height = values[index] * 3;
        // A step of 70 with bars 44 wide leaves gaps of 26. The last bar covers 830 to 874 from
        // the left, within the default width of 912.
        painter.fillRect(QRect(body.left() + 60 + index * 70, baseline - height, 44, height), QColor(0x0A84FF));
    }
    painter.setPen(QColor(0x999999));
    painter.drawLine(body.left() + 50, baseline, body.right() - 40, baseline);
}

void drawCanvas(QPainter &painter, const QRect &area, const QString &title)
{
    const QRect body = drawFrame(painter, area, title, QColor(0x2C2C2C), QColor(0xE5E5E5), QColor(0xEEEEEE));
    painter.fillRect(QRect(body.left(), body.top(), 60, body.height()), QColor(0x2C2C2C));
    // The margin of 160 on the left also clears the tool strip of 60. With the default body the
    // artboard is 592 by 442.
    const QRect artboard(body.left() + 160, body.top() + 40, body.width() - 320, body.height() - 80);
    painter.fillRect(artboard, Qt::white);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF2D55));
    painter.drawEllipse(QRect(artboard.left() + 60, artboard.top() + 60, 160, 160));
    painter.setBrush(QColor(0x5856D6));
    painter.drawRoundedRect(QRect(artboard.left() + 260, artboard.top() + 90, 240, 120), 24, 24);
    painter.setBrush(QColor(0xFFCC00));
    QPainterPath triangle;
    triangle.moveTo(artboard.left() + 160, artboard.bottom() - 40);
    // The tip lies 220 above the artboard's bottom, which at the default size is 221 below its
    // top. The circle ends at 220 and the rounded box at 210, so the three shapes stay apart.
    triangle.lineTo(artboard.left() + 300, artboard.bottom() - 220);
    triangle.lineTo(artboard.left() + 440, artboard.bottom() - 40);
    triangle.closeSubpath();
    painter.drawPath(triangle);
}

void drawSettings(QPainter &painter, const QRect &area, const QString &title)
{
    const QRect body = drawFrame(painter, area, title, QColor(0xE8E8E8), QColor(0xF5F5F5), QColor(0x333333));
    painter.fillRect(QRect(body.left(), body.top(), 230, body.height()), QColor(0xEBEBEB));
    painter.setFont(font(14));
    const char *pages[] = {"General", "Appearance", "Notifications", "Privacy", "Accounts"};
    int y = body.top() + 34;
    for (const char *page : pages) {
        painter.setPen(QColor(0x333333));
        painter.drawText(body.left() + 24, y, QString::fromLatin1(page));
        y += 32;
    }
    const char *options[] = {"Open at login", "Show in menu bar", "Check for updates", "Send crash reports"};
    y = body.top() + 40;
    for (int index = 0; index < 4; ++index) {
        painter.setPen(QColor(0x222222));
        painter.drawText(body.left() + 270, y + 5, QString::fromLatin1(options[index]));
        const QRect toggle(body.right() - 90, y - 12, 44, 24);
        // Even options are on, with a green track and the knob at the right; odd ones are off.
        // That shows "Open at login" and "Check for updates" switched on.
        painter.setBrush(index % 2 ? QColor(0xCCCCCC) : QColor(0x34C759));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(toggle, 12, 12);
        painter.setBrush(Qt::white);
        // The knob's radius of 10 inside a track with corner radius 12 leaves a rim of 2. Its
        // colour and its side both hang on the same test of index and must agree.
        painter.drawEllipse(QPoint(index % 2 ? toggle.left() + 12 : toggle.right() - 12, toggle.center().y()), 10, 10);
        y += 52;
    }
}

void drawDocument(QPainter &painter, const QRect &area, const QString &title)
{
    const QRect body = drawFrame(painter, area, title, QColor(0xE8E8E8), QColor(0xFFFFFF), QColor(0x333333));
    painter.setPen(QColor(0x111111));
    painter.setFont(font(26, true));
    painter.drawText(body.left() + 80, body.top() + 70, QStringLiteral("API reference: HalvernDatabase"));
    painter.setFont(font(15));
    const char *lines[] = {"documents(status, kinds, limit) returns the facts rows, newest first.",
                           "latestBatch() gives the batch of the newest standing move.",
                           "moveHistory(limit) lists the journal, undone moves included."};
    int y = body.top() + 120;
    for (const char *line : lines) {
        painter.drawText(body.left() + 80, y, QString::fromLatin1(line));
        y += 30;
    }
    // The code box follows the text: three lines bring y to 120 + 3 * 30 = 210, so the box starts
    // at 220 and its code has the baseline 260. One more line moves both down by 30.
    painter.fillRect(QRect(body.left() + 80, y + 10, body.width() - 160, 120), QColor(0xF6F8FA));
    painter.setPen(QColor(0x24292F));
    painter.setFont(font(14, false, true));
    painter.drawText(body.left() + 100, y + 50, QStringLiteral("auto rows = database.documents(std::nullopt, {}, 500);"));
}

// Sun, sea and dune are placed by width and height alone, so the area has to start at (0, 0).
// writePicture passes the whole image for this kind; an inset area would put them out of place.
// There is no frame, hence no title.
void drawPhoto(QPainter &painter, const QRect &area)
{
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(0x87CEEB));
    // Past its last stop the gradient keeps that colour. In a picture 600 high this is reached at
    // y = 360, a little above the sea, which starts at 400.
    sky.setColorAt(0.6, QColor(0xFDEBD0));
    painter.fillRect(area, sky);
    painter.setBrush(QColor(0xFFD166));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(area.width() * 3 / 4, area.height() / 3), 60, 60);
    painter.setBrush(QColor(0x2A9D8F));
    painter.drawRect(QRect(0, area.height() * 2 / 3, area.width(), area.height() / 3));
    painter.setBrush(QColor(0xE9C46A));
    QPainterPath dune;
    dune.moveTo(0, area.height());
    // The curve climbs from the bottom left corner to 0.8 of the height at the right edge, y = 480
    // of 600. The path then runs down to the corner and closes along the bottom, in front of the
    // sea.
    dune.cubicTo(area.width() / 3.0, area.height() * 0.7, area.width() * 0.6, area.height() * 0.95, area.width(), area.height() * 0.8);
    dune.lineTo(area.width(), area.height());
    dune.closeSubpath();
    painter.drawPath(dune);
}

}

// Every page repeats the same lines, and nothing flows on to the next page: at 20 units a line
// from 130, about 35 lines fit on A4.
QString writePdf(const QString &path, const QString &title, const QStringList &lines, int pages)
{
    makeParent(path);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one unit is one point, so A4 is about 595 by 842 units and the positions
    // below can be read as points. Size and resolution are set before the painter opens the
    // writer.
    writer.setResolution(72);
    writer.setTitle(title);
    QPainter painter(&writer);
    // The painter stays inactive when the writer cannot open its file; without this test the
    // drawing calls would do nothing and a path without a PDF would be returned.
    if (!painter.isActive())
        throw std::runtime_error("could not write " + path.toStdString());
    for (int page = 0; page < pages; ++page) {
        // Opening the painter already begins the first page, so three pages need two calls.
        if (page > 0)
            writer.newPage();
        painter.setPen(Qt::black);
        painter.setFont(font(22, true));
        // arg() applies to the literal alone, before the join, so a "%1" within the title is left
        // as it is. The second page gets " (page 2)".
        painter.drawText(60, 90, page == 0 ? title : title + QStringLiteral(" (page %1)").arg(page + 1));
        painter.setFont(font(12));
        int y = 130;
        for (const QString &line : lines) {
            painter.drawText(60, y, line);
            y += 20;
        }
        painter.setPen(QColor(0xCCCCCC));
        // 535 is the page width of 595 less the 60 used at the left. After three lines y is 190
        // and the rule lies at 200.
        painter.drawLine(60, y + 10, 535, y + 10);
    }
    // The painter is destroyed before the writer, being declared after it, and that ends the
    // document. The PDF is complete once this function has returned.
    return path;
}

QString writePicture(const QString &path, Window window, const QString &title, QSize size)
{
    makeParent(path);
    // Without an alpha channel the picture has the same look as PNG and as JPEG. An empty size
    // gives a null image, which fails at save() and so throws.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x6E7F91));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // A window leaves a strip of desktop around it: 960 by 600 becomes 912 by 556 at (24, 20).
        // The draw functions use fixed offsets and do not scale, so a much smaller size makes
        // their content overlap or run out of the window.
        const QRect area = window == Window::photo ? image.rect() : image.rect().adjusted(24, 20, -24, -24);
        switch (window) {
        case Window::editor: drawEditor(painter, area, title); break;
        case Window::terminal: drawTerminal(painter, area, title); break;
        case Window::chat: drawChat(painter, area, title); break;
        case Window::browser: drawBrowser(painter, area, title); break;
        case Window::dialog: drawDialog(painter, area, title); break;
        case Window::chart: drawChart(painter, area, title); break;
        case Window::canvas: drawCanvas(painter, area, title); break;
        case Window::settings: drawSettings(painter, area, title); break;
        case Window::document: drawDocument(painter, area, title); break;
        case Window::photo: drawPhoto(painter, area); break;
        }
    }
    // The painter's block has ended by now, so nothing is drawing on the image any more. save()
    // picks the format from the file extension and fails on one it does not know.
    if (!image.save(path))
        throw std::runtime_error("could not write " + path.toStdString());
    return path;
}

QString writeBytes(const QString &path, const QByteArray &bytes)
{
    makeParent(path);
    QFile file(path);
    // Opening for writing empties a file that is already there. A short write counts as a failure,
    // while an empty array writes 0 of 0 bytes and leaves an empty file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("could not write " + path.toStdString());
    return path;
}

}
