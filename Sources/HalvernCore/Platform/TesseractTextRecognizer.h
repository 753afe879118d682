#pragma once

#include "Platform/TextRecognizer.h"

// Text recognition with Tesseract 5's LSTM engine. Each thread that recognises keeps its
// own initialised engines (one per language set and dictionary choice) for as long as it
// lives, because starting an engine costs far more than reading a small image. Engines
// run single-threaded; callers get parallelism by recognising on several threads.
//
// Before recognition the image is flattened to grey, a dark image (light text on a dark
// background) is inverted, and the page layout is chosen by the image's shape: narrow
// portrait images are treated as scans of paper (enlarged and read as one block of
// lines, which keeps a receipt's item and amount on one line), everything else with
// automatic page segmentation, which follows a screen's columns and panels.
class TesseractTextRecognizer : public TextRecognizer
{
public:
    TesseractTextRecognizer();

    std::optional<QList<Line>> recognizeText(const QImage &image, const Request &request) override;

    // Tesseract's names for the requested languages that are installed, joined by "+"
    // ("en" gives "eng"); "eng" when none of them is installed.
    static QString engineLanguages(const QStringList &languages);
};
