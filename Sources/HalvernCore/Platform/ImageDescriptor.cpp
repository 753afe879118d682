#include "HalvernCore/Platform/ImageDescriptor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ImageDescriptor {

namespace {

// The layout thumbnail: block means of the grey picture.
constexpr int layoutColumns = 24;
constexpr int layoutRows = 16;
// Edge directions: a histogram of gradient orientations per cell.
constexpr int edgeColumns = 6;
constexpr int edgeRows = 4;
constexpr int edgeBins = 8;
// Colours: a joint histogram of coarse red, green and blue.
constexpr int colourLevels = 4;

constexpr int layoutSize = layoutColumns * layoutRows;
constexpr int edgeSize = edgeColumns * edgeRows * edgeBins;
constexpr int colourSize = colourLevels * colourLevels * colourLevels;

// How much each part counts in the whole (the squares add up to one), and a constant part
// that every picture shares. The constant lifts every similarity s to (s + b²) / (1 + b²):
// it places the look-alike vote's bands (0.93 and 0.97) where the three parts tell
// recaptures of one window, windows of one kind and unrelated screens apart.
constexpr float layoutWeight = 0.73f;
constexpr float edgeWeight = 0.58f;
constexpr float colourWeight = 0.36f;
constexpr float sharedWeight = 0.6f;

// The working picture: grey values 0...1 at a fixed size, whatever the aspect.
constexpr int workWidth = 192;
constexpr int workHeight = 128;

void normalise(float *values, int count, float weight)
{
    float sum = 0;
    for (int i = 0; i < count; ++i)
        sum += values[i] * values[i];
    if (sum <= 0)
        return;
    const float scale = weight / std::sqrt(sum);
    for (int i = 0; i < count; ++i)
        values[i] *= scale;
}

// Adds a pixel to the joint colour histogram, shared between the two nearest levels of
// each channel, so that re-encoding noise near a level's edge moves little.
void addColour(float *histogram, QRgb pixel)
{
    int lower[3];
    float upperShare[3];
    const int channels[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
    for (int channel = 0; channel < 3; ++channel) {
        const float position = channels[channel] / 255.0f * (colourLevels - 1);
        lower[channel] = std::min(colourLevels - 2, int(position));
        upperShare[channel] = position - float(lower[channel]);
    }
    for (int corner = 0; corner < 8; ++corner) {
        float share = 1;
        int bin = 0;
        for (int channel = 0; channel < 3; ++channel) {
            const bool upper = corner & (1 << channel);
            share *= upper ? upperShare[channel] : 1 - upperShare[channel];
            bin = bin * colourLevels + lower[channel] + (upper ? 1 : 0);
        }
        histogram[bin] += share;
    }
}

}

int dimension()
{
    return layoutSize + edgeSize + colourSize + 1;
}

QList<float> describe(const QImage &image)
{
    QList<float> vector(dimension(), 0.0f);
    if (image.isNull())
        return vector;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32)
                           .scaled(workWidth, workHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    std::array<float, workWidth * workHeight> grey{};
    float *colours = vector.data() + layoutSize + edgeSize;
    for (int y = 0; y < workHeight; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < workWidth; ++x) {
            const QRgb pixel = line[x];
            grey[size_t(y * workWidth + x)] = (0.299f * qRed(pixel) + 0.587f * qGreen(pixel) + 0.114f * qBlue(pixel)) / 255.0f;
            addColour(colours, pixel);
        }
    }

    // Layout: block means of the grey picture, centred on their mean.
    float *layout = vector.data();
    constexpr int blockWidth = workWidth / layoutColumns;
    constexpr int blockHeight = workHeight / layoutRows;
    for (int y = 0; y < workHeight; ++y)
        for (int x = 0; x < workWidth; ++x)
            layout[(y / blockHeight) * layoutColumns + x / blockWidth] += grey[size_t(y * workWidth + x)];
    for (int i = 0; i < layoutSize; ++i)
        layout[i] /= blockWidth * blockHeight;
    float mean = 0;
    for (int i = 0; i < layoutSize; ++i)
        mean += layout[i];
    mean /= layoutSize;
    float spread = 0;
    for (int i = 0; i < layoutSize; ++i) {
        layout[i] -= mean;
        spread += layout[i] * layout[i];
    }
    spread = std::sqrt(spread / layoutSize);
    // A few very bright or dark blocks (a message bubble on a dark ground) would otherwise
    // outweigh the layout of the whole window: each block is softly limited to about one
    // spread from the mean.
    if (spread > 0) {
        for (int i = 0; i < layoutSize; ++i)
            layout[i] = std::tanh(layout[i] / spread);
    }
    normalise(layout, layoutSize, layoutWeight);

    // Edges: per cell, gradient magnitude summed by orientation (0...π, so an edge counts
    // the same from either side).
    float *edges = vector.data() + layoutSize;
    for (int y = 1; y + 1 < workHeight; ++y) {
        for (int x = 1; x + 1 < workWidth; ++x) {
            const float dx = grey[size_t(y * workWidth + x + 1)] - grey[size_t(y * workWidth + x - 1)];
            const float dy = grey[size_t((y + 1) * workWidth + x)] - grey[size_t((y - 1) * workWidth + x)];
            const float magnitude = std::sqrt(dx * dx + dy * dy);
            if (magnitude <= 0)
                continue;
            float angle = std::atan2(dy, dx);
            if (angle < 0)
                angle += std::numbers::pi_v<float>;
            const int bin = std::min(edgeBins - 1, int(angle / std::numbers::pi_v<float> * edgeBins));
            const int cell = (y * edgeRows / workHeight) * edgeColumns + x * edgeColumns / workWidth;
            edges[cell * edgeBins + bin] += magnitude;
        }
    }
    // The square root evens out a few strong edges against many faint ones.
    for (int i = 0; i < edgeSize; ++i)
        edges[i] = std::sqrt(edges[i]);
    normalise(edges, edgeSize, edgeWeight);

    for (int i = 0; i < colourSize; ++i)
        colours[i] = std::sqrt(colours[i]);
    normalise(colours, colourSize, colourWeight);
    vector[layoutSize + edgeSize + colourSize] = sharedWeight;

    normalise(vector.data(), dimension(), 1.0f);
    return vector;
}

}
