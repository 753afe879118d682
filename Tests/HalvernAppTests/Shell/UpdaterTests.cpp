/*
 * Exercises an updater with a fake controller that only counts, so no real update check runs. The
 * updater gets its controller from a factory, and each fake holds a pointer into that factory's
 * state, so the totals can be read even where the updater ends up with no controller. The tests
 * start the updater first, then ask for checks and read back the counters and the controller.
 */
#include "HalvernApp/Shell/Updater.h"

#include <gtest/gtest.h>

namespace {

struct FakeController : UpdateController
{
    int *checks;
    bool automatic = true;
    explicit FakeController(int *checks)
        : checks(checks)
    {
    }
    void checkForUpdates() override { ++*checks; }
    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool on) override { automatic = on; }
};

struct FakeFactory
{
    int made = 0;
    int checks = 0;
    Updater::ControllerFactory factory()
    {
        // The lambda and the fakes point into this object, so it must outlive the updater that
        // takes them; both tests declare it first.
        return [this](const UpdateConfiguration &) {
            ++made;
            return std::make_unique<FakeController>(&checks);
        };
    }
};

TEST(Updater, makesNoControllerWithoutAFeedAndItsKey)
{
    FakeFactory fake;
    // A feed without a key, a key without a feed, and neither: one missing half is enough to
    // prevent a controller.
    for (const UpdateConfiguration &configuration :
         {UpdateConfiguration{"https://updates.example/feed.xml", ""}, UpdateConfiguration{"", "key"},
          UpdateConfiguration{}}) {
        Updater updater(configuration, fake.factory());
        updater.start(true);
        EXPECT_EQ(updater.controller(), nullptr);
        updater.checkNow();
    }
    EXPECT_EQ(fake.made, 0);
    EXPECT_EQ(fake.checks, 0);
}

TEST(Updater, followsTheSettingForAutomaticChecksAndStillChecksOnRequest)
{
    FakeFactory fake;
    Updater updater(UpdateConfiguration{"https://updates.example/feed.xml", "ed25519-public-key"}, fake.factory());

    updater.start(false);
    ASSERT_NE(updater.controller(), nullptr);
    EXPECT_FALSE(updater.controller()->automaticallyChecks());
    updater.checkNow();
    EXPECT_EQ(fake.checks, 1);

    UpdateController *first = updater.controller();
    // Later starts, with true or with no argument, must keep the first controller and its setting
    // of false.
    updater.start(true);
    updater.start();
    EXPECT_EQ(updater.controller(), first);
    EXPECT_EQ(fake.made, 1);
    EXPECT_FALSE(updater.controller()->automaticallyChecks());
}

TEST(Updater, hasNoControllerInThisBuild)
{
    Updater::shared().start();
    EXPECT_EQ(Updater::shared().controller(), nullptr);
}

}
