/*
 * Reads a picture file and puts one QMimeData on the clipboard that carries both the pixels and
 * the file's URL, so a pasting program can take either form.
 */
#include "HalvernApp/Platform/Clipboard.h"

#include "HalvernCore/Platform/ImageFile.h"
#include "HalvernApp/Support/AppLogging.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

bool copyImage(const QString &path)
{
    const std::optional<QImage> image = ImageFile::read(path);
    if (!image || image->isNull()) {
        qCDebug(lcFileActions) << "Nothing copied: no picture could be read from" << path;
        return false;
    }
    auto *contents = new QMimeData;
    contents->setImageData(*image);
    contents->setUrls({QUrl::fromLocalFile(path)});
    // The clipboard takes ownership of contents, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(contents);
    return true;
}
