/*
 * Shows the reading step of the welcome with canned library data and checks its counter, headline,
 * spinner and list. The sources feed the step's model, which polls them; the tests wait for the
 * model to reach a state and then read what the widgets say. Motion is a shared setting that each
 * test sets before it builds the step and gives back with nullopt at the end.
 */
#include "HalvernApp/Views/Welcome/ReadingStep.h"

#include "FactsRowBuilder.h"
#include "ManualAnimationClock.h"
#include "PreviewFixtures.h"
#include "QtPrinters.h"
#include "HalvernApp/Style/Motion.h"

#include "HalvernApp/Views/Welcome/StepButton.h"

#include <gtest/gtest.h>

namespace {

using PreviewFixtures::waitUntil;

// The count and the reading stay the same on every call, so the pair decides how the model ends:
// five read of a total of 5 settles at the first reading, five read of 10 stays open while the
// test looks. The pause of 10 ms keeps the polling quick.
ReadingModel::Sources sources(qint64 total, const ReadingState &reading)
{
    ReadingModel::Sources result;
    result.now = [] { return QDateTime::currentDateTimeUtc(); };
    result.folders = [] { return QStringList{QStringLiteral("/nowhere")}; };
    result.countFiles = [total](const QStringList &) { return total; };
    result.readLibrary = [reading] { return reading; };
    result.pauseMilliseconds = 10;
    return result;
}

FactsRow proposal(const QString &name, const QString &to)
{
    FactsRow row = FactsRowBuilder(name);
    row.facts.proposedPath = to;
    return row;
}

ReadingState fiveRead()
{
    ReadingState state;
    state.read = 5;
    state.ready = 2;
    state.latest = {proposal(QStringLiteral("scan0001.pdf"), QStringLiteral("/home/ana/Documents/Bills/Water.pdf")),
                    proposal(QStringLiteral("scan0002.pdf"), QStringLiteral("/home/ana/Documents/Bills/Power.pdf"))};
    return state;
}

}

TEST(ReadingStep, theCountAndTheListMoveToANewReadingOnTheAnimationClockOrAtOnceWithReducedMotion)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        Motion::setReduced(reduced);
        // Animations stand still until advance is called, so the state before the move can be
        // checked without racing a timer.
        ManualAnimationClock clock;
        ReadingStep step([] {}, sources(10, fiveRead()));
        step.resize(640, 560);
        step.show();
        ASSERT_TRUE(waitUntil([&] { return step.model().state().read == 5 && step.renameRows().size() == 2; }));

        if (reduced) {
            EXPECT_EQ(step.counterText(), QStringLiteral("5 files read"));
        } else {
            EXPECT_EQ(step.counterText(), QStringLiteral("0 files read")) << "the number has not moved yet";
            // The rows are in the list already, but the box has yet to grow to the height they ask
            // for.
            EXPECT_NE(step.listBox()->height(), step.listBox()->sizeHint().height());
        }
        clock.advance(1000);
        EXPECT_EQ(step.counterText(), QStringLiteral("5 files read"));
        EXPECT_EQ(step.listBox()->height(), step.listBox()->sizeHint().height());
        // Five of ten files are still unread here, yet with names in the list no spinner is
        // expected.
        EXPECT_FALSE(step.spinnerShown());
    }
    Motion::setReduced(std::nullopt);
}

TEST(ReadingStep, foldersWithNothingToReadSaySoAndOfferToGoOn)
{
    Motion::setReduced(true);
    // Nothing read of nothing counted settles at the first reading, so done comes without any
    // quiet time.
    ReadingStep step([] {}, sources(0, ReadingState{}));
    step.resize(640, 560);
    step.show();
    ASSERT_TRUE(waitUntil([&] { return step.model().done(); }));

    EXPECT_FALSE(step.spinnerShown()) << "no spinner waits for files that are not there";
    EXPECT_TRUE(step.nothingShown());
    EXPECT_EQ(step.headlineText(), ReadingStep::nothingHeadline);
    EXPECT_EQ(step.primaryButton()->text(), QStringLiteral("Open Tallowin"));
    Motion::setReduced(std::nullopt);
}

TEST(ReadingStep, aSettledReadingWithNoNewNamesShowsNoSpinnerAndNoEmptyList)
{
    Motion::setReduced(true);
    ReadingState photosOnly;
    // All four files are read but latest stays empty: the case between nothing to read and a list
    // of names.
    photosOnly.read = 4;
    ReadingStep step([] {}, sources(4, photosOnly));
    step.resize(640, 560);
    step.show();
    ASSERT_TRUE(waitUntil([&] { return step.model().done(); }));

    EXPECT_FALSE(step.spinnerShown()) << "the reading is over: nothing is being read any more";
    EXPECT_FALSE(step.nothingShown()) << "four files were read";
    EXPECT_TRUE(step.listBox()->isHidden());
    EXPECT_EQ(step.headlineText(), QStringLiteral("0 are named and ready to file. You choose when anything moves."));
    EXPECT_EQ(step.primaryButton()->text(), QStringLiteral("Open Tallowin"));
    Motion::setReduced(std::nullopt);
}

TEST(ReadingStep, onceSettledTheNumberAgreesWithTheSentenceAndTheListTitleWithItsRows)
{
    struct Case
    {
        qsizetype rows;
        const char *title;
    };
    for (const Case &test : {Case{1, "The new name"}, Case{2, "A few of the new names"}}) {
        SCOPED_TRACE(test.title);
        Motion::setReduced(false);
        // The animation clock does not move: only the settling may bring the number up.
        ManualAnimationClock clock;
        ReadingState reading = fiveRead();
        // fiveRead lists two rows, so 1 cuts the list and 2 keeps it whole; first must not be
        // asked for more rows than there are.
        reading.latest = reading.latest.first(test.rows);
        ReadingStep step([] {}, sources(5, reading));
        step.resize(640, 560);
        step.show();
        ASSERT_TRUE(waitUntil([&] { return step.model().done(); }));

        EXPECT_EQ(step.counterText(), QStringLiteral("5 files read"));
        EXPECT_EQ(step.listTitle(), QString::fromUtf8(test.title));
    }
    Motion::setReduced(std::nullopt);
}
