#include "Views/Welcome/ReadingStep.h"

#include "Views/Welcome/RenameRow.h"
#include "Views/Welcome/StepButton.h"

#include "PreviewFixtures.h"
#include "QtPrinters.h"

#include <QMutex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using PreviewFixtures::waitUntil;

FactsRow proposal(const QString &name)
{
    FactsRow row;
    row.facts.uuid = QUuid::createUuid();
    row.item.uuid = row.facts.uuid;
    row.item.fileName = QStringLiteral("Scan.pdf");
    row.item.filePath = QStringLiteral("/nowhere/Scan.pdf");
    row.facts.proposedPath = QStringLiteral("/nowhere/Filed/Finance/") + name + QStringLiteral(".pdf");
    return row;
}

// A library whose reading the test sets, read as often as the step asks. It outlives the
// readings still under way when a test ends.
struct Library
{
    ~Library() { QThreadPool::globalInstance()->waitForDone(); }

    mutable QMutex mutex;
    ReadingState reading;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    void set(ReadingState state)
    {
        QMutexLocker lock(&mutex);
        reading = std::move(state);
    }

    ReadingModel::Sources sources(qint64 total)
    {
        ReadingModel::Sources sources;
        sources.now = [] { return QDateTime::currentDateTimeUtc(); };
        sources.folders = [] { return QStringList(); };
        sources.countFiles = [total](const QStringList &) { return total; };
        sources.readLibrary = [this, calls = calls] {
            ++*calls;
            QMutexLocker lock(&mutex);
            return reading;
        };
        sources.pauseMilliseconds = 5;
        return sources;
    }
};

struct Step
{
    explicit Step(ReadingModel::Sources sources)
        : step([this] { ++finished; }, std::move(sources))
    {
        step.resize(600, 560);
    }

    int finished = 0;
    ReadingStep step;
};

TEST(ReadingStep, countsTheDocumentsReadWithTheRightWord)
{
    for (const auto &[read, text] : {std::pair{qint64(1), "1 file read"}, std::pair{qint64(0), "0 files read"},
                                     std::pair{qint64(1234), "1,234 files read"}}) {
        Library library;
        library.set(ReadingState{read, 0, 0, {}});
        Step reading(library.sources(0));
        reading.step.show();
        ASSERT_TRUE(waitUntil([&] { return reading.step.model().done(); }));
        EXPECT_EQ(reading.step.counterText(), QString::fromUtf8(text));
    }
}

TEST(ReadingStep, showsTheReadingAsItGoesWithTheSpinnerUntilAProposalArrives)
{
    Library library;
    Step reading(library.sources(10));
    reading.step.show();
    ASSERT_TRUE(waitUntil([&] { return *library.calls >= 1; }));

    EXPECT_EQ(reading.step.counterText(), QStringLiteral("0 files read"));
    EXPECT_EQ(reading.step.headlineText(), QStringLiteral("Reading your Downloads and Desktop. Nothing moves yet."));
    EXPECT_EQ(reading.step.listTitle(), QStringLiteral("Just named"));
    EXPECT_EQ(reading.step.primaryButton()->text(), QStringLiteral("Continue in the Background"));
    EXPECT_TRUE(reading.step.progressShown());
    EXPECT_DOUBLE_EQ(reading.step.progressShownValue(), 0.0);
    EXPECT_TRUE(reading.step.spinnerShown());
    EXPECT_TRUE(reading.step.renameRows().isEmpty());

    library.set(ReadingState{4, 4, 0, {proposal("A"), proposal("B"), proposal("C")}});
    ASSERT_TRUE(waitUntil([&] { return reading.step.renameRows().size() == 3; }));
    EXPECT_FALSE(reading.step.spinnerShown());
    EXPECT_EQ(reading.step.counterText(), QStringLiteral("4 files read"));
    EXPECT_DOUBLE_EQ(reading.step.progressShownValue(), 0.4);
    EXPECT_EQ(RenameRow::newName(reading.step.renameRows()[2]->row()), QStringLiteral("C"));
    EXPECT_FALSE(reading.step.model().done()) << "files wait and the library just changed";
}

TEST(ReadingStep, saysWhatIsReadyOnceSettledAndFoldsTheBarAway)
{
    Library library;
    library.set(ReadingState{12, 12, 3, {proposal("A")}});
    Step reading(library.sources(12));
    reading.step.show();
    ASSERT_TRUE(waitUntil([&] { return reading.step.model().done(); }));

    EXPECT_EQ(reading.step.headlineText(), QStringLiteral("12 are named and ready to file, and 3 are copies you can "
                                                          "let go. You choose when anything moves."));
    EXPECT_FALSE(reading.step.progressShown());
    EXPECT_EQ(reading.step.listTitle(), QStringLiteral("A few of the new names"));
    EXPECT_EQ(reading.step.primaryButton()->text(), QStringLiteral("Open Tallowin"));
    EXPECT_EQ(reading.step.renameRows().size(), 1);
}

TEST(ReadingStep, readsNothingMoreOnceHidden)
{
    Library library;
    Step reading(library.sources(10));
    reading.step.show();
    ASSERT_TRUE(waitUntil([&] { return *library.calls >= 2; }));

    reading.step.hide();
    QApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    const int readings = *library.calls;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 100)
        QApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_EQ(*library.calls, readings);
}

TEST(ReadingStep, endsTheWelcomeWithItsButtonAtAnyTime)
{
    Library library;
    Step reading(library.sources(10));
    reading.step.show();
    reading.step.primaryButton()->click();
    EXPECT_EQ(reading.finished, 1);
}

}
