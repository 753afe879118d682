#pragma once

// Runs the rebuild of an older library's full-text index (HalvernDatabase::rebuildFullTextStep)
// in the background, one batch at a time with a pause between batches for the app's own
// writes, and tells the main thread how far it has got. Main thread.

#include "HalvernDatabase.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class FullTextRebuild : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 batchSize = 500;
    static constexpr int pauseMilliseconds = 20;

    explicit FullTextRebuild(std::function<HalvernDatabase &()> library, QObject *parent = nullptr);
    // Over the app's shared library, opened by the first batch.
    static FullTextRebuild &shared();

    // Starts the batches when the library has a rebuild to do; does nothing while they run.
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
