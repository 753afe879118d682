#include "HalvernCore/Services/Screenshots/OCRService.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/ImageFile.h"
#include "HalvernCore/Platform/LanguageDetector.h"
#include "HalvernCore/Platform/TesseractTextRecognizer.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <array>

namespace {

constexpr std::array errorDescriptions{
    "Invalid or unreadable image file",
    "No text found in image",
    "OCR service unavailable",
};

}

// Results

bool OCRService::TextBlock::operator==(const TextBlock &other) const
{
    const QRectF box = boundingBox.normalized();
    const QRectF otherBox = other.boundingBox.normalized();
    return text == other.text && confidence == other.confidence && language == other.language
        && box.x() == otherBox.x() && box.y() == otherBox.y() && box.width() == otherBox.width()
        && box.height() == otherBox.height();
}

QJsonObject OCRService::TextBlock::toJson() const
{
    QJsonObject object{
        {"text", text},
        {"confidence", double(confidence)},
        {"boundingBox", QJsonArray{QJsonArray{boundingBox.x(), boundingBox.y()},
                                   QJsonArray{boundingBox.width(), boundingBox.height()}}},
    };
    if (language)
        object.insert("language", *language);
    return object;
}

size_t qHash(const OCRService::TextBlock &block, size_t seed) noexcept
{
    const QRectF box = block.boundingBox.normalized();
    return qHashMulti(seed, block.text, block.confidence, box.x(), box.y(), box.width(), box.height(),
                      block.language.value_or(QString()), block.language.has_value());
}

OCRService::OCRError::OCRError(Case errorCase, QString detail)
    : HalvernError(QString::fromLatin1(errorDescriptions[static_cast<size_t>(errorCase)]))
    , m_case(errorCase)
    , m_detail(std::move(detail))
{
}

// The service

OCRService &OCRService::shared()
{
    static OCRService instance(std::make_shared<TesseractTextRecognizer>());
    // Each worker thread keeps Tesseract engines, which hold on to caches that Tesseract
    // keeps as process statics made after this service. Ended at exit, the engines would be
    // torn down after those caches: end the threads with the application object instead.
    static const bool endsWithTheApplication = [] {
        qAddPostRoutine([] { OCRService::shared().m_queue.waitForDone(); });
        return true;
    }();
    Q_UNUSED(endsWithTheApplication);
    return instance;
}

OCRService::OCRService(std::shared_ptr<TextRecognizer> recognizer, PreferredLanguageSource preferredLanguage,
                       std::chrono::milliseconds idleThreads)
    : m_recognizer(std::move(recognizer))
    , m_preferredLanguage(std::move(preferredLanguage))
{
    m_queue.setObjectName("com.halvern.ocr");
    m_queue.setMaxThreadCount(maxConcurrentRequests);
    // Each thread keeps its recognition engines, so the screenshots of a burst start none
    // again; a thread idle past the lifetime ends and hands its engines' memory back.
    m_queue.setExpiryTimeout(int(idleThreads.count()));
}

OCRService::~OCRService()
{
    m_closing = true;
    m_queue.waitForDone();
}

// The task is named before it is awaited: g++ 12 destroys a temporary task twice when
// its co_await throws, and recognition failures are thrown.

QCoro::Task<OCRService::OCRResult> OCRService::extractText(QString filePath, QStringList languages, Content content)
{
    auto request = runInBackground([&] { return extractTextBlocking(filePath, languages, content); }, &m_queue);
    co_return co_await std::move(request);
}

QCoro::Task<OCRService::OCRResult> OCRService::extractText(QImage image, QStringList languages, Content content)
{
    auto request = runInBackground([&] { return extractTextBlocking(image, languages, content); }, &m_queue);
    co_return co_await std::move(request);
}

namespace {

// A document scan larger than it is read at is decoded smaller straight away, by halves, so
// that a JPEG decoder can do it as it decodes: a 35-megapixel scan is never held whole.
std::optional<QImage> decodeDocument(const QString &filePath)
{
    const std::optional<QSize> size = ImageFile::pixelSize(filePath);
    if (!size)
        return ImageFile::read(filePath);
    int longer = std::max(size->width(), size->height());
    int shorter = std::min(size->width(), size->height());
    while (shorter > TextRecognizer::documentShorterSide) {
        shorter /= 2;
        longer /= 2;
    }
    return longer < std::max(size->width(), size->height()) ? ImageFile::readScaled(filePath, longer)
                                                             : ImageFile::read(filePath);
}

}

OCRService::OCRResult OCRService::extractTextBlocking(const QString &filePath, const QStringList &languages,
                                                      Content content)
{
    return runRequest(
        [&filePath, content] {
            auto image = content == Content::document ? decodeDocument(filePath) : ImageFile::read(filePath);
            if (!image)
                throw OCRError(OCRError::Case::invalidImage, ImageFile::failureReason(filePath));
            return *std::move(image);
        },
        languages, content);
}

OCRService::OCRResult OCRService::extractTextBlocking(const QImage &image, const QStringList &languages,
                                                      Content content)
{
    return runRequest([&image] { return image; }, languages, content);
}

TextRecognizer::Level OCRService::recognitionLevel(const QString &preferredLanguage)
{
    return preferredLanguage == QLatin1StringView("code") ? TextRecognizer::Level::fast
                                                          : TextRecognizer::Level::accurate;
}

QString OCRService::settingsPreferredLanguage()
{
    return AppSettings::shared().preferredOCRLanguage;
}

OCRService::OCRResult OCRService::runRequest(const std::function<QImage()> &image, const QStringList &languages,
                                             Content content)
{
    if (m_closing)
        throw OCRError(OCRError::Case::serviceUnavailable);
    // Decoded before a recognition slot is taken, so that a file that is slow to read never
    // holds one of the three.
    QImage decoded = image();
    m_semaphore.acquire();
    // Released exactly once, whichever way the request ends.
    const QSemaphoreReleaser releaser(m_semaphore);
    return performOCR(std::move(decoded), languages, content);
}

OCRService::OCRResult OCRService::performOCR(QImage image, const QStringList &languages, Content content)
{
    TextRecognizer::Request request;
    request.level = TextRecognizer::Level::accurate;
    request.languages = languages;
    request.usesLanguageCorrection = true;
    request.content = content;
    if (m_preferredLanguage)
        request.level = recognitionLevel(m_preferredLanguage());

    const QSize imageSize = image.size();
    std::optional<QList<TextRecognizer::Line>> lines;
    try {
        lines = m_recognizer->recognizeText(std::move(image), request);
    } catch (const std::exception &error) {
        qCCritical(lcOCRService, "OCR handler failed: %s", error.what());
        throw;
    }
    if (!lines)
        throw OCRError(OCRError::Case::noResults);

    OCRResult result;
    std::optional<QString> detectedLanguage;
    for (const auto &line : *lines) {
        result.fullText += line.text + '\n';
        result.blocks.append({line.text, line.confidence, line.boundingBox, detectedLanguage});
        if (!detectedLanguage)
            detectedLanguage = LanguageDetector::dominantLanguage(line.text);
    }
    result.fullText = result.fullText.trimmed();
    result.detectedLanguage =
        detectedLanguage.value_or(languages.isEmpty() ? QStringLiteral("en") : languages.first());
    result.imageSize = QSizeF(imageSize);
    return result;
}
