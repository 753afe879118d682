/*
 * Paints synthetic screenshots and receipts while noting the strings that a reader should find in
 * them. Each of the three picture functions takes the caller's generator, lays out its page
 * through a Drawing, which paints onto the image and appends to the picture's texts in the same
 * step, and returns the Picture. Palette and scale affect colours and pixel density but take no
 * random draws, so the wording stays the same across them. The order of draws matters: a new one
 * shifts what comes after it, including later pictures made from the same generator. Text needs a
 * running QGuiApplication.
 */
#pragma once

// Test pictures for the text-recognition benchmark: screenshots of a desktop (a file
// browser with a table, a code editor with a terminal) in a light or a dark palette and at
// one or two device pixels a point, and scans of till receipts, each with the texts drawn on
// it. Everything is made from a seed, so runs compare: the same seed draws the same window in
// either palette.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <random>

namespace OcrBenchImages {

// The expected answers travel with the image. The entries in texts stand in drawing order, and
// total and date stay empty for the two screenshots.
struct Picture
{
    QImage image;
    QStringList texts; // every text drawn, one entry per run of words
    QString total;     // receipts: the amount printed on the total line
    QString date;      // receipts: the date as printed
};

// The colours of a desktop's windows: each role as a light theme and a dark theme paint it.
struct Palette
{
    // Both palettes below fill these sixteen members by position, and all share one type, so a
    // member inserted or moved here silently shifts the colours after it. The eighth value, for
    // example, is strong: 20, 20, 20 in the light palette and 242, 242, 242 in the dark one.
    QColor window, titleBar, sidebar, control, header, stripe, statusBar; // grounds
    QColor strong, text, secondary, faint;                                // text, from most to least
    QColor keyword, string, comment;                                      // code
    QColor terminal, terminalText;
};

// Returns a reference to a static built on first use, so it can serve as a default argument and
// stays valid after the call.
inline const Palette &lightPalette()
{
    static const Palette palette{
        QColor(250, 250, 250), QColor(232, 232, 234), QColor(238, 238, 242), QColor(225, 225, 228),
        QColor(240, 240, 240), QColor(244, 245, 248), QColor(236, 236, 236), QColor(20, 20, 20),
        QColor(35, 35, 40),    QColor(90, 90, 90),    QColor(150, 150, 150), QColor(0, 0, 205),
        QColor(163, 21, 21),   QColor(0, 128, 0),     QColor(30, 30, 30),    QColor(220, 220, 220),
    };
    return palette;
}

// As dark themes paint windows: dark grey grounds a step apart, light grey text, the syntax
// colours of a dark editor theme; the terminal stays darker than the window.
inline const Palette &darkPalette()
{
    static const Palette palette{
        QColor(30, 30, 32),    QColor(44, 44, 48),    QColor(37, 37, 40),    QColor(62, 62, 66),
        QColor(40, 40, 44),    QColor(35, 35, 38),    QColor(44, 44, 48),    QColor(242, 242, 242),
        QColor(214, 214, 214), QColor(158, 158, 164), QColor(110, 110, 116), QColor(86, 156, 214),
        QColor(206, 145, 120), QColor(106, 153, 85),  QColor(20, 20, 22),    QColor(204, 204, 204),
    };
    return palette;
}

// The size is in pixels of the painter's own coordinates, not typographic points, so the layout
// does not depend on the screen's resolution. A painter scaled by 2 draws size 14 at 28 device
// pixels.
inline QFont font(const QString &family, int pixelSize, bool bold = false)
{
    QFont result(family);
    result.setPixelSize(pixelSize);
    result.setBold(bold);
    return result;
}

// Couples painting with record keeping, so that what is drawn and what is expected cannot drift
// apart. It holds a painter on the image and a reference to the list, so both must outlive it.
class Drawing
{
public:
    // scale: device pixels a point, as a high-density display captures a window.
    Drawing(QImage &image, QStringList &texts, int scale = 1)
        : m_painter(&image)
        , m_texts(texts)
    {
        // Hints and scale are set once and hold for all later drawing. After the scale, callers
        // give coordinates in points whatever the pixel density.
        m_painter.setRenderHint(QPainter::TextAntialiasing);
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.scale(scale, scale);
    }

    // Gives access for what the helpers do not cover; receiptScan uses it to end painting early.
    // Nothing more can be drawn through this object after that.
    QPainter &painter() { return m_painter; }

    // The y value is the line the letters stand on, not their top. Pass false for recorded when
    // the string is not expected on its own, as with line numbers, or is already noted as part of
    // a longer line.
    void text(int x, int baseline, const QString &text, const QFont &font, QColor colour, bool recorded = true)
    {
        m_painter.setFont(font);
        m_painter.setPen(colour);
        m_painter.drawText(x, baseline, text);
        if (recorded)
            m_texts.append(text);
    }

    void rightAligned(int right, int baseline, const QString &text, const QFont &font, QColor colour)
    {
        // Measured in the same unscaled units as the coordinates, so the text ends at right for
        // any scale: a 50 wide amount with right at 558 starts at 508.
        const int width = QFontMetrics(font).horizontalAdvance(text);
        // The parameter named text hides the method of that name, hence the explicit this.
        this->text(right - width, baseline, text, font, colour);
    }

    void box(const QRect &rect, QColor fill)
    {
        // Fills are opaque and leave no entry in texts, so a box has to come before the text that
        // stands on it.
        m_painter.fillRect(rect, fill);
    }

private:
    QPainter m_painter;
    QStringList &m_texts;
};

// Works for plain arrays and for QStringList alike through std::size. The distribution includes
// both ends, hence the - 1; an empty list would make that wrap to a huge index, so lists must hold
// something. The result refers into the list, which must outlive it.
template <typename List>
const auto &pick(std::mt19937 &random, const List &list)
{
    return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(random)];
}

// Both ends are included, and low must not exceed high. The standard leaves the distribution's
// method to the library, so one seed gives equal values within one standard library but not
// necessarily in another.
inline int number(std::mt19937 &random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

// A file browser: title, sidebar, toolbar, a heading with a paragraph, a table, a status bar;
// 1440 x 900 points.
inline Picture fileBrowserScreenshot(std::mt19937 &random, const Palette &colours = lightPalette(), int scale = 1)
{
    // The sidebar loop counts to twelve by hand, so it has to change along with this list.
    static const char *places[] = {"Favourites", "Recents", "Documents", "Downloads", "Desktop", "Projects",
                                   "Invoices 2024", "Photos", "Shared with me", "Archive", "Music", "Trash"};
    static const char *titles[] = {"Quarterly Report", "Household Papers", "Client Projects", "Tax Year 2024"};
    static const char *words[] = {"the", "report", "summarises", "spending", "for", "each", "month", "and",
                                  "shows", "where", "costs", "rose", "during", "spring", "while", "income",
                                  "stayed", "level", "across", "all", "accounts", "review", "before", "Friday"};
    static const char *names[] = {"budget-2024.xlsx", "lease-agreement.pdf", "invoice-4471.pdf", "notes.md",
                                  "team-photo.jpg", "payslip-march.pdf", "roadmap.key", "receipt-ikea.png",
                                  "insurance-policy.pdf", "meeting-minutes.docx"};
    static const char *kinds[] = {"Spreadsheet", "PDF document", "Markdown", "JPEG image", "Keynote", "PNG image"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct"};

    Picture picture;
    // The image is sized in device pixels, 2880 x 1800 at scale 2, while the coordinates below
    // stay within 1440 x 900.
    picture.image = QImage(1440 * scale, 900 * scale, QImage::Format_RGB32);
    picture.image.fill(colours.window);
    Drawing draw(picture.image, picture.texts, scale);
    const QString sans = "DejaVu Sans";

    draw.box({0, 0, 1440, 38}, colours.titleBar);
    draw.text(620, 25, pick(random, titles), font(sans, 14, true), colours.text);

    // The sidebar starts under the 38 point title bar and ends at 38 + 840 = 878, where the status
    // bar begins.
    draw.box({0, 38, 230, 840}, colours.sidebar);
    for (int index = 0; index < 12; ++index)
        draw.text(24, 80 + index * 30, places[index], font(sans, 14), colours.text);

    static const char *buttons[] = {"New Folder", "Share", "Export", "Sort by Date", "Filter"};
    int x = 260;
    for (const char *label : buttons) {
        const QFont buttonFont = font(sans, 13);
        // The 24 is 12 points of padding on either side of the label. A label 40 wide gets a box
        // of 64, and the next button starts 76 further on. Widths come from the font in use, so
        // the row is not at fixed positions.
        const int width = QFontMetrics(buttonFont).horizontalAdvance(label) + 24;
        draw.box({x, 52, width, 28}, colours.control);
        draw.text(x + 12, 71, label, buttonFont, colours.text);
        x += width + 12;
    }

    // The count in the heading is a free draw and does not match the sixteen rows of the table.
    draw.text(260, 124, QString("%1 files in %2").arg(number(random, 12, 90)).arg(pick(random, places)),
              font(sans, 20, true), colours.strong);
    for (int line = 0; line < 3; ++line) {
        QStringList sentence;
        for (int word = 0; word < 14; ++word)
            sentence.append(pick(random, words));
        // Changes the QString copy made by append, so the word list keeps its lower case. Words
        // may repeat within a line, and the joined line is recorded as one entry.
        sentence.first()[0] = sentence.first()[0].toUpper();
        draw.text(260, 158 + line * 24, sentence.join(' '), font(sans, 15), colours.text);
    }

    // Shared by the header and the rows, so that cells line up under their titles.
    const int columns[] = {260, 640, 860, 1040};
    static const char *headers[] = {"Name", "Kind", "Size", "Date Modified"};
    draw.box({250, 246, 1170, 30}, colours.header);
    for (int column = 0; column < 4; ++column)
        draw.text(columns[column], 266, headers[column], font(sans, 13, true), colours.secondary);
    for (int row = 0; row < 16; ++row) {
        const int baseline = 300 + row * 32;
        // Odd rows get a stripe from 21 above the baseline to 11 below it, exactly one 32 point
        // row; even rows show the window colour.
        if (row % 2)
            draw.box({250, baseline - 21, 1170, 32}, colours.stripe);
        draw.text(columns[0], baseline, pick(random, names), font(sans, 14), colours.text);
        // Kind is drawn apart from the name, so a .pdf may be listed as a PNG image.
        draw.text(columns[1], baseline, pick(random, kinds), font(sans, 14), colours.secondary);
        draw.text(columns[2], baseline, QString("%1 KB").arg(number(random, 4, 980)), font(sans, 14),
                  colours.secondary);
        // Days stop at 28, which exists in every month. The hour is not padded but the minute is,
        // as in 9:05.
        draw.text(columns[3], baseline,
                  QString("%1 %2 2024, %3:%4")
                      .arg(number(random, 1, 28))
                      .arg(pick(random, months))
                      .arg(number(random, 8, 19))
                      .arg(number(random, 0, 59), 2, 10, QChar('0')),
                  font(sans, 14), colours.secondary);
    }

    draw.box({0, 878, 1440, 22}, colours.statusBar);
    draw.text(260, 894, QString("%1 items, %2 GB available").arg(number(random, 20, 400)).arg(number(random, 3, 99)),
              font(sans, 12), colours.secondary);
    return picture;
}

// A code editor: tabs, a file tree, numbered code with syntax colours, a terminal; 1440 x 900
// points.
inline Picture codeEditorScreenshot(std::mt19937 &random, const Palette &colours = lightPalette(), int scale = 1)
{
    static const char *files[] = {"src", "main.cpp", "OCRService.cpp", "OCRService.h", "CMakeLists.txt",
                                  "tests", "README.md", "scripts", "setup.sh", "build"};
    // One inner list is one source file, and an empty string is a blank line. The longest has 17
    // lines, with its last baseline at 100 + 16 x 23 = 468, well above the terminal that starts at
    // 640.
    static const QStringList code[] = {
        {"#include <QImage>", "#include <vector>", "", "namespace {", "",
         "// Scale the picture before reading it.", "constexpr double enlargement = 1.5;", "",
         "QImage prepare(const QImage &image)", "{", "    if (image.isNull())", "        return {};",
         "    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);",
         "    return grey.scaled(grey.size() * enlargement);", "}", "", "}"},
        {"def load_receipts(folder):", "    \"\"\"Read every receipt in the folder.\"\"\"", "    results = []",
         "    for path in sorted(folder.glob(\"*.png\")):", "        text = recognise(path)",
         "        if not text:", "            continue", "        total = find_total(text)",
         "        results.append((path.name, total))", "    return results", "",
         "if __name__ == \"__main__\":", "    print(load_receipts(Path(\"scans\")))"},
        {"export async function fetchInvoices(client, year) {", "  const response = await client.get(`/invoices`, {",
         "    params: { year, limit: 50 },", "  });", "  if (response.status !== 200) {",
         "    throw new Error(\"request failed\");", "  }", "  return response.data.items.map((item) => ({",
         "    id: item.id,", "    total: Number(item.total),", "  }));", "}"},
    };
    static const QStringList keywords{"include", "namespace", "constexpr", "double", "const", "if", "return",
                                      "def", "for", "in", "not", "continue", "export", "async", "function",
                                      "await", "throw", "new"};
    static const char *commands[] = {"$ cmake --build build --parallel 6", "[12/48] Building CXX object main.cpp.o",
                                     "[48/48] Linking CXX executable tallowin", "$ ctest --output-on-failure",
                                     "100% tests passed, 0 tests failed out of 31", "$ git status --short"};

    Picture picture;
    picture.image = QImage(1440 * scale, 900 * scale, QImage::Format_RGB32);
    picture.image.fill(colours.window);
    Drawing draw(picture.image, picture.texts, scale);
    const QString sans = "DejaVu Sans";
    const QString mono = "DejaVu Sans Mono";

    draw.box({0, 0, 1440, 34}, colours.titleBar);
    draw.box({0, 34, 240, 866}, colours.sidebar);
    draw.text(20, 62, "EXPLORER", font(sans, 12, true), colours.secondary);
    // Entries 0 and 5, src and tests, stand at the left edge and the others are indented as if
    // inside them.
    for (int index = 0; index < 10; ++index)
        draw.text(index % 5 ? 40 : 20, 94 + index * 26, files[index], font(sans, 14), colours.text);

    const QStringList &lines = pick(random, code);
    draw.box({240, 34, 180, 34}, colours.window);
    // The range 1 to 4 takes main.cpp to CMakeLists.txt, skipping the folder at 0. The name is
    // independent of the snippet, so Python code may appear under a .cpp tab.
    draw.text(256, 56, files[number(random, 1, 4)], font(sans, 13), colours.text);

    const QFont codeFont = font(mono, 15);
    const QFontMetrics metrics(codeFont);
    const int first = number(random, 1, 180);
    for (int index = 0; index < lines.size(); ++index) {
        const int baseline = 100 + index * 23;
        // Padding to four characters lines the numbers up in the fixed-width font. They are drawn
        // but not recorded, so texts holds the code without them.
        draw.text(252, baseline, QString::number(first + index).rightJustified(4), codeFont, colours.faint, false);
        const QString &line = lines[index];
        // A blank line still gets its number and takes up its row, but leaves no empty entry in
        // texts.
        if (line.trimmed().isEmpty())
            continue;
        // Recorded without indentation, though the line is drawn with it.
        picture.texts.append(line.trimmed());
        // Colour word by word; the recorded text is the whole line.
        int x = 310;
        const bool comment = line.trimmed().startsWith("//") || line.trimmed().startsWith("\"\"\"");
        // Splitting keeps empty pieces: four leading spaces give four of them, and each moves x on
        // by one space, which is what draws the indentation. Skipping empty parts would push all
        // code to the left edge.
        for (const QString &piece : line.split(' ')) {
            // The first matching rule wins: comment line, keyword, quote, plain text. Keywords are
            // compared on a copy stripped of # and (, so "#include" matches include. Quotes are
            // looked for piece by piece, so a word in the middle of a longer string keeps the
            // plain colour.
            QColor colour = colours.text;
            if (comment)
                colour = colours.comment;
            else if (keywords.contains(QString(piece).remove('#').remove('(')))
                colour = colours.keyword;
            else if (piece.contains('"') || piece.contains('`'))
                colour = colours.string;
            draw.text(x, baseline, piece, codeFont, colour, false);
            // The space is measured together with the piece, so the next one starts where it would
            // in an unbroken line.
            x += metrics.horizontalAdvance(piece + ' ');
        }
    }

    draw.box({240, 640, 1200, 260}, colours.terminal);
    draw.text(256, 664, "TERMINAL", font(sans, 12, true), colours.terminalText);
    for (int index = 0; index < 6; ++index)
        draw.text(256, 698 + index * 26, commands[index], font(mono, 14), colours.terminalText);
    return picture;
}

// A till receipt on grey paper, scanned slightly crooked with some noise.
inline Picture receiptScan(std::mt19937 &random)
{
    static const char *shops[] = {"GREEN GROCER", "CITY PHARMACY", "CORNER BAKERY", "HOME & GARDEN", "BOOK NOOK"};
    static const char *streets[] = {"12 High Street", "4 Market Square", "88 Station Road", "27 Mill Lane"};
    static const char *items[] = {"Milk 1L", "Bread wholemeal", "Bananas 1kg", "Coffee beans", "Olive oil",
                                  "Paracetamol", "Hand soap", "Notebook A5", "Tomatoes", "Cheddar 400g",
                                  "Batteries AA", "Croissant", "Plant pot", "Orange juice", "Pasta 500g"};
    static const char *cashiers[] = {"Anna", "Tom", "Priya", "Lukas", "Mei"};

    const int width = number(random, 600, 900);
    // Type grows with the paper, from 16 pixels at width 600 to 25 at width 900, with line heights
    // of 24 and 37.
    const int pixelSize = std::max(16, width / 36);
    const QFont mono = font("DejaVu Sans Mono", pixelSize);
    const QFont bold = font("DejaVu Sans Mono", pixelSize, true);
    const int lineHeight = pixelSize * 3 / 2;
    const int itemCount = number(random, 8, 18);
    // The height is fixed before anything is drawn, so it must cover all rows. They use about
    // itemCount + 19.5 line heights, and 26 leaves some spare. At width 600 with 8 items the paper
    // is 24 x 34 + 80 = 896 high and the last baseline is at 686. Rows added below have to fit in
    // that reserve.
    const int height = lineHeight * (itemCount + 26) + 80;

    Picture picture;
    QImage paper(width, height, QImage::Format_RGB32);
    paper.fill(QColor(241, 239, 234));
    Drawing draw(paper, picture.texts);
    const QColor ink(45, 45, 50);
    const int left = width / 14;
    const int right = width - width / 14;
    int baseline = 50;
    // Captures the baseline by reference and moves it one line down after drawing; rows drawn
    // without this helper advance it themselves.
    auto centred = [&](const QString &text, const QFont &font) {
        draw.text((width - QFontMetrics(font).horizontalAdvance(text)) / 2, baseline, text, font, ink);
        baseline += lineHeight;
    };

    centred(pick(random, shops), bold);
    centred(pick(random, streets), mono);
    centred(QString("Tel 0%1 %2").arg(number(random, 100, 999)).arg(number(random, 100000, 999999)), mono);
    baseline += lineHeight / 2;
    // Day first, both parts padded, and never past 28, so it is valid in every month. It is kept
    // without the label, while texts holds the longer "Date ..." entry.
    picture.date = QString("%1/%2/2024")
                       .arg(number(random, 1, 28), 2, 10, QChar('0'))
                       .arg(number(random, 1, 12), 2, 10, QChar('0'));
    draw.text(left, baseline, "Date " + picture.date, mono, ink);
    draw.rightAligned(right, baseline,
                      QString("%1:%2").arg(number(random, 8, 20)).arg(number(random, 0, 59), 2, 10, QChar('0')),
                      mono, ink);
    baseline += lineHeight;
    draw.text(left, baseline,
              QString("Receipt %1-%2").arg(number(random, 1000, 9999)).arg(number(random, 100000, 999999)), mono,
              ink);
    baseline += lineHeight;
    draw.text(left, baseline, QString("Cashier %1").arg(pick(random, cashiers)), mono, ink);
    baseline += lineHeight * 3 / 2;

    // Summed in whole cents, so the printed total equals the sum of the printed prices with no
    // rounding.
    int cents = 0;
    for (int index = 0; index < itemCount; ++index) {
        const int price = number(random, 45, 1899);
        cents += price;
        draw.text(left, baseline, pick(random, items), mono, ink);
        // Name and price become two entries in texts although they share a line. The padding
        // matters for prices such as 1205, printed as 12.05.
        draw.rightAligned(right, baseline, QString("%1.%2").arg(price / 100).arg(price % 100, 2, 10, QChar('0')),
                          mono, ink);
        baseline += lineHeight;
    }
    auto amount = [](int value) { return QString("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QChar('0')); };
    baseline += lineHeight / 2;
    draw.text(left, baseline, "SUBTOTAL", mono, ink);
    draw.rightAligned(right, baseline, amount(cents), mono, ink);
    baseline += lineHeight;
    draw.text(left, baseline, "VAT 20% incl.", mono, ink);
    // Prices already include the tax, so its share is 20/120, a sixth of the total. Integer
    // division drops the remainder: 1234 cents give 205, printed as 2.05.
    draw.rightAligned(right, baseline, amount(cents / 6), mono, ink);
    baseline += lineHeight * 3 / 2;
    // Tax is not added on top, so subtotal, total and card payment show the same amount, and it
    // appears three times in texts.
    picture.total = amount(cents);
    draw.text(left, baseline, "TOTAL", bold, ink);
    draw.rightAligned(right, baseline, picture.total, bold, ink);
    baseline += lineHeight * 3 / 2;
    draw.text(left, baseline, "CARD", mono, ink);
    draw.rightAligned(right, baseline, picture.total, mono, ink);
    baseline += lineHeight;
    draw.text(left, baseline, QString("Card **** %1").arg(number(random, 1000, 9999)), mono, ink);
    baseline += lineHeight;
    draw.text(left, baseline, QString("Auth code %1").arg(number(random, 100000, 999999)), mono, ink);
    baseline += lineHeight;
    draw.text(left, baseline, QString("Items %1").arg(itemCount), mono, ink);
    baseline += lineHeight * 2;
    centred("THANK YOU FOR SHOPPING", mono);
    centred("Keep your receipt for returns", mono);
    centred(QString("VAT No GB %1 %2").arg(number(random, 100, 999)).arg(number(random, 1000, 9999)), mono);
    // Finishes painting on the paper before it is scaled below, since draw itself lives until the
    // function returns.
    draw.painter().end();

    // Slightly crooked, slightly soft, with sensor noise.
    const double angle = std::uniform_real_distribution<double>(-1.5, 1.5)(random);
    // As large as the paper, so turning the paper uncovers the corners, which show this slightly
    // lighter ground.
    QImage scan(width, height, QImage::Format_RGB32);
    scan.fill(QColor(246, 246, 246));
    {
        // The inner scope ends this painter before the noise loop writes to the pixels directly.
        QPainter painter(&scan);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the centre and back turns the sheet about its middle. About the top
        // left corner, a tilt of 1.5 degrees would shift a point 1000 pixels away by some 26.
        painter.translate(width / 2.0, height / 2.0);
        painter.rotate(angle);
        painter.translate(-width / 2.0, -height / 2.0);
        // Shrinking to three quarters and enlarging again loses fine detail, which makes the
        // softness; the size ends up unchanged.
        painter.drawImage(0, 0, paper.scaled(width * 3 / 4, height * 3 / 4, Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation)
                                    .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    std::normal_distribution<double> noise(0, 9);
    for (int y = 0; y < height; ++y) {
        // The cast relies on Format_RGB32, which stores one 32-bit QRgb a pixel; another format
        // for scan would need a different loop.
        auto *row = reinterpret_cast<QRgb *>(scan.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Reduces the pixel to grey and adds noise with a spread of 9 levels. qRgb keeps the
            // low eight bits of each channel, so without the clamp a value of 260 would turn into
            // a nearly black 4.
            const int grey = std::clamp(int(qGray(row[x]) + noise(random)), 0, 255);
            row[x] = qRgb(grey, grey, grey);
        }
    }
    // The scan replaces the paper, while texts, total and date keep the wording as printed,
    // untouched by tilt, blur and noise.
    picture.image = scan;
    return picture;
}

}
