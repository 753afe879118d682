// One reading of the welcome's reading step over a library of 20,000 documents (target:
// under 300 ms on a pool thread), each with a page of text as documents have. Figures,
// each beside its baseline from the same run:
//   - the step's reading (eight columns, then the three listed rows whole) against a
//     reading over the full rows of HalvernDatabase::documents,
//   - the counting over full rows alone against the step's reading.
//
// Usage: welcome_reading_bench [documents] [rounds]   (default 20000 and 5)

#include "BenchTiming.h"
#include "DemoLibrary.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernApp/Welcome/ReadingModel.h"
#include "HalvernApp/Welcome/ReadingQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace {

void print(const char *figure, double value, const char *baseline, double baselineValue)
{
    std::printf("%-44s %10.3f ms  baseline (%s) %10.3f ms  ratio %.2f\n", figure, value, baseline, baselineValue,
                baselineValue > 0 ? value / baselineValue : 0.0);
}

void fill(HalvernDatabase &database, int documents, const QString &home)
{
    const QString page = QStringLiteral("Statement of account. Opening balance, payments received, closing balance. ")
                             .repeated(24);
    const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
    for (int index = 0; index < documents; ++index) {
        Screenshot item;
        item.fileName = QStringLiteral("Scan_%1.pdf").arg(index, 5, 10, QLatin1Char('0'));
        item.filePath = home + QStringLiteral("/Downloads/") + item.fileName;
        item.createdAt = start.addSecs(index * 60);
        item.modifiedAt = item.createdAt;
        item.mimeType = QStringLiteral("application/pdf");
        // Every tenth document is a copy of the one before it.
        item.cryptographicHash = QString::number(index - (index % 10 == 9 ? 1 : 0)).rightJustified(64, u'0');
        item.category = Screenshot::Category::finance;
        item.subcategory = QStringLiteral("statement");
        item.ocrText = page;
        database.insert(item);

        FileFacts facts;
        facts.uuid = item.uuid;
        facts.fileKind = QStringLiteral("pdf");
        facts.docKind = QStringLiteral("statement");
        facts.confidence = 0.9;
        facts.sender = QStringLiteral("HDFC Bank");
        facts.docDate = item.createdAt;
        facts.proposedPath = home + QStringLiteral("/Documents/Filed/Finance/HDFC Bank statement %1.pdf").arg(index);
        facts.originalPath = item.filePath;
        facts.status = index % 3 == 0 ? FileFacts::Status::filed : FileFacts::Status::proposed;
        facts.updatedAt = item.createdAt;
        database.saveFacts(facts);
    }
}

}

int main(int argc, char **argv)
{
    QTemporaryDir root;
    DemoLibrary::isolateHome(root.path());
    QCoreApplication app(argc, argv);
    const int documents = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20000;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;

    HalvernDatabase database(root.path() + QStringLiteral("/data"));
    fill(database, documents, QDir::homePath());
    std::printf("%d documents\n", documents);

    QList<FactsRow> rows;
    ReadingState full;
    const double fullReading = medianMilliseconds(rounds, [&] {
        full = QtConcurrent::run([&] {
                   rows = database.documents(std::nullopt, std::nullopt, ReadingModel::readingLimit);
                   return ReadingModel::reading(rows);
               }).result();
    });
    ReadingState light;
    const double reading = medianMilliseconds(rounds, [&] {
        light = QtConcurrent::run([&] {
                    return ReadingQuery::read(database, ReadingModel::readingLimit, ReadingModel::latestCount);
                }).result();
    });
    const double counting = medianMilliseconds(rounds, [&] { ReadingModel::reading(rows); });
    std::printf("read %lld, ready %lld, copies %lld, latest %lld, the same as the full reading: %s\n",
                qlonglong(light.read), qlonglong(light.ready), qlonglong(light.copies), qlonglong(light.latest.size()),
                light == full ? "yes" : "NO");
    print("the step's reading on a pool thread", reading, "a reading of full rows", fullReading);
    print("counting over full rows", counting, "the step's reading", reading);
    return 0;
}
