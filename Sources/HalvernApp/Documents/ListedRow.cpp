/*
 * Converts between the library's whole records and the smaller ones the window's lists hold. The
 * constructors go one way and drop what is not listed; record() goes back, with defaults in the
 * gaps.
 */
#include "HalvernApp/Documents/ListedRow.h"

// Taken by value and moved from, so a caller that passes a temporary copies no text. A field added
// to ListedRecord must be added here and in record(), or it silently keeps its default.
ListedRecord::ListedRecord(Screenshot record)
    : id(record.id)
    , uuid(record.uuid)
    , filePath(std::move(record.filePath))
    , fileName(std::move(record.fileName))
    , fileSize(record.fileSize)
    , createdAt(record.createdAt)
    , width(record.width)
    , height(record.height)
    , cryptographicHash(std::move(record.cryptographicHash))
    , sourceAppName(std::move(record.sourceAppName))
    , sourceWindowTitle(std::move(record.sourceWindowTitle))
    , sourceURL(std::move(record.sourceURL))
    , ocrText(std::move(record.ocrText))
    , category(record.category)
    , subcategory(std::move(record.subcategory))
    , tags(std::move(record.tags))
    , isDeleted(record.isDeleted)
{
}

// Copies, so the listed record stays usable afterwards.
Screenshot ListedRecord::record() const
{
    Screenshot record;
    record.id = id;
    record.uuid = uuid;
    record.filePath = filePath;
    record.fileName = fileName;
    record.fileSize = fileSize;
    record.createdAt = createdAt;
    record.width = width;
    record.height = height;
    record.cryptographicHash = cryptographicHash;
    record.sourceAppName = sourceAppName;
    record.sourceWindowTitle = sourceWindowTitle;
    record.sourceURL = sourceURL;
    record.ocrText = ocrText;
    record.category = category;
    record.subcategory = subcategory;
    record.tags = tags;
    record.isDeleted = isDeleted;
    return record;
}

ListedRow::ListedRow(FactsRow row)
    : facts(std::move(row.facts))
    , item(std::move(row.item))
{
}
