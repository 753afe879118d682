#pragma once

// A PDF file opened for reading: its pages, their text, their size and a picture of each.
// It stands in for the platform's PDF kit and wraps poppler, whose types stay in the
// source file. One document is used by one thread at a time; it may move between threads.
// Only regular files are opened, and the work on each page is bounded by a budget. Page
// objects live only inside the call that reads them; a document let go of on the UI thread
// that was read elsewhere is closed on a worker, since poppler's teardown can take a frame.

#include <QFile>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace Poppler {
class Document;
}

class PdfDocument
{
public:
    // The document at a path; empty when the file is missing, damaged, not a PDF or locked
    // with a password.
    static std::optional<PdfDocument> open(const QString &path);

    // The most the work on one page may take: reading or drawing it is given up once it runs
    // past the deadline or grows the process by more than the memory allowance. A hostile
    // page (a content stream that saves the graphics state millions of times, a few kilobytes
    // compressed) would otherwise hold a thread for minutes and take gigabytes.
    struct Budget
    {
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
        qint64 memoryAllowance = 256 * 1024 * 1024; // bytes
    };

    PdfDocument(PdfDocument &&) noexcept;
    PdfDocument &operator=(PdfDocument &&) noexcept;
    ~PdfDocument();

    int pageCount() const;
    // The text of a page, row by row as it is printed (see PageRows); empty when the page does not exist or holds no
    // text layer, none when reading it passed the budget.
    std::optional<QString> pageText(int index) const { return pageText(index, Budget()); }
    std::optional<QString> pageText(int index, const Budget &budget) const;
    // The page's bounds in points (1/72 inch), as it is shown; empty when the page does not
    // exist.
    std::optional<QSizeF> pageSize(int index) const;
    // The page drawn onto a picture of the given size in pixels; a null image when the page
    // does not exist, cannot be drawn or passes the budget.
    QImage renderPage(int index, QSize pixelSize) const { return renderPage(index, pixelSize, Budget()); }
    QImage renderPage(int index, QSize pixelSize, const Budget &budget) const;

    // Calls observer with the thread each document is closed on, as it closes (diagnostics
    // and tests); an empty function stops it.
    static void setClosingObserver(std::function<void(QThread *)> observer);

private:
    PdfDocument(std::unique_ptr<QFile> file, std::unique_ptr<Poppler::Document> document);
    void noteReader() const;

    // poppler reads from the file for as long as the document lives: the document is
    // declared last so that it is destroyed first.
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<Poppler::Document> m_document;
    mutable QThread *m_reader = nullptr; // the thread that last read it
};
