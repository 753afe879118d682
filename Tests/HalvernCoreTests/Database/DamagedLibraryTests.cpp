/*
 * Moves a damaged library out of the way and checks the new names, the contents and the way the
 * move was made. Fake file system calls refuse the no-replace rename in two of the three cases,
 * which forces the fallback through links. The visible result must be the same in all three.
 */
#include "HalvernCore/Database/DamagedLibrary.h"

#include "FakeFileSystemCalls.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Call = FileSystemCalls::Call;

// The marker keeps a missing file distinct from an empty one.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

TEST(DamagedLibrary, setsTheFileAsideWithItsLogAndSharedMemoryOnEveryFileSystem)
{
    // `links` is the number of link calls expected: none when the rename works, otherwise one for
    // each of the three files.
    const struct
    {
        const char *name;
        std::function<void(FakeFileSystemCalls &)> setUp;
        int links;
    } cases[] = {
        { "a no-replace rename", [](FakeFileSystemCalls &) {}, 0 },
        { "no no-replace rename", [](FakeFileSystemCalls &calls) { calls.refuse(Call::renameNoReplace, EINVAL); }, 3 },
        { "no such call at all", [](FakeFileSystemCalls &calls) { calls.refuse(Call::renameNoReplace, ENOSYS); }, 3 },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const TestFolder folder;
        const QString library = folder.write("Tallowin/Tallowin.sqlite", "the damaged file");
        folder.write("Tallowin/Tallowin.sqlite-wal", "its log");
        folder.write("Tallowin/Tallowin.sqlite-shm", "its shared memory");
        FakeFileSystemCalls calls;
        testCase.setUp(calls);
        FileSystemCalls::setShared(&calls);

        const QString aside = DamagedLibrary::setAside(library, QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC));
        // `calls` is local to this round, so the shared pointer must be cleared before it goes.
        FileSystemCalls::setShared(nullptr);

        EXPECT_EQ(aside, library + ".set-aside-20250301T080000Z");
        // The "-wal" and "-shm" endings stay last, because SQLite finds a database's log by adding
        // them to its full name.
        EXPECT_EQ(QDir(folder.filePath("Tallowin")).entryList(QDir::Files, QDir::Name),
            QStringList({ "Tallowin.sqlite.set-aside-20250301T080000Z", "Tallowin.sqlite.set-aside-20250301T080000Z-shm",
                "Tallowin.sqlite.set-aside-20250301T080000Z-wal" }));
        EXPECT_EQ(contentsOf(aside), "the damaged file");
        EXPECT_EQ(contentsOf(aside + "-wal"), "its log");
        EXPECT_EQ(contentsOf(aside + "-shm"), "its shared memory");
        EXPECT_EQ(calls.count(Call::link), testCase.links);
    }
}
