#pragma once

// A library with the shape the app's own has after years of use, for the interface's
// benchmarks: documents with a few kilobytes of letter-like text and their facts, filed,
// proposed, under review and left; the newest records screenshots with a feature print,
// recognised text and a real picture each (a hard link of one of a few dozen drawn ones,
// under its own name, so each decodes on its own); the move journal of what was filed.
//
// Building 100,000 records takes minutes, so a built library is kept: given a folder, the
// library and its pictures are made there once and copied into the bench's home on later
// runs (the pictures stay in the folder, where the records point).

#include "../BulkLibrary.h"
#include "DemoLibrary.h"
#include "DemoLibraryFiles.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/WindowRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace AppShapedLibrary {

inline QString letterText(QRandomGenerator &random, const FactsRow &row, int characters)
{
    static const QStringList openings{
        "Dear customer, thank you for your payment of the amount shown below.",
        "This statement covers the period from the first to the last day of the month.",
        "Please find enclosed the summary of your account and the charges for this period.",
        "Your policy has been renewed on the terms set out in the schedule overleaf.",
        "We are writing to confirm the details of your booking and the conditions of travel.",
        "The results of your recent appointment are listed below with the reference ranges."};
    static const QStringList lines{
        "Reference number %1, customer since %2, account held at the branch in %3.",
        "Total due %1.%2 EUR, to be paid by direct debit on or after the %3th.",
        "Item %1: service charge for the period, quantity %2, unit price %3.00.",
        "Should you have any question about this document, call us on 0800 %1 %2, extension %3.",
        "Meter reading %1 kWh on the %2th, estimated consumption %3 kWh a month.",
        "Your tenancy at flat %1, %2 Harbour Road, continues on a monthly basis from %3.",
        "Flight TP %1 from Lisbon, seat %2A, boarding closes %3 minutes before departure.",
        "Invoice %1 issued on the %2th, net amount %3.50, VAT at the standard rate.",
        "Warranty card for washer model WX-%1, serial %2, valid for %3 months.",
        "Salary slip: gross %1.00, tax %2.00, contributions %3.00, net paid to your account."};
    QString text = row.facts.sender.value_or(QStringLiteral("Harbour Energy Ltd")) + u'\n'
        + openings.at(random.bounded(openings.size())) + u'\n';
    while (text.size() < characters) {
        text += lines.at(random.bounded(lines.size()))
                    .arg(random.bounded(100000))
                    .arg(random.bounded(1, 29))
                    .arg(random.bounded(1000))
            + u' ';
        if (random.bounded(4) == 0)
            text += u'\n';
    }
    return text;
}

// A feature print of the size the app stores: 768 32-bit floats.
inline QByteArray featurePrint(QRandomGenerator &random)
{
    QByteArray bytes(768 * int(sizeof(float)), Qt::Uninitialized);
    auto *values = reinterpret_cast<float *>(bytes.data());
    for (int index = 0; index < 768; ++index)
        values[index] = float(random.generateDouble() - 0.5);
    return bytes;
}

// Stores documents and screenshots into the library; the screenshots are the newest records
// and their pictures go into pictures/Screenshots.
inline void build(const QString &libraryPath, int documents, int screenshots, const QDateTime &now,
                  const QString &pictures)
{
    std::fprintf(stderr, "storing %d documents and %d screenshots...\n", documents, screenshots);
    const QDateTime screenshotsBegin = now.addDays(-8);
    BulkLibrary::Build bulk(libraryPath);
    // In chunks: a million rows with their text held at once would take 11 GB.
    const int chunk = 50'000;
    for (int first = 0; first < documents; first += chunk) {
        const int count = std::min(chunk, documents - first);
        DemoLibrary::ManyDocuments many = DemoLibrary::manyDocuments(count, now, count / 50, count / 200, 300);
        bulk.write(first, first + count, [&](int index) {
            // Each record's text from its index alone, as the records are made on several threads.
            QRandomGenerator random(quint32(index) * 2654435761u + 86);
            BulkLibrary::Entry entry;
            FactsRow row = many.rows.at(index - first);
            // Each chunk's names and contents its own; its copies stay copies.
            if (first > 0) {
                row.item.cryptographicHash
                    = QString::number(first / chunk, 16).rightJustified(4, u'0') + row.item.cryptographicHash.right(60);
                row.item.fileName = QStringLiteral("c%1 ").arg(first / chunk) + row.item.fileName;
                row.item.filePath = QStringLiteral("/home/ana/Downloads/") + row.item.fileName;
                row.facts.originalPath = row.item.filePath;
            }
            if (row.item.createdAt > screenshotsBegin)
                row.item.createdAt = row.item.createdAt.addDays(-8);
            row.item.ocrText = letterText(random, row, 2000 + random.bounded(3000));
            row.item.width = 1240;
            row.item.height = 1754;
            row.facts.subject = QStringLiteral("Statement for account %1").arg(random.bounded(100000));
            row.facts.currency = QStringLiteral("EUR");
            entry.record = std::move(row.item);
            entry.facts = std::move(row.facts);
            return entry;
        });
        bulk.write(many.moves);
    }

    const QString folder = pictures + QStringLiteral("/Screenshots");
    QDir().mkpath(folder);
    using Window = DemoLibraryFiles::Window;
    const Window windows[] = {Window::editor, Window::terminal, Window::chat, Window::browser};
    QStringList originals;
    for (int index = 0; index < 40; ++index) {
        originals.append(DemoLibraryFiles::writePicture(pictures + QStringLiteral("/.originals/%1.png").arg(index),
                                                        windows[index % 4], QStringLiteral("Window %1").arg(index),
                                                        QSize(1440, 900)));
    }
    const Screenshot::Category labels[] = {Screenshot::Category::code, Screenshot::Category::terminal,
                                           Screenshot::Category::meeting, Screenshot::Category::browser,
                                           Screenshot::Category::unknown};
    bulk.write(0, screenshots, [&](int index) {
        QRandomGenerator random(quint32(index) * 2654435761u + 87);
        BulkLibrary::Entry entry;
        Screenshot &record = entry.record;
        record.fileName = QStringLiteral("Screenshot %1.png").arg(index, 6, 10, QLatin1Char('0'));
        record.filePath = folder + u'/' + record.fileName;
        QFile::remove(record.filePath);
        if (::link(QFile::encodeName(originals.at(index % originals.size())).constData(),
                   QFile::encodeName(record.filePath).constData())
            != 0) {
            std::fprintf(stderr, "could not link %s\n", qPrintable(record.filePath));
            std::exit(1);
        }
        record.category = labels[index % 5];
        record.sourceAppName = QStringLiteral("Code");
        record.sourceWindowTitle = QStringLiteral("main.cpp - tallowin - Window %1").arg(index % 40);
        record.createdAt = now.addSecs(-30 * index);
        record.modifiedAt = record.createdAt;
        record.fileSize = QFileInfo(record.filePath).size();
        record.mimeType = QStringLiteral("image/png");
        record.width = 1440;
        record.height = 900;
        record.cryptographicHash = QString::number(1'000'000 + index, 16).rightJustified(64, u'0');
        FactsRow shape;
        shape.facts.sender = QStringLiteral("src/main.cpp");
        record.ocrText = letterText(random, shape, 800 + random.bounded(1600));
        record.embedding = featurePrint(random);
        record.embeddingModel = QStringLiteral("print-768");
        record.detectedURLs = {QStringLiteral("https://example.org/issue/%1").arg(index)};
        return entry;
    });
}

// The library of the given shape in the bench's data folder: copied from the keeping folder
// when it was built there before, else built (there, when a keeping folder is given).
inline void place(int documents, int screenshots, const QDateTime &now, const QString &keep)
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString target = dataFolder + QStringLiteral("/Tallowin/Tallowin.sqlite");
    const QString pictures = keep.isEmpty() ? QDir::homePath() + QStringLiteral("/Pictures") : keep + "/Pictures";
    const QString kept = keep + QStringLiteral("/Tallowin.sqlite");
    if (!keep.isEmpty() && QFileInfo::exists(kept)) {
        std::fprintf(stderr, "copying the library kept at %s\n", qPrintable(kept));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(kept, target)) {
            std::fprintf(stderr, "could not copy %s\n", qPrintable(kept));
            std::exit(1);
        }
        return;
    }
    // Made, then filled while no connection of the library's own holds it.
    HalvernDatabase(dataFolder).path();
    build(target, documents, screenshots, now, pictures);
    {
        // As the window leaves a library it has opened once.
        HalvernDatabase library(dataFolder);
        WindowRows rows(library);
    }
    // Closing the library folded its write-ahead log into the file: one copy holds it all.
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::copy(target, kept);
    }
}

}
