#include "PdfDocument.h"

#include <poppler-qt6.h>

#include <mutex>

namespace {

// poppler reports every damaged file it meets on stderr through qDebug; a reader that is
// handed broken downloads all day turns that into noise, and callers see the failure anyway.
void silencePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, {}); });
}

}

std::optional<PdfDocument> PdfDocument::open(const QString &path)
{
    silencePoppler();
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked())
        return std::nullopt;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return PdfDocument(std::move(document));
}

PdfDocument::PdfDocument(std::unique_ptr<Poppler::Document> document)
    : m_document(std::move(document))
{
}

PdfDocument::PdfDocument(PdfDocument &&) noexcept = default;
PdfDocument &PdfDocument::operator=(PdfDocument &&) noexcept = default;
PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const
{
    return m_document->numPages();
}

QString PdfDocument::pageText(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    return page ? page->text(QRectF()) : QString();
}

std::optional<QSizeF> PdfDocument::pageSize(int index) const
{
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return std::nullopt;
    return page->pageSizeF();
}

QImage PdfDocument::renderPage(int index, QSize pixelSize) const
{
    const std::optional<QSizeF> size = pageSize(index);
    if (!size || size->isEmpty() || pixelSize.isEmpty())
        return {};
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    // poppler draws at a resolution in dots per inch; a point is 1/72 inch.
    const double horizontalResolution = 72.0 * pixelSize.width() / size->width();
    const double verticalResolution = 72.0 * pixelSize.height() / size->height();
    return page->renderToImage(horizontalResolution, verticalResolution, 0, 0, pixelSize.width(),
        pixelSize.height());
}
