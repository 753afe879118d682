#include "HalvernApp/Previews/ThumbnailCache.h"

#include "HalvernApp/Previews/PictureDecoding.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>

ThumbnailCache &ThumbnailCache::shared()
{
    static ThumbnailCache instance;
    return instance;
}

ThumbnailCache::ThumbnailCache(qint64 stampsFreshMilliseconds)
    : m_cache(900, 48 * 1000 * 1000)
    , m_stamps(stampsFreshMilliseconds)
{
}

QString ThumbnailCache::cacheKey(const QString &path, int maxPixel)
{
    return cacheKey(path, maxPixel, PictureDecoding::fileStamp(path));
}

QString ThumbnailCache::cacheKey(const QString &path, int maxPixel, const QString &stamp)
{
    return QString::number(maxPixel) + u':' + path + u'#' + stamp;
}

std::optional<QImage> ThumbnailCache::cached(const QString &path, int maxPixel)
{
    const std::optional<QString> stamp = m_stamps.forLookup(path);
    if (!stamp)
        return std::nullopt;
    if (std::optional<PreviewImage> hit = m_cache.find(cacheKey(path, maxPixel, *stamp)))
        return hit->image;
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> ThumbnailCache::load(QString path, int maxPixel, PreviewRequestToken token)
{
    // A path loaded before is looked at again, so a new file there is noticed; one never
    // seen is not looked at here at all, where its inode may still be on the disk.
    if (m_stamps.knows(path)) {
        const QString stamp = PictureDecoding::fileStamp(path);
        m_stamps.remember(path, stamp);
        if (std::optional<PreviewImage> hit = m_cache.find(cacheKey(path, maxPixel, stamp)))
            co_return hit->image;
    }

    struct Loaded
    {
        QString stamp;
        std::optional<QImage> image;
    };
    ImageMemoryCache *cache = &m_cache;
    QFuture<Loaded> decoding = QtConcurrent::run(&PictureDecoding::pool(), [path, maxPixel, token, cache] {
        Loaded loaded{PictureDecoding::fileStamp(path)};
        if (std::optional<PreviewImage> hit = cache->find(cacheKey(path, maxPixel, loaded.stamp))) {
            loaded.image = hit->image;
            return loaded;
        }
        if (token && token->load())
            return loaded;
        // What the file manager drew already is not decoded again.
        if (std::optional<QImage> drawn = PictureDecoding::desktopThumbnail(path, maxPixel, true))
            loaded.image = std::move(drawn);
        else
            loaded.image = PictureDecoding::decodePicture(path, maxPixel);
        // Kept from here: the pictures the insert evicts are freed on this thread, not the UI's.
        if (loaded.image)
            cache->insert(cacheKey(path, maxPixel, loaded.stamp), PreviewImage{*loaded.image, false});
        return loaded;
    });
    const Loaded loaded = co_await decoding;
    m_stamps.remember(path, loaded.stamp);
    co_return loaded.image;
}
