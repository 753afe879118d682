#include "Database/DatabaseQueue.h"

#include "Database/DatabaseError.h"
#include "TestEnvironment.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Queue
{
    TestFolder folder;
    DatabaseQueue queue{ folder.filePath("test.sqlite") };

    Queue()
    {
        queue.write([](Database &database) { database.execute("CREATE TABLE items (name TEXT NOT NULL)"); });
    }

    qint64 count()
    {
        return queue.read(
            [](Database &database) { return *database.fetchInteger("SELECT COUNT(*) FROM items"); });
    }
};

} // namespace

TEST(DatabaseQueue, aWriteThatThrowsIsRolledBackAndTheErrorReachesTheCaller)
{
    Queue fixture;

    EXPECT_THROW(fixture.queue.write([](Database &database) {
        database.execute("INSERT INTO items (name) VALUES ('kept only on success')");
        database.execute("INSERT INTO items (name) VALUES (NULL)");
    }),
        DatabaseError);

    EXPECT_EQ(fixture.count(), 0);
    fixture.queue.write(
        [](Database &database) { database.execute("INSERT INTO items (name) VALUES ('a')"); });
    EXPECT_EQ(fixture.count(), 1);
}

TEST(DatabaseQueue, aSQLiteErrorCarriesItsCodeMessageAndStatement)
{
    Queue fixture;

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

TEST(DatabaseQueue, aReadCannotChangeTheFile)
{
    Queue fixture;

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

TEST(DatabaseQueue, anAccessInsideAnotherIsRefusedInsteadOfDeadlocking)
{
    Queue fixture;

    EXPECT_THROW(
        fixture.queue.write([&](Database &) { fixture.queue.read([](Database &) {}); }), DatabaseMisuse);
    EXPECT_EQ(fixture.count(), 0);
}

TEST(DatabaseQueue, accessesFromManyThreadsRunOneAtATime)
{
    Queue fixture;
    std::atomic<int> inside{ 0 };
    std::atomic<int> overlaps{ 0 };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 6; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 25; ++round) {
                fixture.queue.write([&](Database &database) {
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
    EXPECT_EQ(fixture.count(), 150);
}

TEST(DatabaseQueue, aFailingPrepareHookEndsTheOpening)
{
    TestFolder folder;
    int runs = 0;

    EXPECT_THROW(DatabaseQueue(folder.filePath("x.sqlite"),
                     [&](Database &database) {
                         ++runs;
                         database.execute("PRAGMA journal_mode = WAL");
                         database.execute("NOT A STATEMENT");
                     }),
        DatabaseError);
    EXPECT_EQ(runs, 1);
}

TEST(DatabaseQueue, refusesTextHoldingTwoStatements)
{
    Queue fixture;

    EXPECT_THROW(fixture.queue.write([](Database &database) {
        database.execute("INSERT INTO items (name) VALUES ('a'); DROP TABLE items");
    }),
        DatabaseError);
    EXPECT_EQ(fixture.count(), 0);
}

TEST(DatabaseQueue, bindsEachKindOfArgument)
{
    Queue fixture;

    const QVariantList types = fixture.queue.read([](Database &database) {
        Statement statement
            = database.prepare("SELECT typeof(?), typeof(?), typeof(?), typeof(?), typeof(?), typeof(?)");
        statement.bindAll({ QString("text"), QByteArray("\x00", 1), true, qint64(1) << 40, 0.5, QVariant() });
        statement.step();
        QVariantList values;
        for (int column = 0; column < statement.columnCount(); ++column)
            values << statement.text(column);
        return values;
    });

    EXPECT_EQ(types, QVariantList({ "text", "blob", "integer", "integer", "real", "null" }));
}
