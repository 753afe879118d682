// Previews and thumbnails: the cost of each decode at the sizes the window shows, a cache
// hit, the UI thread's share of a request, and the memory both caches hold when full.
// Each figure is printed beside a baseline measured in the same run:
//   - a picture decode against decoding the whole picture without scaling it,
//   - a PDF first page against drawing the page at its full 72 dpi size,
//   - a cache hit against a plain QHash lookup of the same key,
//   - the UI thread's time per request against one stat() of the file,
//   - memory against the cache's own budget.
//
// Usage: thumbnail_bench [rounds]   (default 20)

#include "BenchTiming.h"
#include "DemoLibraryFiles.h"
#include "HalvernCore/Platform/PdfDocument.h"
#include "HalvernApp/Previews/PictureDecoding.h"
#include "HalvernApp/Previews/ThumbnailCache.h"
#include "HalvernApp/Previews/Thumbs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

void print(const char *figure, double value, const char *unit, const char *baseline, double baselineValue)
{
    std::printf("%-40s %10.3f %-3s baseline (%s) %10.3f %-3s ratio %.2f\n", figure, value, unit, baseline,
                baselineValue, unit, baselineValue > 0 ? value / baselineValue : 0.0);
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    QTemporaryDir folder;
    const QString png = DemoLibraryFiles::writePicture(folder.filePath("screen.png"), DemoLibraryFiles::Window::editor,
                                                       QStringLiteral("login.cpp"), QSize(2560, 1600));
    const QString pdf = DemoLibraryFiles::writePdf(folder.filePath("bill.pdf"), QStringLiteral("Water bill"),
                                                   {QStringLiteral("Amount due GBP 48.20")});

    for (int maxPixel : {520, 1000}) {
        const double decode = medianMilliseconds(rounds, [&] { PictureDecoding::decodePicture(png, maxPixel); });
        const double whole = medianMilliseconds(rounds, [&] { QImageReader(png).read(); });
        const QByteArray name = "2560x1600 PNG at " + QByteArray::number(maxPixel) + " px";
        print(name.constData(), decode, "ms", "decoding it whole, unscaled", whole);
    }

    for (QSize card : {QSize(30, 38), QSize(240, 310)}) {
        const int maxPixel = std::max(card.width(), card.height()) * 2;
        const double page = medianMilliseconds(rounds, [&] { PictureDecoding::pdfFirstPage(pdf, maxPixel); });
        const double full = medianMilliseconds(rounds, [&] {
            const std::optional<PdfDocument> document = PdfDocument::open(pdf);
            document->renderPage(0, document->pageSize(0)->toSize());
        });
        const QByteArray name = "PDF first page, " + QByteArray::number(card.width()) + "x"
            + QByteArray::number(card.height()) + " at scale 2";
        print(name.constData(), page, "ms", "page at 72 dpi", full);
    }

    Thumbs thumbs;
    // Loaded once, as a card would: a lookup then finds the file's stamp and its picture.
    (void)QCoro::waitFor(thumbs.image(png, 240, 150));
    if (!thumbs.cached(png, 240)) {
        std::fprintf(stderr, "the loaded preview is not in the cache\n");
        return 1;
    }
    constexpr int lookups = 10000;
    const double hit = medianMilliseconds(rounds, [&] {
                           for (int index = 0; index < lookups; ++index)
                               thumbs.cached(png, 240);
                       })
        / lookups;
    QHash<QString, QImage> plain{{Thumbs::cacheKey(png, 240), QImage(480, 300, QImage::Format_RGB32)}};
    const QString key = Thumbs::cacheKey(png, 240);
    const double plainHit = medianMilliseconds(rounds, [&] {
                                for (int index = 0; index < lookups; ++index)
                                    plain.value(key);
                            })
        / lookups;
    print("cache hit (goal under 0.05 ms)", hit, "ms", "QHash lookup of the key", plainHit);

    // The UI thread's part: everything up to handing the decode to the pool.
    std::vector<QCoro::Task<PreviewImage>> started;
    const double request = medianMilliseconds(rounds, [&] {
        for (int index = 0; index < 50; ++index)
            started.push_back(thumbs.image(png, 300 + index, 200));
    }) / 50;
    PictureDecoding::pool().waitForDone();
    app.processEvents();
    const double stat = medianMilliseconds(rounds, [&] {
        for (int index = 0; index < 50; ++index)
            QFileInfo(png).lastModified();
    }) / 50;
    print("UI thread per request (goal under 0.5 ms)", request, "ms", "one stat() of the file", stat);
    started.clear();

    Thumbs full;
    for (int index = 0; index < 2000; ++index)
        full.memory().insert(QString::number(index), PreviewImage{QImage(60, 76, QImage::Format_ARGB32), false});
    std::printf("%-40s %10.1f MB  baseline (budget) %10.1f MB  entries %lld of %lld\n", "Thumbs memory when full",
                full.memory().bytes() / 1e6, full.memory().maximumBytes() / 1e6, qint64(full.memory().count()),
                qint64(full.memory().maximumCount()));
    ThumbnailCache tiles;
    for (int index = 0; index < 1200; ++index)
        tiles.memory().insert(QString::number(index), PreviewImage{QImage(520, 325, QImage::Format_RGB32), false});
    std::printf("%-40s %10.1f MB  baseline (budget) %10.1f MB  entries %lld of %lld\n",
                "ThumbnailCache memory when full", tiles.memory().bytes() / 1e6, tiles.memory().maximumBytes() / 1e6,
                qint64(tiles.memory().count()), qint64(tiles.memory().maximumCount()));
    return 0;
}
