/*
 * Turns a path into an upright image, a pixel size or a reason for failure, trying Qt's reader
 * first and libheif only when Qt does not recognise the content. The reading calls both go through
 * one decoding routine, with or without a bound on the longer side. Each step opens the path anew
 * through RegularFile, so a HEIF picture is opened once for Qt, once to check its type and once to
 * load it. The one shared state is Qt's process-wide allocation limit, which has to be raised
 * before an image is decoded.
 */
#include "HalvernCore/Platform/ImageFile.h"

#include "HalvernCore/Platform/RegularFile.h"

#include <QFile>
#include <QImageReader>

#include <libheif/heif.h>

#include <memory>
#include <mutex>

namespace ImageFile {

namespace {

// Far above any camera's picture; the file is read whole into memory to be decoded.
constexpr qint64 maximumHeifBytes = qint64(256) * 1024 * 1024;

bool fitsInMemory(const QSize &size)
{
    // Widened before multiplying, because 50,000 × 50,000 is 2.5 billion and would overflow an
    // int. The cap itself still fits: 10,000 × 10,000 passes.
    return qint64(size.width()) * size.height() <= maximumPixels;
}

// HEIC and HEIF files are told by their leading "ftyp" box, whatever their name.
bool isHeif(const QString &filePath)
{
    const std::unique_ptr<QFile> file = RegularFile::open(filePath);
    if (!file)
        return false;
    // A shorter file just gives fewer bytes. Only a definite yes counts below, so a HEIF brand
    // that libheif knows but cannot decode is answered with false.
    const QByteArray head = file->read(12);
    const auto answer = heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()));
    return answer == heif_filetype_yes_supported;
}

// One deleter with an overload for each libheif type, so that every early return below releases
// what was acquired so far.
struct HeifDeleters
{
    void operator()(heif_context *context) const { heif_context_free(context); }
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image *image) const { heif_image_release(image); }
};
using HeifContext = std::unique_ptr<heif_context, HeifDeleters>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifDeleters>;
using HeifImage = std::unique_ptr<heif_image, HeifDeleters>;

struct HeifFile
{
    // Members are destroyed in reverse order, so the handle declared after the context is released
    // before it.
    HeifContext context;
    HeifHandle primary;
};

std::optional<HeifFile> openHeif(const QString &filePath)
{
    // Read through the checked descriptor, not by name: libheif would follow a link or wait
    // on a pipe put in the file's place.
    const std::unique_ptr<QFile> file = RegularFile::open(filePath);
    if (!file || file->size() > maximumHeifBytes)
        return std::nullopt;
    // libheif makes its own copy of this memory while reading, so the context may outlive the
    // array.
    const QByteArray bytes = file->readAll();
    HeifContext context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    if (heif_context_read_from_memory(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok || !handle)
        return std::nullopt;
    return HeifFile{std::move(context), HeifHandle(handle)};
}

// The handle's size is the one after the file's rotation and mirroring.
QSize heifSize(const HeifFile &file)
{
    return {heif_image_handle_get_width(file.primary.get()), heif_image_handle_get_height(file.primary.get())};
}

std::optional<QImage> readHeif(const QString &filePath)
{
    const auto file = openHeif(filePath);
    if (!file)
        return std::nullopt;
    const QSize size = heifSize(*file);
    // Checked on the handle, before the decoder allocates the full picture.
    if (size.isEmpty() || !fitsInMemory(size))
        return std::nullopt;
    heif_image *decoded = nullptr;
    if (heif_decode_image(file->primary.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code
        != heif_error_Ok)
        return std::nullopt;
    const HeifImage image(decoded);
    // A row may be padded beyond width × 4 bytes, so the stride has to go along to QImage.
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        return std::nullopt;
    // The plane belongs to libheif's image: copy it before that is released.
    return QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
}

QSize fitted(const QSize &size, int longestSide)
{
    if (size.width() <= longestSide && size.height() <= longestSide)
        return size;
    // Integer scaling can round the short side down to nothing: 10,000 × 3 fitted to 1,000 gives
    // 1,000 × 0, which is raised to 1,000 × 1. An ordinary 4,000 × 3,000 gives 1,000 × 750.
    return size.scaled(longestSide, longestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Qt refuses to allocate images over 128 MB by default, a quarter of what the cap allows:
// a scan of A4 at 600 dots per inch (35 megapixels) would be refused unread.
void allowImagesUpToTheCap()
{
    static std::once_flag once;
    // The limit is in whole megabytes at four bytes a pixel: 400,000,000 bytes come to 381 after
    // the division, and the one added keeps the rounding from cutting below the cap.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(maximumPixels * 4 / (1024 * 1024)) + 1); });
}

std::optional<QImage> decode(const QString &filePath, std::optional<int> longestSide)
{
    allowImagesUpToTheCap();
    const std::unique_ptr<QFile> file = RegularFile::open(filePath);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    // A file named .png that holds a JPEG is still read; the content decides.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        if (!isHeif(filePath))
            return std::nullopt;
        auto image = readHeif(filePath);
        if (image && longestSide) {
            // HEIF is decoded at full size and shrunk afterwards. The target already has the
            // picture's proportions, so the aspect can be ignored when scaling.
            const QSize target = fitted(image->size(), *longestSide);
            if (target != image->size())
                image = image->scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        return image;
    }
    const QSize size = reader.size();
    if (size.isValid() && !fitsInMemory(size))
        return std::nullopt;
    if (longestSide && size.isValid()) {
        // This size is the stored one, before the orientation is applied. The bound is the same
        // for both sides, so a quarter turn afterwards still fits.
        const QSize target = fitted(size, *longestSide);
        if (target != size)
            reader.setScaledSize(target);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    // A header without a size is scaled after decoding instead.
    if (longestSide) {
        // An image the reader has already scaled fits the bound and is left as it is.
        const QSize target = fitted(image.size(), *longestSide);
        if (target != image.size())
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}

std::optional<QImage> read(const QString &filePath)
{
    return decode(filePath, std::nullopt);
}

std::optional<QImage> readScaled(const QString &filePath, int longestSide)
{
    // Zero or a negative side counts as one pixel.
    return decode(filePath, std::max(1, longestSide));
}

QString failureReason(const QString &filePath)
{
    // Goes through the same checks as decoding, in the same order, and decodes the whole picture
    // again if they pass; an empty string means that this time it worked. It is meant for a file
    // that read() has refused: HEIF content gets its reason without another attempt.
    allowImagesUpToTheCap();
    const std::unique_ptr<QFile> file = RegularFile::open(filePath);
    if (!file)
        return QStringLiteral("the file is missing, unreadable or no regular file");
    QImageReader reader(file.get());
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return isHeif(filePath) ? QStringLiteral("the HEIF picture could not be decoded")
                                : QStringLiteral("the file holds no picture that can be read");
    const QSize size = reader.size();
    if (size.isValid() && !fitsInMemory(size))
        return QStringLiteral("the picture has %1 megapixels, more than the %2 that are read")
            .arg(double(size.width()) * size.height() / 1e6, 0, 'f', 1)
            .arg(maximumPixels / 1'000'000);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return QStringLiteral("the picture could not be decoded: %1").arg(reader.errorString());
    return {};
}

std::optional<QSize> pixelSize(const QString &filePath)
{
    const std::unique_ptr<QFile> file = RegularFile::open(filePath);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    reader.setDecideFormatFromContent(true);
    if (reader.canRead()) {
        const QSize size = reader.size();
        if (size.isValid())
            return size;
        // A picture Qt recognises but whose header gives no size yields none; it is not decoded to
        // find out.
        return std::nullopt;
    }
    if (!isHeif(filePath))
        return std::nullopt;
    const auto heif = openHeif(filePath);
    if (!heif)
        return std::nullopt;
    const QSize size = heifSize(*heif);
    if (size.isEmpty())
        return std::nullopt;
    return size;
}

}
