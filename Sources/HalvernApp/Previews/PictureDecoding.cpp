#include "HalvernApp/Previews/PictureDecoding.h"

#include "HalvernCore/Platform/ImageFile.h"
#include "HalvernCore/Platform/PdfDocument.h"
#include "HalvernCore/Platform/RegularFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace PictureDecoding {

namespace {

QSize scaledToFit(QSize size, int maxPixel)
{
    const int longest = std::max(size.width(), size.height());
    if (longest <= maxPixel || longest <= 0)
        return size;
    const double factor = double(maxPixel) / longest;
    return QSize(std::max(1, int(size.width() * factor + 0.5)), std::max(1, int(size.height() * factor + 0.5)));
}

}

static void settleDecodes()
{
    pool().clear();
    pool().waitForDone();
}

QThreadPool &pool()
{
    static QThreadPool *decoding = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(2);
        threads->setThreadPriority(QThread::LowPriority);
        threads->setObjectName(QStringLiteral("com.halvern.previews"));
        // A decode still running when the application goes would finish into a torn-down
        // process: the pictures nobody waits for any more are dropped and the rest awaited,
        // at quit and, for an application that never ran its loop, as it is destroyed.
        if (QCoreApplication *application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, &settleDecodes);
        qAddPostRoutine(&settleDecodes);
        return threads;
    }();
    return *decoding;
}

bool isPhotoType(const QString &path)
{
    static const QStringList photoTypes{QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("tiff"),
                                        QStringLiteral("tif"),  QStringLiteral("gif"),  QStringLiteral("webp"),
                                        QStringLiteral("bmp")};
    return photoTypes.contains(QFileInfo(path).suffix().toLower());
}

bool isPdf(const QString &path)
{
    return QFileInfo(path).suffix().compare(u"pdf", Qt::CaseInsensitive) == 0;
}

std::optional<QImage> decodePicture(const QString &path, int maxPixel)
{
    // Only the regular file at the path itself: a link swapped in could name any file, and a
    // pipe would hold the decoder for ever.
    const std::unique_ptr<QFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > ImageFile::maximumPixels)
        return std::nullopt;
    // The longest side is the same before and after turning upright. JPEG decodes at a
    // smaller size by itself; the other readers scale after a whole decode anyway, more
    // slowly than a smooth scale of the decoded picture (PNG takes half as long again).
    const QSize target = scaledToFit(size, maxPixel);
    const bool decodesSmaller = reader.format() == "jpeg";
    if (decodesSmaller)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    if (!decodesSmaller && std::max(image.width(), image.height()) > maxPixel)
        image = image.scaled(scaledToFit(image.size(), maxPixel), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QList<QImage> pdfPages(const QString &path, int maxPixel, int count)
{
    QList<QImage> pages;
    const std::optional<PdfDocument> document = PdfDocument::open(path);
    if (!document)
        return pages;
    for (int index = 0; index < std::min(count, document->pageCount()); ++index) {
        const std::optional<QSizeF> points = document->pageSize(index);
        if (!points || points->isEmpty())
            break;
        const QSize pixels = scaledToFit((*points * 100).toSize(), maxPixel);
        QImage page = document->renderPage(index, pixels);
        if (page.isNull())
            break;
        pages.append(page);
    }
    return pages;
}

std::optional<QImage> pdfFirstPage(const QString &path, int maxPixel)
{
    const QList<QImage> pages = pdfPages(path, maxPixel, 1);
    if (pages.isEmpty())
        return std::nullopt;
    return pages.first();
}

std::optional<QImage> desktopThumbnail(const QString &path, int maxPixel, bool covering)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    const QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + ".png";
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails/";
    const QString modified = QString::number(info.lastModified().toSecsSinceEpoch());

    static const struct {
        const char *folder;
        int size;
    } sizes[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    // A size a few pixels short of the request looks the same once drawn.
    const int enough = maxPixel - maxPixel / 32;
    // The smallest that covers the request first, then (unless it must cover) the larger
    // ones' opposite: the smaller, largest first.
    QList<const char *> order;
    for (const auto &entry : sizes) {
        if (entry.size >= enough)
            order.append(entry.folder);
    }
    if (!covering) {
        for (auto entry = std::rbegin(sizes); entry != std::rend(sizes); ++entry) {
            if (entry->size < enough)
                order.append(entry->folder);
        }
    }
    for (const char *folder : order) {
        // The reader parses "Thumb::…" keys only with the picture itself; thumbnails are small.
        QImageReader reader(root + QString::fromLatin1(folder) + u'/' + name, "png");
        if (!reader.size().isValid() || reader.size().width() > 4096 || reader.size().height() > 4096)
            continue;
        QImage image;
        if (!reader.read(&image) || image.isNull() || image.text(QStringLiteral("Thumb::MTime")) != modified
            || image.text(QStringLiteral("Thumb::URI")).toUtf8() != uri)
            continue;
        if (std::max(image.width(), image.height()) > maxPixel)
            image = image.scaled(scaledToFit(image.size(), maxPixel), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    return std::nullopt;
}

QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("missing");
    return QString::number(info.size()) + u'@' + QString::number(info.lastModified().toMSecsSinceEpoch());
}

}
