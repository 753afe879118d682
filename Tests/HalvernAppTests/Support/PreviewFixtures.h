#pragma once

// Files for the preview tests, made in the test: pictures, a PDF with text, a damaged
// picture and a picture whose header claims more pixels than the app holds.

#include "DemoLibraryFiles.h"
#include "Previews/PictureDecoding.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QString>

#include <functional>

namespace PreviewFixtures {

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
