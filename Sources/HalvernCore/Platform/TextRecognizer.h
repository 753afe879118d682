#pragma once

// Reading the lines of text in an image: the app's stand-in for the platform's on-device
// text recognition. The interface speaks in lines with their confidence and a box
// normalised to 0...1 with the origin at the lower left, as the platform's observations
// give them; TesseractTextRecognizer is the engine behind it, tests use fakes.

#include "HalvernCore/Support/Errors.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class TextRecognizer
{
public:
    enum class Level {
        accurate, // the slower, careful reading with language correction
        fast,     // a cheaper, rougher reading; enough for code and terminal text
    };

    // What the picture shows, which decides how its lines are found.
    enum class Content {
        screen,   // a screenshot: panels and columns are read apart
        document, // a scan or photo of paper: each row is one line, left to right
    };

    // Documents are read with their shorter side at most this many pixels (a page of A4 at
    // 300 dots per inch); a larger scan may be decoded at that size to begin with.
    static constexpr int documentShorterSide = 2600;

    struct Request
    {
        Level level = Level::accurate;
        QStringList languages;              // language codes such as "en"; empty means English
        bool usesLanguageCorrection = true; // words checked against the language's dictionary
        Content content = Content::screen;
    };

    struct Line
    {
        QString text;
        float confidence = 0;  // 0...1
        QRectF boundingBox;    // normalised, origin at the lower left

        bool operator==(const Line &) const = default;
    };

    virtual ~TextRecognizer() = default;

    // The lines found in reading order. None when the engine hands back no result list at
    // all; an image without text gives an empty list. Throws TextRecognizerError when the
    // engine cannot run. Safe to call from several threads at once. The picture is taken so
    // that, once the engine has the copy it reads, a picture no one else holds is let go of
    // for the rest of the recognition.
    virtual std::optional<QList<Line>> recognizeText(QImage image, const Request &request) = 0;
};

// The recognition engine could not start or failed on an image.
class TextRecognizerError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};
