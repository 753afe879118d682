#pragma once

// The stamps (size and modification time) the preview caches keyed their entries by, kept on
// the UI thread so a paint can look an entry up without asking the file system: a stat of a
// file whose inode is not in memory waits on the disk, and a grid asks for every tile in view
// each frame. A path never remembered has nothing in the caches under any stamp, so it needs
// no stat either. A stamp read a while ago is read again before it is trusted, so a new file
// at a reused path is noticed.

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <optional>

class FileStamps
{
public:
    static constexpr qsizetype capacity = 4'096;

    explicit FileStamps(qint64 freshMilliseconds = 2'000);

    // The path's stamp for a lookup: none when the path was never remembered; the one
    // remembered while fresh; else read again now (and remembered).
    std::optional<QString> forLookup(const QString &path);
    bool knows(const QString &path) const { return m_entries.contains(path); }
    void remember(const QString &path, const QString &stamp);

private:
    struct Entry
    {
        QString stamp;
        qint64 readAt = 0;
    };

    const qint64 m_freshMilliseconds;
    QHash<QString, Entry> m_entries;
    QElapsedTimer m_clock;
};
