#pragma once

// The pictures of files that previews and thumbnails show, and the memory cache that holds
// them for the life of the process.

#include <QImage>

#include <atomic>
#include <memory>

// A preview as drawn: the picture in device pixels, or the file's icon standing in for it.
struct PreviewImage
{
    QImage image;
    bool isIcon = false; // the icon fallback: drawn inset, without card, border or shadow

    bool isNull() const { return image.isNull(); }
};

// Set by a view that left the screen: its requests that have not started yet are dropped.
// Work already under way finishes and is cached.
using PreviewRequestToken = std::shared_ptr<std::atomic_bool>;

inline PreviewRequestToken makePreviewRequestToken()
{
    return std::make_shared<std::atomic_bool>(false);
}
