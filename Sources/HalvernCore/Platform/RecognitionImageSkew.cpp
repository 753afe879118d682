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
// recogniser's own layout analysis does not turn the page. A slope that rises less than this
// many pixels across the page (a third of a line of text as documents are read) leaves every
// line within its own row; the finder is unsure below this confidence (a page of pictures, a
// few words).
constexpr double smallestDrift = 10;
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

// A one-bit copy at half the size, a pixel set where the darkest of the four it stands for is
// ink.
Pix binaryHalf(const QImage &grey)
{
    const int width = grey.width() / 2, height = grey.height() / 2;
    Pix pix(pixCreate(width, height, 1));
    if (!pix)
        return pix;
    l_uint32 *data = pixGetData(pix.get());
    const int wordsPerLine = pixGetWpl(pix.get());
    for (int y = 0; y < height; ++y) {
        const uchar *upper = grey.constScanLine(2 * y), *lower = grey.constScanLine(2 * y + 1);
        l_uint32 *line = data + size_t(y) * wordsPerLine;
        for (int x = 0; x < width; ++x) {
            const int darkest = std::min({upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]});
            if (darkest < inkThreshold)
                SET_DATA_BIT(line, x);
        }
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
    // The slope is told as well at half the size, in a quarter of the time.
    const Pix binary = binaryHalf(grey);
    if (!binary)
        return grey;
    l_float32 degrees = 0, confidence = 0;
    constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;
    // Leptonica's own reductions for a full-size page, here halved: its sweep at a quarter of
    // the page's size, its search at half, over seven degrees either way.
    if (pixFindSkewSweepAndSearch(binary.get(), &degrees, &confidence, 2, 1, 7.0f, 1.0f, 0.01f) != 0
        || confidence < leastConfidence
        || std::abs(std::tan(degrees * radiansPerDegree)) * grey.width() < smallestDrift)
        return grey;
    const Pix pix = pixOf(grey);
    if (!pix)
        return grey;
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

// Each column's run of the pixels that pass a test, followed down the picture a row at a time,
// so that the picture is read in the order it lies in memory: `passes(x, y)` is asked for every
// pixel, `ended(x, top, bottom)` told of every run, `bottom` one past its last row.
template <typename Passes, typename Ended>
void forEachUprightRun(int width, int height, Passes passes, Ended ended)
{
    std::vector<int> starts(size_t(width), -1);
    for (int y = 0; y <= height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = y < height && passes(x, y);
            int &start = starts[size_t(x)];
            if (inside && start < 0)
                start = y;
            else if (!inside && start >= 0) {
                ended(x, start, y);
                start = -1;
            }
        }
    }
}

// Each row's runs of the pixels that pass a test, as above.
template <typename Passes, typename Ended>
void forEachRunAcross(int width, int height, Passes passes, Ended ended)
{
    for (int y = 0; y < height; ++y) {
        int start = -1;
        for (int x = 0; x <= width; ++x) {
            const bool inside = x < width && passes(x, y);
            if (inside && start < 0)
                start = x;
            else if (!inside && start >= 0) {
                ended(y, start, x);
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
    const int width = grey.width(), height = grey.height();
    const qsizetype stride = grey.bytesPerLine();
    uchar *bits = grey.bits();
    const auto dark = [&](int x, int y) { return bits[y * stride + x] < darkLevel; };
    const auto at = [width](int x, int y) { return size_t(y) * width + x; };
    std::vector<std::uint8_t> acrossRules(size_t(width) * height, 0), uprightRules(acrossRules.size(), 0);
    forEachRunAcross(width, height, dark, [&](int y, int left, int right) {
        if (right - left >= longestStroke)
            std::fill_n(acrossRules.begin() + ptrdiff_t(at(left, y)), right - left, 1);
    });
    // Whether a rule across the picture passes through this stretch of a column.
    const auto meetsRule = [&](int x, int top, int bottom) {
        for (int y = std::max(0, top); y <= std::min(height - 1, bottom); ++y) {
            if (acrossRules[at(x, y)])
                return true;
        }
        return false;
    };
    // Upright rules: those as long as a rule across, and the sides of a table's cells, which
    // run from one rule across to the next.
    forEachUprightRun(width, height, dark, [&](int x, int top, int bottom) {
        const bool boxSide = bottom - top >= shortestBoxSide && meetsRule(x, top - 1, top + thickestRule)
            && meetsRule(x, bottom - thickestRule, bottom);
        if (bottom - top >= longestStroke || boxSide) {
            for (int y = top; y < bottom; ++y)
                uprightRules[at(x, y)] = 1;
        }
    });
    // What is marked is cleared where it is no thicker than a rule, with the rule's soft edges.
    forEachUprightRun(width, height, [&](int x, int y) { return acrossRules[at(x, y)] != 0; },
                      [&](int x, int top, int bottom) {
                          if (bottom - top > thickestRule)
                              return;
                          for (int y = std::max(0, top - 1); y <= std::min(height - 1, bottom); ++y)
                              bits[y * stride + x] = 255;
                      });
    forEachRunAcross(width, height, [&](int x, int y) { return uprightRules[at(x, y)] != 0; },
                     [&](int y, int left, int right) {
                         if (right - left > thickestRule)
                             return;
                         std::fill(bits + y * stride + std::max(0, left - 1), bits + y * stride + std::min(width, right + 1),
                                   uchar(255));
                     });
}

}
