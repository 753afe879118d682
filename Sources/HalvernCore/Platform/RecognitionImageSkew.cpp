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
// The side of a box is at least this long: shorter upright runs between two rules are the
// dots and bars of a line of text written on the rule.
constexpr int shortestBoxSide = 16;

// The picture's pixels seen along rows (across) or down columns: `row` counts the lines of
// runs, `along` the pixels within one.
struct Direction
{
    Direction(QImage &grey, bool across)
        : width(grey.width()), height(grey.height()), stride(grey.bytesPerLine()), bits(grey.bits()), across(across)
    {
    }
    int width, height;
    qsizetype stride;
    uchar *bits;
    bool across;
    int lines() const { return across ? height : width; }
    int length() const { return across ? width : height; }
    uchar &at(int line, int along) const { return across ? bits[line * stride + along] : bits[along * stride + line]; }
    size_t index(int line, int along) const
    {
        return across ? size_t(line) * width + along : size_t(along) * width + line;
    }
};

// Calls `run(line, start, end)` for every dark run of a direction.
template <typename Run>
void forEachDarkRun(const Direction &direction, Run run)
{
    const int length = direction.length();
    for (int line = 0; line < direction.lines(); ++line) {
        int start = -1;
        for (int along = 0; along <= length; ++along) {
            const bool dark = along < length && direction.at(line, along) < darkLevel;
            if (dark && start < 0)
                start = along;
            if (!dark && start >= 0) {
                run(line, start, along);
                start = -1;
            }
        }
    }
}

// Whether a rule across the picture passes through this stretch of a column.
bool meetsRule(const std::vector<std::uint8_t> &acrossRules, const QImage &grey, int x, int top, int bottom)
{
    for (int y = std::max(0, top); y <= std::min(grey.height() - 1, bottom); ++y) {
        if (acrossRules[size_t(y) * grey.width() + x])
            return true;
    }
    return false;
}

// Clears the marked pixels of a direction where no more of them than a rule's thickness lie
// side by side across it, with the rule's soft edges.
void clearMarked(const Direction &direction, const std::vector<std::uint8_t> &marked)
{
    const int lines = direction.lines();
    for (int along = 0; along < direction.length(); ++along) {
        int start = -1;
        for (int line = 0; line <= lines; ++line) {
            const bool isMarked = line < lines && marked[direction.index(line, along)];
            if (isMarked && start < 0)
                start = line;
            if (!isMarked && start >= 0) {
                if (line - start <= thickestRule) {
                    for (int clear = std::max(0, start - 1); clear <= std::min(lines - 1, line); ++clear)
                        direction.at(clear, along) = 255;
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
    const Direction across(grey, true), down(grey, false);
    const size_t pixels = size_t(grey.width()) * grey.height();
    std::vector<std::uint8_t> acrossRules(pixels, 0), downRules(pixels, 0);
    forEachDarkRun(across, [&](int line, int start, int end) {
        if (end - start >= longestStroke)
            std::fill_n(acrossRules.begin() + ptrdiff_t(across.index(line, start)), end - start, 1);
    });
    // Upright rules: those as long as a rule across, and the sides of a table's cells, which
    // run from one rule across to the next.
    forEachDarkRun(down, [&](int x, int top, int bottom) {
        const int length = bottom - top;
        const bool boxSide = length >= shortestBoxSide
            && meetsRule(acrossRules, grey, x, top - 1, top + thickestRule)
            && meetsRule(acrossRules, grey, x, bottom - thickestRule, bottom);
        if (length >= longestStroke || boxSide) {
            for (int y = top; y < bottom; ++y)
                downRules[down.index(x, y)] = 1;
        }
    });
    clearMarked(across, acrossRules);
    clearMarked(down, downRules);
}

}
