// Reads every document of a dataset folder exactly as the app reads a person's file (the
// document reader, with recognition for images and scanned pages, then understanding) and
// writes one prediction line per document in the form the shared scorer reads. Prints the
// time spent reading and understanding each document beside the time of listing the folder.
//
//   read_dataset_bench DATASET_FOLDER PREDICTIONS.jsonl [--now YYYY-MM-DD] [--texts FOLDER]
//                      [--true-kind]
//
// --now fixes the moment understanding takes as the present (default: today), so that a run
// can be repeated; --texts keeps the texts read, so that a later run with the same folder
// skips the reading and measures understanding alone; --true-kind hands each document the
// kind its truth file (<id>.json beside it) names, as a person choosing the kind would, so
// that the sender, total and date rules are measured apart from classification. A document
// whose truth names no kind is classified as usual. read_datasets.sh runs every set both ways.

#include "BenchEnvironment.h"

#include "HalvernCore/Documents/DocumentReader.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"
#include "HalvernCore/Documents/FileKind.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

QJsonValue day(const std::optional<QDateTime> &moment)
{
    // The day as the document's reader saw it: in the reader's zone, not in UTC.
    return moment ? QJsonValue(moment->toLocalTime().date().toString(Qt::ISODate)) : QJsonValue();
}

QByteArray prediction(const QString &id, const DocumentFacts &facts)
{
    QJsonObject line{{QStringLiteral("id"), id}, {QStringLiteral("kind"), toRaw(facts.kind)}};
    line.insert(QStringLiteral("sender"), facts.sender ? QJsonValue(*facts.sender) : QJsonValue());
    line.insert(QStringLiteral("total"), facts.amount ? QJsonValue(facts.amount->toString()) : QJsonValue());
    line.insert(QStringLiteral("currency"), facts.currency ? QJsonValue(*facts.currency) : QJsonValue());
    line.insert(QStringLiteral("date"), day(facts.docDate));
    line.insert(QStringLiteral("due"), day(facts.dueDate));
    line.insert(QStringLiteral("expires"), day(facts.expiresAt));
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

struct Kept
{
    QString text;
    DocumentUnderstanding::TextSource source = DocumentUnderstanding::TextSource::typed;
};

// A text kept by an earlier run: its first line says where it came from.
std::optional<Kept> keptText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString whole = QString::fromUtf8(file.readAll());
    const qsizetype newline = whole.indexOf(u'\n');
    if (newline < 0)
        return std::nullopt;
    const bool recognised = whole.left(newline) == u"recognised";
    return Kept{whole.mid(newline + 1),
                recognised ? DocumentUnderstanding::TextSource::recognised : DocumentUnderstanding::TextSource::typed};
}

void keep(const QString &path, const Kept &kept)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(kept.source == DocumentUnderstanding::TextSource::recognised ? "recognised\n" : "typed\n");
    file.write(kept.text.toUtf8());
}

// The kind the document's truth file names, if it names one the system knows.
std::optional<DocKind> trueKind(const QDir &dataset, const QString &id)
{
    QFile file(dataset.filePath(id + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument truth = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !truth.isObject())
        return std::nullopt;
    return fromRaw<DocKind>(truth.object().value(QStringLiteral("kind")).toString());
}

}

int main(int argc, char **argv)
{
    const BenchEnvironment environment;
    QGuiApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QStringList positional;
    QString textFolder;
    bool handKind = false;
    QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments[index];
        if (argument == u"--now" && index + 1 < arguments.size()) {
            const QDate date = QDate::fromString(arguments[++index], Qt::ISODate);
            if (!date.isValid()) {
                std::fprintf(stderr, "read_dataset_bench: --now takes a date as YYYY-MM-DD\n");
                return 2;
            }
            now = QDateTime(date, QTime(12, 0), Qt::UTC);
        } else if (argument == u"--texts" && index + 1 < arguments.size()) {
            textFolder = arguments[++index];
        } else if (argument == u"--true-kind") {
            handKind = true;
        } else {
            positional.append(argument);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: read_dataset_bench DATASET_FOLDER PREDICTIONS.jsonl [--now YYYY-MM-DD] "
                             "[--texts FOLDER] [--true-kind]\n");
        return 2;
    }
    const QDir dataset(positional[0]);
    QFile predictions(positional[1]);
    if (!dataset.exists() || !predictions.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "read_dataset_bench: cannot read %s or write %s\n", qPrintable(positional[0]),
                     qPrintable(positional[1]));
        return 2;
    }
    if (!textFolder.isEmpty())
        QDir().mkpath(textFolder);

    QElapsedTimer listing;
    listing.start();
    const QStringList documents
        = dataset.entryList({QStringLiteral("*.pdf"), QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files,
                            QDir::Name);
    const double listingMilliseconds = double(listing.nsecsElapsed()) / 1e6;

    double readingMilliseconds = 0;
    double understandingMilliseconds = 0;
    qsizetype handed = 0;
    for (const QString &name : documents) {
        const QString id = QFileInfo(name).completeBaseName();
        const QString path = dataset.filePath(name);
        const FileKind kind = FileKinds::of(path);
        const QString keptPath = textFolder.isEmpty() ? QString() : textFolder + u'/' + id + QStringLiteral(".txt");

        QElapsedTimer reading;
        reading.start();
        std::optional<Kept> text = keptPath.isEmpty() ? std::nullopt : keptText(keptPath);
        if (!text) {
            const DocumentReader::ReadText read = QCoro::waitFor(DocumentReader::readWithSource(path, kind));
            text = Kept{read.text, read.source};
            if (!keptPath.isEmpty())
                keep(keptPath, *text);
        }
        readingMilliseconds += double(reading.nsecsElapsed()) / 1e6;

        const std::optional<DocKind> forcing = handKind ? trueKind(dataset, id) : std::nullopt;
        handed += forcing.has_value();
        QElapsedTimer understanding;
        understanding.start();
        const DocumentFacts facts
            = DocumentUnderstanding::understand(text->text, name, kind, text->source, now, forcing);
        understandingMilliseconds += double(understanding.nsecsElapsed()) / 1e6;
        predictions.write(prediction(id, facts));
    }
    predictions.close();

    const double count = std::max<qsizetype>(1, documents.size());
    std::printf("documents: %lld\n", static_cast<long long>(documents.size()));
    if (handKind)
        std::printf("kind handed over from the truth: %lld\n", static_cast<long long>(handed));
    std::printf("reading, per document: %.1f ms; baseline, listing the folder: %.3f ms\n",
                readingMilliseconds / count, listingMilliseconds);
    std::printf("understanding, per document: %.2f ms; baseline, listing the folder: %.3f ms\n",
                understandingMilliseconds / count, listingMilliseconds);
    return 0;
}
