#pragma once

// A least-recently-used cache of decoded pictures with two limits: a number of entries and
// a budget of decoded bytes, whichever is reached first. The budget counts pixel memory:
// one picture kept under many keys (the same icon standing in for many files) counts once.
// Safe on any thread.

#include "HalvernApp/Previews/PreviewImage.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

class ImageMemoryCache
{
public:
    ImageMemoryCache(qsizetype maximumCount, qint64 maximumBytes);

    // A hit makes the entry the most recently used.
    std::optional<PreviewImage> find(const QString &key);
    // Replaces an entry of the same key, then evicts the least recently used entries until
    // both limits hold. A picture larger than the whole budget is not kept.
    void insert(const QString &key, const PreviewImage &image);

    qsizetype count() const;
    qint64 bytes() const;
    qsizetype maximumCount() const { return m_maximumCount; }
    qint64 maximumBytes() const { return m_maximumBytes; }

private:
    struct Entry
    {
        QString key;
        PreviewImage image;
        qint64 bytes;
        qint64 pixels; // the picture's QImage::cacheKey(): entries sharing it share memory
    };

    void removeLocked(std::list<Entry>::iterator entry);

    const qsizetype m_maximumCount;
    const qint64 m_maximumBytes;
    mutable QMutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_byKey;
    QHash<qint64, qsizetype> m_holders; // entries per picture
    qint64 m_bytes = 0;
};
