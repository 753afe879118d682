#pragma once

// A library shaped like a person's years of files, for the benches: screenshots with a
// 3 KB feature print, documents (three in ten) with their facts and, for the filed ones, a
// move, and a few hundred words of real-looking recognised text on every record. Each
// record comes from its index alone, so a library of a million is made without holding it.

#include "HalvernCore/Database/FileFacts.h"
#include "HalvernCore/Database/FileMove.h"
#include "BulkLibrary.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Database/Statement.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace AppShapedLibrary {

inline QStringList vocabulary()
{
    QStringList words;
    QFile file(QStringLiteral("/usr/share/dict/words"));
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QString word = QString::fromUtf8(file.readLine()).trimmed();
            if (word.size() >= 3 && !word.contains(QLatin1Char('\'')))
                words << word;
        }
    }
    if (words.size() < 1000) {
        QRandomGenerator generator(7);
        for (int index = 0; index < 20000; ++index) {
            QString word;
            for (int letter = 0; letter < 4 + index % 6; ++letter)
                word += QChar(u'a' + generator.bounded(26));
            words << word;
        }
    }
    return words;
}

// Word ranks drawn as in real text: a few words are very common, most are rare.
inline qsizetype zipfIndex(QRandomGenerator &random, qsizetype vocabularySize)
{
    const double uniform = random.generateDouble();
    const double rank = std::pow(double(vocabularySize), uniform) - 1;
    return std::clamp<qsizetype>(qsizetype(rank), 0, vocabularySize - 1);
}

// Each record from its index alone, so a library of a million is made without holding it.
inline Screenshot makeRecord(int index, const QStringList &words)
{
    QRandomGenerator random(quint32(index) * 2654435761u + 1);
    Screenshot record;
    const bool isDocument = index % 10 < 3;
    const QDateTime created
        = QDateTime(QDate(2015, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(index) * 300);
    record.fileName = isDocument
        ? QStringLiteral("Invoice %1.pdf").arg(index)
        : QStringLiteral("Screenshot %1 at %2.png")
              .arg(created.date().toString(Qt::ISODate), created.time().toString(Qt::ISODate));
    record.filePath
        = QStringLiteral("/home/ada/%1/%2").arg(isDocument ? "Documents" : "Desktop", record.fileName);
    record.fileSize = 20000 + random.bounded(3000000);
    record.createdAt = created;
    record.modifiedAt = created;
    record.mimeType = isDocument ? QStringLiteral("application/pdf") : QStringLiteral("image/png");
    record.width = isDocument ? 0 : 2880;
    record.height = isDocument ? 0 : 1800;
    record.cryptographicHash = QString::number(random.generate64(), 16).repeated(4).left(64);
    if (!isDocument)
        record.perceptualHash = QString::number(random.generate64(), 16);
    QStringList text;
    const int wordCount = 200 + random.bounded(300);
    for (int word = 0; word < wordCount; ++word)
        text << words[zipfIndex(random, words.size())];
    record.ocrText = text.join(QLatin1Char(' '));
    record.ocrLanguage = QStringLiteral("en");
    record.category = isDocument ? Screenshot::Category::finance : Screenshot::Category(random.bounded(13));
    if (isDocument)
        record.subcategory = QStringLiteral("invoice");
    record.confidence = 0.8;
    record.sourceApp = QStringLiteral("org.mozilla.firefox");
    record.sourceAppName = QStringLiteral("Firefox");
    record.sourceBundleID = QStringLiteral("firefox.desktop");
    record.sourceWindowTitle
        = QStringLiteral("%1 — Mozilla Firefox").arg(words[random.bounded(qsizetype(words.size()))]);
    record.sourceURL = QStringLiteral("https://example.com/%1").arg(index % 1000);
    if (index % 4 == 0)
        record.detectedURLs = { QStringLiteral("https://example.com/a/%1").arg(index) };
    if (index % 7 == 0)
        record.tags = { QStringLiteral("user-corrected") };
    if (index % 9 == 0)
        record.collections = { QStringLiteral("Taxes %1").arg(2015 + index % 10) };
    if (index % 5 == 0)
        record.project = QStringLiteral("Project %1").arg(index % 40);
    record.suggestedName = QStringLiteral("%1 %2").arg(words[random.bounded(qsizetype(words.size()))],
        created.date().toString(Qt::ISODate));
    if (!isDocument) {
        record.embedding = QByteArray(768 * 4, '\x01');
        record.embeddingModel = QStringLiteral("tallowin-print-v1");
    }
    return record;
}

// A document's facts: a sender, an amount and dates; one in five waits to be filed, one in
// twenty repeats the content of another document.
inline FileFacts makeFacts(int index, const Screenshot &record)
{
    DocumentFacts understood;
    understood.kind = DocKind::invoice;
    understood.confidence = 0.9;
    understood.sender = QStringLiteral("Sender %1").arg(index % 300);
    understood.docDate = record.createdAt.addDays(-2);
    if (index % 6 == 0)
        understood.dueDate = record.createdAt.addDays(30);
    understood.subject = QStringLiteral("Invoice %1").arg(index);
    const auto status = index % 5 == 0 ? FileFacts::Status::proposed : FileFacts::Status::filed;
    return FileFacts(record.uuid, FileKind::pdf, understood,
        QStringLiteral("/home/ada/Documents/Filed/Finance/%1").arg(record.fileName), record.filePath, status);
}

inline bool isDocument(int index)
{
    return index % 10 < 3;
}

// Fills the library with records [from, to): each record, its full-text entry, and a
// document's facts and filing move.
inline void fill(BulkLibrary::Build &build, int from, int to, const QStringList &words)
{
    build.write(from, to, [&](int index) {
        BulkLibrary::Entry entry;
        entry.record = makeRecord(index, words);
        // One document in twenty is a copy of the one before it.
        if (isDocument(index) && index % 20 == 0 && index >= 10)
            entry.record.cryptographicHash = makeRecord(index - 10, words).cryptographicHash;
        if (!isDocument(index))
            return entry;
        const FileFacts made = makeFacts(index, entry.record);
        entry.facts = made;
        if (made.status == FileFacts::Status::filed)
            entry.moves.append(FileMove{ std::nullopt, entry.record.uuid, entry.record.filePath, *made.proposedPath,
                QStringLiteral("auto-%1").arg(index), entry.record.createdAt, std::nullopt });
        return entry;
    });
}

inline void fill(HalvernDatabase &library, int from, int to, const QStringList &words)
{
    BulkLibrary::Build build(library);
    fill(build, from, to, words);
}

} // namespace AppShapedLibrary
