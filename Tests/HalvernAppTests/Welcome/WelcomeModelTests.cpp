/*
 * Drives the welcome steps and their ending without the real application around them. `Calls`
 * supplies services that write down their names instead of acting, so a test can check which ran
 * and in what order. The done flag and the settings live in stores shared between tests, and the
 * fixture resets both before each one. The tests then check moves between steps, what `finish`
 * sets off, and that moving alone leaves the flag unset.
 */
#include "HalvernApp/Welcome/WelcomeModel.h"

#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/UserDefaults.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The lambdas keep a pointer to this object, so it must stay in place and outlive any model that
// may still call them. `welcome` is read when the service is called, not when `services` runs.
struct Calls
{
    QStringList made;
    QWidget *welcome = nullptr;

    WelcomeModel::Services services()
    {
        WelcomeModel::Services services;
        services.syncLoginItem = [this] { made.append(QStringLiteral("sync")); };
        services.askToNotify = [this] { made.append(QStringLiteral("notify")); };
        services.welcomeWindow = [this] { return welcome; };
        services.showDocuments = [this] { made.append(QStringLiteral("documents")); };
        return services;
    }
};

class WelcomeModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The flag outlasts a single test, so one left by an earlier `finish` would spoil the
        // checks on it.
        UserDefaults::standard().remove(WelcomeModel::doneKey);
        store.setSettings(AppSettings{});
    }

    SettingsStore store;
};

TEST_F(WelcomeModelTest, startsAtHelloGoingForwardAndAnnouncesEveryMove)
{
    WelcomeModel model;
    QSignalSpy moves(&model, &WelcomeModel::stepChanged);
    EXPECT_EQ(model.step(), WelcomeModel::Step::hello);
    EXPECT_TRUE(model.forward());

    model.go(WelcomeModel::Step::folders, true);
    model.go(WelcomeModel::Step::hello, false);

    EXPECT_EQ(model.step(), WelcomeModel::Step::hello);
    EXPECT_FALSE(model.forward());
    ASSERT_EQ(moves.size(), 2);
    // Each recorded signal carries the step first and the direction second; index 1 is the move
    // back to hello.
    EXPECT_EQ(moves[1][0].value<WelcomeModel::Step>(), WelcomeModel::Step::hello);
    EXPECT_FALSE(moves[1][1].toBool());

    WelcomeModel fresh;
    EXPECT_EQ(fresh.step(), WelcomeModel::Step::hello);
    EXPECT_TRUE(fresh.forward());
}

TEST_F(WelcomeModelTest, finishingStoresTheFlagSyncsClosesTheWelcomeWindowAndShowsTheDocuments)
{
    QWidget other;
    other.show();
    QWidget welcome;
    welcome.show();
    Calls calls;
    calls.welcome = &welcome;
    WelcomeModel model(calls.services());

    model.finish();

    EXPECT_EQ(UserDefaults::standard().boolean(WelcomeModel::doneKey), std::optional<bool>(true));
    // The comparison covers order as well as content: sync, then notify, then documents. Notify is
    // in the list because the default settings from `SetUp` call for it.
    EXPECT_EQ(calls.made, (QStringList{QStringLiteral("sync"), QStringLiteral("notify"), QStringLiteral("documents")}));
    EXPECT_FALSE(welcome.isVisible());
    EXPECT_TRUE(other.isVisible());
}

TEST_F(WelcomeModelTest, finishingWithoutAWelcomeWindowOrAShellStillEnds)
{
    // `welcome` stays null here, so the service reports no window to close.
    Calls calls;
    WelcomeModel model(calls.services());
    model.finish();
    EXPECT_TRUE(calls.made.contains(QStringLiteral("documents")));

    WelcomeModel standalone(WelcomeModel::Services::standard());
    // The first model's `finish` has already set the flag; without this removal the last check
    // would pass whatever `standalone` did.
    UserDefaults::standard().remove(WelcomeModel::doneKey);
    standalone.finish();
    EXPECT_EQ(UserDefaults::standard().boolean(WelcomeModel::doneKey), std::optional<bool>(true))
        << "no shell runs in the tests";
}

TEST_F(WelcomeModelTest, asksForNotificationsWhenBillsOrAutoFilingWantThem)
{
    struct Case
    {
        bool remindForBills;
        bool autoFile;
        bool asks;
    };
    // The expected answer is true when either setting is on, and the four rows cover each
    // combination.
    for (const Case &entry : {Case{true, true, true}, Case{true, false, true}, Case{false, true, true},
                              Case{false, false, false}}) {
        store.update([&](AppSettings &settings) {
            settings.remindForBills = entry.remindForBills;
            settings.autoFileNewDocuments = entry.autoFile;
        });
        Calls calls;
        WelcomeModel model(calls.services());
        model.finish();
        EXPECT_EQ(calls.made.contains(QStringLiteral("notify")), entry.asks)
            << entry.remindForBills << " " << entry.autoFile;
    }
}

TEST_F(WelcomeModelTest, goingAroundTheStepsNeverStoresTheFlag)
{
    WelcomeModel model;
    model.go(WelcomeModel::Step::folders, true);
    model.go(WelcomeModel::Step::reading, true);
    // Tests for the key itself, since a stored false would also be wrong here.
    EXPECT_FALSE(UserDefaults::standard().contains(WelcomeModel::doneKey));
}

}
