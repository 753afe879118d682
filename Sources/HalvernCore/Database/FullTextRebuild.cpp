/*
 * Runs the library's upkeep as one coroutine. start() sets the running flag before launching
 * run(), so further calls return at once until it ends. The database calls go through
 * runInBackground, while the coroutine itself keeps the progress and the signal. Each round
 * publishes the progress, pauses, indexes one batch and sizes the next by the time taken.
 */
#include "HalvernCore/Database/FullTextRebuild.h"

#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Logging.h"

#include <QCoro/QCoroTimer>

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <exception>

FullTextRebuild::FullTextRebuild(std::function<HalvernDatabase &()> library, QObject *parent)
    : QObject(parent)
    , m_library(std::move(library))
{
}

FullTextRebuild &FullTextRebuild::shared()
{
    // Allocated once and never deleted, so no destructor runs as the program exits.
    static FullTextRebuild *rebuild
        = new FullTextRebuild([]() -> HalvernDatabase & { return HalvernDatabase::shared(); });
    return *rebuild;
}

void FullTextRebuild::start()
{
    if (m_running)
        return;
    m_running = true;
    run(QPointer<FullTextRebuild>(this));
}

QCoro::Task<> FullTextRebuild::run(QPointer<FullTextRebuild> self)
{
    // Copied so that a background step still has its function if this object is destroyed
    // meanwhile.
    const std::function<HalvernDatabase &()> library = self->m_library;
    using Progress = std::optional<HalvernDatabase::FullTextProgress>;
    auto first = [library]() -> Progress {
        try {
            // A library that grew since the planner last sampled it is sampled again first.
            library().refreshStatisticsIfStale();
            return library().fullTextRebuild();
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    Progress progress = co_await runInBackground(std::move(first));
    qint64 batchSize = firstBatchSize;
    while (self && progress) {
        self->m_progress = progress;
        emit self->progressChanged();
        co_await QCoro::sleepFor(std::chrono::milliseconds(pauseMilliseconds));
        if (!self)
            co_return;
        QElapsedTimer timer;
        timer.start();
        auto step = [library, batchSize]() -> std::pair<Progress, bool> {
            try {
                Progress next = library().rebuildFullTextStep(batchSize);
                // A library whose index changed this much is worth new statistics.
                if (!next)
                    library().refreshStatistics();
                return { next, true };
            } catch (const std::exception &error) {
                qCWarning(lcDatabase) << "The full-text rebuild stopped:" << error.what();
                return { std::nullopt, false };
            }
        };
        const auto [next, ok] = co_await runInBackground(std::move(step));
        if (!ok)
            break; // the next start of the app goes on from the last batch
        progress = next;
        const qint64 took = timer.elapsed();
        // After a batch of 400, 160 ms gives 200 next and 30 ms gives 800; from 40 to 150 ms the
        // size stays.
        if (took > 150)
            batchSize = std::max(smallestBatch, batchSize / 2);
        else if (took < 40)
            batchSize = std::min(largestBatch, batchSize * 2);
    }
    if (!self)
        co_return;
    // The end is signalled only if some progress was published. The state is cleared first, so a
    // slot may call start() again.
    const bool hadProgress = self->m_progress.has_value();
    self->m_progress.reset();
    self->m_running = false;
    if (hadProgress)
        emit self->progressChanged();
}
