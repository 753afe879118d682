/*
 * Runs the learner against real folders, a test library and a profile file, and checks when a run
 * starts, what it saves and what becomes of the records of files that moved. The fixture keeps
 * that world in a temporary folder, and its helpers file a document, move it as a person would and
 * start a check. Checks through relearnIfStale report back through a callback while the test turns
 * the event loop, whereas relearn hands its profile straight back. The last test leaves the
 * learner out and calls the library's relocateFile alone.
 */
#include "HalvernCore/Services/Learning/SystemLearner.h"

#include "CapturedLog.h"
#include "../../Database/LibraryTestSupport.h"
#include "HalvernCore/Documents/FilingProfileStore.h"
#include "HalvernCore/Models/AppSettings.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace LibraryTestSupport;

namespace {

// A person's folders, a library and a profile file of the test's own.
class LearningWorld : public ::testing::Test
{
protected:
    LearningWorld()
    {
        settings.learnFromFolders = {folder.filePath("Documents"), folder.filePath("Desktop")};
        settings.syncedFolders = {};
        // The filing root lies inside a learn folder on purpose: the walk has to leave it out
        // although it reaches Documents.
        settings.documentsRootPath = folder.filePath("Documents/Filed");
        settings.organizedRootPath = folder.filePath("Pictures/Tallowin");
        // Desktop is named above but not made, so a test that doesn't write into it sees Documents
        // as the one root.
        QDir().mkpath(folder.filePath("Documents"));
    }

    // A document the app filed at filedPath (the file is made there) with its facts.
    Screenshot fileDocument(const QString &filedPath, const QByteArray &contents = "filed letter")
    {
        Screenshot record = makeDocument(folder.write(filedPath, contents));
        // A moved file is recognised by its name and its size together, so the recorded size must
        // equal what was written.
        record.fileSize = contents.size();
        DocumentFacts understood;
        understood.kind = DocKind::letter;
        understood.confidence = 0.9;
        understood.sender = QStringLiteral("Harbour Lettings");
        const FileFacts facts(record.uuid, FileKind::pdf, understood, record.filePath,
                              folder.filePath("Downloads/") + record.fileName, FileFacts::Status::filed);
        // The write holds pointers to the two locals above, so it has to be carried out before
        // this function returns.
        HalvernDatabase::DocumentWrite write;
        write.record = &record;
        write.facts = &facts;
        library->writeDocument(write);
        return record;
    }

    // The person moves a file within their folders.
    void personMoves(const QString &from, const QString &to)
    {
        // QFile::rename doesn't create the target folder. A failed assertion below leaves just
        // this helper, and the calling test goes on.
        QDir().mkpath(QFileInfo(folder.filePath(to)).path());
        ASSERT_TRUE(QFile::rename(folder.filePath(from), folder.filePath(to)));
    }

    // A negative age puts learnedAt after `now`, and a version of nullopt stands for a profile
    // that carries none.
    FilingProfile freshProfile(qint64 secondsOld, std::optional<qint64> version = FilingProfile::currentVersion)
    {
        FilingProfile profile;
        profile.learnedAt = now.addSecs(-secondsOld);
        profile.version = version;
        return profile;
    }

    // Starts a check, waits for it and gives whether it made a run.
    bool checkAndWait()
    {
        // Both stay false when no run starts, so a false result means either that nothing started
        // or that the run reported it had not learned.
        bool finished = false;
        bool learned = false;
        const bool started = SystemLearner::relearnIfStale(settings, *library, profiles, now, [&](bool ran) {
            finished = true;
            learned = ran;
        });
        // Waiting with qWaitFor keeps the event loop turning, which lets the callback arrive on
        // this thread.
        if (started) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
        }
        return learned;
    }

    // Members are built in this order, and `profiles` takes its path from `folder`, so `folder`
    // must stay ahead of it.
    TestFolder folder;
    TestLibrary library;
    FilingProfileStore profiles{folder.filePath("profile/filing-profile.json")};
    AppSettings settings;
    // Taken once, so the age freshProfile gives and the time a check is told agree to the second.
    const QDateTime now = QDateTime::currentDateTimeUtc();
};

}

// With learning off nothing runs, and with it on a missing profile counts as stale. The library is
// empty throughout, so no missing document can set off a run in the cases that follow.
TEST_F(LearningWorld, learnsOnlyWhenTheProfileIsStale)
{
    settings.learnFromMyFolders = false;
    EXPECT_FALSE(checkAndWait());
    EXPECT_EQ(profiles.current(), std::nullopt);

    settings.learnFromMyFolders = true;
    EXPECT_TRUE(checkAndWait());
    ASSERT_TRUE(profiles.current().has_value());

    // The limit is one full day: 86399 seconds is still fresh and 86400 is stale. A different or
    // absent version is stale even at ten seconds old.
    const struct {
        const char *name;
        FilingProfile profile;
        bool stale;
    } cases[] = {
        {"fresh", freshProfile(86399), false},
        {"a day old", freshProfile(86400), true},
        {"from the future", freshProfile(-3600), false},
        {"version 2", freshProfile(10, 2), true},
        {"no version", freshProfile(10, std::nullopt), true},
    };
    for (const auto &testCase : cases) {
        // Saving replaces what the previous case's run learned, so each case starts from its own
        // profile.
        profiles.save(testCase.profile);
        EXPECT_EQ(checkAndWait(), testCase.stale) << testCase.name;
    }
}

// The learnFromMyFolders switch holds back relearnIfStale but not a direct relearn. One letter is
// too little for a rule, hence 0 rules from 1 file.
TEST_F(LearningWorld, relearnSavesAndLogsEvenWithLearningOff)
{
    settings.learnFromMyFolders = false;
    folder.write("Documents/Letters/a letter.pdf", "x");
    const CapturedLog log;

    const FilingProfile profile = SystemLearner::relearn(settings, *library, profiles);

    EXPECT_EQ(profiles.current(), profile);
    EXPECT_EQ(profile.filesSeen, 1);
    EXPECT_EQ(profile.roots, QStringList({folder.filePath("Documents")}));
    EXPECT_EQ(log.matching("Learned 0 rules from 1 files").size(), 1) << log.lines().join('\n').toStdString();
}

TEST_F(LearningWorld, findsADocumentThePersonMovedAndRepairsItsRecord)
{
    // A ten-second-old profile would not be relearned by itself, so the run below starts because
    // the filed document is gone from its recorded path.
    profiles.save(freshProfile(10));
    const Screenshot filed = fileDocument("Documents/Filed/Home/Letters/Harbour letter.pdf");
    personMoves("Documents/Filed/Home/Letters/Harbour letter.pdf", "Documents/Landlord/Harbour letter.pdf");

    EXPECT_TRUE(checkAndWait());

    const auto repaired = library->screenshot(filed.uuid);
    ASSERT_TRUE(repaired.has_value());
    EXPECT_EQ(repaired->filePath, folder.filePath("Documents/Landlord/Harbour letter.pdf"));
    EXPECT_EQ(repaired->fileName, "Harbour letter.pdf");
    EXPECT_EQ(repaired->createdAt, filed.createdAt);
    // A moved file weighs as much as three others, so this single letter is enough for a sender
    // rule.
    const auto rules = profiles.current()->rules;
    ASSERT_FALSE(rules.isEmpty());
    EXPECT_EQ(rules.first().id(), "sender:harbour lettings");
    EXPECT_EQ(rules.first().folder, folder.filePath("Documents/Landlord"));
    EXPECT_EQ(rules.first().moves, 1);
    EXPECT_EQ(rules.first().kind, DocKind::letter);

    // The repaired record points at an existing file again and the profile is new, so nothing
    // calls for another run.
    EXPECT_FALSE(checkAndWait());
}

TEST_F(LearningWorld, looksForAMissingDocumentOnlyOnce)
{
    profiles.save(freshProfile(10));
    fileDocument("Documents/Filed/Home/Letters/moved inside.pdf");
    // The new place is still under the filing root, which the walk skips, so the run can't find
    // this file either.
    personMoves("Documents/Filed/Home/Letters/moved inside.pdf", "Documents/Filed/Elsewhere/moved inside.pdf");
    const Screenshot deleted = fileDocument("Documents/Filed/Home/Letters/deleted.pdf");
    QFile::remove(deleted.filePath);

    EXPECT_TRUE(checkAndWait());
    // Both files are still missing from their recorded paths here, yet that no longer starts a
    // run.
    EXPECT_FALSE(checkAndWait());
    EXPECT_EQ(library->screenshot(deleted.uuid)->filePath, deleted.filePath);
}

TEST_F(LearningWorld, startsOneRunForTwoQuickChecks)
{
    int finished = 0;
    EXPECT_TRUE(SystemLearner::relearnIfStale(settings, *library, profiles, now, [&](bool) { ++finished; }));
    // No events are handled between the two calls, so the first run is still pending and this one
    // is refused; its callback must not be called either.
    EXPECT_FALSE(SystemLearner::relearnIfStale(settings, *library, profiles, now, [&](bool) { ++finished; }));

    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 20000));
    QTest::qWait(50); // ample for a second run's end, were there one
    EXPECT_EQ(finished, 1);
}

TEST_F(LearningWorld, aRunThatFailsLeavesTheNextOneFreeToStart)
{
    settings.learnFromMyFolders = true;
    bool finished = false;
    // Starts as true so that the false expected later can only come from the callback.
    bool learned = true;
    const QThread *mainThread = QThread::currentThread();
    const QThread *checkedOn = nullptr;
    ASSERT_TRUE(SystemLearner::relearnIfStale(
        settings, *library, profiles, now,
        [&](bool ran) {
            finished = true;
            learned = ran;
        },
        [&] {
            // This hook runs on the run's own thread, and throwing there must end the run with a
            // callback of false and no saved profile.
            checkedOn = QThread::currentThread();
            throw std::runtime_error("the disk went away");
        }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
    EXPECT_FALSE(learned);
    EXPECT_NE(checkedOn, nullptr);
    EXPECT_NE(checkedOn, mainThread);
    EXPECT_EQ(profiles.current(), std::nullopt);

    // The failed run no longer counts as pending: the next check runs and learns.
    EXPECT_TRUE(checkAndWait());
    EXPECT_TRUE(profiles.current().has_value());
}

TEST_F(LearningWorld, leavesARecordTrashedDuringTheRunAlone)
{
    const Screenshot filed = fileDocument("Documents/Filed/Home/Letters/Harbour letter.pdf");
    personMoves("Documents/Filed/Home/Letters/Harbour letter.pdf", "Documents/Landlord/Harbour letter.pdf");
    // Trashed by another connection once the run has read the filed documents, as its
    // repair of the record begins.
    const auto outside = outsideConnection(library.path());
    bool readFiled = false;
    bool trashed = false;
    library->setStatementObserver([&](const QString &sql) {
        readFiled = readFiled || sql.contains(QLatin1StringView("f.status = ?"));
        // Waits until the filed documents have been read, then acts at the first write transaction
        // after that. The other connection can write only while the library doesn't yet hold
        // SQLite's write lock.
        if (trashed || !readFiled || !sql.startsWith(QLatin1StringView("BEGIN IMMEDIATE")))
            return;
        trashed = true;
        outside->write([&](Database &database) {
            database.execute(QStringLiteral("UPDATE screenshots SET isDeleted = 1 WHERE id = ?"), {*filed.id});
        });
    });

    const FilingProfile profile = SystemLearner::relearn(settings, *library, profiles);
    // The observer refers to locals of this test, and the reads below should not pass through it.
    library->setStatementObserver({});

    ASSERT_TRUE(trashed);
    ASSERT_FALSE(profile.rules.isEmpty());
    // The move still teaches a rule, although the trashed record keeps its old path.
    EXPECT_EQ(profile.rules.first().moves, 1);
    const auto record = library->screenshot(filed.uuid);
    EXPECT_TRUE(record->isDeleted);
    EXPECT_EQ(record->filePath, filed.filePath);
}

TEST_F(LearningWorld, walksTheLearnFoldersWithoutTheAppsOwnRoots)
{
    folder.write("Documents/Letters/one letter.pdf", "x");
    folder.write("Documents/Filed/Home/Letters/filed letter.pdf", "x");
    folder.write("Desktop/Cards/birthday letter.pdf", "x");
    settings.learnFromFolders = {folder.filePath("Documents"), folder.filePath("Desktop"), folder.filePath("nowhere"),
                                 folder.filePath("Documents/Letters/one letter.pdf")};
    settings.syncedFolders = {folder.filePath("Desktop")};

    const FilingProfile profile = SystemLearner::relearn(settings, *library, profiles);

    // Learn folders come first, then synced ones. A path that doesn't exist is dropped, while a
    // plain file and a repeated folder stay.
    EXPECT_EQ(profile.roots, QStringList({folder.filePath("Documents"), folder.filePath("Desktop"),
                                          folder.filePath("Documents/Letters/one letter.pdf"),
                                          folder.filePath("Desktop")}));
    // Documents gives one file without the filed letter, Desktop gives one on each of its two
    // visits, and the root that is a file gives none: 1 + 1 + 0 + 1.
    EXPECT_EQ(profile.filesSeen, 3);

    settings.learnFromFolders = {folder.filePath("Documents/Filed")};
    settings.syncedFolders = {};
    EXPECT_EQ(SystemLearner::relearn(settings, *library, profiles).filesSeen, 0);
}

TEST(HalvernDatabaseRelocation, changesOnlyWhereTheFileIs)
{
    TestLibrary library;
    Screenshot record = makeDocument(library.existingFile("scan.pdf"));
    record.tags = {"kept"};
    library->insert(record);
    Screenshot stale = record;
    stale.tags = {"stale"};

    EXPECT_TRUE(library->relocateFile(record.uuid, "/home/person/Documents/Landlord/scan.pdf"));

    Screenshot expected = record;
    expected.filePath = "/home/person/Documents/Landlord/scan.pdf";
    expected.fileName = "scan.pdf";
    EXPECT_EQ(library->screenshot(record.uuid), expected);

    // This copy still holds the first path, so the update writes that path back along with the
    // deleted flag. A deleted record and an unknown id are both refused.
    record.isDeleted = true;
    library->update(record);
    EXPECT_FALSE(library->relocateFile(record.uuid, "/elsewhere/scan.pdf"));
    EXPECT_EQ(library->screenshot(record.uuid)->filePath, record.filePath);
    EXPECT_FALSE(library->relocateFile(QUuid::createUuid(), "/elsewhere/scan.pdf"));
}
