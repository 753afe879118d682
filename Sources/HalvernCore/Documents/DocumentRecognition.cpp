#include "DocumentRecognition.h"

#include "Services/OCRService.h"

namespace {

class OCRServiceRecognition : public DocumentRecognition
{
public:
    QCoro::Task<QString> recognizeFile(QString path) override
    {
        const OCRService::OCRResult result = co_await OCRService::shared().extractText(path, languages());
        co_return result.fullText;
    }

    QCoro::Task<QString> recognizeImage(QImage image) override
    {
        const OCRService::OCRResult result = co_await OCRService::shared().extractText(image, languages());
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
