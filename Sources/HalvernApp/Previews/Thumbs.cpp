#include "HalvernApp/Previews/Thumbs.h"

#include "HalvernApp/Previews/PictureDecoding.h"
#include "HalvernApp/Style/FileIcons.h"
#include "HalvernApp/Style/Symbols.h"
#include "HalvernApp/Support/AppLogging.h"

#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QScreen>
#include <QtConcurrent>

#include <cmath>

namespace {

struct Decoded
{
    bool dropped = false;
    std::optional<QImage> image;
};

// Steps of the preview that run off the UI thread, in order.
Decoded decodePreview(const QString &path, int maxPixel, const PreviewRequestToken &token)
{
    if (token && token->load())
        return Decoded{true, std::nullopt};
    // What the file manager drew already is not drawn again.
    if (auto drawn = PictureDecoding::desktopThumbnail(path, maxPixel, true))
        return Decoded{false, drawn};
    if (PictureDecoding::isPhotoType(path)) {
        if (auto picture = PictureDecoding::decodePicture(path, maxPixel))
            return Decoded{false, picture};
    } else if (PictureDecoding::isPdf(path)) {
        if (auto page = PictureDecoding::pdfFirstPage(path, maxPixel))
            return Decoded{false, page};
    }
    return Decoded{false, PictureDecoding::desktopThumbnail(path, maxPixel)};
}

}

Thumbs &Thumbs::shared()
{
    static Thumbs instance;
    return instance;
}

Thumbs::Thumbs(qint64 stampsFreshMilliseconds)
    : m_cache(1500, 32 * 1000 * 1000)
    , m_stamps(stampsFreshMilliseconds)
{
}

QString Thumbs::cacheKey(const QString &path, qreal width)
{
    return cacheKey(path, width, PictureDecoding::fileStamp(path));
}

QString Thumbs::cacheKey(const QString &path, qreal width, const QString &stamp)
{
    return path + u'#' + QString::number(qint64(std::trunc(width))) + u'#' + stamp;
}

qreal Thumbs::screenScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

QImage Thumbs::iconImage(const QString &path, int maxPixel)
{
    QString themed;
    for (const QString &name : FileIcons::themeNames(path)) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
            themed = name;
            break;
        }
    }
    const QString symbol = themed.isEmpty() ? FileIcons::fallbackSymbol(path) : QString();
    const int side = std::max(16, maxPixel);
    // Every file of a kind shows the same icon: one picture of it per size, shared by all of
    // them and counted once by the cache, rather than a copy per file.
    static QHash<QString, QImage> drawn;
    const QString key = (themed.isEmpty() ? QStringLiteral("symbol:") + symbol : QStringLiteral("theme:") + themed) + u'@'
        + QString::number(side);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    const QIcon icon = themed.isEmpty() ? Symbols::icon(symbol) : QIcon::fromTheme(themed);
    QImage image = icon.isNull() ? QImage() : icon.pixmap(QSize(side, side)).toImage();
    if (image.isNull())
        image = Symbols::icon(QStringLiteral("doc")).pixmap(QSize(side, side)).toImage();
    // Kinds times sizes are few; a bound all the same.
    if (drawn.size() >= 256)
        drawn.clear();
    drawn.insert(key, image);
    return image;
}

std::optional<PreviewImage> Thumbs::cached(const QString &path, qreal width)
{
    const std::optional<QString> stamp = m_stamps.forLookup(path);
    return stamp ? m_cache.find(cacheKey(path, width, *stamp)) : std::nullopt;
}

QCoro::Task<PreviewImage> Thumbs::image(QString path, qreal width, qreal height, PreviewRequestToken token)
{
    // A path drawn before is looked at again, so a new file there is noticed; one never seen
    // is looked at on the pool, not here where its inode may still be on the disk.
    if (m_stamps.knows(path)) {
        const QString stamp = PictureDecoding::fileStamp(path);
        m_stamps.remember(path, stamp);
        if (std::optional<PreviewImage> hit = m_cache.find(cacheKey(path, width, stamp)))
            co_return *hit;
    }

    struct Found
    {
        QString stamp;
        std::optional<PreviewImage> cached;
        Decoded decoded;
    };
    const int maxPixel = std::max(1, int(std::max(width, height) * screenScale()));
    ImageMemoryCache *cache = &m_cache;
    QFuture<Found> decoding = QtConcurrent::run(&PictureDecoding::pool(), [path, width, maxPixel, token, cache] {
        Found found{PictureDecoding::fileStamp(path)};
        found.cached = cache->find(cacheKey(path, width, found.stamp));
        if (found.cached)
            return found;
        found.decoded = decodePreview(path, maxPixel, token);
        // Kept from here: the pictures the insert evicts are freed on this thread, not the UI's.
        if (found.decoded.image) {
            found.cached = PreviewImage{*found.decoded.image, false};
            cache->insert(cacheKey(path, width, found.stamp), *found.cached);
        }
        return found;
    });
    const Found found = co_await decoding;
    m_stamps.remember(path, found.stamp);
    if (found.cached)
        co_return *found.cached;
    if (found.decoded.dropped)
        co_return PreviewImage{};

    // Icons belong to the UI thread: drawn and kept here.
    qCDebug(lcThumbs) << "No picture of" << path << "- showing its icon";
    const PreviewImage icon{iconImage(path, maxPixel), true};
    m_cache.insert(cacheKey(path, width, found.stamp), icon);
    co_return icon;
}
