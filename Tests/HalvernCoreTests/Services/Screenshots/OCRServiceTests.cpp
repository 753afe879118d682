/*
 * Tests the service that turns pictures into text: it decodes files, limits how many recognitions
 * run at once, picks a level from a setting, and builds a result with blocks, boxes and a
 * language. Most tests plug in a scripted recogniser that logs its calls from the service's
 * threads and can hold them at a semaphore, which lets the test thread decide when work ends. Each
 * held request needs one letOneFinish call, or its task never completes. The Tesseract tests read
 * drawn text with the real engine, and the last test watches thread-local objects to see an idle
 * thread end.
 */
#include "HalvernCore/Services/Screenshots/OCRService.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/TesseractTextRecognizer.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QImageWriter>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Answers with scripted lines; can hold every request until the test lets it go, and
// keeps a log of what started and ended.
class FakeTextRecognizer : public TextRecognizer
{
public:
    // An empty list means that nothing was read, while nullopt means there was no result at all;
    // the service treats the two differently.
    std::optional<QList<Line>> lines = QList<Line>{};
    // Read without the lock, so it has to be set before the first request is made.
    bool holdsRequests = false;

    std::optional<QList<Line>> recognizeText(QImage image, const Request &request) override
    {
        // The picture's width serves as the request's name in the log, which is why tests that
        // tell requests apart use different widths.
        const QString name = QString::number(image.width());
        {
            // This lock ends with its block, before the wait below. Holding it while waiting would
            // stop the test from reading the log and other requests from starting.
            QMutexLocker locker(&m_mutex);
            // True when no other QImage shares the pixels at this moment.
            m_handedOver.push_back(image.isDetached());
            m_requests.push_back(request);
            m_log.append("start " + name);
        }
        // Blocks the service's thread until the test releases a permit.
        if (holdsRequests)
            m_permits.acquire();
        QMutexLocker locker(&m_mutex);
        m_log.append("end " + name);
        return lines;
    }

    // Frees one held request, whichever the semaphore wakes. A permit released before anyone waits
    // is kept for the next request that arrives.
    void letOneFinish() { m_permits.release(); }
    // Returns a copy made under the lock, since recognition threads may append while the test is
    // looking.
    QStringList log() const
    {
        QMutexLocker locker(&m_mutex);
        return m_log;
    }
    std::vector<Request> requests() const
    {
        QMutexLocker locker(&m_mutex);
        return m_requests;
    }
    // For each request, whether the recogniser was the picture's only holder.
    std::vector<bool> handedOver() const
    {
        QMutexLocker locker(&m_mutex);
        return m_handedOver;
    }

private:
    // Guards the log, the requests and the hand-over flags, which are written on the service's
    // threads and read on the test's. It is mutable so that the const readers can lock it.
    mutable QMutex m_mutex;
    QSemaphore m_permits;
    QStringList m_log;
    std::vector<bool> m_handedOver;
    std::vector<Request> m_requests;
};

QImage blankImage(int width = 40, int height = 30)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels.
    image.fill(Qt::white);
    return image;
}

// Lines of dark text on white, large enough for any reader.
QImage textImage(const QStringList &lines, int width = 900, int height = 400)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QFont("DejaVu Sans", 20));
    painter.setPen(Qt::black);
    // Baselines are 45 pixels apart: 50, 95, 140 and so on from the top.
    for (int index = 0; index < lines.size(); ++index)
        painter.drawText(30, 50 + index * 45, lines[index]);
    return image;
}

// Lets the event loop run until the condition holds or five seconds have passed.
template <typename Condition>
bool processEventsUntil(Condition condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Between looks at a fake's log, which the loop does not wake for.
        QThread::msleep(1);
    }
    // Asked once more, so that a condition that comes true just as the time runs out still counts.
    return condition();
}

// Runs the call and gives back the case of the OCRError it throws. Other exception types pass
// through and fail the test.
OCRService::OCRError::Case errorCaseOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const OCRService::OCRError &error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no OCRError was thrown";
    // The function has to return something; the failure has been recorded by now.
    return OCRService::OCRError::Case::serviceUnavailable;
}

}

TEST(OCRService, errorsCarryTheirFixedDescriptions)
{
    using Case = OCRService::OCRError::Case;
    EXPECT_EQ(OCRService::OCRError(Case::invalidImage).description(), "Invalid or unreadable image file");
    EXPECT_EQ(OCRService::OCRError(Case::noResults).description(), "No text found in image");
    EXPECT_STREQ(OCRService::OCRError(Case::serviceUnavailable).what(), "OCR service unavailable");
}

TEST(OCRService, aFileThatIsNoImageIsInvalidAndLeavesTheLimitUnchanged)
{
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    OCRService service(recognizer);
    TestFolder folder;
    const QString notAnImage = folder.write("scan.png", "these are not the bytes of a picture");

    EXPECT_EQ(errorCaseOf([&] { runTask(service.extractText(notAnImage, {"en"})); }),
              OCRService::OCRError::Case::invalidImage);
    EXPECT_EQ(errorCaseOf([&] { runTask(service.extractText(folder.filePath("missing.png"), {"en"})); }),
              OCRService::OCRError::Case::invalidImage);
    // A request that fails while decoding must not keep its place, or a few bad files would use up
    // the limit for good.
    EXPECT_EQ(service.availableRequests(), OCRService::maxConcurrentRequests);
    // Decoding fails before the recogniser is asked.
    EXPECT_TRUE(recognizer->requests().empty());
}

TEST(OCRService, noResultListIsNoResultsAndReleasesTheLimit)
{
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    // No list at all is an error, unlike an empty list, which gives an empty result.
    recognizer->lines = std::nullopt;
    OCRService service(recognizer);

    EXPECT_EQ(errorCaseOf([&] { runTask(service.extractText(blankImage(), {"en"})); }),
              OCRService::OCRError::Case::noResults);
    EXPECT_EQ(service.availableRequests(), OCRService::maxConcurrentRequests);
}

TEST(OCRService, recognizerFailuresReachTheCallerUnchanged)
{
    class FailingRecognizer : public TextRecognizer
    {
    public:
        std::optional<QList<Line>> recognizeText(QImage, const Request &) override
        {
            throw TextRecognizerError("the engine broke");
        }
    };
    OCRService service(std::make_shared<FailingRecognizer>());

    try {
        runTask(service.extractText(blankImage(), {"en"}));
        FAIL() << "the failure was swallowed";
    } catch (const TextRecognizerError &error) {
        // The exception arrives with its own type and text, not wrapped in an OCRError.
        EXPECT_EQ(error.description(), "the engine broke");
    }
    // The place is given back when recognition throws, too.
    EXPECT_EQ(service.availableRequests(), OCRService::maxConcurrentRequests);
}

TEST(OCRService, resultHoldsTheLinesInOrderWithTheLanguageDetectedSoFar)
{
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    // Each block carries the language known before its own line was taken in. "Settings" settles
    // nothing, so the English sentence still has none; from then on it is "en", which the German
    // line and the number inherit.
    recognizer->lines = QList<TextRecognizer::Line>{
        {"Settings", 0.9f, QRectF(0.1, 0.8, 0.2, 0.05)},
        {"The quick brown fox jumps over the lazy dog", 0.8f, QRectF(0.1, 0.6, 0.7, 0.05)},
        {"Guten Tag, wie geht es Ihnen heute?", 0.7f, QRectF(0.1, 0.4, 0.6, 0.05)},
        {"42", 0.6f, QRectF(0.1, 0.2, 0.05, 0.05)},
    };
    OCRService service(recognizer);

    const auto result = runTask(service.extractText(blankImage(320, 200), {"fr"}));

    EXPECT_EQ(result.fullText, "Settings\nThe quick brown fox jumps over the lazy dog\n"
                               "Guten Tag, wie geht es Ihnen heute?\n42");
    ASSERT_EQ(result.blocks.size(), 4);
    EXPECT_EQ(result.blocks[0].language, std::nullopt);
    EXPECT_EQ(result.blocks[1].language, std::nullopt);
    EXPECT_EQ(result.blocks[2].language, "en");
    EXPECT_EQ(result.blocks[3].language, "en");
    EXPECT_EQ(result.blocks[2].text, "Guten Tag, wie geht es Ihnen heute?");
    EXPECT_FLOAT_EQ(result.blocks[2].confidence, 0.7f);
    EXPECT_EQ(result.blocks[2].boundingBox, QRectF(0.1, 0.4, 0.6, 0.05));
    // The detected language wins over the requested "fr".
    EXPECT_EQ(result.detectedLanguage, "en");
    EXPECT_EQ(result.imageSize, QSizeF(320, 200));
}

TEST(OCRService, withoutADetectedLanguageTheFirstRequestedOneIsUsed)
{
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    // A bare number gives the detection nothing to go on, so the fallback decides: the first
    // requested language, or "en" when none is requested.
    recognizer->lines = QList<TextRecognizer::Line>{{"12.50", 0.9f, QRectF(0, 0, 0.1, 0.1)}};
    OCRService service(recognizer);

    EXPECT_EQ(runTask(service.extractText(blankImage(), {"de", "en"})).detectedLanguage, "de");
    EXPECT_EQ(runTask(service.extractText(blankImage(), {})).detectedLanguage, "en");
    // The recogniser gets the whole requested list in its order, not just the first entry.
    EXPECT_EQ(recognizer->requests().front().languages, QStringList({"de", "en"}));
}

TEST(OCRService, onlyTheCodeSettingSwitchesToTheFastLevel)
{
    // The comparison is exact: "Code" with a capital and an empty setting both stay at the
    // accurate level.
    const struct {
        const char *setting;
        TextRecognizer::Level level;
    } cases[] = {
        {"code", TextRecognizer::Level::fast},
        {"en", TextRecognizer::Level::accurate},
        {"Code", TextRecognizer::Level::accurate},
        {"", TextRecognizer::Level::accurate},
    };
    for (const auto &testCase : cases) {
        auto recognizer = std::make_shared<FakeTextRecognizer>();
        QString setting = testCase.setting;
        // The setting is captured by reference, so the service sees the change made between the
        // two requests.
        OCRService service(recognizer, [&setting] { return setting; });

        // The first request takes the coroutine route and the second the blocking one, so both are
        // shown to read the setting.
        runTask(service.extractText(blankImage(), {"en"}));
        // The setting is read at each request, not when the service is made.
        setting = setting == "code" ? "en" : "code";
        service.extractTextBlocking(blankImage(), {"en"});

        const auto requests = recognizer->requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].level, testCase.level) << testCase.setting;
        // The setting was switched between "code" and something else, so in each row the second
        // level has to differ from the first.
        EXPECT_NE(requests[1].level, testCase.level) << testCase.setting;
        EXPECT_TRUE(requests[0].usesLanguageCorrection);
    }
}

TEST(OCRService, decodesADocumentScanAtTheSizeItIsReadAtAndSaysWhatItShows)
{
    TestFolder folder;
    const QString path = folder.filePath("scan.jpg");
    // The shorter side of 2,700 is over the limit for documents. One halving gives 2,650 by 1,350,
    // which is why the log below shows a width of 2650 for the document and 5300 for the
    // screenshot.
    QImage scan(5300, 2700, QImage::Format_RGB888);
    scan.fill(Qt::white);
    ASSERT_TRUE(scan.save(path, "JPEG", 50));
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    // A fixed setting keeps the stored settings out of this test.
    OCRService service(recognizer, [] { return QString(); });

    service.extractTextBlocking(path, {"en"}, OCRService::Content::document);
    service.extractTextBlocking(path, {"en"});
    runTask(service.extractText(blankImage(), {"en"}, OCRService::Content::document));

    // In order: a file read as a document, the same file read as a screen, and a picture passed in
    // by the caller. That last one is still shared when it reaches the recogniser, hence the
    // single false in the hand-over flags.
    const auto requests = recognizer->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].content, TextRecognizer::Content::document);
    EXPECT_EQ(requests[1].content, TextRecognizer::Content::screen);
    EXPECT_EQ(requests[2].content, TextRecognizer::Content::document);
    // Halved until its shorter side is at most what documents are read at; a screenshot whole.
    EXPECT_EQ(recognizer->log(), QStringList({"start 2650", "end 2650", "start 5300", "end 5300", "start 40", "end 40"}));
    // A picture the service decoded is the recogniser's alone, to let go of once it has its
    // own copy: a 5300 by 2700 scan takes 57 MB in colour.
    EXPECT_EQ(recognizer->handedOver(), std::vector<bool>({true, true, false}));
}

TEST(OCRService, anImageThatCannotBeReadSaysWhyBesideItsFixedDescription)
{
    TestFolder folder;
    OCRService service(std::make_shared<FakeTextRecognizer>(), [] { return QString(); });

    try {
        // The header claims 12,000 by 9,000 pixels, which makes 108 million, and no pixel data
        // follows. The size in the message can therefore only come from the header.
        service.extractTextBlocking(folder.write("huge.pgm", "P5\n12000 9000\n255\n"), {"en"},
                                    OCRService::Content::document);
        ADD_FAILURE() << "no OCRError was thrown";
    } catch (const OCRService::OCRError &error) {
        EXPECT_EQ(error.errorCase(), OCRService::OCRError::Case::invalidImage);
        // The description stays the same for each unreadable image; the particular reason goes
        // into detail().
        EXPECT_EQ(error.description(), "Invalid or unreadable image file");
        EXPECT_TRUE(error.detail().contains("108.0 megapixels")) << error.detail().toStdString();
    }
}

TEST(OCRService, readsThePreferredLanguageFromTheSettingsAtEachRequest)
{
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    // Made without a setting function, so the service falls back on the stored settings.
    OCRService service(recognizer);
    const AppSettings original = AppSettings::shared();
    AppSettings forCode = original;
    forCode.preferredOCRLanguage = "code";

    SettingsStorage::save(forCode);
    service.extractTextBlocking(blankImage(), {"en"});
    // Puts the stored settings back and at the same time sets up the second request, which should
    // be read at the accurate level again.
    SettingsStorage::save(original);
    service.extractTextBlocking(blankImage(), {"en"});

    const auto requests = recognizer->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].level, TextRecognizer::Level::fast);
    EXPECT_EQ(requests[1].level, TextRecognizer::Level::accurate);
}

TEST(OCRService, aFourthRequestStartsOnlyAfterOneOfTheFirstThreeCompletes)
{
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    recognizer->holdsRequests = true;
    OCRService service(recognizer);

    std::vector<QCoro::Task<OCRService::OCRResult>> tasks;
    // The widths 1 to 4 name the requests in the log.
    for (int width = 1; width <= 4; ++width)
        tasks.push_back(service.extractText(blankImage(width, 10), {"en"}));

    ASSERT_TRUE(processEventsUntil([&] { return recognizer->log().size() == 3; }));
    // Three requests are running, so no place is free while the fourth waits.
    EXPECT_EQ(service.availableRequests(), 0);
    // Give a fourth start every chance to show up before anything is let go: a start that
    // does not happen has no event to wait for.
    QThread::msleep(150);
    QCoreApplication::processEvents();
    EXPECT_EQ(recognizer->log().size(), 3);

    recognizer->letOneFinish();
    // Five entries are the three starts, one end and the fourth start. The end has to come first,
    // since the fourth needs the place it frees.
    ASSERT_TRUE(processEventsUntil([&] { return recognizer->log().size() == 5; }));
    const QStringList log = recognizer->log();
    EXPECT_TRUE(log[3].startsWith("end ")) << log.join(", ").toStdString();
    EXPECT_TRUE(log[4].startsWith("start ")) << log.join(", ").toStdString();

    // Releases the two that remain of the first three, and the fourth.
    for (int index = 0; index < 3; ++index)
        recognizer->letOneFinish();
    // Each task is run to its end before the limit is checked, so that every place has been given
    // back by then.
    for (auto &task : tasks)
        runTask(std::move(task));
    EXPECT_EQ(service.availableRequests(), OCRService::maxConcurrentRequests);
}

TEST(OCRService, requestsStillQueuedWhenTheServiceGoesEndAsUnavailable)
{
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    recognizer->holdsRequests = true;
    // Held by pointer so that the service can be destroyed while its tasks live on.
    auto service = std::make_unique<OCRService>(recognizer);

    std::vector<QCoro::Task<OCRService::OCRResult>> tasks;
    for (int width = 1; width <= 4; ++width)
        tasks.push_back(service->extractText(blankImage(width, 10), {"en"}));
    ASSERT_TRUE(processEventsUntil([&] { return recognizer->log().size() == 3; }));

    // The service goes away while three run and one waits for a thread; letting the three
    // finish only once it is going guarantees the fourth starts after that.
    std::atomic<bool> destroying = false;
    // The permits come from a second thread because this one is inside reset() and may be waiting
    // there for the running recognitions to end.
    std::thread release([&] {
        // Returns as soon as the value is no longer false, at once if it has changed already, so a
        // notification sent early is not missed.
        destroying.wait(false);
        // Time for the reset to get under way before the three finish.
        QThread::msleep(100);
        // Three permits for four requests: the fourth must end without reaching the recogniser,
        // where it would wait for ever.
        for (int index = 0; index < 3; ++index)
            recognizer->letOneFinish();
    });
    destroying = true;
    destroying.notify_all();
    service.reset();
    // A std::thread must be joined before it is destroyed, and this one uses locals of the test by
    // reference.
    release.join();

    int finished = 0;
    int unavailable = 0;
    // Each task must come to an end although the service is gone, either with a result or with an
    // error.
    for (auto &task : tasks) {
        try {
            runTask(std::move(task));
            ++finished;
        } catch (const OCRService::OCRError &error) {
            // Adds one only for the expected case. Any other OCRError is counted nowhere, so the
            // totals below would not add up.
            unavailable += error.errorCase() == OCRService::OCRError::Case::serviceUnavailable;
        }
    }
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(unavailable, 1);
}

TEST(OCRService, textBlocksCompareWithStandardisedBoxesAndEncodeTheirKeys)
{
    const OCRService::TextBlock block{"Total", 0.5f, QRectF(0.25, 0.375, 0.5, 0.125), std::nullopt};
    OCRService::TextBlock mirrored = block;
    // The same area described from the opposite corner: 0.75 - 0.5 gives x = 0.25 and 0.5 - 0.125
    // gives y = 0.375, as in the block above.
    mirrored.boundingBox = QRectF(0.75, 0.5, -0.5, -0.125);
    OCRService::TextBlock withLanguage = block;
    withLanguage.language = "en";

    EXPECT_EQ(block, mirrored);
    // Equal blocks must have equal hashes, or a lookup in a QSet or QHash would miss them.
    EXPECT_EQ(qHash(block), qHash(mirrored));
    EXPECT_NE(block, withLanguage);

    const QJsonObject json = withLanguage.toJson();
    EXPECT_EQ(json.value("text").toString(), "Total");
    EXPECT_DOUBLE_EQ(json.value("confidence").toDouble(), 0.5);
    // The box is written as two pairs, the origin and then the size. These fractions are exact in
    // binary, so they can be compared without a tolerance.
    EXPECT_EQ(json.value("boundingBox").toArray(), (QJsonArray{QJsonArray{0.25, 0.375}, QJsonArray{0.5, 0.125}}));
    EXPECT_EQ(json.value("language").toString(), "en");
    // A block without a language leaves the key out instead of writing null.
    EXPECT_FALSE(block.toJson().contains("language"));
}

// With the real engine

TEST(OCRServiceWithTesseract, readsGeneratedTextExactlyWithLowerLeftBoxes)
{
    OCRService service(std::make_shared<TesseractTextRecognizer>());
    const QStringList lines{"Invoice number 4711", "Total due 128.40 EUR", "Thank you for your order"};

    const auto result = runTask(service.extractText(textImage(lines), {"en"}));

    EXPECT_EQ(result.fullText, lines.join('\n'));
    ASSERT_EQ(result.blocks.size(), 3);
    EXPECT_EQ(result.blocks[0].language, std::nullopt);
    EXPECT_EQ(result.detectedLanguage, "en");
    EXPECT_EQ(result.imageSize, QSizeF(900, 400));
    // The first line is drawn near the top: high up in a lower-left-origin box.
    const QRectF first = result.blocks[0].boundingBox;
    // The first baseline is 50 of 400 pixels from the top, or 0.875 when measured from the bottom.
    // With an upper-left origin y would be near 0.1 and this would fail.
    EXPECT_GT(first.y(), 0.75);
    EXPECT_LT(first.y() + first.height(), 1.0);
    // Drawing starts 30 pixels from the left edge, about 0.033 of the width; the tolerance of 0.02
    // is 18 pixels.
    EXPECT_NEAR(first.x(), 30.0 / 900, 0.02);
    // The second line stands above the third, so its y is the larger one.
    EXPECT_GT(result.blocks[1].boundingBox.y(), result.blocks[2].boundingBox.y());
    for (const auto &block : result.blocks) {
        EXPECT_GT(block.confidence, 0.5f);
        EXPECT_LE(block.confidence, 1.0f);
    }
}

TEST(OCRServiceWithTesseract, readsDarkModeTextAndTheFastLevel)
{
    const QStringList lines{"git commit --amend", "fatal: not a git repository"};
    QImage dark = textImage(lines, 1000, 200);
    // Swaps black on white for white on black.
    dark.invertPixels();
    OCRService accurate(std::make_shared<TesseractTextRecognizer>(), [] { return QString("en"); });
    OCRService fast(std::make_shared<TesseractTextRecognizer>(), [] { return QString("code"); });

    EXPECT_EQ(accurate.extractTextBlocking(dark, {"en"}).fullText, lines.join('\n'));
    EXPECT_EQ(fast.extractTextBlocking(dark, {"en"}).fullText, lines.join('\n'));
}

TEST(OCRServiceWithTesseract, anImageWithoutTextGivesAnEmptyResult)
{
    OCRService service(std::make_shared<TesseractTextRecognizer>());

    // An empty page is a valid result with no blocks, not a noResults error. The language is "en"
    // in both rounds, once as requested and once as the default.
    for (const QStringList &languages : {QStringList{"en"}, QStringList{}}) {
        const auto result = runTask(service.extractText(blankImage(640, 480), languages));
        EXPECT_EQ(result.fullText, "");
        EXPECT_TRUE(result.blocks.isEmpty());
        EXPECT_EQ(result.detectedLanguage, "en");
    }
}

TEST(OCRServiceWithTesseract, aFileIsTurnedUprightBeforeReading)
{
    // The text is turned a quarter anticlockwise, so the stored picture is 120 by 700, and the
    // writer notes a clockwise quarter turn in the file. Only a reader that applies the note gets
    // upright text.
    QImage sideways = textImage({"Parking ticket 2024"}, 700, 120).transformed(QTransform().rotate(-90));
    TestFolder folder;
    const QString path = folder.filePath("ticket.jpg");
    QImageWriter writer(path, "jpeg");
    writer.setQuality(95);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(sideways)) << writer.errorString().toStdString();
    OCRService service(std::make_shared<TesseractTextRecognizer>());

    const auto result = runTask(service.extractText(path, {"en"}));

    // The size reported is that of the upright picture, not of the pixels as stored.
    EXPECT_EQ(result.imageSize, QSizeF(700, 120));
    EXPECT_EQ(result.fullText, "Parking ticket 2024");
}

// What a recogniser keeps per thread (Tesseract's engines) goes once the service's thread
// has been idle a while, and the next request starts afresh.
namespace {

// Atomic because engines come and go on recognition threads while the test thread reads the count.
std::atomic<int> enginesAlive = 0;

// Counts itself in and out, so the number alive shows how many threads still keep an engine.
struct ThreadEngine
{
    ThreadEngine() { ++enginesAlive; }
    ~ThreadEngine() { --enginesAlive; }
};

class ThreadKeepingRecognizer : public TextRecognizer
{
public:
    std::optional<QList<Line>> recognizeText(QImage, const Request &) override
    {
        // Built when a thread first gets here and destroyed when that thread ends, so a count of
        // zero means the thread itself is gone.
        thread_local ThreadEngine engine;
        return QList<Line>{};
    }
};

} // namespace

TEST(OCRService, letsARecognitionThreadAndWhatItKeepsGoOnceIdle)
{
    // The last argument shortens the idle time to 200 milliseconds, well within the five seconds
    // that the wait below allows.
    OCRService service(std::make_shared<ThreadKeepingRecognizer>(), {}, std::chrono::milliseconds(200));

    auto recognising = service.extractText(blankImage(), {"en"});
    runTask(std::move(recognising));
    EXPECT_GE(enginesAlive.load(), 1);

    EXPECT_TRUE(processEventsUntil([] { return enginesAlive.load() == 0; }));

    auto again = service.extractText(blankImage(), {"en"});
    runTask(std::move(again));
    // The count had dropped to zero, so exactly one means that a new thread built its own engine.
    EXPECT_EQ(enginesAlive.load(), 1);
}
