#include "HalvernCore/Platform/LanguageModel.h"

#include "FakeLanguageModel.h"
#include "HalvernCore/Platform/OllamaLanguageModel.h"
#include "TestEnvironment.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(LanguageModel, theSharedModelIsTheLocalModelServerAndCanBeReplacedAndRestored)
{
    // The tests' environment names a port on this computer where nothing listens.
    auto *server = dynamic_cast<OllamaLanguageModel *>(LanguageModel::shared().get());
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->state().server->host(), "127.0.0.1");
    EXPECT_EQ(server->state().server->port(), qEnvironmentVariable("OLLAMA_HOST").section(':', 1).toInt());
    EXPECT_FALSE(server->isAvailable());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->state().looked; }, 5000));
    EXPECT_FALSE(server->isAvailable());
    EXPECT_TRUE(server->state().reason.contains("cannot be reached")) << server->state().reason.toStdString();

    auto fake = std::make_shared<FakeLanguageModel>();
    LanguageModel::setShared(fake);
    EXPECT_EQ(LanguageModel::shared().get(), fake.get());
    EXPECT_TRUE(LanguageModel::shared()->isAvailable());

    LanguageModel::setShared(nullptr);
    EXPECT_NE(LanguageModel::shared().get(), fake.get());
    EXPECT_NE(dynamic_cast<OllamaLanguageModel *>(LanguageModel::shared().get()), nullptr);
    EXPECT_FALSE(LanguageModel::shared()->isAvailable());
}

TEST(LanguageModel, tellsItsObserversOnTheirThreadUntilTheyAreGone)
{
    FakeLanguageModel model;
    auto observer = std::make_unique<QObject>();
    QList<bool> told;
    model.observeAvailability(observer.get(), [&](bool available) { told.append(available); });

    model.becomeAvailable(false);
    EXPECT_TRUE(told.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(told, QList<bool>{false});

    model.becomeAvailable(true);
    observer.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, QList<bool>{false});
}
