#pragma once

// What the library holds of each live record's file, for the engine to tell a file it knows
// from new content at a known path (a download renamed over its empty placeholder, a file
// written again in place). Reads and writes go through the library's one connection, on the
// caller's thread.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

class HalvernDatabase;

namespace KnownFiles {

// The content a live record describes.
struct Content
{
    qint64 id = 0;
    QUuid uuid;
    qint64 size = 0;
    QDateTime modifiedAt; // the file's modification time when it was read
    QString hash; // SHA-256, 64 lower-case hex digits

    bool operator==(const Content &) const = default;
};

// The newest live record of each of the paths that has one.
QHash<QString, Content> liveContents(const HalvernDatabase &library, const QStringList &paths);

// Removes the record, its full-text entry and its document facts: its file now holds other
// content, which is read as a record of its own.
void forget(HalvernDatabase &library, const Content &record);

} // namespace KnownFiles
