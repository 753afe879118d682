/*
 * Runs DatabaseQueue against SQLite databases, nearly all of them files in a temporary folder.
 * Tests hand closures to read and write, each closure gets a Database to run statements on, and
 * the results or thrown errors are checked from outside. The hook given to the constructor picks
 * the journal mode, which decides whether reads share the writing connection or run beside it. The
 * later tests hold accesses open on other threads, fill the log past its folding mark or take away
 * the room to grow, then compare the sizes of the file and its log with the rows a read still
 * finds.
 */
#include "HalvernCore/Database/DatabaseQueue.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum class Journal {
    rollback, // SQLite's default: reads share the writing connection
    writeAheadLog, // reads get connections of their own
};

DatabaseQueue::PrepareHook journalHook(Journal journal)
{
    // An empty hook runs no statement, so a new file keeps the rollback journal SQLite gives it.
    if (journal == Journal::rollback)
        return {};
    return [](Database &database) { database.execute("PRAGMA journal_mode = WAL"); };
}

struct Queue
{
    // Declared before the queue: it must exist to give the path, and as members go in reverse
    // order it outlives the queue that has files open in it.
    TestFolder folder;
    DatabaseQueue queue;

    explicit Queue(Journal journal = Journal::rollback)
        : queue(folder.filePath("test.sqlite"), journalHook(journal))
    {
        // NOT NULL gives the tests a statement sure to fail: inserting NULL breaks the constraint.
        queue.write([](Database &database) { database.execute("CREATE TABLE items (name TEXT NOT NULL)"); });
    }

    qint64 count()
    {
        // This is an access of its own, so calling it inside another access on the same thread
        // ends in DatabaseMisuse. COUNT(*) yields one row even for an empty table, so there is a
        // value to dereference.
        return queue.read(
            [](Database &database) { return *database.fetchInteger("SELECT COUNT(*) FROM items"); });
    }
};

} // namespace

TEST(DatabaseQueue, aWriteThatThrowsIsRolledBackAndTheErrorReachesTheCaller)
{
    Queue fixture;

    // The first insert succeeds and the second breaks the constraint. A count of 0 afterwards
    // therefore proves that the finished statement was undone too.
    EXPECT_THROW(fixture.queue.write([](Database &database) {
        database.execute("INSERT INTO items (name) VALUES ('kept only on success')");
        database.execute("INSERT INTO items (name) VALUES (NULL)");
    }),
        DatabaseError);

    EXPECT_EQ(fixture.count(), 0);
    // Shows that the failed transaction was really ended: this write needs to begin and commit one
    // of its own.
    fixture.queue.write(
        [](Database &database) { database.execute("INSERT INTO items (name) VALUES ('a')"); });
    EXPECT_EQ(fixture.count(), 1);
}

TEST(DatabaseQueue, aSQLiteErrorCarriesItsCodeMessageAndStatement)
{
    Queue fixture;

    // Caught by hand because the fields of the error are checked, not just its type. FAIL covers a
    // write that throws nothing.
    try {
        fixture.queue.write(
            [](Database &database) { database.execute("INSERT INTO items (name) VALUES (NULL)"); });
        FAIL();
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.resultCode(), 19); // SQLITE_CONSTRAINT
        EXPECT_TRUE(error.message().contains("NOT NULL constraint failed: items.name"));
        EXPECT_EQ(error.sql(), "INSERT INTO items (name) VALUES (NULL)");
        EXPECT_TRUE(error.description().startsWith("SQLite error 19: NOT NULL constraint failed"));
    }
}

// Run in both modes because the read uses the writing connection in one and a separate connection
// in the other, and the refusal has to be the same DatabaseMisuse in both.
TEST(DatabaseQueue, aReadCannotChangeTheFile)
{
    for (const Journal journal : { Journal::rollback, Journal::writeAheadLog }) {
        SCOPED_TRACE(int(journal));
        Queue fixture(journal);

        EXPECT_THROW(fixture.queue.read([](Database &database) {
            database.execute("INSERT INTO items (name) VALUES ('sneaked')");
        }),
            DatabaseMisuse);
        EXPECT_EQ(fixture.count(), 0);
        // The connection is usable for writes again afterwards.
        fixture.queue.write(
            [](Database &database) { database.execute("INSERT INTO items (name) VALUES ('a')"); });
        EXPECT_EQ(fixture.count(), 1);
    }
}

TEST(DatabaseQueue, anAccessInsideAnotherIsRefusedInsteadOfDeadlocking)
{
    Queue fixture;

    // The inner read would wait for the connection its own thread already holds. Its exception
    // passes through the outer closure and out of write, where it is expected.
    EXPECT_THROW(
        fixture.queue.write([&](Database &) { fixture.queue.read([](Database &) {}); }), DatabaseMisuse);
    EXPECT_EQ(fixture.count(), 0);
}

TEST(DatabaseQueue, anAccessInsideAnotherIsRefusedWhenReadsHaveConnectionsOfTheirOwn)
{
    Queue fixture(Journal::writeAheadLog);
    DatabaseQueue &queue = fixture.queue;
    const auto insert = [](Database &database) { database.execute("INSERT INTO items (name) VALUES ('x')"); };
    // Separate connections would let some of these pairs run without blocking, yet each must be
    // refused, so code written for one journal mode doesn't break in the other.
    const std::function<void()> nestings[] = {
        [&] { queue.write([&](Database &) { queue.read([](Database &) {}); }); },
        [&] { queue.read([&](Database &) { queue.read([](Database &) {}); }); },
        [&] { queue.read([&](Database &) { queue.write(insert); }); },
    };

    for (const std::function<void()> &nesting : nestings)
        EXPECT_THROW(nesting(), DatabaseMisuse);
    // Just the third nesting tries to insert, so 0 shows that its inner closure left nothing
    // behind.
    EXPECT_EQ(fixture.count(), 0);
    // A refused nesting leaves the thread free for the next access.
    queue.write(insert);
    EXPECT_EQ(fixture.count(), 1);
}

TEST(DatabaseQueue, readsGetConnectionsOfTheirOwnOnlyOnAFileWithAWriteAheadLog)
{
    TestFolder folder;
    const struct
    {
        QString path;
        Journal journal;
        // Whether reads are expected to run beside writes. The in-memory case asks for a log and
        // still expects false: SQLite keeps no write-ahead log for such a database, and a second
        // connection to :memory: would open another, empty one.
        bool beside;
    } cases[] = {
        { folder.filePath("log.sqlite"), Journal::writeAheadLog, true },
        { folder.filePath("journal.sqlite"), Journal::rollback, false },
        { QStringLiteral(":memory:"), Journal::writeAheadLog, false },
    };

    for (const auto &example : cases) {
        SCOPED_TRACE(example.path.toStdString());
        DatabaseQueue queue(example.path, journalHook(example.journal));
        EXPECT_EQ(queue.readsBesideWrites(), example.beside);
        queue.write([](Database &database) {
            database.execute("CREATE TABLE items (name TEXT NOT NULL)");
            database.execute("INSERT INTO items (name) VALUES ('a')");
        });
        // Where reads have no connection of their own this must still find the row, through the
        // connection that wrote it.
        EXPECT_EQ(queue.read([](Database &database) {
            return *database.fetchInteger("SELECT COUNT(*) FROM items");
        }),
            1);
    }
}

namespace {

enum class Access { read, write };

// An access kept open on a thread of its own until released; a write inserts a row first.
class HeldAccess
{
public:
    // Returns only once the closure is inside the access, so the caller can rely on the access
    // being open. For a write, the row is inserted by then but not committed.
    HeldAccess(DatabaseQueue &queue, Access kind)
        : m_thread([this, &queue, kind] {
            const auto hold = [&](Database &database) {
                if (kind == Access::write)
                    database.execute("INSERT INTO items (name) VALUES ('not yet committed')");
                else
                    database.fetchInteger("SELECT COUNT(*) FROM items");
                m_inside.set_value();
                // Blocks inside the closure, which keeps the access, and a write's transaction,
                // open until release is called.
                m_release.get_future().wait();
            };
            if (kind == Access::read)
                queue.read(hold);
            else
                queue.write(hold);
        })
    {
        m_inside.get_future().wait();
    }
    ~HeldAccess()
    {
        // Has to come before the join, as the thread can't end while its closure waits for the
        // release.
        release();
        m_thread.join();
    }
    void release()
    {
        // A promise can be set once and throws on a second try. The exchange lets only the first
        // call through, so a test may release early and the destructor may do it again.
        if (!m_released.exchange(true))
            m_release.set_value();
    }

private:
    std::promise<void> m_inside;
    std::promise<void> m_release;
    std::atomic<bool> m_released{ false };
    // Declared last so that the promises and the flag are constructed before the thread starts to
    // use them.
    std::thread m_thread;
};

} // namespace

TEST(DatabaseQueue, anAccessDoesNotWaitForALongAccessOfTheOtherKindOnAnotherThread)
{
    const struct
    {
        Access held;
        Access other;
    } cases[] = {
        { Access::write, Access::read },
        { Access::read, Access::write },
        { Access::read, Access::read },
    };

    for (const auto &example : cases) {
        // Gives each pair its own number in a failure: write held and read beside it is 2, read
        // and write 1, read and read 0.
        SCOPED_TRACE(int(example.held) * 2 + int(example.other));
        Queue fixture(Journal::writeAheadLog);
        HeldAccess held(fixture.queue, example.held);

        // Forces a thread of its own. A deferred task would run only in get, on this thread, and
        // wait_for would never report it ready.
        std::future<qint64> other = std::async(std::launch::async, [&] {
            if (example.other == Access::write)
                fixture.queue.write(
                    [](Database &database) { database.execute("INSERT INTO items (name) VALUES ('b')"); });
            return fixture.count();
        });
        // Generous: the access either runs beside the held one or waits until it is released.
        const bool doneWhileHeld = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Released before the result is taken: if the other access did wait for the held one, get
        // would otherwise block for good instead of letting the test fail.
        held.release();

        EXPECT_TRUE(doneWhileHeld);
        // A read sees what was committed before it began, never a write still under way.
        EXPECT_EQ(other.get(), example.other == Access::write ? 1 : 0);
    }
}

TEST(DatabaseQueue, theStatementObserverSeesReadsOnTheirOwnConnections)
{
    Queue fixture(Journal::writeAheadLog);
    fixture.count(); // a reading connection opened before the observer is set
    // The observer is called during reads on several threads at once, so the list needs a lock.
    std::mutex seenLock;
    QStringList seen;
    fixture.queue.setStatementObserver([&](const QString &sql) {
        std::lock_guard lock(seenLock);
        seen.append(sql);
    });

    std::vector<std::thread> readers;
    for (int reader = 0; reader < 3; ++reader)
        readers.emplace_back([&] { fixture.count(); });
    for (std::thread &reader : readers)
        reader.join();
    // Cleared while the list and its lock still exist, since both are destroyed before the
    // fixture. The count that follows must go unseen.
    fixture.queue.setStatementObserver({});
    fixture.count();

    // Three, not five: the reads before the observer was set and after it was cleared don't
    // appear. Other statements the observer may see don't match this text.
    EXPECT_EQ(seen.count("SELECT COUNT(*) FROM items"), 3);
}

TEST(DatabaseQueue, accessesFromManyThreadsRunOneAtATime)
{
    for (const Journal journal : { Journal::rollback, Journal::writeAheadLog }) {
        SCOPED_TRACE(int(journal));
        Queue fixture(journal);
        std::atomic<int> inside{ 0 };
        std::atomic<int> overlaps{ 0 };
        std::vector<std::thread> threads;
        for (int thread = 0; thread < 6; ++thread) {
            threads.emplace_back([&] {
                for (int round = 0; round < 25; ++round) {
                    fixture.queue.write([&](Database &database) {
                        // fetch_add returns the value from before, so anything but 0 means another
                        // thread's closure was already inside.
                        if (inside.fetch_add(1) != 0)
                            overlaps.fetch_add(1);
                        database.execute("INSERT INTO items (name) VALUES ('x')");
                        inside.fetch_sub(1);
                    });
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();

        EXPECT_EQ(overlaps.load(), 0);
        // Six threads of 25 writes each make 150 rows, so no write was lost either.
        EXPECT_EQ(fixture.count(), 150);
    }
}

TEST(DatabaseQueue, readsBesideWritesSeeEveryCommitInOrderAndNoneHalfDone)
{
    Queue fixture(Journal::writeAheadLog);
    constexpr int writes = 100;
    std::atomic<bool> writing{ true };
    std::atomic<int> failures{ 0 };
    // More readers than reading connections, so some wait for one to come free.
    std::vector<std::thread> readers;
    for (int reader = 0; reader < DatabaseQueue::readingConnections + 2; ++reader) {
        readers.emplace_back([&] {
            qint64 last = 0;
            while (writing) {
                // Both counts are taken in one read so that they describe the same state of the
                // file. Two separate reads could have a commit between them and differ without any
                // fault.
                const auto [rows, pairs] = fixture.queue.read([](Database &database) {
                    return std::pair(*database.fetchInteger("SELECT COUNT(*) FROM items"),
                        *database.fetchInteger("SELECT COUNT(*) FROM items WHERE name = 'second'"));
                });
                // A commit adds one 'first' and one 'second', so the rows are twice the pairs.
                // Half a commit would show as 3 rows and 1 pair, and 3 is not 2. Fewer rows than
                // last time would mean the reader went back to an older state.
                if (rows < last || rows != pairs * 2)
                    failures.fetch_add(1);
                last = rows;
            }
        });
    }
    for (int write = 0; write < writes; ++write) {
        fixture.queue.write([](Database &database) {
            database.execute("INSERT INTO items (name) VALUES ('first')");
            database.execute("INSERT INTO items (name) VALUES ('second')");
        });
    }
    // Ends the readers' loops. It must come before the joins, which would otherwise never return.
    writing = false;
    for (std::thread &reader : readers)
        reader.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(fixture.count(), 2 * writes);
}

TEST(DatabaseQueue, aFailingPrepareHookEndsTheOpening)
{
    TestFolder folder;
    int runs = 0;

    // The hook fails on its last statement, after it has already changed the journal mode, and the
    // error has to leave the constructor.
    EXPECT_THROW(DatabaseQueue(folder.filePath("x.sqlite"),
                     [&](Database &database) {
                         ++runs;
                         database.execute("PRAGMA journal_mode = WAL");
                         database.execute("NOT A STATEMENT");
                     }),
        DatabaseError);
    // One run shows that the opening stopped at the first failure and did not try the hook again
    // on another connection.
    EXPECT_EQ(runs, 1);
}

TEST(DatabaseQueue, refusesTextHoldingTwoStatements)
{
    Queue fixture;

    EXPECT_THROW(fixture.queue.write([](Database &database) {
        database.execute("INSERT INTO items (name) VALUES ('a'); DROP TABLE items");
    }),
        DatabaseError);
    // Covers both halves of the text: a row would mean the first statement ran, and a dropped
    // table would make the count itself throw.
    EXPECT_EQ(fixture.count(), 0);
}

TEST(DatabaseQueue, bindsEachKindOfArgument)
{
    Queue fixture;

    const QVariantList types = fixture.queue.read([](Database &database) {
        Statement statement
            = database.prepare("SELECT typeof(?), typeof(?), typeof(?), typeof(?), typeof(?), typeof(?)");
        // The length is given for the byte array because its one byte is zero and would otherwise
        // end the text. The fourth value, 2 to the power of 40, doesn't fit in 32 bits. An invalid
        // QVariant stands for NULL.
        statement.bindAll({ QString("text"), QByteArray("\x00", 1), true, qint64(1) << 40, 0.5, QVariant() });
        // The columns hold values only after a step has produced the row.
        statement.step();
        QVariantList values;
        for (int column = 0; column < statement.columnCount(); ++column)
            values << statement.text(column);
        return values;
    });

    EXPECT_EQ(types, QVariantList({ "text", "blob", "integer", "integer", "real", "null" }));
}

TEST(DatabaseQueue, theConnectionsPageCachesTogetherStayNearOneBudget)
{
    // Every connection asks for a cache far larger than the budget, and five of them read a
    // file of many times it from end to end.
    TestFolder folder;
    const auto largeCache = [](Database &database) {
        database.execute("PRAGMA journal_mode = WAL");
        database.execute("PRAGMA cache_size = -262144"); // 256 MiB
    };
    DatabaseQueue queue(folder.filePath("large.sqlite"), largeCache,
        [](Database &database) { database.execute("PRAGMA cache_size = -262144"); });
    queue.write([](Database &database) {
        database.execute("CREATE TABLE items (body BLOB NOT NULL)");
        // 25,000 rows of 4,000 random bytes come to 100,000,000 bytes, the sum the reads expect.
        database.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25000) "
                         "INSERT INTO items (body) SELECT randomblob(4000) FROM n");
    });
    const auto readAll = [&] {
        return queue.read([](Database &database) {
            return *database.fetchInteger("SELECT SUM(length(body)) FROM items");
        });
    };
    std::vector<std::thread> readers;
    for (int reader = 0; reader < DatabaseQueue::readingConnections; ++reader)
        readers.emplace_back([&] { EXPECT_EQ(readAll(), 25000 * 4000); });
    for (std::thread &reader : readers)
        reader.join();
    // Makes the writing connection go through the file as well, changing every second row. The new
    // blobs are as long as the old ones, so the expected sum stays the same.
    queue.write([](Database &database) { database.execute("UPDATE items SET body = zeroblob(4000) WHERE rowid % 2 = 0"); });

    // SQLite counts this memory for the whole process, so it is measured while the queue and its
    // caches are still open. The limit leaves a quarter above the budget.
    EXPECT_LE(sqlite3_memory_used(), DatabaseQueue::sqliteMemoryBudget * 5 / 4)
        << "a file of 100 MB read through five connections";
    EXPECT_EQ(readAll(), 25000 * 4000) << "and every read still sees it whole";
}

namespace {

// Commits rows of 4,000 bytes, a hundred a commit, until the log holds about the given pages.
void fillTheLog(DatabaseQueue &queue, int pages)
{
    // A row's 4,000 hex digits take up about one page of 4,096 bytes, so a commit counts as 100
    // pages. The number is rounded up to whole commits: 1,450 pages would take 15 of them and
    // leave 1,500 rows.
    for (int written = 0; written < pages; written += 100) {
        queue.write([](Database &database) {
            database.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                             "INSERT INTO items (name) SELECT hex(randomblob(2000)) FROM n");
        });
    }
}

} // namespace

TEST(DatabaseQueue, aLogLongerThanTheFoldingMarkIsFoldedIntoTheFileBesideTheWriter)
{
    Queue fixture(Journal::writeAheadLog);
    const QString path = fixture.folder.filePath("test.sqlite");
    // Used only in the failure message. In this mode commits go to the log first, so the file
    // itself grows only when the log is folded into it.
    const qint64 emptySize = QFileInfo(path).size();

    // Past the mark for a fold on the other thread, short of the one for a fold by the writer.
    fillTheLog(fixture.queue, DatabaseQueue::logPagesToFold * 3 / 2);

    (void)QTest::qWaitFor([&] { return QFileInfo(path).size() >= qint64(DatabaseQueue::logPagesToFold) * 4096; },
                          30'000);
    // Repeats the awaited condition, so a wait that runs out fails here with the size. It reckons
    // with pages of 4,096 bytes, SQLite's default.
    EXPECT_GE(QFileInfo(path).size(), qint64(DatabaseQueue::logPagesToFold) * 4096)
        << "the file still holds only its first " << emptySize << " bytes";
    // Fits a logPagesToFold of 1,000: half as much again is 1,500 pages, one row each. Another
    // value of the constant needs another number here.
    EXPECT_EQ(fixture.count(), 1500);
}

TEST(DatabaseQueue, aQueueClosedWhileAFoldIsAskedForLeavesTheWholeFileAndNoLog)
{
    TestFolder folder;
    const QString path = folder.filePath("test.sqlite");
    for (int opening = 0; opening < 3; ++opening) {
        // Lives for one round of the loop, so the queue closes right after its log has passed the
        // mark. The next round opens the same file, hence IF NOT EXISTS.
        DatabaseQueue queue(path, journalHook(Journal::writeAheadLog));
        queue.write([](Database &database) { database.execute("CREATE TABLE IF NOT EXISTS items (name TEXT NOT NULL)"); });
        fillTheLog(queue, DatabaseQueue::logPagesToFold + 200);
    }

    // SQLite deletes the log when the last connection closes after folding it. This is checked
    // before reopening, because the file stays in write-ahead mode and a new connection may create
    // the log again.
    EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    DatabaseQueue reopened(path);
    EXPECT_EQ(reopened.read([](Database &database) { return *database.fetchInteger("SELECT COUNT(*) FROM items"); }), 3 * 1200);
    const QString check = reopened.read([](Database &database) {
        // Gives a single row reading "ok" when SQLite finds no damage, so the first row is enough.
        Statement statement = database.prepare("PRAGMA integrity_check");
        statement.step();
        return statement.text(0);
    });
    EXPECT_EQ(check, "ok");
}

TEST(DatabaseQueue, aWriteTheFullDiskRefusedEmptiesTheWriteAheadLog)
{
    Queue fixture(Journal::writeAheadLog);
    const QString log = fixture.folder.filePath("test.sqlite-wal");
    for (int index = 0; index < 50; ++index)
        fixture.queue.write([](Database &database) { database.execute("INSERT INTO items (name) VALUES ('kept')"); });
    // Without this an empty log at the end would prove nothing.
    ASSERT_GT(QFileInfo(log).size(), 0);
    // The file may grow no further, as on a disk with no room left.
    fixture.queue.write([](Database &database) {
        // The limit belongs to the connection, not the file, so it is set inside a write to reach
        // the connection that the failing write will use.
        const qint64 pages = *database.fetchInteger("PRAGMA page_count");
        database.execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    });

    try {
        fixture.queue.write([](Database &database) {
            database.execute("INSERT INTO items (name) SELECT printf('%.8000c', 'x') FROM items");
        });
        ADD_FAILURE() << "the write fitted";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.resultCode(), SQLITE_FULL);
    }

    // The queue is still open, so the log exists but has been cut to nothing. The 50 rows counted
    // next must therefore come from the file itself.
    EXPECT_EQ(QFileInfo(log).size(), 0) << "the log gave back the room it held";
    EXPECT_EQ(fixture.count(), 50);
}

namespace {

// A file system of its own with little room: a tmpfs mounted over a temporary folder where
// the process may mount one.
struct SmallDisk
{
    TestFolder folder;
    // Stays false where the process may not mount. The test then skips itself, and the destructor
    // has nothing to undo.
    bool mounted = false;

    explicit SmallDisk(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted = ::mount("tmpfs", QFile::encodeName(folder.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        // Detaches at once even if something still has a file open there. It runs before the
        // folder member is destroyed, so the folder is removed without the mount on top.
        if (mounted)
            ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
    }
};

} // namespace

TEST(DatabaseQueue, theLogIsFoldedEarlyEnoughOnADiskWithLittleRoomThatEveryRecordFits)
{
    SmallDisk disk(4 * 1024 * 1024);
    if (!disk.mounted)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    DatabaseQueue queue(disk.folder.filePath("test.sqlite"), [](Database &database) {
        // Has to come before the journal mode: SQLite can't change the page size of a database in
        // write-ahead mode.
        database.execute("PRAGMA page_size = 16384");
        database.execute("PRAGMA journal_mode = WAL");
    });
    queue.write([](Database &database) {
        database.execute("CREATE TABLE items (name TEXT NOT NULL)");
        database.execute("CREATE INDEX items_name ON items (name)");
    });

    // Each commit copies whole pages into the log: without folds the log alone would need
    // several times the disk.
    int written = 0;
    try {
        for (; written < 200; ++written) {
            queue.write([written](Database &database) {
                // Repeats the number to about 2,000 characters whatever its digits: 7 is repeated
                // 2,000 times, 42 1,000 times, and 150 666 times, making 1,998.
                database.execute(QStringLiteral("INSERT INTO items (name) VALUES ('%1')")
                                     .arg(QString::number(written).repeated(2000 / (QString::number(written).size()))));
            });
        }
    } catch (const DatabaseError &error) {
        // The counter moves on only after a successful write, so here it names the one that
        // failed.
        ADD_FAILURE() << "write " << written << " failed: " << error.description().toStdString();
    }

    EXPECT_EQ(written, 200);
}
