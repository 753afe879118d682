#pragma once

// Turning files into small pictures, off the UI thread: pictures decoded at the size they
// are shown, a PDF's first page, and the desktop's own thumbnail of a file when it has an
// up-to-date one. Every function is safe on any thread and returns none rather than fail.

#include <QImage>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace PictureDecoding {

// Two low-priority threads that do every decode of the previews and thumbnails.
QThreadPool &pool();

// The ten picture extensions decoded directly, compared in lower case.
bool isPhotoType(const QString &path);
bool isPdf(const QString &path);

// The picture, upright by its orientation tag, its longest side at most maxPixel (never
// enlarged). None for a missing, damaged or undecodable file, and for one with more pixels
// than the app holds in memory.
std::optional<QImage> decodePicture(const QString &path, int maxPixel);
// The first page of a PDF drawn with its longest side maxPixel, on white.
std::optional<QImage> pdfFirstPage(const QString &path, int maxPixel);
// Pages of a PDF from the first on, each with its longest side maxPixel.
QList<QImage> pdfPages(const QString &path, int maxPixel, int count);
// The freedesktop thumbnail another program made of the file, read only and only when its
// recorded URI and modification time are the file's, no larger than maxPixel. With
// covering, only a size that covers maxPixel (within a few pixels) will do, so it can stand
// in for a decode; without, the smallest that covers, else the largest there is.
std::optional<QImage> desktopThumbnail(const QString &path, int maxPixel, bool covering = false);

// The file's size and modification time, so a new file at a reused path gets new entries.
QString fileStamp(const QString &path);

}
