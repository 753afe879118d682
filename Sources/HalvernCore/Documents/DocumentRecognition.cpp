/*
 * Passes an image file or a drawn page to the OCR service with the same language and content
 * setting, then mends the full text before returning it; errors pass through to the awaiting
 * reader.
 */
#include "HalvernCore/Documents/DocumentRecognition.h"

#include "HalvernCore/Documents/Words.h"
#include "HalvernCore/Platform/RecognisedText.h"
#include "HalvernCore/Services/Screenshots/OCRService.h"

namespace {

class OCRServiceRecognition : public DocumentRecognition
{
public:
    QCoro::Task<QString> recognizeFile(QString path) override
    {
        // Named before it is awaited, because g++ 12 destroys a task made inside a co_await
        // expression twice.
        auto request = OCRService::shared().extractText(path, languages(), OCRService::Content::document);
        const OCRService::OCRResult result = co_await std::move(request);
        co_return mendedText(result.fullText);
    }

    QCoro::Task<QString> recognizeImage(QImage image) override
    {
        auto request = OCRService::shared().extractText(image, languages(), OCRService::Content::document);
        const OCRService::OCRResult result = co_await std::move(request);
        co_return mendedText(result.fullText);
    }

private:
    // Must stay in step with the English word list in mendedText.
    static QStringList languages() { return {QStringLiteral("en")}; }
};

}

QString DocumentRecognition::mendedText(const QString &recognised)
{
    // The language read is English, the language of the word list.
    return RecognisedText::mendWithWordList(recognised, Words::dictionary());
}

DocumentRecognition &DocumentRecognition::shared()
{
    // Lives until the program exits, so suspended reads can keep their reference.
    static OCRServiceRecognition recognition;
    return recognition;
}
