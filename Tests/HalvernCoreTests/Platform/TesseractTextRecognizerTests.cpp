/*
 * Draws pictures with known text, has TesseractTextRecognizer read them and compares the lines
 * that come back. The helpers picture and useBoldPen paint the input, recognise and
 * recogniseDocument run a fresh recognizer for screen or document content, and texts reduces the
 * result to strings. Where layout may vary, a test looks for parts that must share a line instead
 * of comparing whole lines. Two tests stand apart: one checks the mapping of language codes, the
 * other counts the process's threads while three recognitions share one recognizer.
 */
#include "HalvernCore/Platform/TesseractTextRecognizer.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// One string to draw. The position is the left end of its baseline, as QPainter::drawText takes
// it, so the letters stand above that y.
struct Text
{
    int x;
    int baseline;
    QString text;
    QColor colour = Qt::black;
};

QImage picture(QSize size, QColor ground, const QList<Text> &texts, int pixelSize = 22)
{
    // The format has an alpha channel, so a transparent ground stays transparent in the picture
    // handed to the recognizer.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(ground);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    for (const Text &text : texts) {
        painter.setPen(text.colour);
        painter.drawText(text.x, text.baseline, text.text);
    }
    return image;
}

// Bold text of the given size and colour from here on.
void useBoldPen(QPainter &painter, int pixelSize, const QColor &colour)
{
    // The family matches the one picture uses, so headings differ from the body text in size,
    // weight and colour but not in typeface.
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
}

QStringList texts(const QList<TextRecognizer::Line> &lines)
{
    QStringList result;
    for (const auto &line : lines)
        result.append(line.text);
    return result;
}

std::optional<QList<TextRecognizer::Line>> recognise(const QImage &image,
                                                     TextRecognizer::Level level = TextRecognizer::Level::accurate,
                                                     TextRecognizer::Content content = TextRecognizer::Content::screen)
{
    // A recognizer made for each call keeps the tests independent: nothing one recognition leaves
    // in the object can reach the next.
    TesseractTextRecognizer recognizer;
    return recognizer.recognizeText(image, {level, {"en"}, true, content});
}

std::optional<QList<TextRecognizer::Line>> recogniseDocument(const QImage &image)
{
    return recognise(image, TextRecognizer::Level::accurate, TextRecognizer::Content::document);
}

}

TEST(TesseractTextRecognizer, readsLightTextOnADarkPanelInsideALightWindow)
{
    QImage window = picture({1200, 500}, Qt::white, {{40, 60, "Build settings for the project"}});
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the recognizer gets it. The other tests that paint over a picture do the same.
        QPainter painter(&window);
        // The lower half turns dark, so one image holds dark text on white and light text on
        // near-black. A single choice of polarity for the whole image would lose one of them.
        painter.fillRect(QRect(0, 250, 1200, 250), QColor(28, 28, 30));
        QFont font("DejaVu Sans Mono");
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(QColor(225, 225, 225));
        painter.drawText(40, 320, "$ cmake --build build");
        painter.drawText(40, 360, "100% tests passed");
    }

    const auto lines = recognise(window);

    ASSERT_TRUE(lines);
    // The comparison includes the order, so the panel's lines must follow the heading from top to
    // bottom.
    EXPECT_EQ(texts(*lines), QStringList({"Build settings for the project", "$ cmake --build build",
                                          "100% tests passed"}));
}

TEST(TesseractTextRecognizer, readsAWholeDarkScreenshotExactly)
{
    // A dark theme's window: grounds a step apart, text in three greys, most of the window
    // far from any text.
    QImage screen(1400, 800, QImage::Format_RGB32);
    screen.fill(QColor(30, 30, 32));
    {
        QPainter painter(&screen);
        // The three grounds have red values of 30, 37 and 44, only seven apart. Their edges must
        // not be taken for text, nor may the faint contrast break up the lines.
        painter.fillRect(QRect(0, 0, 1400, 44), QColor(44, 44, 48));
        painter.fillRect(QRect(0, 44, 260, 756), QColor(37, 37, 40));
        QFont font("DejaVu Sans");
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(242, 242, 242));
        painter.drawText(600, 28, "Quarterly report");
        font.setBold(false);
        painter.setFont(font);
        painter.setPen(QColor(214, 214, 214));
        painter.drawText(24, 90, "Documents");
        painter.drawText(24, 120, "Downloads");
        painter.drawText(300, 200, "Spending rose in March across every account");
        // The dimmest of the three greys, so the line with a date and a time is also the one with
        // the least contrast.
        painter.setPen(QColor(158, 158, 164));
        painter.drawText(300, 230, "Updated 14 Oct 2024, 19:33");
    }

    const auto lines = recognise(screen);

    ASSERT_TRUE(lines);
    QStringList read = texts(*lines);
    // Sorted because the side bar and the main area have no single reading order. The comparison
    // still fails on a missing, extra or misread line.
    read.sort();
    EXPECT_EQ(read, QStringList({"Documents", "Downloads", "Quarterly report",
                                 "Spending rose in March across every account", "Updated 14 Oct 2024, 19:33"}))
        << read.join(" | ").toStdString();
}

TEST(TesseractTextRecognizer, readsTextOnATransparentGround)
{
    // Qt::transparent is black with an alpha of zero and the text is opaque black, so the two
    // differ in alpha alone. A reader that dropped the alpha would see black on black.
    const QImage image = picture({800, 120}, Qt::transparent, {{30, 70, "Boarding pass gate 12"}});

    const auto lines = recognise(image);

    ASSERT_TRUE(lines);
    EXPECT_EQ(texts(*lines), QStringList({"Boarding pass gate 12"}));
}

TEST(TesseractTextRecognizer, keepsEachAmountOnItsLineInANarrowScan)
{
    QList<Text> receipt{{200, 60, "CORNER BAKERY"}};
    const QStringList items{"Croissant", "Coffee beans", "Orange juice", "SUBTOTAL", "TOTAL"};
    const QStringList amounts{"2.40", "11.95", "3.10", "17.45", "17.45"};
    for (int index = 0; index < items.size(); ++index) {
        // Item and amount share a baseline and rows are 60 pixels apart, from 160 to 400. The wide
        // gap between x 50 and x 540 invites reading the two columns as separate blocks.
        const int baseline = 160 + index * 60;
        receipt.append({50, baseline, items[index]});
        receipt.append({540, baseline, amounts[index]});
    }
    const QImage scan = picture({700, 1100}, QColor(242, 240, 235), receipt, 24);

    const auto lines = recognise(scan);

    ASSERT_TRUE(lines);
    const QStringList read = texts(*lines);
    // Screen content joins the two columns with a single space. The document test further down
    // expects a tab between columns far apart.
    EXPECT_TRUE(read.contains("Coffee beans 11.95")) << read.join(" | ").toStdString();
    EXPECT_TRUE(read.contains("TOTAL 17.45")) << read.join(" | ").toStdString();
    // Boxes are fractions of the image's width, so a box reaching outside 0 to 1 would mean its
    // coordinates were not mapped back to the picture.
    for (const auto &line : *lines) {
        EXPECT_GE(line.boundingBox.left(), 0.0);
        EXPECT_LE(line.boundingBox.right(), 1.0);
    }
}

TEST(TesseractTextRecognizer, readsAShopNameInLargeLettersAboveSmallPrintRuledWithDashes)
{
    QList<Text> receipt;
    const QStringList items{"Sourdough loaf", "Rye rolls", "Oat milk", "TOTAL"};
    const QStringList amounts{"4.20", "2.85", "1.99", "9.04"};
    for (int index = 0; index < items.size(); ++index) {
        // The last row moves down by an extra 40 to leave room for the dashed rule: the baselines
        // are 260, 300, 340 and then 420, with the rule at y 368.
        const int baseline = 260 + index * 40 + (index == items.size() - 1 ? 40 : 0);
        receipt.append({40, baseline, items[index]});
        receipt.append({420, baseline, amounts[index]});
    }
    QImage scan = picture({560, 520}, Qt::white, receipt, 18);
    {
        QPainter painter(&scan);
        // At 64 pixels the name is more than three times the height of the 18 pixel print below,
        // so one assumed text size for the page would not fit both.
        useBoldPen(painter, 64, Qt::black);
        painter.drawText(40, 110, "HARBOUR");
        // Dashed rules under the name and above the total.
        for (const int y : {170, 368})
            for (int x = 40; x < 520; x += 12)
                painter.fillRect(x, y, 7, 2, Qt::black);
    }

    const auto lines = recogniseDocument(scan);

    ASSERT_TRUE(lines);
    const QStringList read = texts(*lines);
    EXPECT_TRUE(read.contains("HARBOUR")) << read.join(" | ").toStdString();
    // Only the two ends of the line are compared, so the test holds whether a space or a tab parts
    // item and amount.
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](const QString &line) {
        return line.startsWith("Rye rolls") && line.endsWith("2.85");
    })) << read.join(" | ").toStdString();
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](const QString &line) {
        return line.startsWith("TOTAL") && line.endsWith("9.04");
    })) << read.join(" | ").toStdString();
}

TEST(TesseractTextRecognizer, readsALetterheadBelowAPhotosDarkEdgeOnce)
{
    // A receipt photographed on a dark table: the table shows at the side above the letterhead,
    // so the rows above it hold ink that no line read covers, and their band reaches into the
    // letterhead's first lines.
    QImage scan = picture({640, 1200}, Qt::white,
                          {{140, 370, "LANTERN GROCERS LTD"},
                           {120, 410, "14 Quay Road, Fernhill"},
                           {180, 450, "Tel 0123 456 789"},
                           {40, 560, "Bread"},
                           {480, 560, "2.40"},
                           {40, 680, "TOTAL"},
                           {480, 680, "3.50"}},
                          24);
    {
        QPainter painter(&scan);
        // The strip is 9 pixels wide and ends at y 330, a little above the letterhead's first
        // baseline at 370. It is ink without any text in it.
        painter.fillRect(QRect(0, 0, 9, 330), Qt::black);
    }

    const auto lines = recogniseDocument(scan);

    ASSERT_TRUE(lines);
    const QStringList read = texts(*lines);
    // A count of exactly one catches both faults: 0 when the line was lost, 2 when overlapping
    // bands read it twice.
    for (const QString &line : {QStringLiteral("LANTERN GROCERS LTD"), QStringLiteral("14 Quay Road, Fernhill")})
        EXPECT_EQ(read.count(line), 1) << line.toStdString() << ": " << read.join(" | ").toStdString();
}

TEST(TesseractTextRecognizer, readsLightTextOnAnyDarkerGround)
{
    // A white-on-grey side bar beside black text on white: the bar's ground is lighter than
    // half-way, so no fixed grey level tells that its text is lighter than it.
    for (const int ground : {140, 132, 90}) {
        QImage page = picture({1400, 600}, Qt::white, {{560, 120, "Invoice for March"}, {560, 200, "Total due 84.00"}});
        {
            QPainter painter(&page);
            // Grounds of 140 and 132 lie above the middle of the 0 to 255 range and 90 lies below
            // it. White text has to be found on all three.
            painter.fillRect(QRect(0, 0, 480, 600), QColor(ground, ground, ground));
            useBoldPen(painter, 30, Qt::white);
            painter.drawText(40, 140, "Northwind Traders");
            painter.drawText(40, 220, "Harbour Street 12");
        }

        const auto lines = recogniseDocument(page);

        ASSERT_TRUE(lines) << ground;
        // The lines are joined before searching because the bar's text and the page's text sit at
        // nearly the same height, 140 beside 120 and 220 beside 200. Whether they come back as one
        // line or two does not matter here.
        const QString read = texts(*lines).join(" | ");
        EXPECT_TRUE(read.contains("Northwind Traders")) << ground << ": " << read.toStdString();
        EXPECT_TRUE(read.contains("Harbour Street 12")) << ground << ": " << read.toStdString();
        EXPECT_TRUE(read.contains("Total due 84.00")) << ground << ": " << read.toStdString();
    }
}

TEST(TesseractTextRecognizer, readsEachRowOfADocumentAsOneLine)
{
    // An invoice as a page of A4 at 200 dots per inch: labels at the left, their values in a
    // column far to the right, the issuer's block in large letters above.
    QImage page = picture({1653, 2339}, Qt::white,
                          {{120, 300, "Date :"}, {1200, 300, "25/12/2018"}, {120, 380, "Invoice number :"},
                           {1200, 380, "FA-2019-0613"}, {120, 460, "Customer :"}, {1200, 460, "Maple Studio"},
                           {120, 900, "Total"}, {1200, 900, "1 250,00 EUR"}},
                          30);
    {
        QPainter painter(&page);
        useBoldPen(painter, 64, Qt::black);
        painter.drawText(120, 150, "Juniper Furniture");
    }

    const auto lines = recogniseDocument(page);

    ASSERT_TRUE(lines);
    const QStringList read = texts(*lines);
    // True if one single line has both parts, the first before the second. Parts found on
    // different lines do not count, which is what makes this a test of rows.
    const auto holds = [&read](const QString &first, const QString &second) {
        return std::any_of(read.begin(), read.end(), [&](const QString &line) {
            return line.contains(first) && line.contains(second) && line.indexOf(first) < line.indexOf(second);
        });
    };
    EXPECT_TRUE(holds("Date", "25/12/2018")) << read.join(" | ").toStdString();
    EXPECT_TRUE(holds("Invoice number", "FA-2019-0613")) << read.join(" | ").toStdString();
    EXPECT_TRUE(holds("Total", "1 250,00 EUR")) << read.join(" | ").toStdString();
    // The issuer's name must be the first line read, not just present. value(0) gives an empty
    // string when nothing was read, so the check fails instead of stopping the program.
    EXPECT_EQ(read.value(0), "Juniper Furniture") << read.join(" | ").toStdString();
    // Columns far apart are parted by a tab.
    EXPECT_TRUE(holds("Customer :\t", "Maple Studio")) << read.join(" | ").toStdString();
}

TEST(TesseractTextRecognizer, theFastLevelReadsCode)
{
    const QImage editor = picture({1000, 200}, QColor(30, 30, 30),
                                  {{30, 60, "for path in sorted(files):", QColor(212, 212, 212)},
                                   {30, 110, "    total += price(path)", QColor(212, 212, 212)}});

    const auto lines = recognise(editor, TextRecognizer::Level::fast);

    ASSERT_TRUE(lines);
    // The second line was drawn with four leading spaces and comes back without them: indentation
    // is not part of a line's text.
    EXPECT_EQ(texts(*lines), QStringList({"for path in sorted(files):", "total += price(path)"}));
}

TEST(TesseractTextRecognizer, mapsLanguageCodesToInstalledData)
{
    // The region after a hyphen or an underscore is dropped and repeats are merged, so "en-US" and
    // "en_GB" give one "eng". An empty list falls back to "eng", and the unknown "xx" is left out.
    EXPECT_EQ(TesseractTextRecognizer::engineLanguages({"en"}), "eng");
    EXPECT_EQ(TesseractTextRecognizer::engineLanguages({"en-US", "en_GB"}), "eng");
    EXPECT_EQ(TesseractTextRecognizer::engineLanguages({}), "eng");
    EXPECT_EQ(TesseractTextRecognizer::engineLanguages({"xx", "en"}), "eng");
}

namespace {

// The threads of this process but Qt's pool, whose threads convert large images for
// everyone and are named for it.
qsizetype threadsOutsideQtsPool()
{
    qsizetype count = 0;
    const QString tasks = QStringLiteral("/proc/self/task");
    // Linux keeps one folder per thread here, with the thread's name in its comm file. A thread
    // that ends between the listing and the opening fails to open and is not counted.
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + u'/' + task + QStringLiteral("/comm"));
        // The name is read with a line break, hence the trimming. At 15 characters it just fits
        // the longest thread name Linux keeps, so the comparison sees it whole.
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() != "Thread (pooled)")
            ++count;
    }
    return count;
}

}

TEST(TesseractTextRecognizer, recognisesOnTheCallersThreadOnly)
{
    QList<Text> lines;
    for (int row = 0; row < 10; ++row)
        lines.append({40, 40 + row * 34, QStringLiteral("Line %1 of a page read three times at once").arg(row)});
    const QImage page = picture({1000, 380}, Qt::white, lines);
    TesseractTextRecognizer recognizer;
    constexpr int recognitions = 3;
    // Taken after the page is drawn and the recognizer is made, so threads started by either are
    // in both counts and cancel out.
    const qsizetype before = threadsOutsideQtsPool();
    std::atomic<int> finished = 0;
    std::atomic<bool> counted = false;
    std::vector<std::thread> threads;
    for (int index = 0; index < recognitions; ++index) {
        // The lambda uses the locals by reference, so the threads must be joined before the test
        // returns.
        threads.emplace_back([&] {
            const auto read = recognizer.recognizeText(page, {TextRecognizer::Level::accurate, {"en"}, true});
            EXPECT_TRUE(read && !read->isEmpty());
            // Counted up before the notification, so the woken main thread finds the new value.
            ++finished;
            finished.notify_all();
            // A thread's OpenMP team lives as long as the thread: keep it until it is counted.
            counted.wait(false);
        });
    }
    // Blocks until finished differs from the value last seen, then reads it again, until all three
    // are done. As wait compares before it sleeps, a thread that finishes early is not missed.
    for (int seen = finished; seen < recognitions; seen = finished)
        finished.wait(seen);

    // Must be read while the three threads are still held by counted. Once released they may end,
    // and any helper threads of theirs with them.
    const qsizetype during = threadsOutsideQtsPool();
    counted = true;
    counted.notify_all();
    for (std::thread &thread : threads)
        thread.join();

    // Each recognition keeps to the thread that asked for it: Tesseract's own OpenMP team
    // would add threads for every one of them and spin them against each other.
    EXPECT_EQ(during, before + recognitions);
}

TEST(TesseractTextRecognizer, readsAScreenshotAtTwoDevicePixelsAPointWithItsLinesInPlace)
{
    QImage screen(2 * 1200, 2 * 600, QImage::Format_RGB32);
    screen.fill(QColor(250, 250, 250));
    {
        QPainter painter(&screen);
        // Coordinates below are in points, so the 13 pixel font comes out 26 pixels high and every
        // position doubles.
        painter.scale(2, 2);
        painter.fillRect(QRect(0, 0, 220, 600), QColor(238, 238, 242));
        QFont font("DejaVu Sans");
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(QColor(35, 35, 40));
        painter.drawText(20, 80, "Downloads");
        painter.drawText(20, 110, "Documents");
        // The double spaces around the size come back as single ones in the expected text.
        painter.drawText(300, 160, "invoice-4471.pdf  769 KB  22 Apr 2024");
        painter.drawText(300, 500, "Spending rose in March across every account");
    }

    const auto lines = recognise(screen);

    ASSERT_TRUE(lines);
    QStringList read = texts(*lines);
    // QString sorts by code unit, which puts the lower-case "invoice" after the capitals.
    read.sort();
    EXPECT_EQ(read, QStringList({"Documents", "Downloads", "Spending rose in March across every account",
                                 "invoice-4471.pdf 769 KB 22 Apr 2024"}))
        << read.join(" | ").toStdString();
    for (const auto &line : *lines) {
        if (line.text != "Spending rose in March across every account")
            continue;
        // Drawn from x 300 of 1200, its baseline 500 of 600 down: a box normalised from below.
        EXPECT_NEAR(line.boundingBox.left(), 0.25, 0.01);
        // The box's y grows upwards, so top(), the smaller y of a QRectF, is the lower edge of the
        // line: 1 - 500/600 is about 0.167. The tolerance leaves room for descenders below the
        // baseline.
        EXPECT_NEAR(line.boundingBox.top(), 1 - 500.0 / 600, 0.02);
    }
}
