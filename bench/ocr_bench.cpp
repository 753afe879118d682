// Text recognition: time and accuracy of OCRService against the tesseract command-line
// program on the same files, in one run.
//
//   ocr_bench [images per kind, default 20] [--datasets FOLDER] [--datasets-only] [--no-program]
//
// Needs the tesseract program (package tesseract-ocr) for the baseline figures. The section
// over the shared real-document sets runs when their folder is found (see OcrBenchDatasets.h);
// OCR_BENCH_KEEP_TEXTS=FOLDER keeps the texts it read.

#include "OcrBenchDatasets.h"
#include "OcrBenchImages.h"

#include "Platform/TesseractTextRecognizer.h"
#include "Services/OCRService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int runsPerImage = 5;

struct Reading
{
    QString text;
    double milliseconds = 0;
};

struct Sample
{
    OcrBenchImages::Picture picture;
    QString path;
    QString darkPath;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Per-image ratios, then their median: the screenshots come in two kinds whose times lie
// far apart, and the median of raw times would sit between the two groups.
double medianRatio(const std::vector<double> &numerators, const std::vector<double> &denominators)
{
    std::vector<double> ratios;
    for (size_t index = 0; index < numerators.size() && index < denominators.size(); ++index)
        ratios.push_back(numerators[index] / denominators[index]);
    return median(ratios);
}

QString collapsed(const QString &text)
{
    return text.simplified();
}

// The fewest edits that turn the needle into some stretch of the haystack.
int distanceToClosestStretch(const QString &needle, const QString &haystack)
{
    std::vector<int> previous(haystack.size() + 1, 0);
    std::vector<int> current(haystack.size() + 1, 0);
    for (qsizetype row = 1; row <= needle.size(); ++row) {
        current[0] = int(row);
        for (qsizetype column = 1; column <= haystack.size(); ++column) {
            const int substitution = previous[column - 1] + (needle[row - 1] == haystack[column - 1] ? 0 : 1);
            current[column] = std::min({substitution, previous[column] + 1, current[column - 1] + 1});
        }
        std::swap(previous, current);
    }
    return *std::min_element(previous.begin(), previous.end());
}

// Share of the drawn characters found, each drawn text matched where it reads best.
double characterAccuracy(const QStringList &texts, const QString &recognised)
{
    const QString haystack = collapsed(recognised);
    qint64 characters = 0;
    qint64 errors = 0;
    for (const QString &text : texts) {
        const QString needle = collapsed(text);
        characters += needle.size();
        errors += std::min<qint64>(needle.size(), distanceToClosestStretch(needle, haystack));
    }
    return characters ? 1.0 - double(errors) / characters : 1.0;
}

bool keepsTotalOnItsLine(const OcrBenchImages::Picture &picture, const QString &recognised)
{
    const QRegularExpression totalLine("^\\s*TOTAL\\b.*" + QRegularExpression::escape(picture.total),
                                       QRegularExpression::MultilineOption);
    return totalLine.match(recognised).hasMatch();
}

QCoro::Task<> readWithService(OCRService &service, QString path, Reading &reading, int &finished)
{
    QElapsedTimer timer;
    timer.start();
    try {
        auto request = service.extractText(path, {"en"});
        const auto result = co_await std::move(request);
        reading.text = result.fullText;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ocr_bench: %s: %s\n", qPrintable(path), error.what());
    }
    reading.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    ++finished;
}

void waitFor(const int &finished, int count)
{
    while (finished < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

Reading readOneWithService(OCRService &service, const QString &path)
{
    Reading reading;
    int finished = 0;
    auto task = readWithService(service, path, reading, finished);
    waitFor(finished, 1);
    return reading;
}

Reading readWithCommand(const QString &program, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, {path, "stdout"});
    process.waitForFinished(-1);
    Reading reading;
    reading.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    reading.text = QString::fromUtf8(process.readAllStandardOutput());
    return reading;
}

// Wall time of reading every file with up to three recognitions at once.
double secondsForAllAtOnce(OCRService &service, const std::vector<QString> &paths)
{
    std::vector<Reading> readings(paths.size());
    std::vector<QCoro::Task<>> tasks;
    int finished = 0;
    QElapsedTimer timer;
    timer.start();
    for (size_t index = 0; index < paths.size(); ++index)
        tasks.push_back(readWithService(service, paths[index], readings[index], finished));
    waitFor(finished, int(paths.size()));
    return double(timer.nsecsElapsed()) / 1e9;
}

struct KindFigures
{
    std::vector<double> serviceTimes, commandTimes, darkTimes;
    double serviceAccuracy = 0, commandAccuracy = 0;
    int serviceTotals = 0, commandTotals = 0, serviceDates = 0, commandDates = 0;
};

KindFigures measureKind(OCRService &service, const QString &program, const std::vector<Sample> &samples,
                        bool withDarkCopies)
{
    KindFigures figures;
    for (const Sample &sample : samples) {
        // Interleaved and the best of a few runs, so a busy moment of a shared machine hits
        // both sides alike and a single stall does not count.
        Reading ours, command;
        double ourBest = 1e12, commandBest = 1e12, darkBest = 1e12;
        for (int run = 0; run < runsPerImage; ++run) {
            ours = readOneWithService(service, sample.path);
            ourBest = std::min(ourBest, ours.milliseconds);
            if (!program.isEmpty()) {
                command = readWithCommand(program, sample.path);
                commandBest = std::min(commandBest, command.milliseconds);
            }
            if (withDarkCopies)
                darkBest = std::min(darkBest, readOneWithService(service, sample.darkPath).milliseconds);
        }
        figures.serviceTimes.push_back(ourBest);
        figures.commandTimes.push_back(program.isEmpty() ? 0 : commandBest);
        figures.serviceAccuracy += characterAccuracy(sample.picture.texts, ours.text) / samples.size();
        figures.commandAccuracy += characterAccuracy(sample.picture.texts, command.text) / samples.size();
        if (!sample.picture.total.isEmpty()) {
            figures.serviceTotals += keepsTotalOnItsLine(sample.picture, ours.text);
            figures.commandTotals += keepsTotalOnItsLine(sample.picture, command.text);
            figures.serviceDates += ours.text.contains(sample.picture.date);
            figures.commandDates += command.text.contains(sample.picture.date);
        }
        if (withDarkCopies)
            figures.darkTimes.push_back(darkBest);
    }
    return figures;
}

void printKind(const char *kind, const KindFigures &figures, bool hasCommand, bool isReceipt)
{
    const double ours = median(figures.serviceTimes);
    const double command = median(figures.commandTimes);
    if (hasCommand)
        std::printf("%s, one at a time: OCRService %.0f ms per image (median of the best of 5); tesseract command "
                    "%.0f ms; ratio %.2f (median per image; target at most 0.80)\n",
                    kind, ours, command, medianRatio(figures.serviceTimes, figures.commandTimes));
    else
        std::printf("%s, one at a time: OCRService %.0f ms per image (median of the best of 5); tesseract command "
                    "not installed\n",
                    kind, ours);
    std::printf("%s, character accuracy: OCRService %.1f%%; tesseract command %.1f%%\n", kind,
                100 * figures.serviceAccuracy, 100 * figures.commandAccuracy);
    if (isReceipt) {
        const int count = int(figures.serviceTimes.size());
        std::printf("%s, total kept on its line: OCRService %d of %d; tesseract command %d of %d\n", kind,
                    figures.serviceTotals, count, figures.commandTotals, count);
        std::printf("%s, date verbatim: OCRService %d of %d; tesseract command %d of %d\n", kind,
                    figures.serviceDates, count, figures.commandDates, count);
    }
    if (!figures.darkTimes.empty()) {
        const double dark = median(figures.darkTimes);
        std::printf("%s, dark-mode copies: OCRService %.0f ms per image (median of the best of 5); light originals "
                    "%.0f ms; ratio %.2f (median per image; target at most 1.10)\n",
                    kind, dark, ours, medianRatio(figures.darkTimes, figures.serviceTimes));
    }
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The service reads the app's settings; a benchmark reads none of the person's own.
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(settingsHome.filePath("data")));
    QGuiApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int perKind = 20;
    QString datasetsArgument;
    bool datasetsOnly = false, withProgram = true;
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (argument == u"--datasets" && index + 1 < argc)
            datasetsArgument = QString::fromLocal8Bit(argv[++index]);
        else if (argument == u"--datasets-only")
            datasetsOnly = true;
        else if (argument == u"--no-program")
            withProgram = false;
        else
            perKind = std::max(1, argument.toInt());
    }
    const std::optional<QString> datasets = OcrBenchDatasets::datasetsFolder(datasetsArgument);
    if (datasetsOnly) {
        if (!datasets) {
            std::printf("datasets: no shared/datasets folder found, skipped\n");
            return 0;
        }
        OcrBenchDatasets::measure(*datasets, QStandardPaths::findExecutable("tesseract"), withProgram);
        return 0;
    }

    QTemporaryDir folder;
    std::mt19937 random(20240314);
    std::vector<Sample> screenshots;
    std::vector<Sample> receipts;
    for (int index = 0; index < perKind; ++index) {
        Sample screen;
        screen.picture = index % 2 ? OcrBenchImages::codeEditorScreenshot(random)
                                   : OcrBenchImages::fileBrowserScreenshot(random);
        screen.path = folder.filePath(QString("screen-%1.png").arg(index));
        screen.darkPath = folder.filePath(QString("screen-%1-dark.png").arg(index));
        screen.picture.image.save(screen.path);
        QImage dark = screen.picture.image;
        dark.invertPixels();
        dark.save(screen.darkPath);
        screenshots.push_back(screen);

        Sample receipt;
        receipt.picture = OcrBenchImages::receiptScan(random);
        receipt.path = folder.filePath(QString("receipt-%1.png").arg(index));
        receipt.picture.image.save(receipt.path);
        receipts.push_back(receipt);
    }

    const QString program = QStandardPaths::findExecutable("tesseract");
    OCRService &service = OCRService::shared();

    // Start an engine on each of the service's threads before anything is timed.
    std::vector<QString> warmUp(OCRService::maxConcurrentRequests, screenshots.front().path);
    secondsForAllAtOnce(service, warmUp);

    std::printf("images: %d screenshots (1440 x 900), %d receipt scans (600-900 px wide)\n", perKind, perKind);
    const KindFigures screenFigures = measureKind(service, program, screenshots, true);
    printKind("screenshots", screenFigures, !program.isEmpty(), false);
    const KindFigures receiptFigures = measureKind(service, program, receipts, false);
    printKind("receipts", receiptFigures, !program.isEmpty(), true);

    // The fast level, as the "code" setting asks for it, on the same screenshots.
    {
        OCRService fastService(std::make_shared<TesseractTextRecognizer>(), [] { return QStringLiteral("code"); });
        secondsForAllAtOnce(fastService, warmUp);
        std::vector<double> times;
        double accuracy = 0;
        for (const Sample &sample : screenshots) {
            double best = 1e12;
            Reading reading;
            for (int run = 0; run < runsPerImage; ++run) {
                reading = readOneWithService(fastService, sample.path);
                best = std::min(best, reading.milliseconds);
            }
            times.push_back(best);
            accuracy += characterAccuracy(sample.picture.texts, reading.text) / screenshots.size();
        }
        std::printf("screenshots, fast level (setting \"code\"): %.0f ms per image (median of the best of 5), "
                    "character accuracy %.1f%%; accurate level %.0f ms, %.1f%%; ratio %.2f (median per image)\n",
                    median(times), 100 * accuracy, median(screenFigures.serviceTimes),
                    100 * screenFigures.serviceAccuracy, medianRatio(times, screenFigures.serviceTimes));
    }

    std::vector<QString> everything;
    for (const auto &sample : screenshots)
        everything.push_back(sample.path);
    for (const auto &sample : receipts)
        everything.push_back(sample.path);
    // The same files one at a time and three at once, twice each, the better time kept.
    double sequentialSeconds = 1e12, parallelSeconds = 1e12;
    for (int run = 0; run < 2; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &path : everything)
            readOneWithService(service, path);
        sequentialSeconds = std::min(sequentialSeconds, double(timer.nsecsElapsed()) / 1e9);
        parallelSeconds = std::min(parallelSeconds, secondsForAllAtOnce(service, everything));
    }
    const double sequentialRate = everything.size() / sequentialSeconds;
    const double parallelRate = everything.size() / parallelSeconds;
    std::printf("throughput, 3 at once: %.2f images per second; one at a time %.2f; ratio %.2f (target at least "
                "2.20)\n",
                parallelRate, sequentialRate, parallelRate / sequentialRate);

    if (datasets)
        OcrBenchDatasets::measure(*datasets, program, withProgram);
    else
        std::printf("datasets: no shared/datasets folder found (give --datasets FOLDER), skipped\n");
    return 0;
}
