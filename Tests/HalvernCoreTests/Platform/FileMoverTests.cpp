/*
 * Drives FileMover::move over real files and checks where the file lands, what it keeps and what a
 * failure leaves behind. One parameterised suite repeats the same expectations for each route a
 * move can take, with FakeFileSystemCalls refusing calls or pretending a folder is another device,
 * and the call counts show which route ran. Further tests look at the copy between devices, at
 * threads racing for the wanted name, and at a helper process killed at successive system calls.
 * For the kills, the disk and the MovesInFlight note are read afterwards in this process, as a
 * restarted app would read them.
 */
#include "HalvernCore/Platform/FileMover.h"

#include "FakeFileSystemCalls.h"
#include "FileChecks.h"
#include "HalvernCore/Platform/FileOperationError.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <random>
#include <iostream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using Call = FileSystemCalls::Call;
using Case = FileOperationError::Case;

// Uses lstat, so a symbolic link is described itself and not its target. A failure is recorded
// without stopping the caller, which then gets the zeroed struct instead of random bytes.
struct stat statusOf(const QString &path)
{
    struct stat status
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

// NewOnly makes this fail if the path already exists, so a caller that reuses a name has to remove
// the old file first. The ASSERT returns from this helper alone; the calling test goes on with the
// failure recorded. The file is closed, and its buffer flushed, when the function returns.
void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::NewOnly) && file.write(contents) == contents.size());
}

// lstat rather than QFile::exists, which follows links and would call a dangling link absent.
bool exists(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The zero flag creates the attribute or replaces it, and the value is stored without a
// terminating zero byte.
void setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    ASSERT_EQ(
        ::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0), 0);
}

// Returns an empty array when the attribute is missing, and also when its value exceeds 256 bytes,
// because getxattr then fails with ERANGE. Values used in these tests have to stay below that.
QByteArray attribute(const QString &path, const char *name)
{
    char value[256];
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, size);
}

// Hidden and System are needed so that dot files, pipes and dangling links are listed too; without
// them a leftover temporary copy could go unnoticed. The result is sorted by name, so lists
// compared with it must be in that order.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The ways one move can reach the disk: the first path and each fallback.
struct Route
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores. The racing test also compares it with "FirstPath" to choose its number of
    // rounds.
    const char *name;
    // Runs before the move. It is given the source folder because the route across devices has to
    // mark that folder as a device.
    std::function<void(FakeFileSystemCalls &calls, const QString &sourceFolder)> setUp;
    // Which of link, rename and write the route reaches: the proof it took its own way.
    std::array<bool, 3> reaches;
};

// A refused call still counts as reached. In FlagAndHardLinksRefused, link fails with EPERM and
// the move goes on to rename, so the row reads link true, rename true, write false. Across devices
// the bytes have to be copied, so write is the one flag set there.
const Route routes[] = {
    { "FirstPath", [](FakeFileSystemCalls &, const QString &) {}, { false, false, false } },
    { "NoReplaceFlagRefused",
        [](FakeFileSystemCalls &calls, const QString &) { calls.refuse(Call::renameNoReplace, EINVAL); },
        { true, false, false } },
    { "FlagAndHardLinksRefused",
        [](FakeFileSystemCalls &calls, const QString &) {
            // ENOSYS here, EINVAL above and EOPNOTSUPP below: a kernel without the call and a file
            // system without the flag answer differently, and each answer has to lead to the
            // fallback instead of ending the move.
            calls.refuse(Call::renameNoReplace, ENOSYS);
            calls.refuse(Call::link, EPERM);
        },
        { true, true, false } },
    { "HardLinksUnsupported",
        [](FakeFileSystemCalls &calls, const QString &) {
            calls.refuse(Call::renameNoReplace, EOPNOTSUPP);
            calls.refuse(Call::link, EOPNOTSUPP);
        },
        { true, true, false } },
    { "AcrossDevices",
        [](FakeFileSystemCalls &calls, const QString &sourceFolder) { calls.addDevice(sourceFolder); },
        { false, false, true } },
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Route.
// Without it a failing case would print the bytes of the struct.
void PrintTo(const Route &route, std::ostream *out)
{
    *out << route.name;
}

class FileMoverRoutes : public ::testing::TestWithParam<Route>
{
protected:
    // The members below are already initialised when this body runs, so the paths are valid and
    // the route can be set up before any test calls the mover.
    FileMoverRoutes()
    {
        QDir().mkpath(sourceFolder);
        QDir().mkpath(destinationFolder);
        GetParam().setUp(calls, sourceFolder);
    }

    // The order of these members matters: the two paths are built from folder, and mover keeps a
    // pointer to calls, so calls has to be constructed before it and destroyed after it.
    TestFolder folder;
    QString sourceFolder = folder.filePath("inbox");
    QString destinationFolder = folder.filePath("Filed");
    FakeFileSystemCalls calls;
    FileMover mover{ &calls };
};

TEST_P(FileMoverRoutes, landsAtAFreeNameWithTheSameBytesModeTimesAndTags)
{
    // 17 bytes times 40000 is 680,000 bytes, more than one read of the copy, so the route across
    // devices also has to join its pieces correctly.
    const QByteArray contents = QByteArray("%PDF-1.7 payslip ").repeated(40000);
    const QString from = folder.write("inbox/payslip.pdf", contents);
    const QString to = destinationFolder + "/2025-01 Payslip.pdf";
    ASSERT_TRUE(QFile::setPermissions(
        from, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    setAttribute(from, "user.xdg.tags", "Red,Tallowin: Finance");
    setAttribute(from, "user.xdg.comment", "from the bank");
    // The first entry is the access time, the second the modification time. They are set after the
    // contents, since writing would change the modification time again. Only the modification time
    // is compared, because reading the file back may update the other. The odd nanoseconds show up
    // a copy that rounds to seconds or microseconds.
    const struct timespec times[2] = { { 1700000000, 123456789 }, { 1600000000, 987654321 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0), 0);

    mover.move(from, to);

    EXPECT_FALSE(exists(from));
    EXPECT_EQ(bytesOf(to), contents);
    const struct stat status = statusOf(to);
    // The mask drops the file type and keeps the permission bits. Owner read and write plus group
    // read, as set above, is 0640.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(status.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(attribute(to, "user.xdg.tags"), "Red,Tallowin: Finance");
    EXPECT_EQ(attribute(to, "user.xdg.comment"), "from the bank");
    // The whole listing is compared, so a temporary copy left beside the file fails the test.
    EXPECT_EQ(entriesOf(destinationFolder), QStringList{ "2025-01 Payslip.pdf" });
    EXPECT_TRUE(entriesOf(sourceFolder).isEmpty());
    const std::array<bool, 3> reached{ calls.count(Call::link) > 0, calls.count(Call::rename) > 0,
        calls.count(Call::write) > 0 };
    EXPECT_EQ(reached, GetParam().reaches);
}

TEST_P(FileMoverRoutes, failsOnATakenNameAndLeavesBothFilesAsTheyWere)
{
    const QString from = folder.write("inbox/scan.pdf", "the new scan");
    const QString to = folder.write("Filed/scan.pdf", "a file the person already had");
    // Equal bytes would not reveal a file that was replaced by an identical one; an unchanged
    // inode number shows it is still the same file.
    const ino_t sourceInode = statusOf(from).st_ino;
    const ino_t takenInode = statusOf(to).st_ino;

    const auto failure = failureOf<FileOperationError>([&] { mover.move(from, to); });

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::destinationTaken);
    // The error has to be the same on each route, although plain rename would replace an existing
    // file without reporting EEXIST.
    EXPECT_EQ(failure->errorNumber(), EEXIST);
    EXPECT_EQ(failure->path(), from);
    EXPECT_EQ(failure->otherPath(), to);
    EXPECT_EQ(bytesOf(from), "the new scan");
    EXPECT_EQ(statusOf(from).st_ino, sourceInode);
    EXPECT_EQ(bytesOf(to), "a file the person already had");
    EXPECT_EQ(statusOf(to).st_ino, takenInode);
    EXPECT_EQ(entriesOf(destinationFolder), QStringList{ "scan.pdf" });
}

TEST_P(FileMoverRoutes, failsWithTheErrnoWhenTheDestinationFolderIsMissing)
{
    const QString from = folder.write("inbox/ticket.pdf", "boarding pass");
    const QString to = folder.filePath("Travel/Tickets/2025/ticket.pdf");

    const auto failure = failureOf<FileOperationError>([&] { mover.move(from, to); });

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::failed);
    EXPECT_EQ(failure->errorNumber(), ENOENT);
    EXPECT_EQ(bytesOf(from), "boarding pass");
    // Looks at the topmost missing folder, so creating even part of the path Travel/Tickets/2025
    // would be noticed.
    EXPECT_FALSE(exists(folder.filePath("Travel")));
}

TEST_P(FileMoverRoutes, failsOnAMissingSource)
{
    const auto failure = failureOf<FileOperationError>(
        [&] { mover.move(sourceFolder + "/gone.pdf", destinationFolder + "/gone.pdf"); });

    ASSERT_TRUE(failure);
    // A missing destination folder gives ENOENT as well; the error case is what tells the two
    // apart.
    EXPECT_EQ(failure->errorCase(), Case::sourceMissing);
    EXPECT_EQ(failure->errorNumber(), ENOENT);
    EXPECT_TRUE(entriesOf(destinationFolder).isEmpty());
}

TEST_P(FileMoverRoutes, refusesAnythingButARegularFile)
{
    const QString target = folder.write("inbox/target.pdf", "linked to");
    QDir().mkpath(sourceFolder + "/Folder");
    folder.write("inbox/Folder/inside.pdf", "inside");
    // The link points at a regular file, so a check that followed links would wrongly accept it.
    // The pipe is a trap of another kind: a plain open for reading blocks until a writer appears,
    // so the type has to be known before such an open.
    ASSERT_TRUE(QFile::link(target, sourceFolder + "/link.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(sourceFolder + "/pipe").constData(), 0600), 0);

    for (const QString name : { "Folder", "link.pdf", "pipe" }) {
        SCOPED_TRACE(name.toStdString());
        const auto failure = failureOf<FileOperationError>(
            [&] { mover.move(sourceFolder + "/" + name, destinationFolder + "/" + name); });

        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->errorCase(), Case::notARegularFile);
        EXPECT_TRUE(exists(sourceFolder + "/" + name));
    }
    EXPECT_EQ(bytesOf(sourceFolder + "/Folder/inside.pdf"), "inside");
    EXPECT_EQ(bytesOf(target), "linked to");
    EXPECT_TRUE(entriesOf(destinationFolder).isEmpty());
}

TEST_P(FileMoverRoutes, failsWithTheErrnoOfAFolderItMayNotWrite)
{
    const QString from = folder.write("inbox/receipt.pdf", "receipt");
    // Run as root, a read-only folder is writable all the same: refuse the way it would.
    if (::geteuid() == 0) {
        // The calls by which the different routes first create a name in the destination folder;
        // refusing all three gives each route the EACCES that the folder's mode would give an
        // ordinary user.
        for (Call call : { Call::renameNoReplace, Call::link, Call::open })
            calls.refuse(call, EACCES);
    } else {
        // Read and execute without write: names inside can still be looked up and listed, but none
        // can be added.
        ASSERT_TRUE(QFile::setPermissions(destinationFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    const auto failure
        = failureOf<FileOperationError>([&] { mover.move(from, destinationFolder + "/receipt.pdf"); });
    // Restored before the first ASSERT, which would return from the test and leave the folder
    // read-only.
    QFile::setPermissions(
        destinationFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::failed);
    EXPECT_EQ(failure->errorNumber(), EACCES);
    EXPECT_EQ(bytesOf(from), "receipt");
    EXPECT_TRUE(entriesOf(destinationFolder).isEmpty());
}

// The empty prefix leaves names such as FileMoverRoutes.failsOnAMissingSource/AcrossDevices.
// googletest expands the suite when it starts, so the TEST_P further down is included too.
INSTANTIATE_TEST_SUITE_P(, FileMoverRoutes, ::testing::ValuesIn(routes),
    [](const ::testing::TestParamInfo<Route> &info) { return std::string(info.param.name); });

class FileMoverAcrossDevices : public ::testing::Test
{
protected:
    FileMoverAcrossDevices()
    {
        QDir().mkpath(sourceFolder);
        QDir().mkpath(destinationFolder);
        // Makes the mover treat the source folder as a separate device, so these tests take the
        // copying route although both folders lie in one temporary folder.
        calls.addDevice(sourceFolder);
    }

    TestFolder folder;
    QString sourceFolder = folder.filePath("usb");
    QString destinationFolder = folder.filePath("Filed");
    FakeFileSystemCalls calls;
    FileMover mover{ &calls };
};

// The path is announced first so that a note of it can be on disk before the copy is. If the order
// were reversed, a kill in between would leave a copy that no note names.
TEST_F(FileMoverAcrossDevices, namesTheTemporaryCopyBeforeItExists)
{
    const QString from = folder.write("usb/bill.pdf", "electricity");
    QStringList announced;
    bool existedWhenAnnounced = false;

    mover.move(from, destinationFolder + "/bill.pdf", [&](const QString &temporaryPath) {
        announced.append(temporaryPath);
        // Accumulated with |= so that a later announcement could not hide an earlier one that came
        // too late.
        existedWhenAnnounced |= exists(temporaryPath);
    });

    ASSERT_EQ(announced.size(), 1);
    EXPECT_TRUE(announced.first().startsWith(destinationFolder + "/" + FileMover::temporaryCopyPrefix));
    EXPECT_FALSE(existedWhenAnnounced);
    EXPECT_FALSE(exists(announced.first()));
    EXPECT_EQ(bytesOf(destinationFolder + "/bill.pdf"), "electricity");
}

TEST_F(FileMoverAcrossDevices, aFullDiskLeavesTheSourceAndNoCopy)
{
    const QString from = folder.write("usb/statement.pdf", "statement");
    // Fails the first write of the copy, after the mover has had to create its temporary file, so
    // the empty folder below shows that the file was removed again.
    calls.refuse(Call::write, ENOSPC);

    const auto failure
        = failureOf<FileOperationError>([&] { mover.move(from, destinationFolder + "/statement.pdf"); });

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::failed);
    EXPECT_EQ(failure->errorNumber(), ENOSPC);
    EXPECT_EQ(bytesOf(from), "statement");
    EXPECT_TRUE(entriesOf(destinationFolder).isEmpty());
}

TEST_F(FileMoverAcrossDevices, removesTheCopyWhenTheSourceCannotBeRemoved)
{
    const QString from = folder.write("usb/contract.pdf", "signed");
    const QByteArray encodedSource = QFile::encodeName(from);
    // Refuses only the unlink of the source. Other unlinks go through, which the mover needs in
    // order to take its own copy away again.
    calls.setScript([&](Call call, const char *path, const char *) {
        return call == Call::unlink && encodedSource == path ? EROFS : 0;
    });

    const auto failure
        = failureOf<FileOperationError>([&] { mover.move(from, destinationFolder + "/contract.pdf"); });

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorNumber(), EROFS);
    EXPECT_EQ(bytesOf(from), "signed");
    EXPECT_TRUE(entriesOf(destinationFolder).isEmpty());
}

TEST_F(FileMoverAcrossDevices, aNameTakenDuringTheCopyKeepsTheNewcomerAndTheSource)
{
    const QString from = folder.write("usb/letter.pdf", "dear person");
    const QString to = destinationFolder + "/letter.pdf";
    calls.setScript([&](Call call, const char *, const char *) {
        // An fsync happens once the copy is under way, so the name is free when the move starts
        // and taken before the copy is put in place. The exists check keeps a second fsync from
        // calling writeFile again, which would fail on the existing file.
        if (call == Call::fsync && !exists(to))
            writeFile(to, "arrived meanwhile");
        return 0;
    });

    const auto failure = failureOf<FileOperationError>([&] { mover.move(from, to); });

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorCase(), Case::destinationTaken);
    EXPECT_EQ(bytesOf(from), "dear person");
    EXPECT_EQ(bytesOf(to), "arrived meanwhile");
    EXPECT_EQ(entriesOf(destinationFolder), QStringList{ "letter.pdf" });
}

TEST(FileMover, movesBetweenRealDevicesBothWays)
{
    TestFolder folder;
    QTemporaryDir memoryFolder(QStringLiteral("/dev/shm/tallowin-mover-XXXXXX"));
    // The validity test has to come first, since an invalid folder has no path to examine. Equal
    // device numbers would make this an ordinary rename and prove nothing about copying.
    if (!memoryFolder.isValid() || statusOf(memoryFolder.path()).st_dev == statusOf(folder.path()).st_dev)
        GTEST_SKIP() << "no second device at /dev/shm";
    const QString from = folder.write("invoice.pdf", "invoice 42");
    setAttribute(from, "user.xdg.tags", "Tallowin: Finance");
    const QString there = memoryFolder.filePath("invoice.pdf");
    const QString back = folder.filePath("invoice again.pdf");

    FileMover::shared().move(from, there);
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(bytesOf(there), "invoice 42");
    EXPECT_EQ(attribute(there, "user.xdg.tags"), "Tallowin: Finance");

    FileMover::shared().move(there, back);
    EXPECT_FALSE(exists(there));
    EXPECT_EQ(bytesOf(back), "invoice 42");
    EXPECT_EQ(entriesOf(memoryFolder.path()), QStringList());
    EXPECT_EQ(entriesOf(folder.path()), QStringList{ "invoice again.pdf" });
}

} // namespace

namespace {

// A file a racing thread made, as it was made.
struct Made
{
    QString path;
    // Taken from the open descriptor right after creation, so it identifies the racer's own file
    // even if the path later leads to another one.
    ino_t inode;
    QByteArray bytes;
};

// Rounds of one move each, while racing threads keep taking the wanted name and its numbered
// names with exclusive creates. A file already there must never change, and every move must
// land at one free name or fail with the name taken.
void race(const FileMover &mover, const QString &sourceFolder, const QString &destinationFolder, int rounds)
{
    constexpr int racerCount = 3;
    // Round 7 gives "Invoice 7.pdf", "Invoice 7 2.pdf" and "Invoice 7 3.pdf". The mover tries them
    // in this order; each racer picks one at random.
    const auto wantedNames = [&](int round) {
        const QString stem = destinationFolder + QStringLiteral("/Invoice %1").arg(round);
        return QStringList{ stem + ".pdf", stem + " 2.pdf", stem + " 3.pdf" };
    };

    // Starts equal to each racer's own seen value, so the racers idle until round 0 is published.
    std::atomic<int> currentRound{ -1 };
    std::atomic<int> racersDone{ 0 };
    std::atomic<bool> stop{ false };
    // Each racer appends to its own list, so no lock is needed. The main thread reads the lists
    // after racersDone has reached racerCount, and that atomic makes the appended entries visible
    // to it.
    std::array<QList<Made>, racerCount> made;
    std::vector<std::thread> racers;
    for (int racer = 0; racer < racerCount; ++racer) {
        racers.emplace_back([&, racer] {
            std::mt19937 random(racer + 1);
            int seen = -1;
            while (!stop.load()) {
                const int round = currentRound.load();
                if (round == seen) {
                    std::this_thread::yield();
                    continue;
                }
                seen = round;
                // Some creations come before the move, some during it, some after.
                for (unsigned spin = random() % 4000; spin > 0; --spin)
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                const QString path = wantedNames(round)[int(random() % 3)];
                const QByteArray bytes
                    = QStringLiteral("racer %1 in round %2").arg(racer).arg(round).toUtf8();
                // O_EXCL creates the file only if the name is free, so a racer can never overwrite
                // the moved file itself. A negative descriptor just means that the name was
                // already taken.
                const int descriptor
                    = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (descriptor >= 0) {
                    struct stat status;
                    const bool written
                        = ::write(descriptor, bytes.constData(), size_t(bytes.size())) == bytes.size();
                    ::fstat(descriptor, &status);
                    ::close(descriptor);
                    if (written)
                        made[size_t(racer)].append({ path, status.st_ino, bytes });
                }
                // Counted whether or not a file was created, and after the list is updated;
                // otherwise the main thread would wait forever or read an unfinished list.
                racersDone.fetch_add(1);
            }
        });
    }

    int landedCount = 0;
    for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
        const QString source = sourceFolder + QStringLiteral("/scan %1.pdf").arg(round);
        const QByteArray sourceBytes = QStringLiteral("the person's scan %1").arg(round).toUtf8();
        writeFile(source, sourceBytes);
        // Reset before the round is published. In the other order a quick racer's count could be
        // wiped out and the wait below would not end.
        racersDone.store(0);
        currentRound.store(round);

        QString landed;
        for (const QString &wanted : wantedNames(round)) {
            try {
                mover.move(source, wanted);
                landed = wanted;
                break;
            } catch (const FileOperationError &error) {
                ASSERT_EQ(error.errorCase(), Case::destinationTaken) << error.what();
            }
        }
        // A racer may still be creating its file after the move has returned. Checking earlier
        // could find an entry on disk that is not yet in made.
        while (racersDone.load() < racerCount)
            std::this_thread::yield();

        QStringList expectedEntries;
        for (QList<Made> &racerMade : made) {
            for (const Made &file : racerMade) {
                EXPECT_EQ(bytesOf(file.path), file.bytes) << file.path.toStdString();
                EXPECT_EQ(statusOf(file.path).st_ino, file.inode) << file.path.toStdString();
                // The racer created this name exclusively, so a move that landed on it as well
                // would have replaced the racer's file.
                EXPECT_NE(file.path, landed);
                expectedEntries.append(QFileInfo(file.path).fileName());
            }
        }
        if (landed.isEmpty()) {
            EXPECT_EQ(bytesOf(source), sourceBytes);
        } else {
            ++landedCount;
            EXPECT_EQ(bytesOf(landed), sourceBytes);
            EXPECT_FALSE(exists(source));
            expectedEntries.append(QFileInfo(landed).fileName());
        }
        // Matches the order of entriesOf: a space sorts before a full stop, so "Invoice 7 2.pdf"
        // comes before "Invoice 7.pdf".
        expectedEntries.sort();
        EXPECT_EQ(entriesOf(destinationFolder), expectedEntries) << "round " << round;

        for (const QString &entry : entriesOf(destinationFolder))
            QFile::remove(destinationFolder + "/" + entry);
        QFile::remove(source);
        // Each racer has finished this round and waits for a new number, so its list can be
        // cleared from here.
        for (QList<Made> &racerMade : made)
            racerMade.clear();
    }
    stop.store(true);
    for (std::thread &racer : racers)
        racer.join();
    // Moves must land; whether any round also lost its name to a racer depends on the
    // scheduler (a loaded machine can starve the racers), so that is reported, not required.
    EXPECT_GT(landedCount, 0);
    if (landedCount == rounds)
        std::cerr << "no round of " << rounds << " lost its name to a racer\n";
}

// A folder on a memory file system where there is one: the copy's fsyncs cost nothing there.
QString fastFolder(const TestFolder &fallback, QTemporaryDir &memoryFolder)
{
    // The caller owns memoryFolder and has to keep it alive while the path is in use, since its
    // destructor removes the folder.
    return memoryFolder.isValid() ? memoryFolder.path() : fallback.path();
}

} // namespace

TEST_P(FileMoverRoutes, neverChangesAFileThatRacingWritersKeepCreating)
{
    const bool firstPath = std::string(GetParam().name) == "FirstPath";
    QTemporaryDir memoryFolder(QStringLiteral("/dev/shm/tallowin-race-XXXXXX"));
    const QString root = fastFolder(folder, memoryFolder);
    // Separate from the fixture's calls, which were set up for the fixture's own inbox. The files
    // of this test may lie under /dev/shm, so the route has to be set up again for that source
    // folder.
    FakeFileSystemCalls raceCalls;
    GetParam().setUp(raceCalls, root + "/inbox");
    QDir().mkpath(root + "/inbox");
    QDir().mkpath(root + "/Filed");

    race(FileMover(&raceCalls), root + "/inbox", root + "/Filed", firstPath ? 10000 : 1500);
}

namespace {

struct KilledMove
{
    bool finished = false; // the helper ran through without reaching its k-th call
    // What the notes file still holds after the helper has ended. The helper marks its note as
    // reached but does not remove it, so a finished run leaves one note too.
    QList<MovesInFlight::Note> pending;
};

// Runs the helper's move from `from` to `to`, killed at its k-th system call.
KilledMove moveKilledAt(
    int k, const QString &notes, const QString &from, const QString &to, const QString &ownDevice)
{
    QProcess helper;
    QStringList arguments{ notes, from, to, QString::number(k) };
    // Left out when empty, because the helper would take an empty fifth argument as a folder to
    // mark.
    if (!ownDevice.isEmpty())
        arguments.append(ownDevice);
    helper.start(QCoreApplication::applicationDirPath() + "/FileMoverKillHelper", arguments);
    EXPECT_TRUE(helper.waitForFinished(30000));
    // Death by a signal is reported as CrashExit. An ordinary exit has to have code 0; the
    // helper's codes 1 and 2 mean a failed move or wrong arguments, and fail the test with its
    // error output.
    const bool killed = helper.exitStatus() == QProcess::CrashExit;
    EXPECT_TRUE(killed || helper.exitCode() == 0) << helper.readAllStandardError().toStdString();
    // Read in this process: what a new start of the app would find.
    return { !killed, MovesInFlight(notes).pending() };
}

// Kills a move across devices before each of its system calls in turn, until one run ends
// unkilled, and checks what every kill left behind.
void killAtEveryStep(const QString &sourceFolder, const QString &destinationFolder, const QString &ownDevice)
{
    const QByteArray contents = QByteArray("bank statement ").repeated(30000); // two reads of the copy
    bool finished = false;
    int killsLeavingACopy = 0;
    int killsLeavingBoth = 0;
    int k = 1;
    // The limit of 200 ends the loop if no run ever finishes, and the check of finished after it
    // then fails. Note that k is raised once more after the finishing run: with 40 calls, run 41
    // finishes and k ends at 42.
    for (; !finished && k < 200 && !::testing::Test::HasFailure(); ++k) {
        SCOPED_TRACE("killed at call " + std::to_string(k));
        // A fresh folder for each run, so that a note left by an earlier kill is not counted as
        // this run's.
        TestFolder notesFolder;
        const QString from = sourceFolder + "/statement.pdf";
        const QString to = destinationFolder + "/2025-03 Statement.pdf";
        // The previous kill may have left the source in place, and writeFile refuses an existing
        // file.
        QFile::remove(from);
        writeFile(from, contents);

        const KilledMove run = moveKilledAt(k, notesFolder.filePath("moves-in-flight"), from, to, ownDevice);
        finished = run.finished;

        // The file is whole in one place or both, never partial and never gone.
        const bool sourceLeft = exists(from);
        if (sourceLeft) {
            EXPECT_EQ(bytesOf(from), contents);
        }
        if (exists(to)) {
            EXPECT_EQ(bytesOf(to), contents);
        }
        EXPECT_TRUE(sourceLeft || exists(to));
        killsLeavingBoth += sourceLeft && exists(to);

        QStringList others = entriesOf(destinationFolder);
        others.removeAll(QFileInfo(to).fileName());
        EXPECT_LE(others.size(), 1);
        killsLeavingACopy += !others.isEmpty();
        ASSERT_LE(run.pending.size(), 1);
        if (run.pending.isEmpty()) {
            // Killed before its note was written: nothing may have moved yet.
            EXPECT_TRUE(sourceLeft);
            EXPECT_FALSE(exists(to));
            EXPECT_TRUE(others.isEmpty());
        } else {
            const MovesInFlight::Note &note = run.pending.first();
            EXPECT_EQ(note.from, from);
            EXPECT_EQ(note.to, to);
            for (const QString &other : others) {
                EXPECT_TRUE(other.startsWith(FileMover::temporaryCopyPrefix)) << other.toStdString();
                // The note has to name exactly the copy that was left, because it is the record by
                // which a new start can find it.
                EXPECT_EQ(note.temporaryCopy, destinationFolder + "/" + other);
            }
            if (note.reached) {
                EXPECT_EQ(*note.reached, to);
                // The helper records the path reached after move has returned, so the source must
                // be gone by then.
                EXPECT_FALSE(sourceLeft);
            }
        }
        if (finished) {
            EXPECT_FALSE(sourceLeft);
            EXPECT_TRUE(others.isEmpty());
            ASSERT_EQ(run.pending.size(), 1);
            EXPECT_EQ(run.pending.first().reached, to);
        }

        // Empties the folder for the next run, which would otherwise find its destination name
        // taken and fail instead of being killed.
        for (const QString &entry : entriesOf(destinationFolder))
            QFile::remove(destinationFolder + "/" + entry);
    }
    EXPECT_TRUE(finished);
    // A move across devices takes a few dozen calls, and kills must have met both the copy
    // under its temporary name and the copy in place beside the source.
    EXPECT_GT(k, 30);
    EXPECT_GT(killsLeavingACopy, 0);
    EXPECT_GT(killsLeavingBoth, 0);
}

} // namespace

TEST(FileMoverKills, aKillAtAnyStepOfAMoveAcrossDevicesLosesNothingAndTheNoteSaysWhere)
{
    TestFolder folder;
    QDir().mkpath(folder.filePath("usb"));
    QDir().mkpath(folder.filePath("Filed"));

    // The source folder is passed a second time as the device of its own, so the helper copies
    // although both folders share a disk.
    killAtEveryStep(folder.filePath("usb"), folder.filePath("Filed"), folder.filePath("usb"));
}

TEST(FileMoverKills, aKillAtAnyStepBetweenRealDevicesLosesNothing)
{
    TestFolder folder;
    QTemporaryDir memoryFolder(QStringLiteral("/dev/shm/tallowin-kill-XXXXXX"));
    if (!memoryFolder.isValid() || statusOf(memoryFolder.path()).st_dev == statusOf(folder.path()).st_dev)
        GTEST_SKIP() << "no second device at /dev/shm";

    // No pretended device here: the empty string leaves the helper's fifth argument out, and the
    // kernel itself reports the boundary between memory and disk.
    killAtEveryStep(memoryFolder.path(), folder.path(), QString());
}
