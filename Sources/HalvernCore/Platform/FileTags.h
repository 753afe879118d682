#pragma once

// A file's tags, as the desktop keeps them: the extended attribute "user.xdg.tags", a
// comma-separated UTF-8 list (the freedesktop convention Dolphin and Baloo read and write).
// A file system without user attributes simply holds no tags. Any thread may use it.

#include "HalvernCore/Platform/FileSystemCalls.h"

#include <QString>
#include <QStringList>

class FileTags
{
public:
    static inline const char attributeName[] = "user.xdg.tags";

    // Without calls of its own, FileSystemCalls::shared() is used.
    explicit FileTags(FileSystemCalls *calls = nullptr);

    static FileTags &shared();

    // The file's tags in their order; none where the file system keeps no user attributes.
    // Throws FileOperationError when the file cannot be read (a missing file).
    QStringList read(const QString &path) const;

    // Replaces the file's tags; an empty list removes the attribute. A tag that is empty or
    // holds "," cannot be written in this form and is left out. Returns false, writing
    // nothing, where the file system keeps no user attributes; throws FileOperationError for
    // any other failure.
    bool write(const QString &path, const QStringList &tags) const;

private:
    FileSystemCalls &calls() const;

    FileSystemCalls *m_calls;
};
