#include "Platform/ImageFile.h"

#include "Platform/RegularFile.h"

#include <QImageReader>

namespace ImageFile {

std::optional<QImage> read(const QString &filePath)
{
    const std::unique_ptr<QFile> file = RegularFile::open(filePath);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get());
    // A file named .png that holds a JPEG is still read; the content decides.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maximumPixels)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

}
