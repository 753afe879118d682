#pragma once

// The page-shaped previews of any file, for document rows, the inspector and the sheets:
// a picture decoded at the size it is shown, a PDF's first page, the desktop's own
// thumbnail, or, as the last resort, the file's icon. One process-wide instance; requests
// start on the UI thread, decode on the preview pool and never fail. Every result is kept
// in memory (1,500 entries, 32 MB of pixels) for the life of the process. A lookup asks the
// file system nothing for a path it never drew (see FileStamps).

#include "HalvernApp/Previews/FileStamps.h"
#include "HalvernApp/Previews/ImageMemoryCache.h"
#include "HalvernApp/Previews/PreviewImage.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class Thumbs
{
public:
    static Thumbs &shared();
    explicit Thumbs(qint64 stampsFreshMilliseconds = 2'000);

    // The preview of a file for a card of width × height points. A null image only when
    // the token dropped the request before its decode started (nothing is cached then).
    QCoro::Task<PreviewImage> image(QString path, qreal width, qreal height, PreviewRequestToken token = {});
    // The cached preview for that path and width, without any work; UI thread.
    std::optional<PreviewImage> cached(const QString &path, qreal width);

    // "path#width#size@mtime": the height is not part of it, the width is truncated.
    static QString cacheKey(const QString &path, qreal width);
    static QString cacheKey(const QString &path, qreal width, const QString &stamp);
    // The scale of the screen, read on the UI thread; 2 without a screen.
    static qreal screenScale();
    // The file's icon from the icon theme (else our document symbol), drawn at maxPixel on
    // the UI thread, where icons live; files with the same icon share one picture of it.
    static QImage iconImage(const QString &path, int maxPixel);

    ImageMemoryCache &memory() { return m_cache; }

private:
    ImageMemoryCache m_cache;
    FileStamps m_stamps;
};
