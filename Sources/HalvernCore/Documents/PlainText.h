#pragma once

// Reading a text file without trusting its size: only a bounded prefix is read, so a huge
// or endless file costs no more than a small one. Decoding follows the reader's rule:
// UTF-16 or UTF-32 when a byte-order mark says so, else UTF-8 when the bytes are valid
// UTF-8, ISO Latin-1 otherwise. Only regular files are read.

#include <QByteArray>
#include <QString>

#include <optional>

namespace PlainText {

struct Prefix
{
    QByteArray bytes;
    bool isWholeFile = true; // false when the file goes on past the bytes read
};

// At most byteLimit bytes from the start of a regular file; empty when it cannot be read
// (missing, a folder, a pipe or a device, no permission).
std::optional<Prefix> readPrefix(const QString &path, qint64 byteLimit);

// The bytes in the UTF-16 or UTF-32 form their byte-order mark names, else as UTF-8, or as
// ISO Latin-1 when they are not valid UTF-8. A sequence cut off by the end of a partial
// prefix is dropped rather than taken as invalid.
QString decode(const Prefix &prefix);

}
