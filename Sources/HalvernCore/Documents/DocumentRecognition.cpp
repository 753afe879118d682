#include "DocumentRecognition.h"

#include "Services/OCRService.h"

namespace {

class OCRServiceRecognition : public DocumentRecognition
{
public:
    QCoro::Task<QString> recognizeFile(QString path) override
    {
        auto request = OCRService::shared().extractText(path, languages(), OCRService::Content::document);
        const OCRService::OCRResult result = co_await std::move(request);
        co_return result.fullText;
    }

    QCoro::Task<QString> recognizeImage(QImage image) override
    {
        auto request = OCRService::shared().extractText(image, languages(), OCRService::Content::document);
        const OCRService::OCRResult result = co_await std::move(request);
        co_return result.fullText;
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
