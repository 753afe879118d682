#pragma once

// Proposed documents whose files lie in Downloads below a home folder, each to be filed below
// its Documents: what File All and its Undo move in the panel's benches.

#include "HalvernCore/Database/HalvernDatabase.h"
#include "DemoLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

inline void storeProposedWithFiles(HalvernDatabase &library, const QString &home, const QDateTime &now, int count)
{
    DemoLibrary::ManyDocuments documents = DemoLibrary::manyDocuments(count, now);
    documents.moves.clear();
    QDir().mkpath(home + QStringLiteral("/Downloads"));
    for (FactsRow &row : documents.rows) {
        row.item.filePath = home + QStringLiteral("/Downloads/") + row.item.fileName;
        row.item.subcategory = row.facts.docKind;
        row.facts.status = FileFacts::Status::proposed;
        row.facts.originalPath = row.item.filePath;
        row.facts.proposedPath = home + QStringLiteral("/Documents/Filed/") + row.item.fileName;
        QFile file(row.item.filePath);
        if (!file.open(QIODevice::WriteOnly) || file.write("demo " + row.item.fileName.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(row.item.filePath));
            std::exit(1);
        }
    }
    DemoLibrary::store(library, documents);
}
