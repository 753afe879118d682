#include "HalvernCore/Documents/DocumentReader.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/HtmlText.h"
#include "HalvernCore/Documents/OfficeText.h"
#include "HalvernCore/Documents/PlainText.h"
#include "HalvernCore/Documents/RtfText.h"
#include "HalvernCore/Platform/PdfDocument.h"
#include "HalvernCore/Services/Screenshots/OCRService.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/FoldedText.h"
#include "HalvernCore/Support/Logging.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>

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
    return PlainText::decode(*prefix);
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

    return HtmlText::plainText(html);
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

// A text file that is really binary, or sparse, holds NUL and other control characters
// that only get in the way of every rule after reading; tabs and line breaks stay.
QString withoutControlCharacters(QString text)
{
    text.removeIf([](QChar character) {
        const char16_t unit = character.unicode();
        return unit < 0x20 && (unit < u'\t' || unit > u'\r');
    });
    return text;
}

struct TextLayer
{
    std::shared_ptr<PdfDocument> document; // null when the file is no readable PDF
    QString text;
    bool isCutShort = false; // a page passed the budget: what was read is all there is
};

TextLayer readTextLayer(const QString &path)
{
    std::optional<PdfDocument> opened = PdfDocument::open(path);
    if (!opened)
        return {};
    TextLayer layer{std::make_shared<PdfDocument>(std::move(*opened)), {}};
    PdfDocument::Budget budget;
    budget.deadline = std::chrono::steady_clock::now() + textLayerTimeBudget;
    const int pages = std::min(layer.document->pageCount(), textPageLimit);
    for (int index = 0; index < pages; ++index) {
        if (std::chrono::steady_clock::now() > budget.deadline) {
            qCWarning(lcDocuments, "A PDF's text layer took too long to read; pages from %d on are left out",
                index + 1);
            layer.isCutShort = true;
            break;
        }
        const std::optional<QString> pageText = layer.document->pageText(index, budget);
        if (!pageText) {
            // A page that took so much work is no scan; drawing it would cost as much again.
            qCWarning(lcDocuments, "Page %d of a PDF was too costly to read; it and the pages after it are left out",
                index + 1);
            layer.isCutShort = true;
            break;
        }
        if (!pageText->isEmpty()) {
            layer.text += *pageText;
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
    PdfDocument::Budget budget;
    budget.deadline = std::chrono::steady_clock::now() + pageDrawingTimeBudget;
    QImage picture
        = document.renderPage(index, QSize(qRound(size->width() * scale), qRound(size->height() * scale)), budget);
    if (picture.isNull())
        qCWarning(lcDocuments, "Page %d of a scanned PDF could not be drawn for recognition", index + 1);
    return picture;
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
    auto reading = readPDFWithSource(std::move(path), recognition);
    ReadText got = co_await std::move(reading);
    co_return std::move(got.text);
}

QCoro::Task<ReadText> readPDFWithSource(QString path, DocumentRecognition &recognition)
{
    using DocumentUnderstanding::TextSource;
    // g++ 12 destroys a lambda or task made inside a co_await expression twice: name it first.
    // A document whose text layer is enough is closed there too: Poppler's teardown is no
    // work for the main thread.
    auto readLayer = [path] {
        TextLayer layer = readTextLayer(path);
        const bool enough = layer.document
            && (layer.isCutShort || DocumentText::characterCount(layer.text.trimmed()) >= scanTextThreshold);
        if (enough)
            layer.document.reset();
        return std::pair{std::move(layer), enough};
    };
    auto readingLayer = runInBackground(std::move(readLayer));
    auto [layer, enough] = co_await std::move(readingLayer);
    if (enough)
        co_return ReadText{DocumentText::firstCharacters(layer.text, characterLimit), TextSource::typed};
    if (!layer.document)
        co_return ReadText{};

    // Next to no text layer (a scan, or only a page number): what recognition reads replaces it.
    const std::shared_ptr<PdfDocument> document = std::exchange(layer.document, nullptr);
    QString recognised;
    const int pages = std::min(document->pageCount(), recognisedPageLimit);
    for (int index = 0; index < pages; ++index) {
        auto draw = [document, index] { return drawPage(*document, index); };
        auto drawing = runInBackground(std::move(draw));
        const QImage picture = co_await std::move(drawing);
        if (picture.isNull())
            continue;
        try {
            auto recognise = recognition.recognizeImage(picture);
            const QString pageText = co_await std::move(recognise);
            recognised += pageText;
            recognised += u'\n';
        } catch (const std::exception &error) {
            // A page recognition cannot read is left out.
            qCWarning(lcDocuments, "Page %d of a scanned PDF could not be recognised: %s", index + 1, error.what());
        }
    }
    co_return ReadText{DocumentText::firstCharacters(recognised, characterLimit), TextSource::recognised};
}

namespace {

QCoro::Task<ReadText> readKind(QString path, FileKind kind, DocumentRecognition &recognition)
{
    switch (kind) {
    case FileKind::image:
        try {
            auto recognise = recognition.recognizeFile(path);
            QString text = co_await std::move(recognise);
            co_return ReadText{std::move(text), DocumentUnderstanding::TextSource::recognised};
        } catch (const OCRService::OCRError &error) {
            if (error.detail().isEmpty())
                qCWarning(lcDocuments, "An image could not be recognised: %s", error.what());
            else
                qCWarning(lcDocuments, "An image could not be recognised: %s: %s", error.what(),
                          qUtf8Printable(error.detail()));
            co_return ReadText{};
        } catch (const std::exception &error) {
            qCWarning(lcDocuments, "An image could not be recognised: %s", error.what());
            co_return ReadText{};
        }
    case FileKind::pdf: {
        const qint64 size = QFileInfo(path).size();
        if (size > pdfByteLimit) {
            qCWarning(lcDocuments, "A PDF of %lld MiB is larger than the %lld MiB that are read; it is left unread",
                      qlonglong(size / (1024 * 1024)), qlonglong(pdfByteLimit / (1024 * 1024)));
            co_return ReadText{};
        }
        auto reading = readPDFWithSource(path, recognition);
        co_return co_await std::move(reading);
    }
    case FileKind::text:
    case FileKind::spreadsheet: {
        auto readText = [path] { return readTextDocument(path); };
        auto reading = runInBackground(std::move(readText));
        QString text = co_await std::move(reading);
        co_return ReadText{std::move(text)};
    }
    case FileKind::presentation:
    case FileKind::audio:
    case FileKind::video:
    case FileKind::installer:
    case FileKind::archive:
    case FileKind::other:
        break;
    }
    co_return ReadText{};
}

}

QCoro::Task<QString> read(QString path, FileKind kind)
{
    return read(std::move(path), kind, DocumentRecognition::shared());
}

QCoro::Task<QString> read(QString path, FileKind kind, DocumentRecognition &recognition)
{
    auto reading = readWithSource(std::move(path), kind, recognition);
    ReadText got = co_await std::move(reading);
    co_return std::move(got.text);
}

QCoro::Task<ReadText> readWithSource(QString path, FileKind kind)
{
    return readWithSource(std::move(path), kind, DocumentRecognition::shared());
}

QCoro::Task<ReadText> readWithSource(QString path, FileKind kind, DocumentRecognition &recognition)
{
    // Reading never fails: whatever goes wrong below (a reader's own error, memory running
    // out on a hostile file) gives an empty text and one line saying why, without the
    // file's name, which can say as much as its contents.
    try {
        auto reading = readKind(std::move(path), kind, recognition);
        ReadText read = co_await std::move(reading);
        // In the form the library keeps: the name proposed from it, its stored text and a
        // search all see "office" where the page printed "Oﬃce".
        read.text = FoldedText::folded(read.text);
        // Folding can lengthen a text ("ﬃ" is three letters): the cut holds after it too.
        if (kind != FileKind::image)
            read.text = DocumentText::firstCharacters(read.text, characterLimit);
        co_return read;
    } catch (const std::exception &error) {
        qCWarning(lcDocuments, "A document could not be read: %s", error.what());
    } catch (...) {
        qCWarning(lcDocuments, "A document could not be read: an unknown failure");
    }
    co_return ReadText{};
}

QString readTextDocument(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    const std::optional<QString> text
        = plainTextExtensions.contains(extension) ? plainText(path) : richText(path);
    return DocumentText::firstCharacters(withoutControlCharacters(text.value_or(QString())), characterLimit);
}

}
