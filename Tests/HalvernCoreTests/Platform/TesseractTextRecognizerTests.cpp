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
#include <utility>
#include <vector>

namespace {

struct Text
{
    int x;
    int baseline;
    QString text;
    QColor colour = Qt::black;
};

QImage picture(QSize size, QColor ground, const QList<Text> &texts, int pixelSize = 22)
{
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
        QPainter painter(&window);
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
        painter.setPen(QColor(158, 158, 164));
        painter.drawText(300, 230, "Updated 14 Oct 2024, 19:33");
    }

    const auto lines = recognise(screen);

    ASSERT_TRUE(lines);
    QStringList read = texts(*lines);
    read.sort();
    EXPECT_EQ(read, QStringList({"Documents", "Downloads", "Quarterly report",
                                 "Spending rose in March across every account", "Updated 14 Oct 2024, 19:33"}))
        << read.join(" | ").toStdString();
}

TEST(TesseractTextRecognizer, readsTextOnATransparentGround)
{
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
        const int baseline = 160 + index * 60;
        receipt.append({50, baseline, items[index]});
        receipt.append({540, baseline, amounts[index]});
    }
    const QImage scan = picture({700, 1100}, QColor(242, 240, 235), receipt, 24);

    const auto lines = recognise(scan);

    ASSERT_TRUE(lines);
    const QStringList read = texts(*lines);
    EXPECT_TRUE(read.contains("Coffee beans 11.95")) << read.join(" | ").toStdString();
    EXPECT_TRUE(read.contains("TOTAL 17.45")) << read.join(" | ").toStdString();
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
        const int baseline = 260 + index * 40 + (index == items.size() - 1 ? 40 : 0);
        receipt.append({40, baseline, items[index]});
        receipt.append({420, baseline, amounts[index]});
    }
    QImage scan = picture({560, 520}, Qt::white, receipt, 18);
    {
        QPainter painter(&scan);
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
        painter.fillRect(QRect(0, 0, 9, 330), Qt::black);
    }

    const auto lines = recogniseDocument(scan);

    ASSERT_TRUE(lines);
    const QStringList read = texts(*lines);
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
            painter.fillRect(QRect(0, 0, 480, 600), QColor(ground, ground, ground));
            useBoldPen(painter, 30, Qt::white);
            painter.drawText(40, 140, "Northwind Traders");
            painter.drawText(40, 220, "Harbour Street 12");
        }

        const auto lines = recogniseDocument(page);

        ASSERT_TRUE(lines) << ground;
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
    const auto holds = [&read](const QString &first, const QString &second) {
        return std::any_of(read.begin(), read.end(), [&](const QString &line) {
            return line.contains(first) && line.contains(second) && line.indexOf(first) < line.indexOf(second);
        });
    };
    EXPECT_TRUE(holds("Date", "25/12/2018")) << read.join(" | ").toStdString();
    EXPECT_TRUE(holds("Invoice number", "FA-2019-0613")) << read.join(" | ").toStdString();
    EXPECT_TRUE(holds("Total", "1 250,00 EUR")) << read.join(" | ").toStdString();
    EXPECT_EQ(read.value(0), "Juniper Furniture") << read.join(" | ").toStdString();
    // Columns far apart are parted by a tab.
    EXPECT_TRUE(holds("Customer :\t", "Maple Studio")) << read.join(" | ").toStdString();
}

namespace {

struct ScanCase
{
    const char *name;
    double turnDegrees; // how far the sheet lies askew on the scanner
    bool ruled;         // each row boxed in by light grey rules, as a statement's table is
};

// A wide table of labels and values on a page of A4 at 200 dots per inch, as a scanner gives it.
QImage scannedTable(const ScanCase &scan, const QList<std::pair<QString, QString>> &rows)
{
    QImage page(1653, 2339, QImage::Format_RGB32);
    page.fill(QColor(246, 244, 238)); // toned paper
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(30);
    painter.setFont(font);
    const int rowHeight = 44;
    for (int index = 0; index < rows.size(); ++index) {
        const int top = 400 + index * rowHeight;
        if (scan.ruled) {
            painter.setPen(QPen(QColor(170, 170, 170), 2));
            painter.drawRect(110, top, 1430, rowHeight);
            painter.drawLine(900, top, 900, top + rowHeight);
        }
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(120, top + rowHeight - 10, rows[index].first);
        painter.drawText(1200, top + rowHeight - 10, rows[index].second);
    }
    painter.end();
    if (scan.turnDegrees == 0)
        return page;
    QImage turned(page.size(), QImage::Format_RGB32);
    turned.fill(QColor(200, 200, 200)); // the scanner's lid around the sheet
    QPainter turning(&turned);
    turning.setRenderHint(QPainter::SmoothPixmapTransform);
    turning.translate(page.width() / 2.0, page.height() / 2.0);
    turning.rotate(scan.turnDegrees);
    turning.translate(-page.width() / 2.0, -page.height() / 2.0);
    turning.drawImage(0, 0, page);
    return turned;
}

}

TEST(TesseractTextRecognizer, readsEachRowOfAScannedTableLyingAskew)
{
    const QList<std::pair<QString, QString>> rows{
        {"Statement date", "14/09/2025"}, {"Account number", "40-71-33 2291"}, {"Opening balance", "1,406.18"},
        {"Money in", "3,912.40"},         {"Money out", "2,877.05"},           {"Closing balance", "2,441.53"},
        {"Overdraft limit", "500.00"},    {"Next statement", "14/10/2025"},
    };
    const std::vector<ScanCase> cases{
        {"askew", 1.6, false},
        {"askew the other way", -1.4, false},
        {"ruled and askew the other way", -0.8, true},
        {"ruled and askew", 1.2, true},
    };
    for (const ScanCase &scan : cases) {
        const auto lines = recogniseDocument(scannedTable(scan, rows));
        ASSERT_TRUE(lines) << scan.name;
        const QStringList read = texts(*lines);
        for (const auto &[label, value] : rows) {
            const bool together = std::any_of(read.begin(), read.end(), [&](const QString &line) {
                return line.contains(label) && line.indexOf(value) > line.indexOf(label);
            });
            EXPECT_TRUE(together) << scan.name << ": " << label.toStdString() << " / " << value.toStdString()
                                  << " in " << read.join(" | ").toStdString();
        }
    }
}

TEST(TesseractTextRecognizer, readsAColumnWhoseRowsDoNotLineUpWithTheRowsBesideIt)
{
    // A scanned letterhead: the issuer's address at the left in small print, the invoice's
    // number and date at the right in larger print on rows of their own.
    struct Layout
    {
        const char *name;
        double turnDegrees;
        int rightSize;
        int rightPitch;
    };
    const std::vector<Layout> layouts{{"askew", -0.9, 26, 31}, {"askew, larger print", -1.1, 28, 33}};
    const QStringList left{"Unit 9, 212 Kerrigan Road", "Lower Hutt 5011", "Phone 555 0193",
                           "Registered no. 4471902"};
    const QStringList right{"Invoice no. TR-58213", "Date: 03/11/2025", "Order no. 77120"};
    for (const Layout &layout : layouts) {
        QImage page(1653, 2339, QImage::Format_RGB32);
        page.fill(QColor(244, 241, 233));
        {
            QPainter painter(&page);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QColor(35, 35, 35));
            QFont font("DejaVu Sans");
            font.setPixelSize(24);
            painter.setFont(font);
            for (int index = 0; index < left.size(); ++index)
                painter.drawText(120, 300 + index * 30, left[index]);
            // The page's body, by which its slope is told.
            for (int row = 0; row < 24; ++row)
                painter.drawText(120, 700 + row * 40,
                                 QStringLiteral("Service visit %1: replaced the filter cartridge and tested the pump").arg(row + 1));
            font.setPixelSize(layout.rightSize);
            painter.setFont(font);
            for (int index = 0; index < right.size(); ++index)
                painter.drawText(1050, 315 + index * layout.rightPitch, right[index]);
        }
        QImage scanned(page.size(), QImage::Format_RGB32);
        scanned.fill(QColor(205, 205, 205));
        {
            QPainter turning(&scanned);
            turning.setRenderHint(QPainter::SmoothPixmapTransform);
            turning.translate(page.width() / 2.0, page.height() / 2.0);
            turning.rotate(layout.turnDegrees);
            turning.translate(-page.width() / 2.0, -page.height() / 2.0);
            turning.drawImage(0, 0, page);
        }

        const auto lines = recogniseDocument(scanned);

        ASSERT_TRUE(lines) << layout.name;
        const QString read = texts(*lines).join(u'\n');
        for (const QString &expected : right)
            EXPECT_TRUE(read.contains(expected)) << layout.name << ": " << expected.toStdString() << " in\n"
                                                 << read.toStdString();
        for (const QString &expected : left)
            EXPECT_TRUE(read.contains(expected)) << layout.name << ": " << expected.toStdString() << " in\n"
                                                 << read.toStdString();
    }
}

TEST(TesseractTextRecognizer, theFastLevelReadsCode)
{
    const QImage editor = picture({1000, 200}, QColor(30, 30, 30),
                                  {{30, 60, "for path in sorted(files):", QColor(212, 212, 212)},
                                   {30, 110, "    total += price(path)", QColor(212, 212, 212)}});

    const auto lines = recognise(editor, TextRecognizer::Level::fast);

    ASSERT_TRUE(lines);
    EXPECT_EQ(texts(*lines), QStringList({"for path in sorted(files):", "total += price(path)"}));
}

TEST(TesseractTextRecognizer, mapsLanguageCodesToInstalledData)
{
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
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + u'/' + task + QStringLiteral("/comm"));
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
    const qsizetype before = threadsOutsideQtsPool();
    std::atomic<int> finished = 0;
    std::atomic<bool> counted = false;
    std::vector<std::thread> threads;
    for (int index = 0; index < recognitions; ++index) {
        threads.emplace_back([&] {
            const auto read = recognizer.recognizeText(page, {TextRecognizer::Level::accurate, {"en"}, true});
            EXPECT_TRUE(read && !read->isEmpty());
            ++finished;
            finished.notify_all();
            // A thread's OpenMP team lives as long as the thread: keep it until it is counted.
            counted.wait(false);
        });
    }
    for (int seen = finished; seen < recognitions; seen = finished)
        finished.wait(seen);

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
        painter.scale(2, 2);
        painter.fillRect(QRect(0, 0, 220, 600), QColor(238, 238, 242));
        QFont font("DejaVu Sans");
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(QColor(35, 35, 40));
        painter.drawText(20, 80, "Downloads");
        painter.drawText(20, 110, "Documents");
        painter.drawText(300, 160, "invoice-4471.pdf  769 KB  22 Apr 2024");
        painter.drawText(300, 500, "Spending rose in March across every account");
    }

    const auto lines = recognise(screen);

    ASSERT_TRUE(lines);
    QStringList read = texts(*lines);
    read.sort();
    EXPECT_EQ(read, QStringList({"Documents", "Downloads", "Spending rose in March across every account",
                                 "invoice-4471.pdf 769 KB 22 Apr 2024"}))
        << read.join(" | ").toStdString();
    for (const auto &line : *lines) {
        if (line.text != "Spending rose in March across every account")
            continue;
        // Drawn from x 300 of 1200, its baseline 500 of 600 down: a box normalised from below.
        EXPECT_NEAR(line.boundingBox.left(), 0.25, 0.01);
        EXPECT_NEAR(line.boundingBox.top(), 1 - 500.0 / 600, 0.02);
    }
}
