#include "HalvernCore/Documents/PlainText.h"

#include "HalvernCore/Platform/RegularFile.h"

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

// UTF-16 or UTF-32 text, told by its byte-order mark. A prefix may end inside a code unit
// or between the halves of a surrogate pair; what is cut off is dropped.
QString decodeMarked(const Prefix &prefix, QStringConverter::Encoding encoding)
{
    const bool isUtf32 = encoding == QStringConverter::Utf32LE || encoding == QStringConverter::Utf32BE;
    const qsizetype unit = isUtf32 ? 4 : 2;
    QByteArrayView bytes(prefix.bytes);
    bytes = bytes.first(bytes.size() - bytes.size() % unit);
    // The decoder drops the mark itself.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!prefix.isWholeFile && !text.isEmpty()
        && (text.back().isHighSurrogate() || text.back() == QChar::ReplacementCharacter))
        text.chop(1);
    return text;
}

}

std::optional<Prefix> readPrefix(const QString &path, qint64 byteLimit)
{
    const std::unique_ptr<QFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    Prefix prefix;
    prefix.bytes = file->read(byteLimit);
    if (prefix.bytes.isNull() && file->error() != QFileDevice::NoError)
        return std::nullopt;
    prefix.isWholeFile = file->atEnd();
    return prefix;
}

QString decode(const Prefix &prefix)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(prefix.bytes);
        marked && *marked != QStringConverter::Utf8)
        return decodeMarked(prefix, *marked);
    const QByteArrayView bytes = prefix.isWholeFile ? QByteArrayView(prefix.bytes)
                                                    : withoutCutSequence(prefix.bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    return QString::fromLatin1(prefix.bytes);
}

}
