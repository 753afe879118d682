#include "HalvernCore/Services/Screenshots/Redactor.h"

#include "HalvernCore/Platform/ImageFile.h"
#include "HalvernCore/Platform/TesseractTextRecognizer.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace Redactor {

namespace {

// The order is part of the behaviour: scrub feeds each pattern's output to the next.
const char *const patternTexts[] = {
    // E-mail address.
    R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})",
    // Payment-card number: groups of 4, 4, 4 and 1 to 7 digits.
    R"(\b\d{4}[ -]?\d{4}[ -]?\d{4}[ -]?\d{1,7}\b)",
    // International phone number.
    R"(\+\d{1,3}[\s.-]?\(?\d{2,5}\)?[\s.-]?\d{3,5}[\s.-]?\d{3,5})",
    // North-American phone number.
    R"(\(\d{3}\)\s?\d{3}[\s.-]\d{4}|\b\d{3}[.-]\d{3}[.-]\d{4}\b)",
    // Service keys and tokens by their published prefixes: Stripe secret, publishable and
    // restricted keys (live or test), GitHub personal and OAuth tokens, Slack bot, app
    // and user tokens, AWS access key ids, Google API keys.
    R"(\b(?:sk_(?:live|test)_|pk_(?:live|test)_|rk_(?:live|test)_|ghp_|gho_|xox[bap]-|AKIA|AIza)[A-Za-z0-9_\-]{12,})",
    // A secret after its label.
    R"((?i)(?:api[_-]?key|secret|token|password|passwd|bearer)\s*[:=]?\s*\S{6,})",
    // Long token.
    R"(\b[A-Za-z0-9_\-]{32,}\b)",
};

// Pixels grown on every side of a recognised line before it is hidden.
constexpr int regionMargin = 4;

float pixellationScale(int height)
{
    return std::max(float(height) / 90.0f, 12.0f);
}

// The line's box (normalised, lower-left origin) in the picture's pixels (top-left
// origin), grown by the margin, rounded outwards and kept inside the picture.
QRect pixelRegion(const QRectF &box, const QSize &size)
{
    const double left = box.x() * size.width() - regionMargin;
    const double right = (box.x() + box.width()) * size.width() + regionMargin;
    const double top = size.height() - (box.y() + box.height()) * size.height() - regionMargin;
    const double bottom = size.height() - box.y() * size.height() + regionMargin;
    // The tolerance keeps a rounding error of the box from adding a whole row of pixels.
    constexpr double tolerance = 1e-6;
    const QRect region(QPoint(int(std::floor(left + tolerance)), int(std::floor(top + tolerance))),
        QPoint(int(std::ceil(right - tolerance)) - 1, int(std::ceil(bottom - tolerance)) - 1));
    return region.intersected(QRect(QPoint(0, 0), size));
}

// Replaces every pixel of the regions by the mean of its block. Blocks are squares of the
// given side laid from the picture's lower-left corner, and each mean is taken over the
// whole block, also where the block reaches beyond a region.
void pixellate(QImage &picture, const QList<QRect> &regions, float blockSide)
{
    const int height = picture.height();
    const auto blockOf = [&](int x, int y) {
        return std::pair<int, int>{ int(std::floor((x + 0.5f) / blockSide)),
            int(std::floor((height - y - 0.5f) / blockSide)) };
    };
    std::map<std::pair<int, int>, QRgb> means;
    const auto meanOf = [&](std::pair<int, int> block) {
        if (auto found = means.find(block); found != means.end())
            return found->second;
        // Pixels whose centres fall in the block.
        const int left = std::max(0, int(std::ceil(block.first * blockSide - 0.5f)));
        const int right = std::min(picture.width(), int(std::ceil((block.first + 1) * blockSide - 0.5f)));
        const int lowest = std::max(0, int(std::ceil(block.second * blockSide - 0.5f)));
        const int highest = std::min(height, int(std::ceil((block.second + 1) * blockSide - 0.5f)));
        quint64 red = 0, green = 0, blue = 0, alpha = 0, count = 0;
        for (int up = lowest; up < highest; ++up) {
            const auto *row = reinterpret_cast<const QRgb *>(picture.constScanLine(height - 1 - up));
            for (int x = left; x < right; ++x) {
                red += qRed(row[x]);
                green += qGreen(row[x]);
                blue += qBlue(row[x]);
                alpha += qAlpha(row[x]);
                ++count;
            }
        }
        count = std::max<quint64>(count, 1);
        const QRgb mean = qRgba(int(red / count), int(green / count), int(blue / count), int(alpha / count));
        return means.emplace(block, mean).first->second;
    };

    // Every mean is taken from the untouched picture before any region is painted.
    std::vector<std::pair<QRect, std::vector<QRgb>>> painted;
    for (const QRect &region : regions) {
        std::vector<QRgb> pixels;
        pixels.reserve(size_t(region.width()) * region.height());
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                pixels.push_back(meanOf(blockOf(x, y)));
        painted.emplace_back(region, std::move(pixels));
    }
    for (const auto &[region, pixels] : painted) {
        size_t index = 0;
        for (int y = region.top(); y <= region.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = region.left(); x <= region.right(); ++x)
                row[x] = pixels[index++];
        }
    }
}

} // namespace

const QList<QRegularExpression> &patterns()
{
    static const QList<QRegularExpression> compiled = [] {
        QList<QRegularExpression> list;
        for (const char *text : patternTexts) {
            // Unicode classes, as the platform's expressions use them by default.
            QRegularExpression expression(
                QString::fromUtf8(text), QRegularExpression::UseUnicodePropertiesOption);
            if (expression.isValid())
                list.append(expression);
        }
        return list;
    }();
    return compiled;
}

QString scrub(const QString &text)
{
    QString result = text;
    for (const QRegularExpression &pattern : patterns())
        result.replace(pattern, QStringLiteral(" "));
    return result;
}

bool isPrivate(const QString &text)
{
    return std::any_of(patterns().begin(), patterns().end(),
        [&](const QRegularExpression &pattern) { return pattern.match(text).hasMatch(); });
}

std::optional<Redaction> redactedImage(const QString &filePath)
{
    static TesseractTextRecognizer recognizer;
    return redactedImage(filePath, recognizer);
}

std::optional<Redaction> redactedImage(const QString &filePath, TextRecognizer &recognizer)
{
    const auto decoded = ImageFile::read(filePath);
    if (!decoded)
        return std::nullopt;
    QImage picture
        = decoded->convertToFormat(decoded->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);

    std::optional<QList<TextRecognizer::Line>> lines;
    try {
        lines = recognizer.recognizeText(picture, { TextRecognizer::Level::accurate, { "en" }, true });
    } catch (const std::exception &) {
        // Recognition that fails finds nothing to hide; the copy is still made.
    }

    QList<QRect> regions;
    for (const auto &line : lines.value_or(QList<TextRecognizer::Line>{})) {
        if (line.text.isEmpty() || !isPrivate(line.text))
            continue;
        regions.append(pixelRegion(line.boundingBox, picture.size()));
    }
    if (!regions.isEmpty())
        pixellate(picture, regions, pixellationScale(picture.height()));
    return Redaction{ picture, int(regions.size()) };
}

} // namespace Redactor
