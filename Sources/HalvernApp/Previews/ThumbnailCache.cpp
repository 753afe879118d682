#include "ThumbnailCache.h"

#include "PictureDecoding.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>

ThumbnailCache &ThumbnailCache::shared()
{
    static ThumbnailCache instance;
    return instance;
}

ThumbnailCache::ThumbnailCache()
    : m_cache(900, 48 * 1000 * 1000)
{
}

QString ThumbnailCache::cacheKey(const QString &path, int maxPixel)
{
    return QString::number(maxPixel) + u':' + path + u'#' + PictureDecoding::fileStamp(path);
}

std::optional<QImage> ThumbnailCache::cached(const QString &path, int maxPixel)
{
    if (std::optional<PreviewImage> hit = m_cache.find(cacheKey(path, maxPixel)))
        return hit->image;
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>> ThumbnailCache::load(QString path, int maxPixel, PreviewRequestToken token)
{
    const QString key = cacheKey(path, maxPixel);
    if (std::optional<PreviewImage> hit = m_cache.find(key))
        co_return hit->image;

    QFuture<std::optional<QImage>> decoding =
        QtConcurrent::run(&PictureDecoding::pool(), [path, maxPixel, token]() -> std::optional<QImage> {
            if (token && token->load())
                return std::nullopt;
            // What the file manager drew already is not decoded again.
            if (std::optional<QImage> drawn = PictureDecoding::desktopThumbnail(path, maxPixel, true))
                return drawn;
            return PictureDecoding::decodePicture(path, maxPixel);
        });
    const std::optional<QImage> image = co_await decoding;
    if (image)
        m_cache.insert(key, PreviewImage{*image, false});
    co_return image;
}
