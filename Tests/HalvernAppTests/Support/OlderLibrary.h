#pragma once

// A library as an older version left it: its records in the current schema, its full-text
// entries under rowids of their own and keyed by uuid text, and the migrations since then
// not run. Record 8 (one-based) alone holds the word "needle".

#include "HalvernCore/Database/HalvernDatabase.h"

#include <QString>

inline void makeOlderLibrary(const QString &folder, int records)
{
    HalvernDatabase library(folder);
    library.write([&](Database &database) {
        for (int index = 0; index < records; ++index) {
            database.execute(
                "INSERT INTO screenshots (uuid, filePath, fileName, fileSize, createdAt, modifiedAt, mimeType, "
                "width, height, cryptographicHash, ocrText, category, confidence, intent, detectedErrors, "
                "detectedURLs, detectedCodeBlocks, detectedPII, detectedTickets, tags, collections, "
                "redactionRegions) VALUES (randomblob(16), ?, ?, 1, '2025-01-01 00:00:00.000', "
                "'2025-01-01 00:00:00.000', 'image/png', 1, 1, '', ?, 'unknown', 0, 'unknown', '[]', '[]', "
                "'[]', '[]', '[]', '[]', '[]', '[]')",
                {QStringLiteral("/tmp/r%1.png").arg(index), QStringLiteral("r%1.png").arg(index),
                 index == 7 ? QStringLiteral("needle") : QStringLiteral("hay")});
        }
        database.execute("DELETE FROM screenshots_fts");
        database.execute("INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText) SELECT 100000 - id, "
                         "tallowin_uuid_text(uuid), fileName, ocrText FROM screenshots");
        database.execute("DELETE FROM tallowin_migrations WHERE identifier IN ('v4_full_text_rowids', "
                         "'v5_selective_indexes')");
    });
}
