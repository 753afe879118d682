/*
 * Checks that the demo library holds enough variety for the tests and windows built on it:
 * documents in each status, copies, undone and trashed moves, labelled screenshots and something
 * in the listed places. Each test creates a library in its own temporary folder and reads it both
 * through its lists and through its database. Where the result is compared with dates, one fixed
 * time is given to the library and to the snapshot.
 */
#include "DemoLibrary.h"

#include "HalvernApp/Platform/InstalledApps.h"
#include "HalvernApp/Documents/FilesSnapshot.h"

#include "TestEnvironment.h"

#include "QtPrinters.h"

#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;
using Status = FileFacts::Status;

TEST(DemoLibrary, holdsEveryStatusAndRealFiles)
{
    TestFolder folder;
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());
    DemoLibrary library(folder.filePath(QStringLiteral("home")), folder.filePath(QStringLiteral("data")), now);

    QSet<Status> statuses;
    QHash<QString, int> hashes;
    for (const FactsRow &row : library.documents()) {
        statuses.insert(row.facts.status);
        // A missing key starts at 0, so a count above 1 afterwards means two documents share their
        // contents' hash.
        ++hashes[row.item.cryptographicHash];
        EXPECT_TRUE(QFile::exists(row.item.filePath)) << row.item.fileName.toStdString();
    }
    // The sets must match exactly, so a status that appears anew in the demo documents fails here
    // as well as one that is lost.
    EXPECT_EQ(statuses, (QSet<Status>{Status::proposed, Status::filed, Status::review, Status::left}));
    EXPECT_TRUE(std::any_of(hashes.cbegin(), hashes.cend(), [](int count) { return count > 1; }))
        << "no two documents are copies of each other";

    // No filter is given, and the limit of 1000 must stay above the number of demo documents for
    // the count below to hold.
    const QList<FactsRow> stored = library.database().documents(std::nullopt, std::nullopt, 1000);
    EXPECT_EQ(stored.size(), library.documents().size() - 1) << "the trashed document is withdrawn";
    EXPECT_TRUE(std::any_of(library.moves().cbegin(), library.moves().cend(),
                            [](const FileMove &move) { return move.undoneAt.has_value(); }));
    EXPECT_TRUE(std::any_of(library.moves().cbegin(), library.moves().cend(),
                            [](const FileMove &move) { return move.batch.startsWith(u"trash-"); }));
}

TEST(DemoLibrary, holdsScreenshotsInMostLabelsAndUnsureOnes)
{
    TestFolder folder;
    DemoLibrary library(folder.filePath(QStringLiteral("home")), folder.filePath(QStringLiteral("data")),
                        QDateTime::currentDateTimeUtc());

    QSet<Category> labels;
    int suggested = 0;
    int unsuggested = 0;
    for (const Screenshot &record : library.screenshots()) {
        labels.insert(record.category);
        // Only screenshots without a known label are counted, split by whether a label is
        // suggested for them; both sorts must occur.
        if (record.category == Category::unknown)
            ++(record.suggestedCategory ? suggested : unsuggested);
        EXPECT_GT(record.width, 0) << record.fileName.toStdString();
    }
    EXPECT_GE(labels.size(), 10);
    EXPECT_GE(suggested, 1);
    EXPECT_GE(unsuggested, 1);
    // This desktop entry and the installer checked next belong together: they are what lets the
    // clean-up place say that Photo Mixer is already installed.
    EXPECT_TRUE(QFile::exists(library.applicationsFolder() + QStringLiteral("/org.example.PhotoMixer.desktop")));
    EXPECT_TRUE(library.document(QStringLiteral("PhotoMixer-Setup-2.4.deb")).has_value());
}

TEST(DemoLibrary, fillsEveryDocumentPlace)
{
    TestFolder folder;
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 30), QTimeZone::utc());
    DemoLibrary library(folder.filePath(QStringLiteral("home")), folder.filePath(QStringLiteral("data")), now);

    // The snapshot is made from the database's answers and the library's own time. Only the demo's
    // applications folder is searched, so programs installed on the machine cannot change the
    // clean-up reasons.
    const FilesSnapshot snapshot =
        FilesSnapshot::make(library.database().documents(std::nullopt, std::nullopt, 20000),
                            library.database().standingFilingMoves(20000), library.database().latestBatch().has_value(), now,
                            InstalledApps::list({library.applicationsFolder()}));

    for (const FilesPlace &place : {FilesPlace::ready(), FilesPlace::notSure(), FilesPlace::comingUp(),
                                    FilesPlace::cleanUp(), FilesPlace::recent(), FilesPlace::all()})
        EXPECT_GT(snapshot.counts.value(place), 0) << place.title().toStdString();
    QStringList reasons = snapshot.cleanReason.values();
    // Sorted first, so the comparison does not depend on the order in which the map gives its
    // values.
    reasons.sort();
    EXPECT_EQ(reasons, (QStringList{"Copy of Invoice March", "Photo Mixer is already installed"}));
    EXPECT_TRUE(snapshot.canUndo);
    EXPECT_GT(snapshot.filedEver, 0);
}

}
