#pragma once

// Decoding image files for reading: the first image of the file, turned upright by its
// orientation tag, refused when it is larger than the app is willing to hold in memory.

#include <QImage>
#include <QString>

#include <optional>

namespace ImageFile {

// Images with more pixels than this are refused before decoding (about 10,000 × 10,000).
inline constexpr qint64 maximumPixels = 100'000'000;

// The decoded image, or none when the file is missing, no regular file, no image, or too
// large.
std::optional<QImage> read(const QString &filePath);

}
