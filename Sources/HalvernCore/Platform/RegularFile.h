#pragma once

// Opening a person's file for reading without trusting what its name says it is. A FIFO,
// socket or device can sit behind any name (a download, a link into /dev): opening one
// would block for ever or read without end, and a link swapped in for a file would read
// whatever it names. So only the regular file at the path itself is opened, never a link.

#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace RegularFile {

// The file opened read-only with O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC; null when it is
// missing, unreadable, a symbolic link or not a regular file. The check is made on the
// opened descriptor (fstat), so the file cannot be swapped for a pipe or a link between the
// check and the read: whatever is read through it is that one regular file.
std::unique_ptr<QFile> open(const QString &path);

// The path itself is a regular file now (never followed through a link).
bool isRegular(const QString &path);

// Why open() gives no file for the path, in words fit for a log: missing, a link, not a
// regular file, or the system's reason.
QString failureReason(const QString &path);

// Test seam: called with the path between the first look and the open, where another
// program may swap the file; none in the app.
void setAfterFirstLook(std::function<void(const QString &path)> hook);

} // namespace RegularFile
