// Understanding over a generated corpus of 5,000 texts such as people file (receipts,
// invoices, bills, payslips and letters of 0.5 to 5 KB with the noise of a scan; see
// UnderstandBenchCorpus.h), and over the shared real-document sets when their folder is
// found. Every figure is printed beside the same figure for merely splitting the texts into
// lines, measured in the same run, and the ratio of the two. Target: at least 1,000
// documents per second on one core.
//
//   understand_bench [--datasets FOLDER] [--texts FOLDER] [--predictions FOLDER]
//
// --texts keeps the texts read from the sets' images (default: understand-texts beside the
// program), so only the first run pays for the recognition; --predictions keeps the answers
// handed to the shared scorer.

#include "BenchEnvironment.h"
#include "OcrBenchDatasets.h"
#include "UnderstandBenchCorpus.h"
#include "UnderstandBenchDatasets.h"

#include "HalvernCore/Documents/DocumentClassification.h"
#include "HalvernCore/Documents/DocumentDates.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/DocumentTitles.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "HalvernCore/Documents/Money.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using UnderstandBenchCorpus::Sample;

constexpr int documentCount = 5000;
// Passes over the real sets, which are small, so their figures rest on enough work.
constexpr int datasetPasses = 20;

struct Timing
{
    double documentsPerSecond = 0;
    double slowestMilliseconds = 0;
};

Timing measure(const QList<Sample> &samples, int passes, const std::function<void(const Sample &)> &work)
{
    QElapsedTimer total;
    total.start();
    qint64 slowest = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (const Sample &sample : samples) {
            QElapsedTimer one;
            one.start();
            work(sample);
            slowest = std::max(slowest, one.nsecsElapsed());
        }
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    return {double(samples.size()) * passes / seconds, double(slowest) / 1e6};
}

void printRate(const QString &figure, const Timing &timing, const Timing &baseline, const char *target = nullptr)
{
    std::printf("%s: %.0f documents per second; baseline, splitting into lines: %.0f; ratio %.3f%s%s\n",
                qPrintable(figure), timing.documentsPerSecond, baseline.documentsPerSecond,
                timing.documentsPerSecond / baseline.documentsPerSecond, target ? "; " : "", target ? target : "");
}

void printSlowest(const QString &figure, const Timing &timing, const Timing &baseline)
{
    std::printf("%s: %.2f ms; baseline, splitting into lines: %.2f ms; ratio %.1f\n", qPrintable(figure),
                timing.slowestMilliseconds, baseline.slowestMilliseconds,
                timing.slowestMilliseconds / baseline.slowestMilliseconds);
}

qsizetype sink = 0; // results folded in, so no work is left out

Timing baselineOf(const QList<Sample> &samples, int passes)
{
    return measure(samples, passes, [](const Sample &sample) { sink += DocumentText::lines(sample.text).size(); });
}

Timing understandingOf(const QList<Sample> &samples, int passes, const QDateTime &now)
{
    return measure(samples, passes, [&now](const Sample &sample) {
        sink += DocumentUnderstanding::understand(sample.text, sample.fileName, sample.fileKind, now).sender ? 1 : 0;
    });
}

// Each stage on its own, over lines split and kinds found beforehand.
void measureStages(const QList<Sample> &samples, const QDateTime &now, const Timing &baseline)
{
    QHash<const Sample *, QStringList> linesOf;
    QHash<const Sample *, DocKind> kindOf;
    for (const Sample &sample : samples) {
        linesOf.insert(&sample, DocumentText::lines(sample.text));
        kindOf.insert(&sample, DocumentUnderstanding::classify(sample.text, sample.fileName).kind);
    }
    const auto lines = [&linesOf](const Sample &sample) -> const QStringList & { return linesOf[&sample]; };
    const std::pair<const char *, std::function<void(const Sample &)>> stages[] = {
        {"classify", [](const Sample &sample) {
             sink += int(DocumentUnderstanding::classify(sample.text, sample.fileName).kind);
         }},
        {"sender", [&lines](const Sample &sample) {
             sink += DocumentUnderstanding::sender(lines(sample), sample.text, sample.fileName) ? 1 : 0;
         }},
        {"total", [&lines, &kindOf](const Sample &sample) {
             sink += DocumentUnderstanding::total(lines(sample), kindOf[&sample]) ? 1 : 0;
         }},
        {"dates", [&lines, &now](const Sample &sample) {
             using namespace DocumentUnderstanding;
             const QList<DatedLine> dated = datedLines(lines(sample), now);
             sink += dated.size() + (date(dated, dueDateLabels().nearWords, now) ? 1 : 0)
                 + (date(dated, expiryLabels().nearWords, now) ? 1 : 0)
                 + (date(dated, documentDateLabels().nearWords, now, documentDateLabels().avoidWords) ? 1 : 0)
                 + (firstPlausibleDate(dated, now) ? 1 : 0);
         }},
        {"subject", [&lines](const Sample &sample) {
             sink += DocumentUnderstanding::subject(lines(sample), sample.fileName) ? 1 : 0;
         }},
    };
    for (const auto &[stage, work] : stages)
        printRate(QStringLiteral("stage %1 alone").arg(stage), measure(samples, 1, work), baseline);
}

void measureDatasets(const QString &datasets, const QString &textFolder, const QString &predictionFolder,
                     const QDateTime &now)
{
    const QString scorer = QDir(datasets).filePath(QStringLiteral("../bin/score-documents"));
    for (const QString &name : {QStringLiteral("receipts-dev"), QStringLiteral("invoices-dev")}) {
        const QDir dataset(QDir(datasets).filePath(name));
        const QList<UnderstandBenchDatasets::Document> documents
            = UnderstandBenchDatasets::documents(dataset, textFolder + u'/' + name);
        if (documents.isEmpty()) {
            std::printf("%s: not present, skipped\n", qPrintable(name));
            continue;
        }
        QList<Sample> samples;
        for (const auto &document : documents)
            samples.append({document.text, document.fileName, FileKind::image});

        const Timing baseline = baselineOf(samples, datasetPasses);
        const Timing understanding = understandingOf(samples, datasetPasses, now);
        printRate(QStringLiteral("%1, understand (%2 texts, %3 passes)").arg(name).arg(samples.size()).arg(datasetPasses),
                  understanding, baseline, "target at least 1000");

        QDir().mkpath(predictionFolder);
        const QString predictions = predictionFolder + u'/' + name + QStringLiteral(".jsonl");
        QFile file(predictions);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        for (const auto &document : documents) {
            file.write(UnderstandBenchDatasets::prediction(
                document.id, DocumentUnderstanding::understand(document.text, document.fileName, FileKind::image, now)));
        }
        file.close();
        if (QFileInfo(scorer).isExecutable())
            std::printf("%s, scores: %s\n", qPrintable(name),
                        qPrintable(UnderstandBenchDatasets::score(scorer, dataset.path(), predictions)));
    }
}

}

int main(int argc, char **argv)
{
    const BenchEnvironment environment;
    QGuiApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QString datasetsArgument;
    QString textFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/understand-texts");
    QTemporaryDir predictionsHome;
    QString predictionFolder = predictionsHome.path();
    for (int index = 1; index + 1 < argc; index += 2) {
        const QString option = QString::fromLocal8Bit(argv[index]);
        const QString value = QString::fromLocal8Bit(argv[index + 1]);
        if (option == u"--datasets")
            datasetsArgument = value;
        else if (option == u"--texts")
            textFolder = value;
        else if (option == u"--predictions")
            predictionFolder = value;
    }

    const QList<Sample> samples = UnderstandBenchCorpus::Maker(20250615).make(documentCount);
    qsizetype characters = 0;
    for (const Sample &sample : samples)
        characters += sample.text.size();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Warm the tables every rule builds on first use (one document of each sort reaches them
    // all, the word list too), so the figures measure steady work.
    for (const Sample &sample : samples.first(5))
        DocumentUnderstanding::understand(sample.text, sample.fileName, sample.fileKind, now);

    const Timing baseline = baselineOf(samples, 1);
    const Timing understanding = understandingOf(samples, 1, now);
    std::printf("corpus: %d documents of 0.5 to 5 KB, %.1f MB of text\n", documentCount, double(characters) * 2 / 1e6);
    printRate(QStringLiteral("understand"), understanding, baseline, "target at least 1000");
    printSlowest(QStringLiteral("slowest document"), understanding, baseline);
    measureStages(samples, now, baseline);

    if (const std::optional<QString> datasets = OcrBenchDatasets::datasetsFolder(datasetsArgument))
        measureDatasets(*datasets, textFolder, predictionFolder, now);
    else
        std::printf("datasets: no shared/datasets folder found (give --datasets FOLDER), skipped\n");
    std::fprintf(stderr, "(%lld results seen)\n", static_cast<long long>(sink));
    return 0;
}
