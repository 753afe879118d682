#pragma once

// Thumbnails of pictures for screenshot tiles, the screenshot inspector and the capture
// preview: the desktop's own thumbnail when one of a size that covers maxPixel is up to
// date, else decoded on the preview pool with the longest side at most maxPixel. One
// process-wide instance; results are kept in memory (900 entries, 48 MB of pixels), a
// failure is not, so the next request tries again. Used on the UI thread; a lookup asks the
// file system nothing for a path it never loaded (see FileStamps).

#include "HalvernApp/Previews/FileStamps.h"
#include "HalvernApp/Previews/ImageMemoryCache.h"
#include "HalvernApp/Previews/PreviewImage.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

class ThumbnailCache
{
public:
    static ThumbnailCache &shared();
    explicit ThumbnailCache(qint64 stampsFreshMilliseconds = 2'000);

    // None when the file cannot be decoded as a picture, or when the token dropped the
    // request before its decode started.
    QCoro::Task<std::optional<QImage>> load(QString path, int maxPixel, PreviewRequestToken token = {});
    std::optional<QImage> cached(const QString &path, int maxPixel);

    // "maxPixel:path#size@mtime".
    static QString cacheKey(const QString &path, int maxPixel);
    static QString cacheKey(const QString &path, int maxPixel, const QString &stamp);

    ImageMemoryCache &memory() { return m_cache; }

private:
    ImageMemoryCache m_cache;
    FileStamps m_stamps;
};
