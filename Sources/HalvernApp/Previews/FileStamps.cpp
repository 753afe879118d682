/*
 * Remembers each path's file stamp with the time it was read; a lookup that finds the stamp older
 * than the freshness limit reads the file's stamp again.
 */
#include "HalvernApp/Previews/FileStamps.h"

#include "HalvernApp/Previews/PictureDecoding.h"

FileStamps::FileStamps(qint64 freshMilliseconds)
    : m_freshMilliseconds(freshMilliseconds)
{
    // Ages are differences of this clock, so it must run before the first entry is made.
    m_clock.start();
}

std::optional<QString> FileStamps::forLookup(const QString &path)
{
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return std::nullopt;
    if (m_clock.elapsed() - found->readAt <= m_freshMilliseconds)
        return found->stamp;
    found->stamp = PictureDecoding::fileStamp(path);
    found->readAt = m_clock.elapsed();
    return found->stamp;
}

void FileStamps::remember(const QString &path, const QString &stamp)
{
    // Forgetting them all only costs the next lookups a trip to the decoding pool.
    if (m_entries.size() >= capacity && !m_entries.contains(path))
        m_entries.clear();
    m_entries.insert(path, Entry{stamp, m_clock.elapsed()});
}
