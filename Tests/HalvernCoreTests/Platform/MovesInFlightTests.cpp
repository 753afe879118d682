#include "HalvernCore/Platform/MovesInFlight.h"

#include "FakeFileSystemCalls.h"
#include "FileChecks.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(MovesInFlight, aNoteCarriesItsMoveUntilItIsCleared)
{
    TestFolder folder;
    const QString path = folder.filePath("Tallowin/moves-in-flight");
    MovesInFlight notes(path);
    const QUuid record = QUuid::createUuid();

    const QUuid id = notes.begin(record, MovesInFlight::Action::move, "/inbox/scan.pdf", "/Filed/Scan.pdf");
    notes.copying(id, "/Filed/.tallowin-copy-0123456789abcdef");
    notes.reached(id, "/Filed/Scan.pdf");

    MovesInFlight::Note expected;
    expected.id = id;
    expected.uuid = record;
    expected.action = MovesInFlight::Action::move;
    expected.from = "/inbox/scan.pdf";
    expected.to = "/Filed/Scan.pdf";
    expected.temporaryCopy = "/Filed/.tallowin-copy-0123456789abcdef";
    expected.reached = "/Filed/Scan.pdf";
    EXPECT_EQ(notes.pending(), QList{ expected });
    EXPECT_EQ(MovesInFlight(path).pending(), QList{ expected });
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    notes.clear(id);

    EXPECT_TRUE(notes.pending().isEmpty());
    EXPECT_TRUE(MovesInFlight(path).pending().isEmpty());
    EXPECT_TRUE(bytesOf(path).isEmpty());
}

TEST(MovesInFlight, notesOfSeveralMovesAreKeptApartInTheirOrder)
{
    TestFolder folder;
    const QString path = folder.filePath("moves-in-flight");
    MovesInFlight notes(path);
    const QUuid first = notes.begin(QUuid::createUuid(), MovesInFlight::Action::trash, "/a.pdf", "/a.pdf");
    const QUuid second = notes.begin(QUuid::createUuid(), MovesInFlight::Action::rename, "/b.pdf", "/B.pdf");
    const QUuid third
        = notes.begin(QUuid::createUuid(), MovesInFlight::Action::copy, "/c.png", "/Shots/c.png");
    notes.reached(first, "/Trash/files/a.pdf");
    notes.clear(second);

    const QList<MovesInFlight::Note> pending = MovesInFlight(path).pending();

    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].id, first);
    EXPECT_EQ(pending[0].action, MovesInFlight::Action::trash);
    EXPECT_EQ(pending[0].reached, "/Trash/files/a.pdf");
    EXPECT_EQ(pending[1].id, third);
    EXPECT_EQ(pending[1].action, MovesInFlight::Action::copy);
    EXPECT_EQ(pending[1].reached, std::nullopt);
}

TEST(MovesInFlight, aLineCutShortByAKillIsSkippedAndLaterNotesStillRead)
{
    TestFolder folder;
    const QString path = folder.filePath("moves-in-flight");
    const QUuid kept
        = MovesInFlight(path).begin(QUuid::createUuid(), MovesInFlight::Action::move, "/a", "/b");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"event\":\"begin\",\"note\":\"8D5C");
    }

    MovesInFlight notes(path);
    const QUuid later = notes.begin(QUuid::createUuid(), MovesInFlight::Action::move, "/c", "/d");

    const QList<MovesInFlight::Note> pending = MovesInFlight(path).pending();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].id, kept);
    EXPECT_EQ(pending[1].id, later);
}

TEST(MovesInFlight, aNoteThatCannotBeWrittenIsAnError)
{
    TestFolder folder;
    FakeFileSystemCalls calls;
    calls.refuse(FileSystemCalls::Call::fsync, EIO);
    MovesInFlight notes(folder.filePath("moves-in-flight"), &calls);

    EXPECT_THROW(
        notes.begin(QUuid::createUuid(), MovesInFlight::Action::move, "/a", "/b"), FileOperationError);
}

TEST(MovesInFlight, theSharedNotesLieInTheLibraryFolder)
{
    EXPECT_EQ(MovesInFlight::shared().path(), DataFolder::library() + "/moves-in-flight");
}
