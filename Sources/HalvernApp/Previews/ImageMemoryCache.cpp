/*
 * Keeps pictures in a list ordered by use, a hash from key to list position, and a count of
 * entries per picture so that shared pixels are charged once. One mutex guards them and the byte
 * total; removeLocked expects it to be held already.
 */
#include "HalvernApp/Previews/ImageMemoryCache.h"

ImageMemoryCache::ImageMemoryCache(qsizetype maximumCount, qint64 maximumBytes)
    : m_maximumCount(maximumCount)
    , m_maximumBytes(maximumBytes)
{
}

std::optional<PreviewImage> ImageMemoryCache::find(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_byKey.constFind(key);
    if (found == m_byKey.constEnd())
        return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator stored in m_byKey stays valid.
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return m_entries.front().image;
}

void ImageMemoryCache::insert(const QString &key, const PreviewImage &image)
{
    const qint64 bytes = image.image.sizeInBytes();
    QMutexLocker lock(&m_mutex);
    // Dropped before the size check, so a replacement too large to keep still removes the old
    // picture.
    if (const auto found = m_byKey.constFind(key); found != m_byKey.constEnd())
        removeLocked(*found);
    if (bytes > m_maximumBytes)
        return;
    const qint64 pixels = image.image.cacheKey();
    m_entries.push_front(Entry{key, image, bytes, pixels});
    m_byKey.insert(key, m_entries.begin());
    if (m_holders[pixels]++ == 0)
        m_bytes += bytes;
    // Evicting an entry whose picture others still hold frees no bytes, so the loop may go on
    // through several.
    while (m_entries.size() > size_t(m_maximumCount) || m_bytes > m_maximumBytes)
        removeLocked(std::prev(m_entries.end()));
}

qsizetype ImageMemoryCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return qsizetype(m_entries.size());
}

qint64 ImageMemoryCache::bytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

void ImageMemoryCache::removeLocked(std::list<Entry>::iterator entry)
{
    const auto holders = m_holders.find(entry->pixels);
    if (--*holders == 0) {
        m_holders.erase(holders);
        m_bytes -= entry->bytes;
    }
    m_byKey.remove(entry->key);
    m_entries.erase(entry);
}
