/*
 * Checks that reads and writes of one library don't hold each other up, and that a search sees a
 * transaction either whole or not at all. The first test keeps a write open while four threads
 * with their own database objects and four child processes search for the old word. The second
 * turns this round and keeps a read open while another thread writes. Promises fix the order in
 * both: the competing work starts only once the held transaction has run its statements.
 */
#include "HalvernCore/Database/HalvernDatabase.h"

#include "LibraryTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace LibraryTestSupport;

namespace {

// Must stay below the limit of 100 in the searches, or a cut-off result would look like a write
// half seen.
constexpr int recordCount = 20;

// brenwick over the library, as an assistant starts it.
class BrenwickReader
{
public:
    explicit BrenwickReader(const QString &libraryPath)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TALLOWIN_DB"), libraryPath);
        m_process.setProcessEnvironment(environment);
        // Doesn't wait for the process to come up; if it fails to start, search() reports that no
        // reply came.
        m_process.start(QStringLiteral(BRENWICK_EXECUTABLE), {});
    }

    ~BrenwickReader()
    {
        // Closing its input lets the child end by itself; it is killed only if it is still running
        // after five seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    // The text of the search's tool result, or what went wrong.
    QString search(const QString &query)
    {
        const QJsonObject request{ { "jsonrpc", "2.0" }, { "id", 1 }, { "method", "tools/call" },
            { "params",
                QJsonObject{ { "name", "search_files" },
                    { "arguments", QJsonObject{ { "query", query }, { "limit", 100 } } } } } };
        // The line break ends the request, so the JSON is written compact, without breaks of its
        // own.
        m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        // A wait may end with only part of a line received, hence the loop. The ten seconds apply
        // to each wait, not to the whole reply.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return QStringLiteral("no reply from brenwick");
        }
        const QJsonObject result
            = QJsonDocument::fromJson(m_process.readLine()).object()["result"].toObject();
        const QString text = result["content"].toArray().at(0).toObject()["text"].toString();
        // With the prefix the text no longer parses as JSON, so the caller finds no count and
        // reports the message.
        return result["isError"].toBool() ? QStringLiteral("tool error: ") + text : text;
    }

private:
    QProcess m_process;
};

} // namespace

TEST(LibraryConcurrency, readersNeitherFailNorSeeAWriteHalfDoneWhileTheWriterHoldsTheLibrary)
{
    TestLibrary library;
    for (int index = 0; index < recordCount; ++index) {
        Screenshot record = makeRecord(QStringLiteral("/tmp/invoice-%1.png").arg(index));
        record.ocrText = QStringLiteral("march %1").arg(index);
        library->insert(record);
    }
    std::vector<std::unique_ptr<BrenwickReader>> brenwicks;
    for (int index = 0; index < 4; ++index)
        brenwicks.push_back(std::make_unique<BrenwickReader>(library.path()));

    // Every record loses the word "march" in one transaction, held open for a second.
    std::promise<void> writing;
    std::atomic<bool> committing = false;
    std::thread writer([&] {
        outsideConnection(library.path())->write([&](Database &database) {
            database.execute("UPDATE screenshots SET ocrText = 'changed'");
            database.execute("UPDATE screenshots_fts SET ocrText = 'changed'");
            // Signalled after both updates, so the readers start while the changes are made but
            // not yet committed.
            writing.set_value();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // Set inside the transaction, so for a moment the flag is up while readers may still
            // rightly find the old records.
            committing = true;
        });
    });
    writing.get_future().wait();

    std::mutex failuresLock;
    QStringList failures;
    const auto fail = [&](const QString &failure) {
        std::lock_guard lock(failuresLock);
        failures.append(failure);
    };
    // Before the commit a reader sees every record; after it, none; never a part of them.
    const auto check = [&](const QString &reader, qsizetype found) {
        // Read after the search has finished: a search that saw the commit also finds the flag
        // set. So 20 records pass at any time, 0 only once the flag is up, and 7 never.
        const bool beforeCommit = !committing;
        if (found != recordCount && (beforeCommit || found != 0))
            fail(QStringLiteral("%1 found %2 records").arg(reader).arg(found));
    };
    // Each thread is a second app opening the library, as a second process would.
    std::vector<std::thread> appReaders;
    for (int index = 0; index < 4; ++index) {
        appReaders.emplace_back([&] {
            // An exception leaving a thread would end the whole test program, so a failed open or
            // search is turned into a recorded failure.
            try {
                HalvernDatabase second(library.folder.path());
                check(QStringLiteral("app reader"),
                    second.allScreenshots({ .searchQuery = "march", .limit = 100 }).size());
            } catch (const std::exception &error) {
                fail(QStringLiteral("app reader: ") + QString::fromUtf8(error.what()));
            }
        });
    }
    for (const auto &brenwick : brenwicks) {
        const QString reply = brenwick->search("march");
        const QJsonObject result = QJsonDocument::fromJson(reply.toUtf8()).object();
        // A missing count would read as 0 below, which passes after the commit, so it is reported
        // separately.
        if (!result.contains("count"))
            fail(QStringLiteral("brenwick: ") + reply);
        check(QStringLiteral("brenwick"), result["count"].toInt());
    }
    for (std::thread &reader : appReaders)
        reader.join();
    writer.join();

    // Read without the lock, which is fine only because the threads that append have been joined.
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    // Shows that the write took effect; had it been lost, readers finding 20 records each time
    // would have passed.
    EXPECT_EQ(library->allScreenshots({ .searchQuery = "changed", .limit = 100 }).size(), recordCount);
}

TEST(LibraryConcurrency, aLongReadOnAnotherThreadHoldsUpNeitherAWriteNorAReadOfTheApp)
{
    TestLibrary library;
    Screenshot first = makeRecord(QStringLiteral("/tmp/first.png"));
    library->insert(first);

    // A background read, as the documents window's load is, kept open until released.
    std::promise<void> reading;
    std::promise<void> release;
    std::thread reader([&] {
        library->read([&](Database &database) {
            // Runs before the signal, so the read has reached the database by the time the write
            // starts.
            database.fetchInteger("SELECT COUNT(*) FROM screenshots");
            reading.set_value();
            release.get_future().wait();
        });
    });
    reading.get_future().wait();

    // Needs the async policy: a deferred call would start only at get(), and the timed wait would
    // never see it ready.
    std::future<std::optional<Screenshot>> written = std::async(std::launch::async, [&] {
        Screenshot second = makeRecord(QStringLiteral("/tmp/second.png"));
        library->insert(second);
        return library->screenshot(second.uuid);
    });
    // Generous: the write either runs beside the read or waits until the read is released.
    const bool doneWhileReading = written.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released before anything is checked, so a write that was blocked can still finish and
    // neither join() nor get() hangs.
    release.set_value();
    reader.join();

    EXPECT_TRUE(doneWhileReading);
    EXPECT_TRUE(written.get().has_value());
}
