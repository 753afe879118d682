// A library left by a process that ended in the middle of a write: killed while its log was
// written back into the file, or stopped there by a full disk. SQLite finishes such a file
// from its log, so the library opens with every record.

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernCore/Services/Migration/LegacyMigration.h"
#include "LibraryTestSupport.h"
#include "QtPrinters.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace LibraryTestSupport;

namespace {

constexpr int records = 60;

// A file system in front of SQLite's own that counts the writes to a database file or to its
// log and ends one at a chosen write: the process is killed just before it, or the write finds
// the disk full when it would make the file longer.
class WriteStop
{
public:
    enum class Target { database, log };
    enum class Ending { killed, diskFull };

    WriteStop(const char *name, Target target, Ending ending, int stopAt)
        : m_target(target)
        , m_ending(ending)
        , m_stopAt(stopAt)
    {
        m_base = sqlite3_vfs_find(nullptr);
        m_vfs = *m_base;
        m_vfs.zName = name;
        m_vfs.szOsFile = int(sizeof(File)) + m_base->szOsFile;
        m_vfs.pAppData = this;
        m_vfs.xOpen = &WriteStop::open;
        sqlite3_vfs_register(&m_vfs, 0);
    }
    ~WriteStop() { sqlite3_vfs_unregister(&m_vfs); }
    WriteStop(const WriteStop &) = delete;
    WriteStop &operator=(const WriteStop &) = delete;

    int writes() const { return m_writes; }

private:
    struct File
    {
        sqlite3_file base;
        WriteStop *owner;
        bool counted;
        sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };

    static File *of(sqlite3_file *file) { return reinterpret_cast<File *>(file); }

    static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *owner = static_cast<WriteStop *>(vfs->pAppData);
        File *wrapped = of(file);
        wrapped->owner = owner;
        wrapped->counted = (flags & (owner->m_target == Target::database ? SQLITE_OPEN_MAIN_DB : SQLITE_OPEN_WAL)) != 0;
        const int result = owner->m_base->xOpen(owner->m_base, name, wrapped->real(), flags, outFlags);
        file->pMethods = result == SQLITE_OK ? &methods : nullptr;
        return result;
    }

    static int write(sqlite3_file *file, const void *bytes, int amount, sqlite3_int64 offset)
    {
        File *wrapped = of(file);
        WriteStop &owner = *wrapped->owner;
        if (wrapped->counted && ++owner.m_writes >= owner.m_stopAt) {
            if (owner.m_ending == Ending::killed)
                ::raise(SIGKILL);
            sqlite3_int64 size = 0;
            wrapped->real()->pMethods->xFileSize(wrapped->real(), &size);
            if (offset + amount > size)
                return SQLITE_FULL;
        }
        return wrapped->real()->pMethods->xWrite(wrapped->real(), bytes, amount, offset);
    }

    // clang-format off
    static inline const sqlite3_io_methods methods = {
        3,
        [](sqlite3_file *f) { return of(f)->real()->pMethods->xClose(of(f)->real()); },
        [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return of(f)->real()->pMethods->xRead(of(f)->real(), b, n, o); },
        &WriteStop::write,
        [](sqlite3_file *f, sqlite3_int64 s) { return of(f)->real()->pMethods->xTruncate(of(f)->real(), s); },
        [](sqlite3_file *f, int flags) { return of(f)->real()->pMethods->xSync(of(f)->real(), flags); },
        [](sqlite3_file *f, sqlite3_int64 *s) { return of(f)->real()->pMethods->xFileSize(of(f)->real(), s); },
        [](sqlite3_file *f, int l) { return of(f)->real()->pMethods->xLock(of(f)->real(), l); },
        [](sqlite3_file *f, int l) { return of(f)->real()->pMethods->xUnlock(of(f)->real(), l); },
        [](sqlite3_file *f, int *r) { return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), r); },
        [](sqlite3_file *f, int op, void *a) { return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, a); },
        [](sqlite3_file *f) { return of(f)->real()->pMethods->xSectorSize(of(f)->real()); },
        [](sqlite3_file *f) { return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real()); },
        [](sqlite3_file *f, int i, int s, int e, void volatile **p) { return of(f)->real()->pMethods->xShmMap(of(f)->real(), i, s, e, p); },
        [](sqlite3_file *f, int o, int n, int flags) { return of(f)->real()->pMethods->xShmLock(of(f)->real(), o, n, flags); },
        [](sqlite3_file *f) { of(f)->real()->pMethods->xShmBarrier(of(f)->real()); },
        [](sqlite3_file *f, int d) { return of(f)->real()->pMethods->xShmUnmap(of(f)->real(), d); },
        nullptr,
        nullptr,
    };
    // clang-format on

    sqlite3_vfs *m_base = nullptr;
    sqlite3_vfs m_vfs = {};
    Target m_target;
    Ending m_ending;
    int m_stopAt;
    int m_writes = 0;
};

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The library's file and log as a process left them that committed 60 records and ended
// before any of them was written back into the file.
struct LeftInTheLog
{
    QByteArray file;
    QByteArray log;
};

LeftInTheLog libraryWithRecordsInItsLog()
{
    const TestFolder folder;
    HalvernDatabase library(folder.path());
    for (int index = 0; index < records; ++index) {
        Screenshot record = makeDocument(folder.filePath(QStringLiteral("Downloads/invoice-%1.pdf").arg(index)));
        record.ocrText = QStringLiteral("Invoice %1 ").arg(index).repeated(400);
        library.insert(record);
    }
    // Copied while the connection is open: the records are in the log, not yet in the file.
    return { bytesOf(library.path()), bytesOf(library.path() + "-wal") };
}

// Lays the files down in a data folder, and writes the log back into the file in a process
// of its own that the stop ends; the number of writes it made, or would have made.
int writeBackEndedBy(const QString &dataFolder, const LeftInTheLog &left, WriteStop::Ending ending, int stopAt)
{
    const QString path = dataFolder + "/" + LegacyMigration::folderName + "/" + LegacyMigration::libraryFileName;
    QDir().mkpath(QFileInfo(path).path());
    writeBytes(path, left.file);
    writeBytes(path + "-wal", left.log);
    QFile::remove(path + "-shm");
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only SQLite runs here, and the process ends without unwinding anything of the test's.
        WriteStop stop("write-stop", WriteStop::Target::database, ending, stopAt);
        sqlite3 *connection = nullptr;
        sqlite3_open_v2(name.constData(), &connection, SQLITE_OPEN_READWRITE, "write-stop");
        const int result = sqlite3_exec(connection, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        // A full disk leaves the connection to end as a killed one would: without closing.
        ::_exit(result == SQLITE_OK ? std::min(stop.writes(), 255) : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the file is shorter than its header's count of pages says.
bool shorterThanItsHeaderSays(const QString &path)
{
    const QByteArray header = bytesOf(path).left(100);
    const auto byte = [&](int at) { return quint32(quint8(header[at])); };
    const qint64 pageSize = byte(16) << 8 | byte(17);
    const qint64 pages = byte(28) << 24 | byte(29) << 16 | byte(30) << 8 | byte(31);
    return QFileInfo(path).size() < pages * pageSize;
}

QString quickCheck(const QString &path)
{
    sqlite3 *connection = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(connection, "PRAGMA quick_check", -1, &statement, nullptr);
    const QString result = sqlite3_step(statement) == SQLITE_ROW
        ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)))
        : QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return result;
}

} // namespace

TEST(HalvernDatabaseRecovery, aLibraryKilledAtAnyWriteOfItsLogBackIntoTheFileOpensWithEveryRecord)
{
    const LeftInTheLog left = libraryWithRecordsInItsLog();
    const TestFolder counting;
    const int writes = writeBackEndedBy(counting.path(), left, WriteStop::Ending::killed, 1 << 30);
    ASSERT_GT(writes, 10) << "the records take many pages";

    int leftShort = 0;
    for (int killedAt = 1; killedAt <= writes; ++killedAt) {
        SCOPED_TRACE(killedAt);
        const TestFolder folder;
        ASSERT_EQ(writeBackEndedBy(folder.path(), left, WriteStop::Ending::killed, killedAt), -1);
        const QString path = folder.filePath(LegacyMigration::folderName + "/" + LegacyMigration::libraryFileName);
        leftShort += shorterThanItsHeaderSays(path) ? 1 : 0;

        try {
            HalvernDatabase library(folder.path());
            EXPECT_EQ(library.stats().totalScreenshots, records);
        } catch (const LibraryOpenError &error) {
            ADD_FAILURE() << error.description().toStdString();
        }
        EXPECT_EQ(quickCheck(path), "ok");
    }
    EXPECT_GT(leftShort, writes / 2) << "most kills leave the file shorter than its header says";
}

TEST(HalvernDatabaseRecovery, aLibraryWhoseDiskFilledWhileItsLogWasWrittenBackOpensOnceThereIsRoom)
{
    const LeftInTheLog left = libraryWithRecordsInItsLog();
    const TestFolder folder;
    writeBackEndedBy(folder.path(), left, WriteStop::Ending::diskFull, 1);
    const QString path = folder.filePath(LegacyMigration::folderName + "/" + LegacyMigration::libraryFileName);
    ASSERT_TRUE(shorterThanItsHeaderSays(path));

    try {
        HalvernDatabase library(folder.path());
        EXPECT_EQ(library.stats().totalScreenshots, records);
    } catch (const LibraryOpenError &error) {
        ADD_FAILURE() << error.description().toStdString();
    }
    EXPECT_EQ(quickCheck(path), "ok");
    EXPECT_FALSE(shorterThanItsHeaderSays(path));
}

TEST(HalvernDatabaseRecovery, aLibraryKilledWhileItWroteItsLogOpensAtOnce)
{
    const TestFolder folder;
    const QString path = HalvernDatabase(folder.path()).path();
    const QByteArray name = QFile::encodeName(path);
    // Killed at its second write to the log, the first frame: the shared memory it leaves
    // speaks of a frame the log never got.
    const pid_t child = ::fork();
    if (child == 0) {
        WriteStop stop("log-stop", WriteStop::Target::log, WriteStop::Ending::killed, 2);
        sqlite3 *connection = nullptr;
        sqlite3_open_v2(name.constData(), &connection, SQLITE_OPEN_READWRITE, "log-stop");
        sqlite3_exec(connection, "CREATE TABLE written (x)", nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(QFileInfo::exists(path + "-shm"));

    QElapsedTimer opening;
    opening.start();
    HalvernDatabase library(folder.path());
    // Read as it lies, such shared memory has SQLite retry for ten seconds before it gives up.
    EXPECT_LT(opening.elapsed(), 5000);
    EXPECT_EQ(quickCheck(path), "ok");
}
