// The documents window's load, measured on a library of the size the window reads at
// most: 20,000 documents and 20,000 journal entries, with 2,000 groups of copies, 500
// installers and 300 installed applications. Each figure is printed beside a baseline of
// the same run: a plain copy of the rows sorted once by creation date.
//
// Usage: documents_window_bench [rounds]   (default 9)

#include "BenchTiming.h"
#include "DemoLibrary.h"
#include "Platform/InstalledApps.h"
#include "Window/FilesSnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimeZone>

#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());
    const DemoLibrary::ManyDocuments library = DemoLibrary::manyDocuments(20'000, now, 2'000, 500, 300);
    InstalledApps::Map installed;
    for (const QString &name : library.installedApps)
        installed.insert(InstalledApps::key(name), name);

    // The load moves the rows it read into shared handles, then makes the snapshot.
    QList<double> wrapTimes;
    for (int round = 0; round < rounds; ++round) {
        QList<FactsRow> read = library.rows;
        read.detach();
        QElapsedTimer timer;
        timer.start();
        const DocumentRows handles = documentRows(std::move(read));
        wrapTimes.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(wrapTimes.begin(), wrapTimes.end());
    const double wrap = wrapTimes.at(wrapTimes.size() / 2);
    const DocumentRows rows = documentRows(library.rows);
    qint64 cleanUp = 0;
    const double make = medianMilliseconds(rounds, [&] {
        const FilesSnapshot snapshot = FilesSnapshot::make(rows, library.moves, true, now, installed);
        cleanUp = snapshot.counts.value(FilesPlace::cleanUp());
    });
    const double baseline = medianMilliseconds(rounds, [&] {
        QList<FactsRow> copy = library.rows;
        std::stable_sort(copy.begin(), copy.end(),
                         [](const FactsRow &left, const FactsRow &right) { return left.item.createdAt > right.item.createdAt; });
    });

    std::printf("%-44s %10.1f ms  baseline (copy and sort the rows) %8.1f ms  ratio %.1f  (goal: at most 80 ms)\n",
                "FilesSnapshot::make, 20,000 rows", make, baseline, make / baseline);
    std::printf("%-44s %10.1f ms  baseline (copy and sort the rows) %8.1f ms  ratio %.1f\n",
                "moving the rows read into shared handles", wrap, baseline, wrap / baseline);
    std::printf("%-44s %10lld\n", "Clean Up entries found", cleanUp);
    return 0;
}
