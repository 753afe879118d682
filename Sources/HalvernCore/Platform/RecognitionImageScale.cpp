#include "HalvernCore/Platform/RecognitionImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Qt scales smoothly in one of two ways: a picture of at least a megapixel, or one made less
// than half as large, goes through its area-sampling scaler in 32-bit colour and is turned
// back to grey; a smaller one is painted. The first way is done here in grey, in the same
// fixed-point steps, so that the same pixels come out and what is read does not change. Every
// other case is left to Qt.

namespace RecognitionImage {

namespace {

// Where each target column or row starts in the source.
std::vector<int> samplePoints(int source, int target)
{
    std::vector<int> points(target);
    const bool up = target >= source;
    std::int64_t value = up ? std::int64_t(0x8000) * source / target - 0x8000 : 0;
    const std::int64_t step = (std::int64_t(source) << 16) / target;
    for (int index = 0; index < target; ++index) {
        points[index] = int(std::max<std::int64_t>(0, value >> 16));
        value += step;
    }
    return points;
}

// Enlarging: the weight of the next source pixel, out of 256. Reducing: the weight of the
// first source pixel and, in the upper half, that of each whole one, out of 16,384.
std::vector<int> sampleWeights(int source, int target, bool up)
{
    std::vector<int> weights(target);
    const std::int64_t step = (std::int64_t(source) << 16) / target;
    if (up) {
        std::int64_t value = std::int64_t(0x8000) * source / target - 0x8000;
        for (int index = 0; index < target; ++index) {
            const std::int64_t position = value >> 16;
            weights[index] = position < 0 || position >= source - 1 ? 0 : int((value >> 8) & 0xff);
            value += step;
        }
    } else {
        std::int64_t value = 0;
        const int whole = int(((std::int64_t(target) << 14) + source - 1) / source);
        for (int index = 0; index < target; ++index) {
            const int first = int(((0x10000 - (value & 0xffff)) * whole) >> 16);
            weights[index] = first | (whole << 16);
            value += step;
        }
    }
    return weights;
}

QImage enlarged(const QImage &grey, const QSize &size)
{
    const std::vector<int> columns = samplePoints(grey.width(), size.width());
    const std::vector<int> rows = samplePoints(grey.height(), size.height());
    const std::vector<int> columnWeights = sampleWeights(grey.width(), size.width(), true);
    const std::vector<int> rowWeights = sampleWeights(grey.height(), size.height(), true);
    QImage result(size, QImage::Format_Grayscale8);
    const qsizetype sourceStride = grey.bytesPerLine();
    for (int y = 0; y < size.height(); ++y) {
        const uchar *row = grey.constScanLine(rows[y]);
        uchar *target = result.scanLine(y);
        const int down = rowWeights[y];
        for (int x = 0; x < size.width(); ++x) {
            const uchar *pixel = row + columns[x];
            const int across = columnWeights[x];
            if (down > 0) {
                const uchar *below = pixel + sourceStride;
                if (across > 0) {
                    // As Qt's SSE2 step mixes them: down each column first, then across.
                    const int left = (pixel[0] * (256 - down) + below[0] * down) >> 8;
                    const int right = (pixel[1] * (256 - down) + below[1] * down) >> 8;
                    target[x] = uchar((left * (256 - across) + right * across) >> 8);
                } else {
                    target[x] = uchar((pixel[0] * (256 - down) + below[0] * down) >> 8);
                }
            } else {
                target[x] = across > 0 ? uchar((pixel[0] * (256 - across) + pixel[1] * across) >> 8) : pixel[0];
            }
        }
    }
    return result;
}

// The weighted sum of the source pixels one target pixel covers along one direction.
int covered(const uchar *pixel, int firstWeight, int wholeWeight, qsizetype step)
{
    int sum = pixel[0] * firstWeight;
    int rest = (1 << 14) - firstWeight;
    for (; rest > wholeWeight; rest -= wholeWeight) {
        pixel += step;
        sum += pixel[0] * wholeWeight;
    }
    pixel += step;
    return sum + pixel[0] * rest;
}

QImage reduced(const QImage &grey, const QSize &size)
{
    const std::vector<int> columns = samplePoints(grey.width(), size.width());
    const std::vector<int> rows = samplePoints(grey.height(), size.height());
    const std::vector<int> columnWeights = sampleWeights(grey.width(), size.width(), false);
    const std::vector<int> rowWeights = sampleWeights(grey.height(), size.height(), false);
    QImage result(size, QImage::Format_Grayscale8);
    const qsizetype stride = grey.bytesPerLine();
    for (int y = 0; y < size.height(); ++y) {
        const int wholeRow = rowWeights[y] >> 16, firstRow = rowWeights[y] & 0xffff;
        uchar *target = result.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int wholeColumn = columnWeights[x] >> 16, firstColumn = columnWeights[x] & 0xffff;
            const uchar *pixel = grey.constScanLine(rows[y]) + columns[x];
            int sum = (covered(pixel, firstColumn, wholeColumn, 1) >> 4) * firstRow;
            int rest = (1 << 14) - firstRow;
            for (; rest > wholeRow; rest -= wholeRow) {
                pixel += stride;
                sum += (covered(pixel, firstColumn, wholeColumn, 1) >> 4) * wholeRow;
            }
            pixel += stride;
            sum += (covered(pixel, firstColumn, wholeColumn, 1) >> 4) * rest;
            target[x] = uchar(sum >> 24);
        }
    }
    return result;
}

}

QImage scaled(const QImage &grey, const QSize &size)
{
    if (size == grey.size() || size.isEmpty() || grey.format() != QImage::Format_Grayscale8)
        return grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const bool areaSampled = qint64(grey.width()) * grey.height() >= (1 << 20) || size.width() * 2 < grey.width()
        || size.height() * 2 < grey.height();
    const bool widthUp = size.width() >= grey.width(), heightUp = size.height() >= grey.height();
    if (areaSampled && widthUp && heightUp)
        return enlarged(grey, size);
    if (areaSampled && !widthUp && !heightUp)
        return reduced(grey, size);
    return grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}
