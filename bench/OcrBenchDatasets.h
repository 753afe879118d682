#pragma once

// The real-document section of ocr_bench: scanned till receipts and rendered French invoices
// from the shared datasets folder, each read through DocumentReader::read as the app reads a
// person's file, one at a time. Per document our time stands beside the tesseract program's
// on the same image (its start-up, which the app pays once, taken off), both as wall time and
// as processor time, which a busy shared machine disturbs less; and the coverage of each
// field is printed by the shared scorer on the texts each side wrote.

#include "HalvernCore/Documents/DocumentReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace OcrBenchDatasets {

// The shared datasets folder: given, or found as shared/datasets above the working folder or
// the program.
inline std::optional<QString> datasetsFolder(const QString &given)
{
    if (!given.isEmpty())
        return QFileInfo(given).isDir() ? std::optional<QString>(given) : std::nullopt;
    for (QString start : {QDir::currentPath(), QCoreApplication::applicationDirPath()}) {
        QDir folder(start);
        do {
            if (folder.exists(QStringLiteral("shared/datasets")))
                return folder.filePath(QStringLiteral("shared/datasets"));
        } while (folder.cdUp());
    }
    return std::nullopt;
}

inline qint64 residentMemory()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Processor time, user and system, in milliseconds: of this process, or of the children it
// has waited for.
inline double processorMilliseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

struct Times
{
    double wall = 0;      // milliseconds
    double processor = 0; // milliseconds
};

struct ProgramReading
{
    QString text;
    Times times;
};

// The tesseract program on one image: its text and its times.
inline ProgramReading readWithProgram(const QString &program, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const double processorBefore = processorMilliseconds(RUSAGE_CHILDREN);
    QProcess process;
    // One thread, as each of the app's engines reads: left alone the program spreads one
    // image over four cores, which says nothing of the work it does.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, {path, QStringLiteral("stdout")});
    process.waitForFinished(-1);
    return {QString::fromUtf8(process.readAllStandardOutput()),
            {double(timer.nsecsElapsed()) / 1e6, processorMilliseconds(RUSAGE_CHILDREN) - processorBefore}};
}

// What the program takes to start and read nothing: the median of a few runs on a blank image.
inline Times programStartUp(const QString &program, const QTemporaryDir &folder)
{
    const QString blank = folder.filePath(QStringLiteral("blank.png"));
    QImage image(32, 32, QImage::Format_Grayscale8);
    image.fill(255);
    image.save(blank);
    std::vector<double> wall, processor;
    for (int run = 0; run < 5; ++run) {
        const Times times = readWithProgram(program, blank).times;
        wall.push_back(times.wall);
        processor.push_back(times.processor);
    }
    return {medianOf(wall), medianOf(processor)};
}

inline QString coverage(const QString &scorer, const QString &dataset, const QString &texts)
{
    QProcess process;
    process.start(scorer, {QStringLiteral("--coverage"), dataset, texts});
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Reads every image of the sets; without the program, or with withProgram false, only ours.
inline void measure(const QString &datasets, const QString &program, bool withProgram)
{
    const QString scorer = QDir(datasets).filePath(QStringLiteral("../bin/score-documents"));
    QTemporaryDir folder;
    const bool comparing = withProgram && !program.isEmpty();
    const Times startUp = comparing ? programStartUp(program, folder) : Times();
    if (comparing)
        std::printf("datasets: tesseract program run single-threaded (OMP_THREAD_LIMIT=1); its start-up %.0f ms (%.0f "
                    "ms of processor time) is taken off each of its times\n",
                    startUp.wall, startUp.processor);
    for (const QString &name : {QStringLiteral("receipts-dev"), QStringLiteral("invoices-dev")}) {
        const QDir dataset(QDir(datasets).filePath(name));
        const QStringList images = dataset.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        if (images.isEmpty()) {
            std::printf("%s: not present, skipped\n", qPrintable(name));
            continue;
        }
        const QString ours = folder.filePath(name + QStringLiteral("-ours"));
        const QString theirs = folder.filePath(name + QStringLiteral("-program"));
        QDir().mkpath(ours);
        QDir().mkpath(theirs);
        std::vector<double> ourTimes, programTimes, ratios, ourProcessor, programProcessor, processorRatios;
        qint64 largestPixels = 0, largestPeak = 0;
        for (const QString &image : images) {
            const QString path = dataset.filePath(image);
            const QString id = QFileInfo(image).completeBaseName();
            const QSize size = QImageReader(path).size();

            std::atomic<bool> reading = true;
            std::atomic<qint64> peak = 0;
            const qint64 before = residentMemory();
            std::thread sampler([&] {
                while (reading) {
                    peak = std::max(peak.load(), residentMemory() - before);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
            QElapsedTimer timer;
            timer.start();
            const double processorBefore = processorMilliseconds(RUSAGE_SELF);
            const QString text = QCoro::waitFor(DocumentReader::read(path, FileKind::image));
            const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
            const double processor = processorMilliseconds(RUSAGE_SELF) - processorBefore;
            ourProcessor.push_back(processor);
            reading = false;
            sampler.join();
            writeText(ours + u'/' + id + QStringLiteral(".txt"), text);
            ourTimes.push_back(milliseconds);
            if (qint64(size.width()) * size.height() >= largestPixels) {
                largestPixels = qint64(size.width()) * size.height();
                largestPeak = std::max(largestPeak, peak.load());
            }
            if (comparing) {
                const ProgramReading reading = readWithProgram(program, path);
                writeText(theirs + u'/' + id + QStringLiteral(".txt"), reading.text);
                const double programTime = std::max(1.0, reading.times.wall - startUp.wall);
                programTimes.push_back(programTime);
                ratios.push_back(milliseconds / programTime);
                const double programProcessorTime = std::max(1.0, reading.times.processor - startUp.processor);
                programProcessor.push_back(programProcessorTime);
                processorRatios.push_back(processor / programProcessorTime);
            }
        }
        std::printf("%s, %lld documents: ours %.0f ms per document (median)", qPrintable(name),
                    (long long)images.size(), medianOf(ourTimes));
        if (comparing)
            std::printf("; tesseract program %.0f ms; ratio %.2f (median per document; target at most 1.20)",
                        medianOf(programTimes), medianOf(ratios));
        std::printf("\n%s, processor time: ours %.0f ms per document (median)", qPrintable(name),
                    medianOf(ourProcessor));
        if (comparing)
            std::printf("; tesseract program %.0f ms; ratio %.2f (median per document; target at most 1.20)",
                        medianOf(programProcessor), medianOf(processorRatios));
        std::printf("\n%s, peak memory while reading the largest scan (%.1f megapixels): +%lld MB (target at most "
                    "400)\n",
                    qPrintable(name), largestPixels / 1e6, (long long)(largestPeak >> 20));
        if (QFileInfo(scorer).isExecutable()) {
            std::printf("%s, coverage, ours: %s\n", qPrintable(name), qPrintable(coverage(scorer, dataset.path(), ours)));
            if (comparing)
                std::printf("%s, coverage, tesseract program: %s\n", qPrintable(name),
                            qPrintable(coverage(scorer, dataset.path(), theirs)));
        }
        const QString keep = qEnvironmentVariable("OCR_BENCH_KEEP_TEXTS");
        if (!keep.isEmpty()) {
            QDir().mkpath(keep + u'/' + name);
            for (const QString &file : QDir(ours).entryList(QDir::Files))
                QFile::copy(ours + u'/' + file, keep + u'/' + name + u'/' + file);
        }
    }
}

}
