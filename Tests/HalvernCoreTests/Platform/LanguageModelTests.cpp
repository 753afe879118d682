#include "Platform/LanguageModel.h"

#include "FakeLanguageModel.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

TEST(LanguageModel, theSystemModelIsNotAvailableOnLinuxAndSaysSo)
{
    SystemLanguageModel model;
    EXPECT_FALSE(model.isAvailable());
    try {
        runTask(model.respond({"Instructions", "Prompt", {{"kind", "What it is", {"a", "b"}}}}));
        FAIL() << "a request to a missing model must fail";
    } catch (const LanguageModelError &error) {
        EXPECT_FALSE(error.description().isEmpty());
    }
}

TEST(LanguageModel, theSharedModelCanBeReplacedAndRestored)
{
    EXPECT_FALSE(LanguageModel::shared()->isAvailable());

    auto fake = std::make_shared<FakeLanguageModel>();
    LanguageModel::setShared(fake);
    EXPECT_EQ(LanguageModel::shared().get(), fake.get());
    EXPECT_TRUE(LanguageModel::shared()->isAvailable());

    LanguageModel::setShared(nullptr);
    EXPECT_NE(LanguageModel::shared().get(), fake.get());
    EXPECT_FALSE(LanguageModel::shared()->isAvailable());
}
