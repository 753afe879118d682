#pragma once

#include "HalvernCore/Documents/DocumentRecognition.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSize>

#include <stdexcept>

// Recognition scripted by the test: what each picture in turn reads as, which calls fail,
// and what each image file reads as. It keeps the pictures it was given.
class FakeDocumentRecognition : public DocumentRecognition
{
public:
    QStringList pictureTexts;     // the text of the first, second, ... picture
    QSet<int> failingPictures;    // numbers (from 0) of the pictures whose recognition fails
    QHash<QString, QString> fileTexts; // image files that can be read, and their text
    QList<QImage> pictures;
    QStringList files;

    QCoro::Task<QString> recognizeImage(QImage image) override
    {
        const int number = pictures.size();
        pictures.append(image);
        if (failingPictures.contains(number))
            throw std::runtime_error("No text found in image");
        co_return pictureTexts.value(number);
    }

    QCoro::Task<QString> recognizeFile(QString path) override
    {
        files.append(path);
        if (!fileTexts.contains(path))
            throw std::runtime_error("Invalid or unreadable image file");
        co_return fileTexts.value(path);
    }
};
