#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Support/Background.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(NotificationCenter, deliversOnTheObserversThreadOnlyForItsName)
{
    QObject context;
    QStringList received;
    QThread *deliveredOn = nullptr;
    NotificationCenter::shared().observe(Notifications::documentsChanged, &context, [&](const QVariant &object) {
        received.append(object.toString());
        deliveredOn = QThread::currentThread();
    });

    std::thread poster([] {
        NotificationCenter::shared().post(Notifications::screenshotOrganized, QStringLiteral("other"));
        NotificationCenter::shared().post(Notifications::documentsChanged, QStringLiteral("ready"));
    });
    poster.join();
    EXPECT_TRUE(received.isEmpty()) << "delivery must be queued";

    QCoreApplication::processEvents();
    EXPECT_EQ(received, QStringList{"ready"});
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(NotificationCenter, observationEndsWithItsContext)
{
    int calls = 0;
    {
        QObject context;
        NotificationCenter::shared().observe(Notifications::menuBarWillOpen, &context, [&](const QVariant &) { ++calls; });
    }
    NotificationCenter::shared().post(Notifications::menuBarWillOpen);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST(Background, returnsTheResultOnTheCallersThread)
{
    QThread *workedOn = nullptr;
    auto task = [&]() -> QCoro::Task<std::pair<int, QThread *>> {
        auto work = [&] {
            workedOn = QThread::currentThread();
            return 41 + 1;
        };
        auto request = runInBackground(std::move(work));
        const int value = co_await std::move(request);
        co_return std::pair{value, QThread::currentThread()};
    };

    const auto [value, resumedOn] = runTask(task());

    EXPECT_EQ(value, 42);
    EXPECT_NE(workedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(resumedOn, QCoreApplication::instance()->thread());
}

TEST(Background, rethrowsTheWorksOwnException)
{
    auto task = []() -> QCoro::Task<int> {
        // Named first: g++ 12 destroys a temporary task twice when what it awaits throws.
        auto request = runInBackground([]() -> int { throw std::invalid_argument("bad file"); });
        co_return co_await std::move(request);
    };
    EXPECT_THROW(runTask(task()), std::invalid_argument);
}
