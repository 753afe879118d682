/*
 * Covers the model that follows the first reading of the user's files: the rules for when it is
 * settled, the summary it makes of the records, the texts it writes and the polling that ties them
 * together. The pure rules are tested through static functions with tables of cases. The polling
 * tests run a model on a ScriptedLibrary, which gives out prepared readings from a worker thread
 * and moves a fake clock with each one, so quiet time passes without real waiting. A watch counts
 * the files, takes a reading, compares it with the one shown, and repeats after a pause until it
 * settles or is stopped.
 */
#include "HalvernApp/Welcome/ReadingModel.h"
#include "HalvernCore/Support/Background.h"

#include "PreviewFixtures.h"
#include "QtPrinters.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using PreviewFixtures::waitUntil;
using Status = FileFacts::Status;

// A fixed moment from which record times and the fake clock are measured, so expected times can be
// written as offsets.
const QDateTime start(QDate(2025, 3, 14), QTime(10, 0), Qt::UTC);

// The defaults describe a record that passes every filter for the list of new names: proposed,
// truly renamed and with a sender. A test names only the fields that differ. The empty hash keeps
// a row out of the count of copies.
struct RowSpec
{
    QString fileName = QStringLiteral("Scan_0042.pdf");
    Status status = Status::proposed;
    std::optional<QString> proposedPath = QStringLiteral("/home/a/Documents/Filed/Finance/HDFC Bank statement.pdf");
    std::optional<QString> sender = QStringLiteral("HDFC Bank");
    std::optional<double> amount;
    int minutesAgo = 0;
    QString hash;
};

// Builds a record whose facts and file share one fresh id, so two rows from the same spec are
// still told apart. minutesAgo moves the time back: 30 gives half an hour before start.
FactsRow row(const RowSpec &spec)
{
    FactsRow row;
    row.facts.uuid = QUuid::createUuid();
    row.facts.status = spec.status;
    row.facts.proposedPath = spec.proposedPath;
    row.facts.sender = spec.sender;
    row.facts.amount = spec.amount;
    row.facts.updatedAt = start.addSecs(-60 * spec.minutesAgo);
    row.item.uuid = row.facts.uuid;
    row.item.fileName = spec.fileName;
    row.item.filePath = QStringLiteral("/home/a/Downloads/") + spec.fileName;
    row.item.cryptographicHash = spec.hash;
    return row;
}

ReadingState stateOf(qint64 read, QList<FactsRow> latest = {}, qint64 ready = 0)
{
    // The third value is the number of copies, kept at 0; named is not set here.
    return ReadingState{read, ready, 0, std::move(latest)};
}

TEST(ReadingModel, settlesWhenEverythingIsReadOrTheLibraryHasBeenQuietLongEnough)
{
    struct Case
    {
        const char *name;
        qint64 read;
        qint64 total;
        double quiet;
        bool settled;
    };
    // Everything read settles at once, also when more was read than counted. Otherwise 90 in 100
    // needs 3 seconds of quiet, and fewer needs more than 8, so 8.0 is not enough and 8.1 is. With
    // files waiting and nothing read, no length of quiet settles it.
    const Case cases[] = {
        {"0 of 0 at once", 0, 0, 0.0, true},
        {"all read at once", 100, 100, 0.0, true},
        {"more read than counted", 120, 100, 0.0, true},
        {"95 of 100, quiet 3 s", 95, 100, 3.0, true},
        {"90 of 100, quiet 3 s", 90, 100, 3.0, true},
        {"95 of 100, quiet 2.5 s", 95, 100, 2.5, false},
        {"80 of 100, quiet 3 s", 80, 100, 3.0, false},
        {"80 of 100, quiet 8.0 s", 80, 100, 8.0, false},
        {"80 of 100, quiet 8.1 s", 80, 100, 8.1, true},
        {"0 of 100, quiet a minute", 0, 100, 60.0, false},
        {"some read, nothing counted", 4, 0, 0.0, true},
    };
    for (const Case &entry : cases)
        EXPECT_EQ(ReadingModel::settled(stateOf(entry.read), entry.total, entry.quiet), entry.settled) << entry.name;
}

TEST(ReadingModel, listsTheNewestRealRenamesThatNameASenderOrAnAmount)
{
    const FactsRow oldest = row({.minutesAgo = 30});
    // This row and the others without minutesAgo are newer than the row called newest. They would
    // head the list if their filter failed.
    const FactsRow caseOnly = row({.fileName = QStringLiteral("hdfc bank STATEMENT.pdf")});
    // Up to the last dot both names read "HDFC Bank statement.PDF", so only the extension differs
    // and this is no rename.
    const FactsRow extensionOnly = row({.fileName = QStringLiteral("HDFC Bank statement.PDF.txt"),
                                        .proposedPath = QStringLiteral("/f/HDFC Bank statement.PDF.pdf")});
    const FactsRow nameless = row({.sender = std::nullopt});
    const FactsRow amountOnly = row({.sender = std::nullopt, .amount = 48.2, .minutesAgo = 5});
    const FactsRow filed = row({.status = Status::filed});
    const FactsRow review = row({.status = Status::review});
    const FactsRow noPath = row({.proposedPath = std::nullopt});
    const FactsRow tiedFirst = row({.minutesAgo = 10});
    const FactsRow tiedSecond = row({.minutesAgo = 10});
    const FactsRow newest = row({.minutesAgo = 1});

    const ReadingState state = ReadingModel::reading(
        {oldest, caseOnly, extensionOnly, nameless, amountOnly, filed, review, noPath, tiedFirst, tiedSecond, newest});

    // Five rows qualify, at 1, 5, 10, 10 and 30 minutes, and the list stops after three. An amount
    // is enough without a sender.
    EXPECT_EQ(state.latestIds(), (QStringList{newest.id(), amountOnly.id(), tiedFirst.id()}));
    EXPECT_EQ(state.read, 11);
    // Eleven rows less the filed one and the one in review. A proposal without a path still counts
    // as ready.
    EXPECT_EQ(state.ready, 9);
    // Nine ready rows less the one that changes case, the one that changes the extension and the
    // one without a path. The row with neither sender nor amount still counts as named; it is just
    // not listed.
    EXPECT_EQ(state.named, 6) << "a proposal that keeps the name, or has no path, names nothing";

    // The tied rows are given in the opposite order from before, and the result has to turn round
    // with them.
    const ReadingState tied = ReadingModel::reading({oldest, tiedSecond, tiedFirst});
    EXPECT_EQ(tied.latestIds(), (QStringList{tiedSecond.id(), tiedFirst.id(), oldest.id()}))
        << "equal times keep the query's order";
}

TEST(ReadingModel, countsEachSurplusCopyOfOneContent)
{
    const QString a = QStringLiteral("aa");
    const QString b = QStringLiteral("bb");
    const ReadingState state = ReadingModel::reading({row({.hash = a}), row({.hash = a}), row({.hash = a}),
                                                      row({.hash = b}), row({.hash = b}), row({.hash = QStringLiteral("cc")}),
                                                      row({}), row({}), row({})});
    EXPECT_EQ(state.copies, 3) << "three of one digest add 2, two of another 1, empty digests nothing";
}

TEST(ReadingModel, writesTheCounterAndTheSettledHeadline)
{
    // The text starts with a space and leaves the number out, so the number can be shown
    // separately in front of it.
    EXPECT_EQ(ReadingModel::counterText(1), QStringLiteral(" file read"));
    EXPECT_EQ(ReadingModel::counterText(0), QStringLiteral(" files read"));
    EXPECT_EQ(ReadingModel::counterText(2), QStringLiteral(" files read"));

    struct Case
    {
        qint64 ready, named, copies;
        const char *headline;
    };
    // The difference between ready and named is the number of files that keep their own name: 5
    // ready and 1 named leave 4. The named part is dropped when it is 0 and others are ready, but
    // stays as "0 are named" when nothing is ready at all. Each part picks its own singular or
    // plural.
    const Case cases[] = {
        {12, 12, 3, "12 are named and ready to file, and 3 are copies you can let go."},
        {1, 1, 0, "1 is named and ready to file."},
        {0, 0, 1, "0 are named and ready to file, and 1 is a copy you can let go."},
        {1234, 1234, 0, "1,234 are named and ready to file."},
        {3, 2, 0, "2 are named and ready to file, and 1 is ready to file under its own name."},
        {1, 0, 0, "1 is ready to file under its own name."},
        {5, 1, 2, "1 is named and ready to file, 4 are ready to file under their own names, and 2 are copies you "
                  "can let go."},
    };
    for (const Case &test : cases) {
        ReadingState state{40, test.ready, test.copies, {}};
        state.named = test.named;
        EXPECT_EQ(ReadingModel::headline(state),
                  QString::fromUtf8(test.headline) + QStringLiteral(" You choose when anything moves."));
    }
}

TEST(ReadingModel, namesTheFoldersItReadsWhileReading)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(ReadingModel::readingHeadline({home + "/Downloads", home + "/Desktop"}),
              QStringLiteral("Reading your Downloads and Desktop. Nothing moves yet."));
    EXPECT_EQ(ReadingModel::readingHeadline({home + "/Downloads"}), QStringLiteral("Reading your Downloads. Nothing moves yet."));
    // The slash at the end of the last path must not lead to an empty name. Three names take a
    // comma and then "and".
    EXPECT_EQ(ReadingModel::readingHeadline({home + "/Downloads", home + "/Desktop", home + "/Dropbox/"}),
              QStringLiteral("Reading your Downloads, Desktop and Dropbox. Nothing moves yet."));
}

TEST(ReadingModel, capsTheCountAtTheTotalOnceThereIsOne)
{
    EXPECT_EQ(ReadingModel::shownCount(7, 0), 7) << "no total yet: uncapped";
    EXPECT_DOUBLE_EQ(ReadingModel::progress(7, 0), 1.0) << "no total yet: full";
    EXPECT_EQ(ReadingModel::shownCount(120, 100), 100);
    EXPECT_DOUBLE_EQ(ReadingModel::progress(120, 100), 1.0);
    EXPECT_EQ(ReadingModel::shownCount(25, 100), 25);
    EXPECT_DOUBLE_EQ(ReadingModel::progress(25, 100), 0.25);
}

// A library whose readings are scripted, one per call, and a clock moved by each reading.
// It outlives the readings still under way when a test ends.
struct ScriptedLibrary
{
    // The callbacks made by sources hold a pointer to this object, so running jobs have to finish
    // before the members go. The tests declare the library before the model; the model is
    // therefore destroyed first and starts no new reading while this waits.
    ~ScriptedLibrary() { workPool()->waitForDone(); }

    // Guards script, which is taken from on a worker thread.
    QMutex mutex;
    QList<std::function<ReadingState()>> script;
    // Answers every call once the script is used up, so a polling model does not run dry.
    std::function<ReadingState()> afterwards = [] { return ReadingState{}; };
    // Atomic because the worker changes these values while the test reads them.
    std::atomic<int> calls = 0;
    std::atomic<qint64> clockSeconds = 0;
    std::atomic<int> secondsPerReading = 0;

    // Gives sources bound to this library and a fixed total. Tests that need a changing or
    // blocking count replace countFiles in the result.
    ReadingModel::Sources sources(qint64 total)
    {
        ReadingModel::Sources sources;
        sources.now = [this] { return start.addSecs(clockSeconds); };
        sources.folders = [] { return QStringList{QStringLiteral("/nowhere")}; };
        sources.countFiles = [total](const QStringList &) { return total; };
        sources.readLibrary = [this] {
            // The call is counted and the clock moved before the reading is produced, so a test
            // can see that a blocked reading has begun. At 1 second per reading, the first one
            // falls at start plus 1.
            ++calls;
            clockSeconds += secondsPerReading;
            std::function<ReadingState()> next;
            {
                QMutexLocker lock(&mutex);
                next = script.isEmpty() ? afterwards : script.takeFirst();
            }
            return next();
        };
        sources.pauseMilliseconds = 5;
        return sources;
    }
};

TEST(ReadingModel, settlesAtTheFirstReadingWhenThereIsNothingToRead)
{
    ScriptedLibrary library;
    ReadingModel model(library.sources(0));
    model.watch();
    ASSERT_TRUE(waitUntil([&] { return model.done(); }));
    // Nothing counted and nothing read is settled already, so no second reading may follow.
    EXPECT_EQ(library.calls, 1);
    EXPECT_EQ(model.shownCount(), 0);
    EXPECT_DOUBLE_EQ(model.progress(), 1.0);
    EXPECT_FALSE(model.watching());
}

TEST(ReadingModel, settlesAtOnceWhenTheLibraryHoldsMoreThanTheFolders)
{
    ScriptedLibrary library;
    library.afterwards = [] { return stateOf(8); };
    ReadingModel model(library.sources(5));
    model.watch();
    ASSERT_TRUE(waitUntil([&] { return model.done(); }));
    EXPECT_EQ(library.calls, 1);
    EXPECT_EQ(model.total(), 5);
    // Eight are read but five were counted: the count shown stops at the total, while the reading
    // keeps its 8.
    EXPECT_EQ(model.shownCount(), 5);
    EXPECT_DOUBLE_EQ(model.progress(), 1.0);
}

TEST(ReadingModel, countsADownloadThatArrivesWhileTheWelcomeReads)
{
    ScriptedLibrary library;
    std::atomic<qint64> files = 3;
    ReadingModel::Sources sources = library.sources(0);
    sources.countFiles = [&files](const QStringList &) { return qint64(files); };
    // The first reading has 1 of 3 files and does not settle. During the second a fourth file
    // arrives and all 4 are read. With the old total of 3 the model would settle showing 3, so the
    // files have to be counted again.
    library.script = {[] { return stateOf(1); },
                      [&files] {
                          files = 4;
                          return stateOf(4);
                      }};
    library.afterwards = [] { return stateOf(4); };
    ReadingModel model(sources);
    model.watch();
    ASSERT_TRUE(waitUntil([&] { return model.done(); }));
    EXPECT_EQ(model.total(), 4);
    EXPECT_EQ(model.shownCount(), 4);
}

TEST(ReadingModel, settlesOnceMostIsReadAndTheLibraryStaysQuiet)
{
    ScriptedLibrary library;
    // 95 of 100 passes the 90 per cent rule, so 3 seconds of quiet are enough.
    library.afterwards = [] { return stateOf(95); };
    library.secondsPerReading = 1;
    ReadingModel model(library.sources(100));
    QSignalSpy shown(&model, &ReadingModel::stateChanged);
    model.watch();
    ASSERT_TRUE(waitUntil([&] { return model.done(); }));
    EXPECT_EQ(library.calls, 4) << "quiet 0, 1, 2, then 3 s";
    EXPECT_EQ(shown.size(), 1) << "an unchanged reading is not shown again";
    // The first reading, at second 1, is the last change. The fourth falls at second 4, and 4 less
    // 1 gives the 3 seconds needed.
    EXPECT_EQ(model.lastChange(), start.addSecs(1));
}

TEST(ReadingModel, keepsTheShownReadingAndItsQuietTimeWhenOnlyTheReadyCountChanges)
{
    // Declared before the library, because the scripted readings refer to it and may run until the
    // library is destroyed.
    const FactsRow proposal = row({});
    ScriptedLibrary library;
    library.secondsPerReading = 1;
    // Ready falls from 3 to 2 to 1 while the read count and the listed proposal stay the same.
    // Such a change must neither replace the shown reading nor start the quiet time again.
    library.script = {[&] { return stateOf(3, {proposal}, 3); }, [&] { return stateOf(3, {proposal}, 2); }};
    library.afterwards = [&] { return stateOf(3, {proposal}, 1); };
    ReadingModel model(library.sources(10));
    QSignalSpy readings(&model, &ReadingModel::readingTaken);
    model.watch();
    // At 3 of 10 read, the model would need more than 8 seconds of quiet, so it is still open
    // after three readings.
    ASSERT_TRUE(waitUntil([&] { return readings.size() >= 3; }));
    model.stop();

    EXPECT_EQ(model.state().ready, 3);
    EXPECT_EQ(model.lastChange(), start.addSecs(1));
    EXPECT_FALSE(model.done());
}

TEST(ReadingModel, showsANewReadingWhenTheListedProposalsChange)
{
    const FactsRow first = row({});
    const FactsRow second = row({});
    ScriptedLibrary library;
    library.secondsPerReading = 1;
    library.script = {[&] { return stateOf(3, {first}); }};
    // The read count stays at 3 but the listed row has another id, so this counts as a change at
    // second 2. Later readings repeat the same row and leave that time alone.
    library.afterwards = [&] { return stateOf(3, {second}); };
    ReadingModel model(library.sources(10));
    QSignalSpy readings(&model, &ReadingModel::readingTaken);
    model.watch();
    ASSERT_TRUE(waitUntil([&] { return readings.size() >= 2; }));
    model.stop();

    EXPECT_EQ(model.state().latestIds(), QStringList{second.id()});
    EXPECT_EQ(model.lastChange(), start.addSecs(2));
}

TEST(ReadingModel, readsAFailingLibraryAsEmptyAndTriesAgainAfterThePause)
{
    ScriptedLibrary library;
    // Thrown on the worker thread. The model has to turn it into an empty reading and keep
    // polling.
    library.script = {[]() -> ReadingState { throw std::runtime_error("database is locked"); }};
    library.afterwards = [] { return stateOf(10); };
    ReadingModel model(library.sources(10));
    QSignalSpy readings(&model, &ReadingModel::readingTaken);
    QSignalSpy shown(&model, &ReadingModel::stateChanged);
    model.watch();

    ASSERT_TRUE(waitUntil([&] { return readings.size() >= 1; }));
    EXPECT_EQ(model.state(), ReadingState{});
    // An empty reading equals the state the model starts with, so a reading was taken but nothing
    // new is shown.
    EXPECT_EQ(shown.size(), 0);
    ASSERT_TRUE(waitUntil([&] { return model.done(); }));
    EXPECT_EQ(library.calls, 2);
    EXPECT_EQ(model.state().read, 10);
}

TEST(ReadingModel, neverSettlesByItselfWhileFilesWaitAndNothingIsRead)
{
    ScriptedLibrary library;
    // Four readings 5 seconds apart give 15 seconds of quiet, well past the limit of 8. The model
    // must still wait, because nothing has been read.
    library.secondsPerReading = 5;
    ReadingModel model(library.sources(10));
    QSignalSpy readings(&model, &ReadingModel::readingTaken);
    model.watch();
    ASSERT_TRUE(waitUntil([&] { return readings.size() >= 4; }));
    EXPECT_FALSE(model.done());
    model.stop();
}

TEST(ReadingModel, readsNothingMoreOnceStoppedAndDropsAReadingUnderWay)
{
    ScriptedLibrary library;
    auto release = std::make_shared<QSemaphore>();
    library.afterwards = [release] {
        release->acquire();
        return stateOf(4);
    };
    ReadingModel model(library.sources(10));
    model.watch();
    // The call counter rises before the reading blocks, so 1 means that a reading is under way and
    // held by the semaphore.
    ASSERT_TRUE(waitUntil([&] { return library.calls == 1; }));

    model.stop();
    // More permits than needed, so an unwanted second reading would run and be counted and not
    // stay stuck.
    release->release(10);
    workPool()->waitForDone();
    QElapsedTimer waited;
    waited.start();
    // The worker is finished, but its result could still arrive through the event loop. Running
    // the loop for 100 ms also leaves room for many pauses of 5 ms, in which another reading would
    // start if stop had failed.
    while (waited.elapsed() < 100)
        QApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_EQ(library.calls, 1);
    EXPECT_EQ(model.state(), ReadingState{});
}

TEST(ReadingModel, waitsForTheCountBeforeTheFirstReading)
{
    ScriptedLibrary library;
    auto release = std::make_shared<QSemaphore>();
    ReadingModel::Sources sources = library.sources(0);
    sources.countFiles = [release](const QStringList &) {
        // Holds the count back on purpose: until it returns, the model has no total and must not
        // read the library.
        release->acquire();
        return qint64(3);
    };
    ReadingModel model(sources);
    model.watch();
    QApplication::processEvents();
    EXPECT_EQ(library.calls, 0);
    EXPECT_EQ(model.total(), 0);

    release->release();
    ASSERT_TRUE(waitUntil([&] { return library.calls >= 1; }));
    // The total is in place by the time the first reading starts, so a reading is not judged
    // against a total of 0.
    EXPECT_EQ(model.total(), 3);
    model.stop();
}

}
