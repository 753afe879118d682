#pragma once

// The one text-recognition path of the app: the screenshot pipeline reads every
// screenshot with it and document reading reads images and scanned pages with it.
// Requests are entered on the main thread and run on the queue "com.halvern.ocr"; at most
// three recognitions run at once, and every request gets exactly one outcome.

#include "HalvernCore/Platform/TextRecognizer.h"
#include "HalvernCore/Support/Errors.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QSemaphore>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class OCRService
{
public:
    // One recognised line.
    struct TextBlock
    {
        QString text;
        float confidence = 0; // 0...1
        QRectF boundingBox;   // normalised to 0...1, origin at the lower left
        std::optional<QString> language; // detected so far in the image when the line was read

        // Boxes compare and hash standardised (no negative sizes).
        bool operator==(const TextBlock &other) const;
        // Keys "text", "confidence", "boundingBox" ([[x, y], [width, height]]), "language".
        QJsonObject toJson() const;
    };

    // What recognition found in one image. Callers that hold stored text build one of
    // these themselves.
    struct OCRResult
    {
        QString fullText;                  // every line followed by "\n", trimmed at both ends
        QList<TextBlock> blocks;           // one per line, in reading order
        QString detectedLanguage;          // a language code such as "en"
        QSizeF imageSize;                  // in pixels

        bool operator==(const OCRResult &) const = default;
    };

    class OCRError : public HalvernError
    {
    public:
        enum class Case {
            invalidImage,       // the file cannot be opened or decoded as an image
            noResults,          // the recogniser handed back no result list
            serviceUnavailable, // the service was going away when the request started
        };

        // The description is the case's fixed text; a detail (why the image could not be
        // read) is kept beside it for the log, never holding a file name.
        explicit OCRError(Case errorCase, QString detail = {});
        Case errorCase() const { return m_case; }
        const QString &detail() const { return m_detail; }

    private:
        Case m_case;
        QString m_detail;
    };

    static constexpr int maxConcurrentRequests = 3;

    // Gives the current "preferred OCR language" setting; "code" asks for the fast level.
    using PreferredLanguageSource = std::function<QString()>;

    // The process-wide service over Tesseract, reading the setting at each request.
    static OCRService &shared();

    // A recognition thread keeps its engines while requests keep coming and ends, engines and
    // all, once idle this long: a burst's engines (tens of megabytes each) are not kept for ever.
    static constexpr std::chrono::milliseconds idleThreadLifetime{10'000};

    explicit OCRService(std::shared_ptr<TextRecognizer> recognizer,
                        PreferredLanguageSource preferredLanguage = settingsPreferredLanguage,
                        std::chrono::milliseconds idleThreads = idleThreadLifetime);
    // Requests that have not started yet end with serviceUnavailable; running ones finish.
    ~OCRService();
    OCRService(const OCRService &) = delete;
    OCRService &operator=(const OCRService &) = delete;

    // Recognising. The asynchronous forms are entered on a thread with an event loop (the
    // main thread) and resume there; the blocking forms are for callers already off it.
    // All throw OCRError or the recogniser's own TextRecognizerError.
    // What the picture shows decides how its lines are found: screenshots keep their panels
    // apart, documents read each row as one line; a large document scan is decoded at the
    // size it is read at.
    using Content = TextRecognizer::Content;
    QCoro::Task<OCRResult> extractText(QString filePath, QStringList languages, Content content = Content::screen);
    QCoro::Task<OCRResult> extractText(QImage image, QStringList languages, Content content = Content::screen);
    OCRResult extractTextBlocking(const QString &filePath, const QStringList &languages,
                                  Content content = Content::screen);
    OCRResult extractTextBlocking(const QImage &image, const QStringList &languages,
                                  Content content = Content::screen);

    // How many more recognitions could start right now (3 when idle).
    int availableRequests() const { return m_semaphore.available(); }

    // The level for a "preferred OCR language" setting: fast for "code", else accurate.
    static TextRecognizer::Level recognitionLevel(const QString &preferredLanguage);
    // The setting as the current settings snapshot holds it.
    static QString settingsPreferredLanguage();

private:
    OCRResult runRequest(const std::function<QImage()> &image, const QStringList &languages, Content content);
    OCRResult performOCR(QImage image, const QStringList &languages, Content content);

    std::shared_ptr<TextRecognizer> m_recognizer;
    PreferredLanguageSource m_preferredLanguage;
    QSemaphore m_semaphore{maxConcurrentRequests};
    std::atomic<bool> m_closing = false;
    QThreadPool m_queue; // last: its threads are gone before the members they use
};

size_t qHash(const OCRService::TextBlock &block, size_t seed = 0) noexcept;
