// Text recognition: time and accuracy of OCRService against the tesseract command-line
// program on the same files, in one run.
//
//   ocr_bench [images per kind, default 20] [--datasets FOLDER] [--datasets-only] [--screenshots-only]
//             [--no-program]
//
// The program reads each kind's images in one process, from a list file, with one thread:
// like the app's engines, which start once and read with one thread each, it pays its
// start-up once and not per image. Screenshots come at 1440 x 900 and at 2880 x 1800 (half as
// many), each drawn once in a light and once in a dark palette. Needs the tesseract program
// (package tesseract-ocr) for the baseline figures. The section over the shared real-document
// sets runs when their folder is found (see OcrBenchDatasets.h); OCR_BENCH_KEEP_TEXTS=FOLDER
// keeps the texts it read.

#include "BenchEnvironment.h"
#include "OcrBenchDatasets.h"
#include "OcrBenchImages.h"

#include "HalvernCore/Platform/TesseractTextRecognizer.h"
#include "HalvernCore/Services/Screenshots/OCRService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Passes over all images of a kind; the best is kept, so a busy moment of a shared machine
// does not count.
constexpr int passes = 3;

struct Sample
{
    OcrBenchImages::Picture picture;
    QString path;
    QString darkPath; // the same window in the dark palette; empty for receipts
};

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

QCoro::Task<> readWithService(OCRService &service, QString path, QString &text, int &finished)
{
    try {
        auto request = service.extractText(path, {"en"});
        const auto result = co_await std::move(request);
        text = result.fullText;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "ocr_bench: %s: %s\n", qPrintable(path), error.what());
    }
    ++finished;
}

void waitFor(const int &finished, int count)
{
    while (finished < count)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QString readOneWithService(OCRService &service, const QString &path)
{
    QString text;
    int finished = 0;
    auto task = readWithService(service, path, text, finished);
    waitFor(finished, 1);
    return text;
}

// Wall time of reading every file with up to three recognitions at once.
double secondsForAllAtOnce(OCRService &service, const std::vector<QString> &paths)
{
    std::vector<QString> texts(paths.size());
    std::vector<QCoro::Task<>> tasks;
    int finished = 0;
    QElapsedTimer timer;
    timer.start();
    for (size_t index = 0; index < paths.size(); ++index)
        tasks.push_back(readWithService(service, paths[index], texts[index], finished));
    waitFor(finished, int(paths.size()));
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Pass
{
    std::vector<QString> texts; // one per image
    double milliseconds = 0;    // for all images
};

Pass serviceOneAtATime(OCRService &service, const std::vector<QString> &paths)
{
    Pass pass;
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : paths)
        pass.texts.push_back(readOneWithService(service, path));
    pass.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    return pass;
}

// The program once over a list file of the images, with one thread. It writes a form feed
// after each image's text.
Pass programOverList(const QString &program, const std::vector<QString> &paths, const QString &listPath)
{
    QFile list(listPath);
    if (list.open(QIODevice::WriteOnly)) {
        for (const QString &path : paths)
            list.write(QFile::encodeName(path) + '\n');
        list.close();
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {listPath, QStringLiteral("stdout")});
    process.waitForFinished(-1);
    Pass pass;
    pass.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    const QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    for (size_t index = 0; index < paths.size(); ++index)
        pass.texts.push_back(qsizetype(index) < pages.size() ? pages[index] : QString());
    if (pages.size() < qsizetype(paths.size()))
        std::fprintf(stderr, "ocr_bench: the program gave %lld texts for %zu images\n", (long long)pages.size(),
                     paths.size());
    return pass;
}

// The best of a few passes, the kinds taking turns, so that the same moments of a shared
// machine fall on each.
std::vector<Pass> bestPasses(const std::vector<std::function<Pass()>> &kinds)
{
    std::vector<Pass> best(kinds.size());
    for (int run = 0; run < passes; ++run) {
        for (size_t kind = 0; kind < kinds.size(); ++kind) {
            Pass pass = kinds[kind]();
            if (run == 0 || pass.milliseconds < best[kind].milliseconds)
                best[kind] = std::move(pass);
        }
    }
    return best;
}

double accuracyOf(const std::vector<Sample> &samples, const Pass &pass)
{
    double accuracy = 0;
    for (size_t index = 0; index < samples.size(); ++index)
        accuracy += characterAccuracy(samples[index].picture.texts, pass.texts[index]) / samples.size();
    return accuracy;
}

void printPair(const QString &figure, const char *ours, double ourValue, const char *baseline, double baselineValue,
               const char *format, const char *notes)
{
    const QString ratio = baselineValue != 0 ? QString::number(ourValue / baselineValue, 'f', 2) : QStringLiteral("n/a");
    const QString line = QStringLiteral("%1: %2 %3; %4 %5; ratio %6%7\n")
                             .arg(figure, QString::fromUtf8(ours), QString::asprintf(format, ourValue),
                                  QString::fromUtf8(baseline), QString::asprintf(format, baselineValue), ratio,
                                  QString::fromUtf8(notes));
    std::fputs(qPrintable(line), stdout);
}

// Our time and accuracy beside the program's, and for screenshots the dark palette beside the
// light one, each over the same images.
std::vector<Pass> measureKind(const QString &kind, OCRService &service, const QString &program,
                              const std::vector<Sample> &samples, const QTemporaryDir &folder)
{
    std::vector<QString> paths, darkPaths;
    for (const Sample &sample : samples) {
        paths.push_back(sample.path);
        if (!sample.darkPath.isEmpty())
            darkPaths.push_back(sample.darkPath);
    }
    const QString listPath = folder.filePath(kind + QStringLiteral(".list"));
    std::vector<std::function<Pass()>> kinds{[&] { return serviceOneAtATime(service, paths); }};
    if (!program.isEmpty())
        kinds.push_back([&] { return programOverList(program, paths, listPath); });
    if (!darkPaths.empty())
        kinds.push_back([&] { return serviceOneAtATime(service, darkPaths); });
    const std::vector<Pass> best = bestPasses(kinds);
    const Pass &ours = best[0];
    const double count = double(samples.size());
    const QString notes = QStringLiteral(" (best of %1 passes over %2 images").arg(passes).arg(samples.size());

    if (!program.isEmpty()) {
        const Pass &theirs = best[1];
        printPair(kind + QStringLiteral(", one at a time"), "OCRService", ours.milliseconds / count,
                  "tesseract program started once over a list file, one thread,", theirs.milliseconds / count,
                  "%.0f ms per image", qPrintable(notes + QStringLiteral("; target at most 0.80)")));
        printPair(kind + QStringLiteral(", character accuracy"), "OCRService", 100 * accuracyOf(samples, ours),
                  "tesseract program", 100 * accuracyOf(samples, theirs), "%.1f%%", "");
        if (!samples.front().picture.total.isEmpty()) {
            int ourTotals = 0, theirTotals = 0, ourDates = 0, theirDates = 0;
            for (size_t index = 0; index < samples.size(); ++index) {
                const OcrBenchImages::Picture &picture = samples[index].picture;
                ourTotals += keepsTotalOnItsLine(picture, ours.texts[index]);
                theirTotals += keepsTotalOnItsLine(picture, theirs.texts[index]);
                ourDates += ours.texts[index].contains(picture.date);
                theirDates += theirs.texts[index].contains(picture.date);
            }
            const QByteArray ofAll = QStringLiteral("%.0f of %1").arg(samples.size()).toUtf8();
            printPair(kind + QStringLiteral(", total kept on its line"), "OCRService", ourTotals, "tesseract program",
                      theirTotals, ofAll.constData(), "");
            printPair(kind + QStringLiteral(", date verbatim"), "OCRService", ourDates, "tesseract program",
                      theirDates, ofAll.constData(), "");
        }
    } else {
        std::printf("%s, one at a time: OCRService %.0f ms per image; tesseract program not installed\n",
                    qPrintable(kind), ours.milliseconds / count);
    }
    if (!darkPaths.empty()) {
        const Pass &dark = best.back();
        printPair(kind + QStringLiteral(", dark palette"), "OCRService", dark.milliseconds / count,
                  "the same windows in the light palette", ours.milliseconds / count, "%.0f ms per image",
                  qPrintable(notes + QStringLiteral("; target at most 1.10)")));
        printPair(kind + QStringLiteral(", dark palette, character accuracy"), "OCRService",
                  100 * accuracyOf(samples, dark), "light palette", 100 * accuracyOf(samples, ours), "%.1f%%", "");
    }
    return best;
}

}

int main(int argc, char **argv)
{
    const BenchEnvironment environment;
    QGuiApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int perKind = 20;
    QString datasetsArgument;
    bool datasetsOnly = false, screenshotsOnly = false, withProgram = true;
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        if (argument == u"--datasets" && index + 1 < argc)
            datasetsArgument = QString::fromLocal8Bit(argv[++index]);
        else if (argument == u"--datasets-only")
            datasetsOnly = true;
        else if (argument == u"--screenshots-only")
            screenshotsOnly = true;
        else if (argument == u"--no-program")
            withProgram = false;
        else
            perKind = std::max(1, argument.toInt());
    }
    const std::optional<QString> datasets = OcrBenchDatasets::datasetsFolder(datasetsArgument);
    const QString program = withProgram ? QStandardPaths::findExecutable("tesseract") : QString();
    if (datasetsOnly) {
        if (!datasets) {
            std::printf("datasets: no shared/datasets folder found, skipped\n");
            return 0;
        }
        OcrBenchDatasets::measure(*datasets, program, !program.isEmpty());
        return 0;
    }

    QTemporaryDir folder;
    std::mt19937 random(20240314);
    // The same seed draws a window in either palette, so the two differ in colour alone.
    const auto screenshots = [&](int count, int scale) {
        std::vector<Sample> samples;
        for (int index = 0; index < count; ++index) {
            std::mt19937 same = random;
            const auto draw = index % 2 ? OcrBenchImages::codeEditorScreenshot : OcrBenchImages::fileBrowserScreenshot;
            Sample screen;
            screen.picture = draw(random, OcrBenchImages::lightPalette(), scale);
            screen.path = folder.filePath(QString("screen-%1x-%2.png").arg(scale).arg(index));
            screen.darkPath = folder.filePath(QString("screen-%1x-%2-dark.png").arg(scale).arg(index));
            screen.picture.image.save(screen.path);
            draw(same, OcrBenchImages::darkPalette(), scale).image.save(screen.darkPath);
            samples.push_back(screen);
        }
        return samples;
    };
    const std::vector<Sample> screens = screenshots(perKind, 1);
    const std::vector<Sample> largeScreens = screenshots(std::max(1, perKind / 2), 2);
    std::vector<Sample> receipts;
    for (int index = 0; index < perKind; ++index) {
        Sample receipt;
        receipt.picture = OcrBenchImages::receiptScan(random);
        receipt.path = folder.filePath(QString("receipt-%1.png").arg(index));
        receipt.picture.image.save(receipt.path);
        receipts.push_back(receipt);
    }

    OCRService &service = OCRService::shared();
    // Start an engine on each of the service's threads before anything is timed.
    std::vector<QString> warmUp(OCRService::maxConcurrentRequests, screens.front().path);
    secondsForAllAtOnce(service, warmUp);

    std::printf("images: %zu screenshots (1440 x 900) and %zu (2880 x 1800), each in a light and a dark palette; "
                "%zu receipt scans (600-900 px wide)\n",
                screens.size(), largeScreens.size(), receipts.size());
    const std::vector<Pass> screenPasses
        = measureKind(QStringLiteral("screenshots 1440 x 900"), service, program, screens, folder);
    measureKind(QStringLiteral("screenshots 2880 x 1800"), service, program, largeScreens, folder);
    if (screenshotsOnly)
        return 0;
    measureKind(QStringLiteral("receipts"), service, program, receipts, folder);

    // The fast level, as the "code" setting asks for it, on the same screenshots.
    {
        OCRService fastService(std::make_shared<TesseractTextRecognizer>(), [] { return QStringLiteral("code"); });
        secondsForAllAtOnce(fastService, warmUp);
        std::vector<QString> paths;
        for (const Sample &sample : screens)
            paths.push_back(sample.path);
        const Pass fast = bestPasses({[&] { return serviceOneAtATime(fastService, paths); }}).front();
        const double count = double(screens.size());
        printPair(QStringLiteral("screenshots 1440 x 900, fast level (setting \"code\")"), "OCRService",
                  fast.milliseconds / count, "accurate level", screenPasses[0].milliseconds / count,
                  "%.0f ms per image", qPrintable(QStringLiteral(" (best of %1 passes)").arg(passes)));
        printPair(QStringLiteral("screenshots 1440 x 900, fast level, character accuracy"), "OCRService",
                  100 * accuracyOf(screens, fast), "accurate level", 100 * accuracyOf(screens, screenPasses[0]),
                  "%.1f%%", "");
    }

    std::vector<QString> everything;
    for (const auto &sample : screens)
        everything.push_back(sample.path);
    for (const auto &sample : receipts)
        everything.push_back(sample.path);
    // The same files one at a time and three at once, twice each, the better time kept.
    double sequentialSeconds = 1e12, parallelSeconds = 1e12;
    for (int run = 0; run < 2; ++run) {
        sequentialSeconds = std::min(sequentialSeconds, serviceOneAtATime(service, everything).milliseconds / 1e3);
        parallelSeconds = std::min(parallelSeconds, secondsForAllAtOnce(service, everything));
    }
    const double sequentialRate = everything.size() / sequentialSeconds;
    const double parallelRate = everything.size() / parallelSeconds;
    printPair(QStringLiteral("throughput, 3 at once"), "OCRService", parallelRate, "one at a time", sequentialRate,
              "%.2f images per second", " (target at least 2.20)");

    if (datasets)
        OcrBenchDatasets::measure(*datasets, program, !program.isEmpty());
    else
        std::printf("datasets: no shared/datasets folder found (give --datasets FOLDER), skipped\n");
    return 0;
}
