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
    // document (each row one line).
    static DocumentRecognition &shared();

    // The full recognised text of an image file.
    virtual QCoro::Task<QString> recognizeFile(QString path) = 0;
    // The full recognised text of a picture.
    virtual QCoro::Task<QString> recognizeImage(QImage image) = 0;
};
