#include "DocumentReader.h"

#include "Documents/DocumentText.h"
#include "Documents/OfficeText.h"
#include "Documents/PlainText.h"
#include "Documents/RtfText.h"
#include "Platform/PdfDocument.h"
#include "Support/Background.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace DocumentReader {

namespace {

constexpr double renderLongestSide = 2200.0;
constexpr double maximumRenderScale = 2.5;

enum class Format { Plain, Rtf, Html, Docx, Odt, Unreadable };

// Read as plain text whatever they hold.
const QStringList plainTextExtensions = {"txt", "md", "markdown", "csv", "tsv", "eml"};

struct FormatByExtension
{
    QString extension;
    Format format;
};

const FormatByExtension formatsByExtension[] = {
    {"rtf", Format::Rtf},
    {"html", Format::Html},
    {"htm", Format::Html},
    {"docx", Format::Docx},
    {"odt", Format::Odt},
};

struct FormatByMimeType
{
    QString mimeType;
    Format format;
};

// For other names, what the file holds decides; the first type the file's type is or
// inherits wins, so the plain-text catch-all comes last.
const FormatByMimeType formatsByMimeType[] = {
    {"application/rtf", Format::Rtf},
    {"text/html", Format::Html},
    {"application/xhtml+xml", Format::Html},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", Format::Docx},
    {"application/vnd.oasis.opendocument.text", Format::Odt},
    {"text/plain", Format::Plain},
};

Format formatOf(const QString &path, const QString &extension)
{
    for (const FormatByExtension &entry : formatsByExtension) {
        if (entry.extension == extension)
            return entry.format;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const FormatByMimeType &entry : formatsByMimeType) {
        if (type.inherits(entry.mimeType))
            return entry.format;
    }
    return Format::Unreadable;
}

std::optional<QString> plainText(const QString &path)
{
    const std::optional<PlainText::Prefix> prefix = PlainText::readPrefix(path, plainTextByteLimit);
    if (!prefix)
        return std::nullopt;
    return PlainText::decodeUtf8OrLatin1(*prefix);
}

std::optional<QString> rtfText(const QString &path)
{
    const std::optional<PlainText::Prefix> prefix = PlainText::readPrefix(path, richTextByteLimit);
    if (!prefix)
        return std::nullopt;
    return RtfText::plainText(prefix->bytes);
}

std::optional<QString> htmlText(const QString &path)
{
    const std::optional<PlainText::Prefix> prefix = PlainText::readPrefix(path, richTextByteLimit);
    if (!prefix)
        return std::nullopt;
    // The page's own charset (a byte-order mark or a meta tag) first, then UTF-8, then Latin-1.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(prefix->bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    QString html = decoder.decode(prefix->bytes);
    if (decoder.hasError())
        html = QString::fromLatin1(prefix->bytes);

    QTextDocument document;
    document.setHtml(html);
    QString text = document.toPlainText();
    // Pictures stand in the text as object replacement characters.
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

std::optional<QString> richText(const QString &path)
{
    const QFileInfo info(path);
    const QString extension = info.suffix().toLower();
    // A rich-text bundle is a folder holding the text as TXT.rtf beside its pictures.
    if (info.isDir())
        return extension == u"rtfd" ? rtfText(path + "/TXT.rtf") : std::nullopt;
    if (!info.isFile())
        return std::nullopt;
    switch (formatOf(path, extension)) {
    case Format::Plain:
        return plainText(path);
    case Format::Rtf:
        return rtfText(path);
    case Format::Html:
        return htmlText(path);
    case Format::Docx:
        return OfficeText::docxText(path, characterLimit);
    case Format::Odt:
        return OfficeText::odtText(path, characterLimit);
    case Format::Unreadable:
        break;
    }
    return std::nullopt;
}

struct TextLayer
{
    std::shared_ptr<PdfDocument> document; // null when the file is no readable PDF
    QString text;
};

TextLayer readTextLayer(const QString &path)
{
    std::optional<PdfDocument> opened = PdfDocument::open(path);
    if (!opened)
        return {};
    TextLayer layer{std::make_shared<PdfDocument>(std::move(*opened)), {}};
    const int pages = std::min(layer.document->pageCount(), textPageLimit);
    for (int index = 0; index < pages; ++index) {
        const QString pageText = layer.document->pageText(index);
        if (!pageText.isEmpty()) {
            layer.text += pageText;
            layer.text += u'\n';
        }
        // The page that passes the limit is kept whole; the cut comes at the end.
        if (DocumentText::characterCount(layer.text) > characterLimit)
            break;
    }
    return layer;
}

QImage drawPage(const PdfDocument &document, int index)
{
    const std::optional<QSizeF> size = document.pageSize(index);
    if (!size)
        return {};
    const double scale = renderScale(*size);
    return document.renderPage(index, QSize(qRound(size->width() * scale), qRound(size->height() * scale)));
}

}

double renderScale(QSizeF pageSize)
{
    const double longest = std::max(pageSize.width(), pageSize.height());
    if (longest <= 0)
        return maximumRenderScale;
    return std::min(renderLongestSide / longest, maximumRenderScale);
}

QCoro::Task<QString> readPDF(QString path, DocumentRecognition &recognition)
{
    // g++ 12 destroys a lambda made inside a co_await expression twice: name it first.
    auto readLayer = [path] { return readTextLayer(path); };
    const TextLayer layer = co_await runInBackground(std::move(readLayer));
    if (!layer.document)
        co_return QString();
    if (DocumentText::characterCount(layer.text.trimmed()) >= scanTextThreshold)
        co_return DocumentText::firstCharacters(layer.text, characterLimit);

    // Next to no text layer (a scan, or only a page number): what recognition reads replaces it.
    const std::shared_ptr<PdfDocument> document = layer.document;
    QString recognised;
    const int pages = std::min(document->pageCount(), recognisedPageLimit);
    for (int index = 0; index < pages; ++index) {
        auto draw = [document, index] { return drawPage(*document, index); };
        const QImage picture = co_await runInBackground(std::move(draw));
        if (picture.isNull())
            continue;
        try {
            const QString pageText = co_await recognition.recognizeImage(picture);
            recognised += pageText;
            recognised += u'\n';
        } catch (const std::exception &) {
            // A page recognition cannot read is left out.
        }
    }
    co_return DocumentText::firstCharacters(recognised, characterLimit);
}

QCoro::Task<QString> read(QString path, FileKind kind)
{
    return read(std::move(path), kind, DocumentRecognition::shared());
}

QCoro::Task<QString> read(QString path, FileKind kind, DocumentRecognition &recognition)
{
    switch (kind) {
    case FileKind::image:
        try {
            co_return co_await recognition.recognizeFile(path);
        } catch (const std::exception &) {
            co_return QString();
        }
    case FileKind::pdf:
        co_return co_await readPDF(path, recognition);
    case FileKind::text:
    case FileKind::spreadsheet: {
        auto readText = [path] { return readTextDocument(path); };
        co_return co_await runInBackground(std::move(readText));
    }
    case FileKind::presentation:
    case FileKind::audio:
    case FileKind::video:
    case FileKind::installer:
    case FileKind::archive:
    case FileKind::other:
        break;
    }
    co_return QString();
}

QString readTextDocument(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    const std::optional<QString> text
        = plainTextExtensions.contains(extension) ? plainText(path) : richText(path);
    return DocumentText::firstCharacters(text.value_or(QString()), characterLimit);
}

}
