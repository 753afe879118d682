#pragma once

// Decoding image files for reading: the first image of the file, turned upright by its
// orientation tag, refused when it is larger than the app is willing to hold in memory.
// Qt's readers decode PNG, JPEG, GIF, BMP, TIFF and WebP; HEIC and HEIF go through libheif.
// Pure functions, safe on any thread.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace ImageFile {

// Images with more pixels than this are refused before decoding (about 10,000 × 10,000).
// Anything up to it is decoded: the decoders' own allocation limit is raised to match.
inline constexpr qint64 maximumPixels = 100'000'000;

// The decoded image, or none when the file is missing, no regular file, no image, or too
// large.
std::optional<QImage> read(const QString &filePath);

// The image decoded at most `longestSide` pixels on its longer side (never enlarged);
// JPEG decodes at the smaller size directly. None in the same cases as read().
std::optional<QImage> readScaled(const QString &filePath, int longestSide);

// Why read() gives no image for the file, in words fit for a log (never the file's name):
// no regular file, no image, too many pixels, or what the decoder said.
QString failureReason(const QString &filePath);

// The pixel size the file's header declares, as stored (before its orientation is
// applied), without decoding the picture; none when the file is no image we can open.
std::optional<QSize> pixelSize(const QString &filePath);

}
