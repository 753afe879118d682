#pragma once

// Small checks for the tests of operations on files: what a file holds, and which error a
// call ended with.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>

// The file's bytes; empty when it cannot be read.
inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The error of type Error the call ended with, or none when it did not throw.
template <typename Error> std::optional<Error> failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error;
    }
    return std::nullopt;
}
