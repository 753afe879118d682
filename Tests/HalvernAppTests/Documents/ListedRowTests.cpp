/*
 * Checks that ListedRecord and ListedRow keep the part of a record that lists read, give it back
 * as a full record or row, and drop the rest. A record with its fields filled goes in, is turned
 * back by record(), and is compared with what went in.
 */
#include "HalvernApp/Documents/ListedRow.h"

#include "FactsRowBuilder.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A record with every field a list reads set, and some of those it leaves in the library.
Screenshot fullRecord()
{
    // The values differ from a field's default, because a lost field that held its default would
    // still compare equal.
    Screenshot record;
    record.id = 42;
    record.filePath = QStringLiteral("/home/ana/Pictures/Screenshots/chat.png");
    record.fileName = QStringLiteral("chat.png");
    record.fileSize = 81234;
    record.createdAt = QDateTime(QDate(2025, 3, 14), QTime(10, 30), Qt::UTC);
    record.width = 1280;
    record.height = 800;
    record.cryptographicHash = QString(64, u'a');
    record.sourceAppName = QStringLiteral("Slack");
    record.sourceWindowTitle = QStringLiteral("general");
    record.sourceURL = QStringLiteral("https://example.com/chat");
    record.ocrText = QStringLiteral("hello");
    record.category = Screenshot::Category::bug;
    record.subcategory = QStringLiteral("receipt");
    record.tags = {QStringLiteral("duplicate")};
    record.isDeleted = true;
    record.detectedURLs = {QStringLiteral("https://example.com")};
    record.embedding = QByteArray(2048, '\1');
    record.notionPageID = QStringLiteral("page");
    record.terminalOutput = QStringLiteral("$ make");
    return record;
}

} // namespace

TEST(ListedRow, keepsWhatListsReadThroughBackToARecordAndDropsTheRest)
{
    const Screenshot full = fullRecord();
    const ListedRecord listed(full);

    const Screenshot back = listed.record();
    // Turning the record back into a ListedRecord compares just the fields that are kept. A field
    // missing from both conversions would go unnoticed, which is why uuid and tags are also
    // compared with the original.
    EXPECT_EQ(ListedRecord(back), listed) << "a field kept is lost on the way back to a record";
    EXPECT_EQ(back.uuid, full.uuid);
    EXPECT_EQ(back.tags, full.tags);
    // The list comes back empty, the optional fields below come back without a value.
    EXPECT_TRUE(back.detectedURLs.isEmpty());
    EXPECT_FALSE(back.embedding);
    EXPECT_FALSE(back.notionPageID);
    EXPECT_FALSE(back.terminalOutput);

    FactsRow row = FactsRowBuilder("bill.pdf").sender("Acme");
    row.item.detectedURLs = {QStringLiteral("https://example.com")};
    const ListedRow listedRow(row);
    EXPECT_EQ(listedRow.id(), row.id());
    // The facts come through whole; it is the item that is cut down.
    EXPECT_EQ(listedRow.row().facts, row.facts);
    EXPECT_EQ(listedRow.row().item.fileName, QStringLiteral("bill.pdf"));
    EXPECT_TRUE(listedRow.row().item.detectedURLs.isEmpty());
}
