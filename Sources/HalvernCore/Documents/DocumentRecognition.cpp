#include "DocumentRecognition.h"

#include "Documents/Words.h"
#include "Platform/RecognisedText.h"
#include "Services/OCRService.h"

namespace {

// Misread letters mended from the system's word list (the language read is English).
QString withNamesMended(const QString &text)
{
    return RecognisedText::mendWithWordList(text, Words::dictionary());
}

class OCRServiceRecognition : public DocumentRecognition
{
public:
    QCoro::Task<QString> recognizeFile(QString path) override
    {
        auto request = OCRService::shared().extractText(path, languages(), OCRService::Content::document);
        const OCRService::OCRResult result = co_await std::move(request);
        co_return withNamesMended(result.fullText);
    }

    QCoro::Task<QString> recognizeImage(QImage image) override
    {
        auto request = OCRService::shared().extractText(image, languages(), OCRService::Content::document);
        const OCRService::OCRResult result = co_await std::move(request);
        co_return withNamesMended(result.fullText);
    }

private:
    static QStringList languages() { return {QStringLiteral("en")}; }
};

}

DocumentRecognition &DocumentRecognition::shared()
{
    static OCRServiceRecognition recognition;
    return recognition;
}
