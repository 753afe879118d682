#pragma once

// Files for the preview tests, made in the test: pictures, a PDF with text, a damaged
// picture and a picture whose header claims more pixels than the app holds.

#include "DemoLibraryFiles.h"
#include "HalvernApp/Previews/PictureDecoding.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace PreviewFixtures {

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Qt's PNG writer folds "Thumb::URI" keys into its description text, so the chunks that
// other programs write are added by hand, right after the header chunk.
inline bool savePngWithText(const QImage &image, const QString &path, const QList<std::pair<QByteArray, QByteArray>> &texts)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "png"))
        return false;
    QByteArray chunks;
    for (const auto &[key, value] : texts) {
        const QByteArray body = QByteArray("tEXt") + key + '\0' + value;
        const quint32 length = quint32(body.size() - 4);
        const quint32 crc = crc32(body);
        for (int shift = 24; shift >= 0; shift -= 8)
            chunks.append(char(length >> shift));
        chunks.append(body);
        for (int shift = 24; shift >= 0; shift -= 8)
            chunks.append(char(crc >> shift));
    }
    png.insert(8 + 25, chunks); // signature, then the 25 bytes of the header chunk
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

// The desktop's thumbnail of a file, as a file manager writes it: in the folder of its size
// ("normal", "large", "x-large", "xx-large"), named by the MD5 of the file's URI, with the
// URI and the modification time given (the file's own by default).
inline bool writeDesktopThumbnail(const QString &file, const char *size, const QImage &image,
                                  std::optional<QByteArray> uri = std::nullopt,
                                  std::optional<QByteArray> modified = std::nullopt)
{
    const QByteArray ownUri = QUrl::fromLocalFile(file).toEncoded();
    const QString path = qEnvironmentVariable("XDG_CACHE_HOME") + "/thumbnails/" + QString::fromLatin1(size) + u'/'
        + QString::fromLatin1(QCryptographicHash::hash(ownUri, QCryptographicHash::Md5).toHex()) + ".png";
    QDir().mkpath(QFileInfo(path).absolutePath());
    return savePngWithText(
        image, path,
        {{"Thumb::URI", uri.value_or(ownUri)},
         {"Thumb::MTime", modified.value_or(QByteArray::number(QFileInfo(file).lastModified().toSecsSinceEpoch()))}});
}


inline QString picture(const QString &path, QSize size = QSize(400, 300), QColor colour = QColor(0x3366CC))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const char *format = path.endsWith(u".PNG") ? "png" : nullptr;
    if (!image.save(path, format))
        throw std::runtime_error("could not write " + path.toStdString());
    return path;
}

inline QString pdf(const QString &path)
{
    return DemoLibraryFiles::writePdf(path, QStringLiteral("Water bill"), {QStringLiteral("Amount due GBP 48.20")}, 2);
}

// The start of a real JPEG and then nothing.
inline QString damagedJpeg(const QString &path)
{
    picture(path, QSize(200, 200));
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    const QByteArray start = file.read(120);
    file.resize(0);
    file.seek(0);
    file.write(start);
    return path;
}

// A BMP header saying 30,000 × 30,000 pixels, with no pixels behind it.
inline QString hugeBitmap(const QString &path)
{
    QByteArray bytes;
    auto put = [&bytes](quint32 value, int size) {
        for (int index = 0; index < size; ++index)
            bytes.append(char((value >> (8 * index)) & 0xFF));
    };
    bytes.append("BM");
    put(54 + 64, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(30000, 4);
    put(30000, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(0, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    bytes.append(QByteArray(64, '\x7f'));
    return DemoLibraryFiles::writeBytes(path, bytes);
}

// Runs the event loop until the condition holds or five seconds pass.
inline bool waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        PictureDecoding::pool().waitForDone(10);
    }
    return condition();
}

// Lets every started decode finish and its result arrive.
inline void settle()
{
    for (int round = 0; round < 5; ++round) {
        PictureDecoding::pool().waitForDone();
        QApplication::processEvents();
    }
}

}
