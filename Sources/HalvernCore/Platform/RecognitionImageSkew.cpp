#include "HalvernCore/Platform/RecognitionImage.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace RecognitionImage {

namespace {

// Scans and photos of paper lie a degree or two askew. Read as one block, lines that slope
// run into the line above or below them across a wide page, and a table's rows are lost; the
// recogniser's own layout analysis does not turn the page. Turns smaller than this leave
// every line within its own row; the finder is unsure below this confidence (a page of
// pictures, a few words).
constexpr float smallestTurnDegrees = 0.15f;
constexpr float leastConfidence = 3.0f;
// Leptonica's threshold for the binary copy it measures the slope on: text is dark on a white
// ground here already.
constexpr int inkThreshold = 160;

struct PixDeleter
{
    void operator()(PIX *pix) const { pixDestroy(&pix); }
};
using Pix = std::unique_ptr<PIX, PixDeleter>;

Pix pixOf(const QImage &grey)
{
    Pix pix(pixCreate(grey.width(), grey.height(), 8));
    if (!pix)
        return pix;
    l_uint32 *data = pixGetData(pix.get());
    const int wordsPerLine = pixGetWpl(pix.get());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        l_uint32 *line = data + size_t(y) * wordsPerLine;
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, row[x]);
    }
    return pix;
}

QImage imageOf(PIX *pix)
{
    const int width = int(pixGetWidth(pix)), height = int(pixGetHeight(pix));
    QImage grey(width, height, QImage::Format_Grayscale8);
    const l_uint32 *data = pixGetData(pix);
    const int wordsPerLine = pixGetWpl(pix);
    for (int y = 0; y < height; ++y) {
        uchar *row = grey.scanLine(y);
        const l_uint32 *line = data + size_t(y) * wordsPerLine;
        for (int x = 0; x < width; ++x)
            row[x] = uchar(GET_DATA_BYTE(line, x));
    }
    return grey;
}

}

QImage straightened(const QImage &grey, float *turnedDegrees)
{
    if (turnedDegrees)
        *turnedDegrees = 0;
    if (grey.format() != QImage::Format_Grayscale8 || grey.width() < 64 || grey.height() < 64)
        return grey;
    const Pix pix = pixOf(grey);
    if (!pix)
        return grey;
    const Pix binary(pixConvertTo1(pix.get(), inkThreshold));
    if (!binary)
        return grey;
    l_float32 degrees = 0, confidence = 0;
    if (pixFindSkew(binary.get(), &degrees, &confidence) != 0 || confidence < leastConfidence
        || std::abs(degrees) < smallestTurnDegrees)
        return grey;
    constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;
    const Pix turned(pixRotate(pix.get(), l_float32(degrees * radiansPerDegree), L_ROTATE_AREA_MAP,
                               L_BRING_IN_WHITE, grey.width(), grey.height()));
    if (!turned)
        return grey;
    if (turnedDegrees)
        *turnedDegrees = degrees;
    return imageOf(turned.get());
}

}

namespace RecognitionImage {

namespace {

// Dark enough to be ink: rules are often printed light grey.
constexpr uchar darkLevel = 192;
// Rules are at most this thick; thicker runs are bars and blocks, left as they are.
constexpr int thickestRule = 8;

// Marks, in one direction, the dark runs at least `longest` long; then clears each stretch of
// marked pixels no thicker than a rule across them. `along` steps along a run, `across` to
// the next row of runs.
void clearRules(QImage &grey, bool horizontal, int longest)
{
    const int width = grey.width(), height = grey.height();
    const int runs = horizontal ? height : width;   // rows of runs
    const int length = horizontal ? width : height; // pixels along each
    const qsizetype stride = grey.bytesPerLine();
    uchar *bits = grey.bits();
    const auto at = [&](int row, int along) -> uchar & {
        return horizontal ? bits[row * stride + along] : bits[along * stride + row];
    };
    std::vector<std::uint8_t> marked(size_t(width) * height, 0);
    const auto mark = [&](int row, int along) -> std::uint8_t & { return marked[size_t(row) * length + along]; };
    for (int row = 0; row < runs; ++row) {
        int start = -1;
        for (int along = 0; along <= length; ++along) {
            const bool dark = along < length && at(row, along) < darkLevel;
            if (dark && start < 0)
                start = along;
            if (!dark && start >= 0) {
                if (along - start >= longest)
                    std::fill_n(&mark(row, start), along - start, 1);
                start = -1;
            }
        }
    }
    for (int along = 0; along < length; ++along) {
        int start = -1;
        for (int row = 0; row <= runs; ++row) {
            const bool isMarked = row < runs && mark(row, along);
            if (isMarked && start < 0)
                start = row;
            if (!isMarked && start >= 0) {
                if (row - start <= thickestRule) {
                    // The rule's soft edges go with it.
                    for (int clear = std::max(0, start - 1); clear <= std::min(runs - 1, row); ++clear)
                        at(clear, along) = 255;
                }
                start = -1;
            }
        }
    }
}

}

void clearRuledLines(QImage &grey, int longestStroke)
{
    if (grey.format() != QImage::Format_Grayscale8 || longestStroke < 1)
        return;
    clearRules(grey, true, longestStroke);
    clearRules(grey, false, longestStroke);
}

}
