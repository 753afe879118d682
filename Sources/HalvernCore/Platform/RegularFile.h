#pragma once

// Opening a person's file for reading without trusting what its name says it is. A FIFO,
// socket or device can sit behind any name (a download, a link into /dev): opening one
// would block for ever or read without end, so only regular files are opened.

#include <QFile>
#include <QString>

#include <memory>

namespace RegularFile {

// The file opened read-only, links resolved; null when it is missing, unreadable or not a
// regular file. The check is made on the opened descriptor, so the file cannot be swapped
// for a pipe between the check and the read.
std::unique_ptr<QFile> open(const QString &path);

} // namespace RegularFile
