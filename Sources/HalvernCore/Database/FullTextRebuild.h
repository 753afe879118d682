#pragma once

// The library's upkeep after opening: fresh planner statistics when the library has grown
// (HalvernDatabase::refreshStatisticsIfStale), then the rebuild of an older library's
// full-text index (HalvernDatabase::rebuildFullTextStep)
// in the background, one short batch at a time with a pause between batches for the app's
// own writes, and tells the main thread how far it has got. Main thread.

#include "HalvernCore/Database/HalvernDatabase.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class FullTextRebuild : public QObject
{
    Q_OBJECT

public:
    // Each batch is one write, which holds up the app's own writes while it runs: its size
    // follows the time batches take, aiming at 40 to 150 ms each. It never goes below what
    // indexes in about 35 ms, since each commit has a cost of its own (a sync, a checkpoint)
    // that smaller batches would only repeat more often.
    static constexpr qint64 firstBatchSize = 200;
    static constexpr qint64 smallestBatch = 200;
    static constexpr qint64 largestBatch = 2000;
    static constexpr int pauseMilliseconds = 20;

    explicit FullTextRebuild(std::function<HalvernDatabase &()> library, QObject *parent = nullptr);
    // Over the app's shared library, opened by the first batch.
    static FullTextRebuild &shared();

    // Starts the upkeep, and the batches when the library has a rebuild to do; does nothing
    // while they run.
    void start();
    bool running() const { return m_running; }
    // How far the rebuild has got; none when there is none under way.
    const std::optional<HalvernDatabase::FullTextProgress> &progress() const { return m_progress; }

signals:
    void progressChanged();

private:
    static QCoro::Task<> run(QPointer<FullTextRebuild> self);

    std::function<HalvernDatabase &()> m_library;
    std::optional<HalvernDatabase::FullTextProgress> m_progress;
    bool m_running = false;
};
