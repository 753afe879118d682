#include "HalvernCore/Platform/RecognitionImage.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace RecognitionImage {

namespace {

// Cells of 4 × 4 pixels. A cell whose pixels lie within this many grey levels of each other
// is even: ground, not text.
constexpr int cell = 4;
constexpr int evenSpread = 24;
// Neighbouring even cells this close in level lie on one ground (a window, a panel, a page).
constexpr int groundStep = 6;
// Fewer even cells than this are too few to judge a ground by.
constexpr int smallestGround = 12;
// The ground around a cell is told from the even cells within this many cells each way,
// about 44 pixels across: text is a minority of any such window.
constexpr int radius = 5;
// Ground levels around a cell are told apart in bins of this many grey levels.
constexpr int levelBinWidth = 16;
constexpr int levelBins = 256 / levelBinWidth;
// A pixel this far from its ground stands out from it (text, a line, a picture).
constexpr int standsOut = 40;
// A ground with fewer pixels standing out than this shows no text to judge by; it is
// turned when it is darker than mid-grey, so that an empty dark area turns with the text
// around it.
constexpr int leastEvidence = 32;
// What stands out from its ground by this many grey levels or more comes out black.
constexpr int fullContrast = 128;

struct CellStats
{
    std::vector<int> mean;
    std::vector<std::uint8_t> even; // bytes, not bits: read again for each neighbour of a ground
    std::vector<int> low, high; // the darkest and the lightest pixel
};

CellStats cellStats(const QImage &grey, int width, int height)
{
    const int pixelWidth = grey.width(), pixelHeight = grey.height();
    std::vector<int> sum(size_t(width) * height, 0), low(sum.size(), 255), high(sum.size(), 0);
    for (int y = 0; y < pixelHeight; ++y) {
        const uchar *row = grey.constScanLine(y);
        const size_t base = size_t(y / cell) * width;
        for (int column = 0; column < width; ++column) {
            const int end = std::min(pixelWidth, (column + 1) * cell);
            int cellSum = 0, cellLow = 255, cellHigh = 0;
            const uchar *pixels = row + column * cell;
            const auto take = [&](int value) {
                cellSum += value;
                cellLow = std::min(cellLow, value);
                cellHigh = std::max(cellHigh, value);
            };
            // A whole cell's row in a loop of fixed length, which the compiler unrolls.
            if (end - column * cell == cell) {
                for (int x = 0; x < cell; ++x)
                    take(pixels[x]);
            } else {
                for (int x = 0; x < end - column * cell; ++x)
                    take(pixels[x]);
            }
            const size_t index = base + column;
            sum[index] += cellSum;
            low[index] = std::min(low[index], cellLow);
            high[index] = std::max(high[index], cellHigh);
        }
    }
    CellStats stats{std::vector<int>(sum.size()), std::vector<std::uint8_t>(sum.size()), std::move(low), std::move(high)};
    for (int y = 0; y < height; ++y) {
        const int cellHeight = std::min(cell, pixelHeight - y * cell);
        for (int x = 0; x < width; ++x) {
            const size_t index = size_t(y) * width + x;
            stats.mean[index] = sum[index] / (cellHeight * std::min(cell, pixelWidth - x * cell));
            stats.even[index] = stats.high[index] - stats.low[index] <= evenSpread;
        }
    }
    return stats;
}

// The level of the ground around each cell: the median level of the even cells near it, so
// that the inside of a thick stroke, even as it is, tells the page around it; -1 where no
// cell near it is even.
std::vector<int> surroundingLevels(const CellStats &stats, int width, int height)
{
    std::vector<int> levels(size_t(width) * height, -1);
    // Each cell's bin, none for an uneven cell.
    constexpr std::int8_t noBin = -1;
    std::vector<std::int8_t> bins(levels.size(), noBin);
    for (size_t index = 0; index < bins.size(); ++index) {
        if (stats.even[index])
            bins[index] = std::int8_t(stats.mean[index] / levelBinWidth);
    }
    // The histograms of each column of cells over the rows of the window, moved down a row at
    // a time; the window's histogram is slid along the row as a sum of them.
    using Histogram = std::array<int, levelBins>;
    std::vector<Histogram> columns(size_t(width), Histogram{});
    std::vector<int> columnCounts(size_t(width), 0);
    const auto addRow = [&](int row, int change) {
        for (int x = 0; x < width; ++x) {
            const std::int8_t bin = bins[size_t(row) * width + x];
            if (bin != noBin) {
                columns[size_t(x)][size_t(bin)] += change;
                columnCounts[size_t(x)] += change;
            }
        }
    };
    for (int row = 0; row < std::min(height, radius); ++row)
        addRow(row, 1);
    for (int y = 0; y < height; ++y) {
        if (y + radius < height)
            addRow(y + radius, 1);
        if (y - radius - 1 >= 0)
            addRow(y - radius - 1, -1);
        Histogram histogram{};
        int count = 0;
        const auto addColumn = [&](int x, int change) {
            const Histogram &column = columns[size_t(x)];
            for (int bin = 0; bin < levelBins; ++bin)
                histogram[size_t(bin)] += change * column[size_t(bin)];
            count += change * columnCounts[size_t(x)];
        };
        for (int x = 0; x < std::min(width, radius); ++x)
            addColumn(x, 1);
        for (int x = 0; x < width; ++x) {
            if (x + radius < width)
                addColumn(x + radius, 1);
            if (x - radius - 1 >= 0)
                addColumn(x - radius - 1, -1);
            if (count == 0)
                continue;
            int seen = 0, bin = 0;
            while (seen + histogram[size_t(bin)] <= count / 2)
                seen += histogram[size_t(bin++)];
            levels[size_t(y) * width + x] = bin * levelBinWidth + levelBinWidth / 2;
        }
    }
    return levels;
}

struct Ground
{
    std::int64_t levelSum = 0; // over its even cells
    int evenCells = 0;
    std::int64_t lighter = 0;  // pixels standing out lighter than the ground
    std::int64_t darker = 0;
    int level() const { return evenCells ? int(levelSum / evenCells) : 0; }
};

// The cells left, right, above and below a cell, those that exist.
template <typename Visit>
void forEachNeighbour(size_t index, int width, int height, Visit visit)
{
    const int x = int(index % width), y = int(index / width);
    if (x > 0)
        visit(index - 1);
    if (x + 1 < width)
        visit(index + 1);
    if (y > 0)
        visit(index - width);
    if (y + 1 < height)
        visit(index + width);
}

// Joins the even cells into grounds and gives every other cell (text, edges) the ground
// nearest to it. Even cells that stand out from what lies around them are ink (the inside of
// a bold letter or an icon), no ground. Returns each cell's ground; all cells share one when
// nothing is even.
std::vector<int> groundsOf(const CellStats &stats, int width, int height, std::vector<Ground> &grounds)
{
    const size_t count = size_t(width) * height;
    const std::vector<int> surrounding = surroundingLevels(stats, width, height);
    std::vector<int> label(count, -1);
    std::vector<size_t> pending;
    std::vector<size_t> members;
    for (size_t start = 0; start < count; ++start) {
        if (!stats.even[start] || label[start] != -1)
            continue;
        const int id = int(grounds.size());
        Ground ground;
        members.clear();
        pending.assign(1, start);
        label[start] = id;
        while (!pending.empty()) {
            const size_t index = pending.back();
            pending.pop_back();
            members.push_back(index);
            ground.levelSum += stats.mean[index];
            ++ground.evenCells;
            forEachNeighbour(index, width, height, [&](size_t next) {
                if (label[next] == -1 && stats.even[next]
                    && std::abs(stats.mean[next] - stats.mean[index]) <= groundStep) {
                    label[next] = id;
                    pending.push_back(next);
                }
            });
        }
        const auto standsOutOfItsSurroundings = [&](size_t index) {
            return surrounding[index] >= 0 && std::abs(surrounding[index] - stats.mean[index]) > standsOut;
        };
        const auto inkCells = std::count_if(members.begin(), members.end(), standsOutOfItsSurroundings);
        if (ground.evenCells < smallestGround || 2 * inkCells > qsizetype(members.size())) {
            // Given back to the unplaced cells; marked so that it is not started again.
            for (const size_t index : members)
                label[index] = -2;
            continue;
        }
        grounds.push_back(ground);
    }

    if (grounds.empty()) {
        Ground whole;
        for (size_t index = 0; index < count; ++index)
            whole.levelSum += stats.mean[index];
        whole.evenCells = int(count);
        grounds.push_back(whole);
        return std::vector<int>(count, 0);
    }

    // Every other cell takes the ground that reaches it first, spreading out cell by cell.
    std::vector<size_t> frontier;
    for (size_t index = 0; index < count; ++index) {
        if (label[index] >= 0)
            frontier.push_back(index);
    }
    std::vector<size_t> next;
    while (!frontier.empty()) {
        next.clear();
        for (const size_t index : frontier) {
            forEachNeighbour(index, width, height, [&](size_t neighbour) {
                if (label[neighbour] < 0) {
                    label[neighbour] = label[index];
                    next.push_back(neighbour);
                }
            });
        }
        std::swap(frontier, next);
    }
    return label;
}

// Turns every ground white and its text dark. A ground is judged and turned whole, so that a
// dark window becomes one light page, not light patches around each line of text.
void turnLightTextDark(QImage &grey)
{
    const int width = (grey.width() + cell - 1) / cell;
    const int height = (grey.height() + cell - 1) / cell;
    const CellStats stats = cellStats(grey, width, height);
    std::vector<Ground> grounds;
    const std::vector<int> groundOf = groundsOf(stats, width, height, grounds);
    const int pixelWidth = grey.width(), pixelHeight = grey.height();
    std::vector<int> levels(grounds.size());
    for (size_t id = 0; id < grounds.size(); ++id)
        levels[id] = grounds[id].level();
    for (int y = 0; y < pixelHeight; ++y) {
        const uchar *row = grey.constScanLine(y);
        const size_t base = size_t(y / cell) * width;
        for (int column = 0; column < width; ++column) {
            const int id = groundOf[base + column];
            const int level = levels[id];
            // Most cells lie wholly within reach of their ground's level: none of their pixels
            // stands out.
            if (stats.high[base + column] - level <= standsOut && level - stats.low[base + column] <= standsOut)
                continue;
            Ground &ground = grounds[id];
            const int end = std::min(pixelWidth, (column + 1) * cell);
            for (int x = column * cell; x < end; ++x) {
                ground.lighter += row[x] - level > standsOut;
                ground.darker += row[x] - level < -standsOut;
            }
        }
    }
    // Each ground becomes white and what stands out from it dark, by how far it stands out:
    // a mid-grey ground merely inverted would stay mid-grey, and pale text (light blue on
    // white) would fall above the recogniser's one threshold for the whole page. Scaled in
    // fixed point, once for each grey level of each ground: a division per pixel costs more
    // than the rest of the preparation, and a table per ground less than the sums per cell.
    std::vector<std::array<uchar, 256>> tones(grounds.size());
    for (size_t id = 0; id < grounds.size(); ++id) {
        const Ground &ground = grounds[id];
        const int level = levels[id];
        const bool turned = ground.lighter + ground.darker >= leastEvidence ? ground.lighter > ground.darker
                                                                           : level < 128;
        const int range = std::clamp(turned ? 255 - level : level, 1, fullContrast);
        const std::int64_t factor = (std::int64_t(255) << 16) / range;
        const int direction = turned ? 1 : -1;
        for (int value = 0; value < 256; ++value) {
            const int distance = std::max(0, direction * (value - level));
            tones[id][size_t(value)] = uchar(255 - std::min<std::int64_t>(255, (distance * factor) >> 16));
        }
    }
    for (int y = 0; y < pixelHeight; ++y) {
        uchar *row = grey.scanLine(y);
        const size_t base = size_t(y / cell) * width;
        for (int column = 0; column < width; ++column) {
            const std::array<uchar, 256> &tone = tones[size_t(groundOf[base + column])];
            const int end = std::min(pixelWidth, (column + 1) * cell);
            // A ground's tones run one way with the level, so a cell whose darkest and lightest
            // pixels take one tone takes it throughout.
            const uchar darkest = tone[size_t(stats.low[base + column])];
            if (darkest == tone[size_t(stats.high[base + column])]) {
                std::fill(row + column * cell, row + end, darkest);
                continue;
            }
            for (int x = column * cell; x < end; ++x)
                row[x] = tone[row[x]];
        }
    }
}

// Qt's grey copy of a picture goes through its colour space's transfer curves for every pixel.
// A screen holds few colours, most pixels the colour of the one before: each colour is
// converted once, by Qt itself on a row of all the picture's colours, so the grey levels are
// Qt's own. A picture of many colours (a photo) is handed to Qt whole.
QImage greyOf(const QImage &source)
{
    // Few enough that the table stays small and Qt's row short.
    constexpr size_t mostColours = 1 << 15;
    if (source.format() != QImage::Format_RGB32)
        return source.convertToFormat(QImage::Format_Grayscale8);
    const int width = source.width(), height = source.height();
    // An open table of colours by their hash, twice as large as it may get full.
    constexpr size_t tableSize = 2 * mostColours;
    std::vector<std::uint32_t> keys(tableSize);
    std::vector<std::uint8_t> used(tableSize, 0);
    std::vector<std::uint16_t> entry(tableSize, 0); // the colour's place in the row given to Qt
    std::vector<QRgb> colours;
    const auto slotOf = [&](std::uint32_t colour) {
        // Knuth's multiplicative hash; neighbouring colours land far apart.
        size_t slot = ((colour * 2654435761u) >> 16) & (tableSize - 1);
        while (used[slot] && keys[slot] != colour)
            slot = (slot + 1) & (tableSize - 1);
        return slot;
    };
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(source.constScanLine(y));
        std::uint32_t previous = ~row[0]; // unlike the row's first pixel
        for (int x = 0; x < width; ++x) {
            if (row[x] == previous)
                continue;
            previous = row[x];
            const size_t slot = slotOf(previous);
            if (used[slot])
                continue;
            if (colours.size() == mostColours)
                return source.convertToFormat(QImage::Format_Grayscale8);
            used[slot] = 1;
            keys[slot] = previous;
            entry[slot] = std::uint16_t(colours.size());
            colours.push_back(previous);
        }
    }
    QImage palette(int(colours.size()), 1, QImage::Format_RGB32);
    palette.setColorSpace(source.colorSpace());
    std::copy(colours.begin(), colours.end(), reinterpret_cast<QRgb *>(palette.scanLine(0)));
    const QImage greyPalette = palette.convertToFormat(QImage::Format_Grayscale8);
    const uchar *levels = greyPalette.constScanLine(0);
    QImage grey(source.size(), QImage::Format_Grayscale8);
    grey.setColorSpace(greyPalette.colorSpace());
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(source.constScanLine(y));
        uchar *out = grey.scanLine(y);
        std::uint32_t previous = ~row[0];
        uchar level = 0;
        for (int x = 0; x < width; ++x) {
            if (row[x] != previous) {
                previous = row[x];
                level = levels[entry[slotOf(previous)]];
            }
            out[x] = level;
        }
    }
    return grey;
}

}

PrintSize printSize(const QImage &prepared)
{
    // Runs wider than this are bars, rules and blocks, no strokes.
    constexpr int widestStroke = 8;
    // Upright runs of these lengths, thin across their middle, are letters' stems; shorter
    // ones are bars and curves, longer ones rules and frames.
    constexpr int shortestStem = 5;
    constexpr int longestStem = 64;
    constexpr int dark = 128;
    const int width = prepared.width(), height = prepared.height();
    std::array<std::int64_t, widestStroke + 1> across{}, down{};
    std::array<std::int64_t, longestStem + 1> stems{};
    std::vector<int> downRuns(width, 0);
    // The width of the dark run through a pixel, counted only as far as one past a stroke.
    const auto widthThrough = [&](int x, int y) {
        const uchar *row = prepared.constScanLine(y);
        int left = x, right = x;
        while (left > 0 && row[left - 1] < dark && right - left <= widestStroke)
            --left;
        while (right + 1 < width && row[right + 1] < dark && right - left <= widestStroke)
            ++right;
        return right - left + 1;
    };
    const auto countAcross = [&](int &run) {
        if (run > 0 && run <= widestStroke)
            ++across[run];
        run = 0;
    };
    const auto countDown = [&](int x, int end) {
        const int run = downRuns[x];
        if (run > 0 && run <= widestStroke)
            ++down[run];
        if (run >= shortestStem && run <= longestStem && widthThrough(x, end - run + run / 2) <= widestStroke)
            ++stems[run];
        downRuns[x] = 0;
    };
    for (int y = 0; y <= height; ++y) {
        const uchar *row = y < height ? prepared.constScanLine(y) : nullptr;
        int run = 0;
        for (int x = 0; x < width; ++x) {
            if (row && row[x] < dark) {
                ++run;
                ++downRuns[x];
            } else {
                countAcross(run);
                countDown(x, y);
            }
        }
        countAcross(run);
    }
    const auto mostCommon = [](const std::array<std::int64_t, widestStroke + 1> &runs) {
        return int(std::max_element(runs.begin() + 1, runs.end()) - runs.begin());
    };
    PrintSize size;
    size.strokeWidth = std::min(mostCommon(across), mostCommon(down));
    const std::int64_t stemCount = std::accumulate(stems.begin(), stems.end(), std::int64_t(0));
    std::int64_t seen = 0;
    for (int length = shortestStem; length <= longestStem && stemCount > 0; ++length) {
        seen += stems[length];
        if (10 * seen >= 9 * stemCount) {
            size.letterHeight = length;
            break;
        }
    }
    return size;
}

bool isLargePrint(const QImage &prepared)
{
    // Tall letters at one device pixel a point are 10 to 14 pixels in text up to 20 pixels
    // high, and 18 and more at two; only headings at one come near.
    constexpr int thinnestStroke = 2;
    constexpr int shortestLetters = 16;
    const PrintSize size = printSize(prepared);
    return size.strokeWidth >= thinnestStroke && size.letterHeight >= shortestLetters;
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
    QImage grey = greyOf(source);
    turnLightTextDark(grey);
    return grey;
}

}
