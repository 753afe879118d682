#pragma once

// A PDF file opened for reading: its pages, their text, their size and a picture of each.
// It stands in for the platform's PDF kit and wraps poppler, whose types stay in the
// source file. One document is used by one thread at a time; it may move between threads.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace Poppler {
class Document;
}

class PdfDocument
{
public:
    // The document at a path; empty when the file is missing, damaged, not a PDF or locked
    // with a password.
    static std::optional<PdfDocument> open(const QString &path);

    PdfDocument(PdfDocument &&) noexcept;
    PdfDocument &operator=(PdfDocument &&) noexcept;
    ~PdfDocument();

    int pageCount() const;
    // The text of a page in reading order; empty when the page does not exist or holds no
    // text layer.
    QString pageText(int index) const;
    // The page's bounds in points (1/72 inch), as it is shown; empty when the page does not
    // exist.
    std::optional<QSizeF> pageSize(int index) const;
    // The page drawn onto a picture of the given size in pixels; a null image when the page
    // does not exist or cannot be drawn.
    QImage renderPage(int index, QSize pixelSize) const;

private:
    explicit PdfDocument(std::unique_ptr<Poppler::Document> document);

    std::unique_ptr<Poppler::Document> m_document;
};
