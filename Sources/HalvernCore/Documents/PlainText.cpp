#include "PlainText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace PlainText {

namespace {

// Length of the UTF-8 sequence a lead byte opens; 0 for a continuation byte.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return lead >= 0xC0 ? 1 : 0; // an invalid lead byte stands alone and fails decoding
}

// The bytes without a multi-byte sequence that the end of the prefix cut short.
QByteArrayView withoutCutSequence(QByteArrayView bytes)
{
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        const int length = sequenceLength(byte);
        if (length == 0)
            continue;
        return length > back ? bytes.first(bytes.size() - back) : bytes;
    }
    return bytes;
}

}

std::optional<Prefix> readPrefix(const QString &path, qint64 byteLimit)
{
    // Opening a pipe or a device would block or never end.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Prefix prefix;
    prefix.bytes = file.read(byteLimit);
    if (prefix.bytes.isNull() && file.error() != QFileDevice::NoError)
        return std::nullopt;
    prefix.isWholeFile = file.atEnd();
    return prefix;
}

QString decodeUtf8OrLatin1(const Prefix &prefix)
{
    const QByteArrayView bytes = prefix.isWholeFile ? QByteArrayView(prefix.bytes)
                                                    : withoutCutSequence(prefix.bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(prefix.bytes);
}

}
