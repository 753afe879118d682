#pragma once

// The real-document section of understand_bench: the till receipts and French invoices of
// the shared datasets folder. Their texts are read once through DocumentReader, as the app
// reads a person's scan, and kept in a folder so later runs skip the recognition, which is
// not what this benchmark measures. Understanding is then timed over those texts, and its
// answers are scored by the shared scorer against each set's truth.

#include "HalvernCore/Documents/DocumentReader.h"
#include "HalvernCore/Documents/DocumentUnderstanding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace UnderstandBenchDatasets {

struct Document
{
    QString id;
    QString fileName;
    QString text;
};

inline QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The set's documents with their recognised texts, taken from textFolder when an earlier run
// left them there, read and left there otherwise.
inline QList<Document> documents(const QDir &dataset, const QString &textFolder)
{
    QDir().mkpath(textFolder);
    QList<Document> found;
    const QStringList images = dataset.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    for (const QString &image : images) {
        const QString id = QFileInfo(image).completeBaseName();
        const QString textPath = textFolder + u'/' + id + QStringLiteral(".txt");
        if (!QFileInfo::exists(textPath)) {
            const QString text = QCoro::waitFor(DocumentReader::read(dataset.filePath(image), FileKind::image));
            QFile file(textPath);
            if (file.open(QIODevice::WriteOnly))
                file.write(text.toUtf8());
        }
        found.append({id, image, readFile(textPath)});
    }
    return found;
}

// One line of the scorer's predictions.
inline QByteArray prediction(const QString &id, const DocumentFacts &facts)
{
    QJsonObject line{{QStringLiteral("id"), id}, {QStringLiteral("kind"), toRaw(facts.kind)}};
    line.insert(QStringLiteral("sender"), facts.sender ? QJsonValue(*facts.sender) : QJsonValue());
    line.insert(QStringLiteral("total"), facts.amount ? QJsonValue(facts.amount->toString()) : QJsonValue());
    // The day as the document's reader saw it: in the recogniser's zone, not in UTC.
    line.insert(QStringLiteral("date"), facts.docDate ? QJsonValue(facts.docDate->toLocalTime().date().toString(Qt::ISODate))
                                                      : QJsonValue());
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

inline QString score(const QString &scorer, const QString &dataset, const QString &predictions)
{
    QProcess process;
    process.start(scorer, {dataset, predictions});
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}
