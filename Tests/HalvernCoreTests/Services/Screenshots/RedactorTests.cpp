#include "HalvernCore/Services/Screenshots/Redactor.h"

#include "TestEnvironment.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace {

// Reports the lines it was given, whatever the picture.
class FakeTextRecognizer : public TextRecognizer
{
public:
    explicit FakeTextRecognizer(QList<Line> lines)
        : m_lines(std::move(lines))
    {
    }

    std::optional<QList<Line>> recognizeText(QImage, const Request &request) override
    {
        levels.append(request.level);
        return m_lines;
    }

    QList<Level> levels;

private:
    QList<Line> m_lines;
};

// Every pixel a different grey, so any block mean differs from the pixels it replaces.
QImage noise(int width, int height)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grey(0, 255);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(grey(random), grey(random), grey(random)));
    return image;
}

QString saved(const TestFolder &folder, const QImage &image, const QString &name = "shot.png")
{
    const QString path = folder.filePath(name);
    if (!image.save(path))
        throw std::runtime_error("could not save the test picture");
    return path;
}

// True when the square cells of this side, laid from the lower-left corner, each hold a
// single colour inside the rectangle (cells cut by its edges included).
bool uniformInCells(const QImage &image, const QRect &rect, int side)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const int cellLeft = x / side * side;
            const int cellBottom = image.height() - 1 - (image.height() - 1 - y) / side * side;
            const int referenceX = std::max(cellLeft, rect.left());
            const int referenceY = std::min(cellBottom, rect.bottom());
            if (image.pixel(x, y) != image.pixel(referenceX, referenceY))
                return false;
        }
    }
    return true;
}

int changedPixels(const QImage &before, const QImage &after, const QRect &rect)
{
    int changed = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y);
    return changed;
}

} // namespace

TEST(Redactor, hasTheSevenPatternsInOrder)
{
    const auto &patterns = Redactor::patterns();
    ASSERT_EQ(patterns.size(), 7);
    const char *examples[] = {
        "jane.doe@example.com",
        "4111 1111 1111 1111",
        "+44 20 7946 0958",
        "(555) 123-4567",
        "sk_live_4eC39HqLyjWDarjtT1zdp7dc",
        "password: hunter22",
        "0123456789abcdefghij0123456789abcdefghij",
    };
    for (int index = 0; index < 7; ++index)
        EXPECT_TRUE(patterns[index].match(examples[index]).hasMatch()) << examples[index];
}

TEST(Redactor, tellsPrivateTextFromOrdinaryText)
{
    const char *privateTexts[] = {
        "write to jane.doe@example.com",
        "card 4111 1111 1111 1111 expires",
        "4111-1111-1111-1111",
        "call +1 415 555 2671",
        "office 555.123.4567",
        "sk_test_51Habcdefghijklmnop",
        "pk_live_abcdefghijklmnop",
        "ghp_16C7e42F292c6912E7710c838347Ae178B4a",
        "gho_16C7e42F292c6912E7710c838347Ae1",
        "xoxb-123456789012-abcdefghij",
        "AKIAIOSFODNN7EXAMPLE",
        "AIzaSyDaGmWKa4JsXZ-HjGw7ISLn_3namBGewQe",
        "API_KEY=abcdef123456",
        "Bearer eyJhbGciOi",
        "Password: correct-horse",
    };
    const char *ordinaryTexts[] = {
        "12345",
        "Meeting at 10:30 in room 4",
        "Total due 128.40 EUR",
        "sk_live_short",
        "See you on 2024-03-14",
        "the token was short",
        "",
    };
    for (const char *text : privateTexts)
        EXPECT_TRUE(Redactor::isPrivate(text)) << text;
    for (const char *text : ordinaryTexts)
        EXPECT_FALSE(Redactor::isPrivate(text)) << text;
}

TEST(Redactor, scrubReplacesEachMatchByOneSpace)
{
    const struct
    {
        const char *text;
        const char *scrubbed;
    } cases[] = {
        { "mail jane.doe@example.com today", "mail   today" },
        { "login password: s3cr3t!! now", "login   now" },
        { "ref 0123456789abcdefghij0123456789abcdefghij end", "ref   end" },
        { "from a@b.io and c@d.org", "from   and  " },
        { "Quarterly report – café draft", "Quarterly report – café draft" },
        { "", "" },
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(Redactor::scrub(QString::fromUtf8(testCase.text)), QString::fromUtf8(testCase.scrubbed))
            << testCase.text;
}

TEST(Redactor, aFileThatIsNoImageGivesNothing)
{
    TestFolder folder;
    FakeTextRecognizer recognizer({});

    EXPECT_EQ(Redactor::redactedImage(folder.write("shot.png", "not a picture"), recognizer), std::nullopt);
    EXPECT_EQ(Redactor::redactedImage(folder.filePath("missing.png"), recognizer), std::nullopt);
}

TEST(Redactor, onlyLinesWithPrivateTextArePixellatedInTheirGrownBox)
{
    TestFolder folder;
    const QImage source = noise(300, 900);
    // Lower-left origin: y 0.5 to 0.6 of the height is rows 360 to 450 from the top.
    FakeTextRecognizer recognizer({
        { "Invoice for March", 0.9f, QRectF(0.1, 0.8, 0.5, 0.05) },
        { "jane.doe@example.com", 0.9f, QRectF(0.1, 0.5, 0.2, 0.1) },
    });

    const auto redaction = Redactor::redactedImage(saved(folder, source), recognizer);

    ASSERT_TRUE(redaction);
    EXPECT_EQ(redaction->hidden, 1);
    EXPECT_EQ(recognizer.levels, QList<TextRecognizer::Level>{ TextRecognizer::Level::accurate });
    const QImage &image = redaction->image;
    ASSERT_EQ(image.size(), source.size());
    const QRect region(QPoint(26, 356), QPoint(93, 453));
    EXPECT_GT(changedPixels(source, image, region), region.width() * region.height() * 9 / 10);
    EXPECT_TRUE(uniformInCells(image, region, 12));
    EXPECT_EQ(changedPixels(source, image, QRect(0, 0, 300, 356)), 0);
    EXPECT_EQ(changedPixels(source, image, QRect(0, 454, 300, 446)), 0);
    EXPECT_EQ(changedPixels(source, image, QRect(0, 356, 26, 98)), 0);
    EXPECT_EQ(changedPixels(source, image, QRect(94, 356, 206, 98)), 0);
}

TEST(Redactor, blocksGrowWithThePictureHeight)
{
    const struct
    {
        int height;
        int block;
    } cases[] = { { 900, 12 }, { 2700, 30 } };
    for (const auto &testCase : cases) {
        TestFolder folder;
        const QImage source = noise(240, testCase.height);
        FakeTextRecognizer recognizer({ { "AKIAIOSFODNN7EXAMPLE", 0.9f, QRectF(0, 0, 1, 0.25) } });

        const auto redaction = Redactor::redactedImage(saved(folder, source), recognizer);

        ASSERT_TRUE(redaction);
        const QRect lowerPart(0, testCase.height * 3 / 4 + 4, 240, testCase.height / 4 - 4);
        EXPECT_TRUE(uniformInCells(redaction->image, lowerPart, testCase.block)) << testCase.height;
        EXPECT_FALSE(uniformInCells(redaction->image, lowerPart, testCase.block * 2)) << testCase.height;
    }
}

TEST(Redactor, aRecognitionFailureHidesNothing)
{
    class FailingRecognizer : public TextRecognizer
    {
    public:
        std::optional<QList<Line>> recognizeText(QImage, const Request &) override
        {
            throw TextRecognizerError("the engine broke");
        }
    } failing;
    TestFolder folder;
    const QImage source = noise(64, 48);

    const auto redaction = Redactor::redactedImage(saved(folder, source), failing);

    ASSERT_TRUE(redaction);
    EXPECT_EQ(redaction->hidden, 0);
    EXPECT_EQ(changedPixels(source, redaction->image, source.rect()), 0);
}

TEST(RedactorWithTesseract, pixellatesTheTwoLinesHoldingAddressesAndNothingElse)
{
    QImage shot(1000, 420, QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        QPainter painter(&shot);
        QFont font("DejaVu Sans");
        font.setPixelSize(24);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(40, 60, "Weekly planning notes");
        painter.drawText(40, 140, "Send the draft to jane.doe@example.com");
        painter.drawText(40, 220, "The budget review moves to Thursday");
        painter.drawText(40, 300, "Copy tom.smith@mail.example.org as well");
    }
    TestFolder folder;
    const QString cleanPath = saved(
        folder,
        [] {
            QImage clean(1000, 200, QImage::Format_RGB32);
            clean.fill(Qt::white);
            QPainter painter(&clean);
            QFont font("DejaVu Sans");
            font.setPixelSize(24);
            painter.setFont(font);
            painter.drawText(40, 80, "Nothing private on this screen");
            return clean;
        }(),
        "clean.png");

    const auto redaction = Redactor::redactedImage(saved(folder, shot));
    const auto clean = Redactor::redactedImage(cleanPath);

    ASSERT_TRUE(redaction);
    EXPECT_EQ(redaction->hidden, 2);
    EXPECT_GT(changedPixels(shot, redaction->image, QRect(40, 115, 300, 30)), 0);
    EXPECT_GT(changedPixels(shot, redaction->image, QRect(40, 275, 300, 30)), 0);
    EXPECT_EQ(changedPixels(shot, redaction->image, QRect(0, 30, 1000, 40)), 0);
    EXPECT_EQ(changedPixels(shot, redaction->image, QRect(0, 190, 1000, 40)), 0);
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->hidden, 0);
    EXPECT_EQ(changedPixels(QImage(cleanPath), clean->image, clean->image.rect()), 0);
}
