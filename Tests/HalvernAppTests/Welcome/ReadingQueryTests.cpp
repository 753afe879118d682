/*
 * Compares two ways of working out the same reading: `ReadingQuery::read` asks the database
 * directly, while `ReadingModel::reading` works from the full document rows. The full-row result
 * serves as the expected value, so no figures for the demo library are written down here.
 * `addProposals` first puts awkward records beside the demo ones, then both paths run on the same
 * database under several row limits. A second test covers a library with no records.
 */
#include "HalvernApp/Welcome/ReadingQuery.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernApp/Welcome/ReadingModel.h"

#include "DemoLibrary.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), Qt::UTC);

// More proposals than the reading lists, with ties in their times, copies, a case-only
// rename and a withdrawn record, beside the demo library's own mix.
void addProposals(HalvernDatabase &database, const QString &home)
{
    struct Entry
    {
        const char *fileName;
        const char *proposed;
        int minutesAgo;
        const char *hash;
        bool deleted;
    };
    // The two "d1" rows share a hash and a time, so they are copies that also tie. The withdrawn
    // row shares "d2" and minute 0 with a live one.
    const Entry entries[] = {
        {"Scan_0101.pdf", "Finance/Acme Invoice.pdf", 1, "d1", false},
        {"Scan_0102.pdf", "Finance/Acme Invoice 2.pdf", 1, "d1", false},
        {"scan_0103.pdf", "Finance/SCAN_0103.PDF", 0, "d2", false},
        {"Scan_0104.pdf", "Finance/Gone Invoice.pdf", 0, "d2", true},
        {"Scan_0105.pdf", "Finance/Older Invoice.pdf", 30, "d2", false},
    };
    for (const Entry &entry : entries) {
        Screenshot item;
        item.fileName = QString::fromUtf8(entry.fileName);
        item.filePath = home + QStringLiteral("/Downloads/") + item.fileName;
        item.createdAt = now.addSecs(-3600);
        item.modifiedAt = item.createdAt;
        item.cryptographicHash = QString::fromUtf8(entry.hash);
        item.isDeleted = entry.deleted;
        database.insert(item);
        FileFacts facts;
        facts.uuid = item.uuid;
        facts.sender = QStringLiteral("Acme");
        facts.proposedPath = home + QStringLiteral("/Documents/Filed/") + QString::fromUtf8(entry.proposed);
        facts.originalPath = item.filePath;
        facts.status = FileFacts::Status::proposed;
        // Entries with equal `minutesAgo` get identical times: 1 gives 10:29 for both "d1" rows,
        // 30 gives 10:00.
        facts.updatedAt = now.addSecs(-60 * entry.minutesAgo);
        database.saveFacts(facts);
    }
}

TEST(ReadingQuery, givesTheSameReadingAsTheFullRowsOfTheLibrary)
{
    const TestFolder folder;
    const QString home = folder.filePath(QStringLiteral("home"));
    DemoLibrary library(home, folder.filePath(QStringLiteral("data")), now);
    addProposals(library.database(), home);

    // The small limits check that both paths cut off the same rows, ties included.
    for (const qint64 limit : {qint64(20000), qint64(6), qint64(1)}) {
        const ReadingState full = ReadingModel::reading(library.database().documents(std::nullopt, std::nullopt, limit));
        const ReadingState light = ReadingQuery::read(library.database(), limit, ReadingModel::latestCount);
        EXPECT_EQ(light, full) << "limit " << limit;
    }
    const ReadingState whole = ReadingQuery::read(library.database(), 20000, ReadingModel::latestCount);
    // Two empty readings would also be equal, so these checks prove the comparison had something
    // to compare. Four live proposals were added, yet the list stops at three.
    EXPECT_EQ(whole.latest.size(), 3);
    EXPECT_GT(whole.copies, 0);
    EXPECT_GT(whole.ready, 0);
}

TEST(ReadingQuery, readsAnEmptyLibraryAsNothing)
{
    const TestFolder folder;
    HalvernDatabase database(folder.filePath(QStringLiteral("data")));
    EXPECT_EQ(ReadingQuery::read(database, 20000, 3), ReadingState{});
}

}
