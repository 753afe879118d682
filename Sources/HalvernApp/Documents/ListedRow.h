#pragma once

// A library record as the window's lists hold it: only the fields a list, a tile, a search or
// Clean Up reads. A whole record is 1.4 KB before its texts, mostly empty optional fields,
// and an open window holds tens of thousands; these are a quarter of that. Whatever writes a
// record, or shows all of it, reads it whole from the library.

#include "HalvernCore/Database/FactsRow.h"
#include "HalvernCore/Database/FileFacts.h"
#include "HalvernCore/Models/Screenshot.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct ListedRecord
{
    std::optional<qint64> id;
    QUuid uuid;
    QString filePath;
    QString fileName;
    qint64 fileSize = 0;
    QDateTime createdAt;
    qint64 width = 0;
    qint64 height = 0;
    QString cryptographicHash;
    std::optional<QString> sourceAppName;
    std::optional<QString> sourceWindowTitle;
    std::optional<QString> sourceURL;
    std::optional<QString> ocrText; // empty in the window's loads: its texts are read apart
    Screenshot::Category category = Screenshot::Category::unknown;
    std::optional<QString> subcategory;
    QStringList tags;
    bool isDeleted = false;

    ListedRecord() = default;
    // Takes the fields it keeps from the record; the rest of it is dropped.
    ListedRecord(Screenshot record); // NOLINT(google-explicit-constructor): a record lists as itself

    // A record with the fields kept, the others as a new record has them: for code that
    // takes records and reads no more than these.
    Screenshot record() const;

    bool operator==(const ListedRecord &) const = default;
};

// A document as the window lists it: its facts whole, its record listed.
struct ListedRow
{
    FileFacts facts;
    ListedRecord item;

    ListedRow() = default;
    ListedRow(FactsRow row); // NOLINT(google-explicit-constructor): a row lists as itself

    // The facts' uuid as upper-case text with dashes.
    QString id() const { return facts.id(); }
    // The facts with record(), in the library's row form.
    FactsRow row() const { return {facts, item.record()}; }

    bool operator==(const ListedRow &) const = default;
};

Q_DECLARE_METATYPE(ListedRecord)
