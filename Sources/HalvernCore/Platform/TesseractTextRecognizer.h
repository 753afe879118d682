#pragma once

#include "HalvernCore/Platform/TextRecognizer.h"

// Text recognition with Tesseract 5's LSTM engine. Each thread that recognises keeps its
// own initialised engines (one per language set and word-list choice) for as long as it
// lives, because starting an engine costs far more than reading a small image. Engines
// run single-threaded; callers get parallelism by recognising on several threads.
//
// Before recognition the image is flattened to grey and all light text on a darker ground
// (a dark-mode window, a terminal panel, white on a grey bar) is turned dark on light. A
// screenshot's layout follows its shape: a narrow portrait image is taken for a scan of paper
// and read as one block of lines (small print enlarged first), which keeps a receipt's item
// and amount on one line; a doubtful block reading is read again automatically and the better
// one kept. Everything else gets automatic page segmentation, which keeps a screen's columns
// and panels apart. A document is read as a page of 300 dots per inch (small print enlarged,
// at most twice, large scans reduced), as one block, so that each row (a label and its value far to
// the right) is one line, without the word lists; the bands of ink that reading missed (a name in large letters
// above small print) are read again on their own. The fast level reads a smaller copy the
// automatic way.
class TesseractTextRecognizer : public TextRecognizer
{
public:
    std::optional<QList<Line>> recognizeText(QImage image, const Request &request) override;

    // Tesseract's names for the requested languages that are installed, joined by "+"
    // ("en" gives "eng"); "eng" when none of them is installed.
    static QString engineLanguages(const QStringList &languages);
};
