#pragma once

// The tray panel's library and pipeline, scripted and counting their calls. The library's
// reads run on pool threads, so its state is behind a lock and a read can be held until
// the test lets it go.

#include "FakeAppActions.h"
#include "HalvernApp/MenuBar/MenuBarPanelModel.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernCore/Platform/NotificationCenter.h"

#include <QList>
#include <QSemaphore>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <QCoro/QCoroTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

class FakePanelLibrary : public PanelLibrary
{
public:
    using Summary = HalvernDatabase::DocumentSummary;

    // What the reads give; an empty optional throws.
    void setSummary(std::optional<Summary> summary)
    {
        std::lock_guard guard(m_lock);
        m_summary = summary;
    }
    void setNewest(std::optional<QList<Screenshot>> newest)
    {
        std::lock_guard guard(m_lock);
        m_newest = std::move(newest);
    }
    std::optional<QStringList> proposed = QStringList(); // set before a run reads it
    qint64 proposedLimitAsked = 0;

    // Holds each summary read until release() lets one through.
    void holdReads() { m_holding = true; }
    void release(int reads = 1) { m_gate.release(reads); }

    // The library and change number a count names; none names no library, as a source
    // without numbered changes does.
    std::optional<std::pair<quint64, qint64>> numbered;

    std::atomic<int> summaryReads{0};
    std::atomic<int> newestReads{0};
    std::atomic<qint64> newestLimitAsked{0};

    Summary documentSummary() override
    {
        if (m_holding)
            m_gate.acquire();
        ++summaryReads;
        std::lock_guard guard(m_lock);
        if (!m_summary)
            throw std::runtime_error("the library cannot be read");
        return *m_summary;
    }
    HalvernDatabase::CountedSummary countedSummary() override
    {
        const Summary summary = documentSummary();
        return {summary, numbered ? numbered->first : 0, numbered ? numbered->second : 0};
    }
    QList<Screenshot> newestRecords(qint64 limit) override
    {
        ++newestReads;
        newestLimitAsked = limit;
        std::lock_guard guard(m_lock);
        if (!m_newest)
            throw std::runtime_error("the library cannot be read");
        return *m_newest;
    }
    QStringList proposedDocuments(qint64 limit) override
    {
        proposedLimitAsked = limit;
        if (!proposed)
            throw std::runtime_error("the library cannot be read");
        return proposed->mid(0, limit);
    }

private:
    std::mutex m_lock;
    std::optional<Summary> m_summary = Summary{};
    std::optional<QList<Screenshot>> m_newest = QList<Screenshot>();
    std::atomic<bool> m_holding{false};
    QSemaphore m_gate;
};

class FakePanelPipeline : public PanelPipeline
{
public:
    struct Call
    {
        QSet<QString> uuids;
        QString batch;
        bool notify = false;
    };
    QList<Call> filings;
    // How many of a chunk it files; throws when it throws. Files every one by default.
    std::function<qint64(const QSet<QString> &uuids, int call)> filing;
    QStringList undone;
    bool undoThrows = false;
    // Runs inside each undo, on the thread the undo runs on (a test can hold it there).
    std::function<void()> whileUndoing;
    std::atomic<QThread *> undoThread{nullptr};

    qint64 fileProposed(const QSet<QString> &uuids, const QString &batch, bool notify) override
    {
        filings.append({uuids, batch, notify});
        return filing ? filing(uuids, int(filings.size()) - 1) : qint64(uuids.size());
    }
    void undo(const QString &batch) override
    {
        undone.append(batch);
        undoThread = QThread::currentThread();
        if (whileUndoing)
            whileUndoing();
        if (undoThrows)
            throw std::runtime_error("the move cannot be taken back");
    }
};

// The services of one panel over the fakes, a centre and settings store of the test's own,
// and recorded shell actions.
struct PanelWorld
{
    std::shared_ptr<FakePanelLibrary> library = std::make_shared<FakePanelLibrary>();
    std::shared_ptr<FakePanelPipeline> pipeline = std::make_shared<FakePanelPipeline>();
    NotificationCenter center;
    SettingsStore settings;
    FakeAppActions actions;
    bool withActions = true;
    // Called at each yield between File All's chunks, before it lets the event loop run.
    std::function<void()> onYield;

    MenuBarPanelModel::Services services()
    {
        MenuBarPanelModel::Services services;
        services.library = library;
        services.pipeline = pipeline;
        services.settings = &settings;
        services.center = &center;
        services.actions = [this]() -> AppActions * { return withActions ? &actions : nullptr; };
        services.yield = [this]() -> QCoro::Task<> {
            if (onYield)
                onYield();
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        };
        return services;
    }
};
