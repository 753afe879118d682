// Markdown export of 1,000 records with 20 KB of recognised text each, one record at a
// time with a progress count after each, as a batch caller would. Prints the time in all
// beside the time for merely joining each record's text with its lines, measured in the
// same run. Target: under 0.5 s in all.

#include "HalvernCore/Platform/HttpClient.h"
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

constexpr int recordCount = 1000;
// Counted in QChars, not bytes; the generated text is plain ASCII, so 20,480 characters would also
// be 20,480 bytes in UTF-8.
constexpr qsizetype textSize = 20 * 1024;

Screenshot makeRecord(int index)
{
    Screenshot record;
    record.filePath = QStringLiteral("/home/person/Pictures/Screenshot %1.png").arg(index);
    record.fileName = QStringLiteral("Screenshot %1.png").arg(index);
    // Each record is a minute older than the one before, so the list runs newest first and record
    // 999 lies 59,940 seconds, about 16.7 hours, back.
    record.createdAt = QDateTime::currentDateTimeUtc().addSecs(-index * 60);
    record.category = Screenshot::Category::code;
    record.project = QStringLiteral("Tallowin");
    record.sourceAppName = QStringLiteral("Terminal");
    record.sourceWindowTitle = QStringLiteral("build — zsh");
    record.sourceURL = QStringLiteral("https://example.com/builds/%1").arg(index);
    record.tags = {QStringLiteral("build"), QStringLiteral("error")};
    record.collections = {QStringLiteral("Work")};
    record.detectedErrors = {QStringLiteral("error: undefined reference to `main'")};
    record.detectedCodeBlocks = {Screenshot::CodeBlock{"cpp", "int main() { return 0; }", 1, 1, 0.8}};
    QString text;
    // The loop can overshoot by at most one line, and a line is 67 to 69 characters for indexes 0
    // to 999, so the spare 80 keep the string from growing again.
    text.reserve(textSize + 80);
    while (text.size() < textSize)
        text += QStringLiteral("ld: error %1: undefined symbol `render' in object file build/main.o\n").arg(index);
    // Cuts the overshoot so that every text has exactly the same length: at index 0, 306 lines of
    // 67 make 20,502 characters and the last 22 go, leaving the final line incomplete.
    record.ocrText = text.left(textSize);
    return record;
}

void printFigure(const char *name, double milliseconds, const char *baselineName, double baseline)
{
    // A baseline of zero prints a ratio of 0.0 instead of dividing by it.
    std::printf("%-40s %9.1f ms   baseline (%s) %9.1f ms   ratio %.1f\n", name, milliseconds, baselineName, baseline,
                baseline > 0 ? milliseconds / baseline : 0.0);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<Screenshot> records;
    // All records are built before the timer starts, so generating their text is not part of
    // either figure.
    records.reserve(recordCount);
    for (int index = 0; index < recordCount; ++index)
        records.append(makeRecord(index));
    IntegrationService service(IntegrationService::Endpoints::production(), std::make_shared<HttpClient>());
    service.exportToMarkdown(records.first(), true); // loads the date formatter's data

    qsizetype written = 0;
    int progress = 0;
    QElapsedTimer timer;
    timer.start();
    for (const Screenshot &record : records) {
        // Adding up the sizes uses each result, and the total is printed below.
        written += service.exportToMarkdown(record, true).size();
        ++progress;
    }
    const double exportTime = double(timer.nsecsElapsed()) / 1e6;

    qsizetype joined = 0;
    timer.restart();
    // Splitting at newlines and joining with the same character restores the length, so the sum is
    // 1,000 × 20,480 = 20,480,000, and the export's total can be read against it.
    for (const Screenshot &record : records)
        joined += record.ocrText->split(QLatin1Char('\n')).join(QLatin1Char('\n')).size();
    const double baselineTime = double(timer.nsecsElapsed()) / 1e6;

    std::printf("records exported: %d, characters written: %lld (texts alone: %lld)\n", progress,
                qlonglong(written), qlonglong(joined));
    printFigure("markdown export of 1,000 records", exportTime, "split and join the texts", baselineTime);
    // The target is only printed for comparison; the exit status is 0 whatever the time.
    std::printf("target: under 500 ms in all\n");
    return 0;
}
