#include "Platform/RecognitionImage.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace RecognitionImage {

namespace {

// Cells of 4 × 4 pixels; a neighbourhood reaches 5 cells each way, about 44 pixels across:
// text is a minority of any such window, so its even cells are ground.
constexpr int cell = 4;
constexpr int radius = 5;
// A cell whose pixels lie within this many grey levels of each other is even: ground.
constexpr int evenSpread = 24;
// Ground levels are told apart in bins of this many grey levels.
constexpr int levelBinWidth = 16;
constexpr int levelBins = 256 / levelBinWidth;
// A pixel this far from its ground stands out from it (text, a line, a picture).
constexpr int standsOut = 40;
// Light standing out must cover this share of a neighbourhood before it is turned over;
// less is noise on a dark photo, not text.
constexpr double lightShare = 0.01;

// Sums over a grid of cells, one row and column more than the grid, for any window at once.
class Sums
{
public:
    Sums(int width, int height)
        : m_width(width)
        , m_sums(size_t(width + 1) * (height + 1), 0)
    {
    }

    template <typename Value>
    void build(int height, Value value)
    {
        for (int y = 0; y < height; ++y) {
            std::int64_t rowSum = 0;
            for (int x = 0; x < m_width; ++x) {
                rowSum += value(x, y);
                at(y + 1, x + 1) = at(y, x + 1) + rowSum;
            }
        }
    }

    std::int64_t window(int top, int left, int bottom, int right) const
    {
        return at(bottom, right) + at(top, left) - at(top, right) - at(bottom, left);
    }

private:
    std::int64_t &at(int row, int column) { return m_sums[size_t(row) * (m_width + 1) + column]; }
    std::int64_t at(int row, int column) const { return m_sums[size_t(row) * (m_width + 1) + column]; }

    int m_width;
    std::vector<std::int64_t> m_sums;
};

struct CellStats
{
    std::vector<int> mean;
    std::vector<bool> even;
};

CellStats cellStats(const QImage &grey, int width, int height)
{
    std::vector<int> sum(size_t(width) * height, 0), low(sum.size(), 255), high(sum.size(), 0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        const size_t base = size_t(y / cell) * width;
        for (int x = 0; x < grey.width(); ++x) {
            const size_t index = base + x / cell;
            sum[index] += row[x];
            low[index] = std::min<int>(low[index], row[x]);
            high[index] = std::max<int>(high[index], row[x]);
        }
    }
    CellStats stats{std::vector<int>(sum.size()), std::vector<bool>(sum.size())};
    for (int y = 0; y < height; ++y) {
        const int cellHeight = std::min(cell, grey.height() - y * cell);
        for (int x = 0; x < width; ++x) {
            const size_t index = size_t(y) * width + x;
            stats.mean[index] = sum[index] / (cellHeight * std::min(cell, grey.width() - x * cell));
            stats.even[index] = high[index] - low[index] <= evenSpread;
        }
    }
    return stats;
}

// Turns over every neighbourhood whose text is lighter than its ground.
void turnLightTextDark(QImage &grey)
{
    const int width = (grey.width() + cell - 1) / cell;
    const int height = (grey.height() + cell - 1) / cell;
    const CellStats stats = cellStats(grey, width, height);
    const auto window = [&](int x, int y) {
        return std::array<int, 4>{std::max(0, y - radius), std::max(0, x - radius), std::min(height, y + radius + 1),
                                  std::min(width, x + radius + 1)};
    };

    // The ground of each cell's neighbourhood: the median level of its even cells, so that a
    // neighbourhood that straddles two grounds (a white page below a grey bar) takes the one
    // it mostly lies on; the mean of all its cells where none is even.
    Sums allSum(width, height);
    allSum.build(height, [&](int x, int y) { return stats.mean[size_t(y) * width + x]; });
    std::vector<int> ground(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const int top = std::max(0, y - radius), bottom = std::min(height, y + radius + 1);
        // A histogram of the even cells' levels, slid along the row of cells.
        std::array<int, levelBins> histogram{};
        const auto addColumn = [&](int x, int change) {
            for (int row = top; row < bottom; ++row) {
                const size_t index = size_t(row) * width + x;
                if (stats.even[index])
                    histogram[stats.mean[index] / levelBinWidth] += change;
            }
        };
        for (int x = 0; x < std::min(width, radius); ++x)
            addColumn(x, 1);
        for (int x = 0; x < width; ++x) {
            if (x + radius < width)
                addColumn(x + radius, 1);
            if (x - radius - 1 >= 0)
                addColumn(x - radius - 1, -1);
            int count = 0;
            for (const int binCount : histogram)
                count += binCount;
            int level = 0;
            if (count > 0) {
                int seen = 0, bin = 0;
                while (seen + histogram[bin] <= count / 2)
                    seen += histogram[bin++];
                level = bin * levelBinWidth + levelBinWidth / 2;
            } else {
                const auto [windowTop, left, windowBottom, right] = window(x, y);
                level = int(allSum.window(windowTop, left, windowBottom, right)
                            / ((windowBottom - windowTop) * (right - left)));
            }
            ground[size_t(y) * width + x] = level;
        }
    }

    // How many pixels of each cell stand out lighter and darker than their ground.
    std::vector<int> lighter(size_t(width) * height, 0), darker(lighter.size(), 0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        const size_t base = size_t(y / cell) * width;
        for (int x = 0; x < grey.width(); ++x) {
            const size_t index = base + x / cell;
            const int difference = row[x] - ground[index];
            lighter[index] += difference > standsOut;
            darker[index] += difference < -standsOut;
        }
    }
    Sums lighterSum(width, height), darkerSum(width, height);
    lighterSum.build(height, [&](int x, int y) { return lighter[size_t(y) * width + x]; });
    darkerSum.build(height, [&](int x, int y) { return darker[size_t(y) * width + x]; });

    std::vector<bool> turned(size_t(width) * height);
    bool anyTurned = false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto [top, left, bottom, right] = window(x, y);
            const std::int64_t light = lighterSum.window(top, left, bottom, right);
            const std::int64_t dark = darkerSum.window(top, left, bottom, right);
            const double pixels = double((bottom - top) * (right - left)) * cell * cell;
            const bool turn = light > dark && light >= lightShare * pixels;
            turned[size_t(y) * width + x] = turn;
            anyTurned |= turn;
        }
    }
    if (!anyTurned)
        return;
    // Turned over so that the ground becomes white and the lightest text black: a mid-grey
    // ground merely inverted would stay mid-grey, and the recogniser's threshold would take it
    // for ink together with its text.
    for (int y = 0; y < grey.height(); ++y) {
        uchar *row = grey.scanLine(y);
        const size_t base = size_t(y / cell) * width;
        for (int x = 0; x < grey.width(); ++x) {
            const size_t index = base + x / cell;
            if (!turned[index])
                continue;
            const int range = std::max(1, 255 - ground[index]);
            row[x] = uchar(std::clamp(255 * (255 - row[x]) / range, 0, 255));
        }
    }
}

}

QImage prepared(const QImage &image)
{
    QImage source = image;
    if (source.hasAlphaChannel()) {
        // Transparent parts would turn black in the grey copy.
        QImage flattened(source.size(), QImage::Format_RGB32);
        flattened.fill(Qt::white);
        QPainter painter(&flattened);
        painter.drawImage(0, 0, source);
        painter.end();
        source = flattened;
    }
    QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    turnLightTextDark(grey);
    return grey;
}

}
