#pragma once

// Text recognition as document reading uses it: the recognised text of an image file, or of
// a PDF page drawn as a picture. The reader is given one so that tests can script what
// recognition finds; the app uses shared(), which is the shared OCR service reading English.
// Both calls are made on the main thread and throw when recognition fails.

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

class DocumentRecognition
{
public:
    virtual ~DocumentRecognition() = default;

    // Recognition by OCRService::shared() with the language "en", every picture read as a
    // document (each row one line), its text mended as mendedText does.
    static DocumentRecognition &shared();

    // A document's recognised English text with the misread letters of its name mended from
    // the system's word list and the document's own repeats (RecognisedText::mendWithWordList).
    static QString mendedText(const QString &recognised);

    // The full recognised text of an image file.
    virtual QCoro::Task<QString> recognizeFile(QString path) = 0;
    // The full recognised text of a picture.
    virtual QCoro::Task<QString> recognizeImage(QImage image) = 0;
};
