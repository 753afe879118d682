#pragma once

// Documents made on the spot for the reading tests: PDFs with a real text layer, PDFs whose
// pages are only pictures of text (scans), and zip archives such as office documents.

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <sys/resource.h>

#include <utility>

namespace DocumentFixtures {

inline constexpr QSizeF letterPage{612, 792};

// A PDF with one page per text, each drawn as a text layer and wrapped to the page.
inline void writeTextPdf(const QString &path, const QStringList &pageTexts, QSizeF pageSize = letterPage)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(pageSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.setFont(QFont("DejaVu Sans", 7));
    for (qsizetype page = 0; page < pageTexts.size(); ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QRectF(20, 20, pageSize.width() - 40, pageSize.height() - 40), Qt::TextWordWrap,
            pageTexts[page]);
    }
}

// A PDF whose pages hold only a picture of their text, as a scanner makes them.
inline void writeScannedPdf(const QString &path, const QStringList &pageTexts, QSizeF pageSize = letterPage)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(pageSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (qsizetype page = 0; page < pageTexts.size(); ++page) {
        if (page > 0)
            writer.newPage();
        QImage scan(qRound(pageSize.width() * 2), qRound(pageSize.height() * 2), QImage::Format_RGB32);
        scan.fill(Qt::white);
        QPainter scanPainter(&scan);
        scanPainter.setPen(Qt::black);
        scanPainter.setFont(QFont("DejaVu Sans", 36));
        scanPainter.drawText(QRectF(60, 60, scan.width() - 120, scan.height() - 120), Qt::TextWordWrap,
            pageTexts[page]);
        scanPainter.end();
        painter.drawImage(QRectF(QPointF(0, 0), pageSize), scan);
    }
}

// A zip archive holding the given entries, in order.
inline void writeZip(const QString &path, const QList<std::pair<QString, QByteArray>> &entries)
{
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    for (const auto &[name, contents] : entries) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        file.write(contents);
        file.close();
    }
    zip.close();
}

// The share of dark pixels in a picture.
inline double darkShare(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    qsizetype dark = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            dark += line[x] < 128;
    }
    return grey.isNull() ? 0.0 : double(dark) / (double(grey.width()) * grey.height());
}

// The most memory this process has held so far, in bytes.
inline qint64 peakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

}
