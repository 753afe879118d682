#include "HalvernCore/Services/Intake/ProcessingPipeline.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Support/Background.h"
#include "HalvernCore/Support/Errors.h"
#include "HalvernCore/Support/Logging.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <coroutine>
#include <deque>
#include <utility>

namespace {

constexpr std::array errorDescriptions{
    "Processing pipeline unavailable",
    "Screenshot file not found",
    "Invalid image file",
    "Processing pipeline failed",
    "Database error",
};

}

ProcessingPipeline::PipelineError::PipelineError(Case errorCase)
    : HalvernError(QString::fromLatin1(errorDescriptions[static_cast<size_t>(errorCase)]))
    , m_case(errorCase)
{
}

// The completion handle of one call. The caller's frame registers itself while it waits
// and unregisters when it goes away, so a caller destroyed mid-wait is never resumed; the
// job answers all the same.
struct ProcessingPipeline::Completion
{
    bool done = false;
    std::optional<ProcessingResult> result;
    std::exception_ptr failure;
    std::coroutine_handle<> waiter;

    // Resumes the caller from the event loop, after the job has released its place.
    static void answer(const std::shared_ptr<Completion> &completion, std::optional<ProcessingResult> result,
                       std::exception_ptr failure)
    {
        completion->done = true;
        completion->result = std::move(result);
        completion->failure = std::move(failure);
        postToMainThread([completion] {
            if (auto handle = std::exchange(completion->waiter, {}))
                handle.resume();
        });
    }

    struct Awaiter
    {
        std::shared_ptr<Completion> completion;

        bool await_ready() const noexcept { return completion->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { completion->waiter = handle; }
        ProcessingResult await_resume()
        {
            if (completion->failure)
                std::rethrow_exception(completion->failure);
            return std::move(*completion->result);
        }
        ~Awaiter() { completion->waiter = {}; }
    };
};

// The state the jobs share with the pipeline. Jobs hold it weakly: a pipeline that is
// gone answers its waiting jobs with serviceUnavailable.
struct ProcessingPipeline::Core
{
    int maxConcurrent = 1;
    int available = 1;
    std::deque<std::coroutine_handle<>> waitingForPlace; // in arrival order
    QList<ProcessingJob> processingQueue;
    StageSequence stages;

    ~Core()
    {
        for (auto handle : waitingForPlace)
            postToMainThread([handle] { handle.resume(); });
    }

    struct PlaceAwaiter
    {
        Core &core;
        bool await_ready() noexcept
        {
            if (core.available == 0)
                return false;
            --core.available;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { core.waitingForPlace.push_back(handle); }
        void await_resume() const noexcept {}
    };

    // A freed place goes straight to the longest-waiting job.
    void releasePlace()
    {
        if (waitingForPlace.empty()) {
            ++available;
            return;
        }
        const auto next = waitingForPlace.front();
        waitingForPlace.pop_front();
        postToMainThread([next] { next.resume(); });
    }
};

ProcessingPipeline &ProcessingPipeline::shared()
{
    static ProcessingPipeline instance(AppSettings::shared().maxConcurrentProcessing);
    return instance;
}

ProcessingPipeline::ProcessingPipeline(qint64 maxConcurrent, StageSequence stages)
    : m_core(std::make_shared<Core>())
{
    m_core->maxConcurrent = clampedLimit(maxConcurrent);
    m_core->available = m_core->maxConcurrent;
    m_core->stages = stages ? std::move(stages) : ProcessingPipeline::stages({});
}

ProcessingPipeline::~ProcessingPipeline() = default;

int ProcessingPipeline::clampedLimit(qint64 stored)
{
    return int(std::clamp(stored, minimumConcurrent, maximumConcurrent));
}

int ProcessingPipeline::maxConcurrent() const
{
    return m_core->maxConcurrent;
}

int ProcessingPipeline::availablePlaces() const
{
    return m_core->available;
}

qsizetype ProcessingPipeline::pendingJobs() const
{
    return m_core->processingQueue.size();
}

// The job waits for its place itself, so a caller that goes away while the file waits
// does not drop the file.
QCoro::Task<ProcessingPipeline::ProcessingResult> ProcessingPipeline::process(QString filePath,
                                                                              std::optional<SourceContext> context)
{
    auto completion = std::make_shared<Completion>();
    ProcessingJob job{QUuid::createUuid(), filePath, std::move(context), QDateTime::currentDateTimeUtc(), completion};
    m_core->processingQueue.append(job);
    runJob(m_core, std::move(job)); // runs on by itself; its task is not kept
    // Named, not a temporary: g++ 12 destroys a temporary awaiter twice when its result throws.
    Completion::Awaiter answer{completion};
    co_return co_await answer;
}

QCoro::Task<> ProcessingPipeline::runJob(std::weak_ptr<Core> weakCore, ProcessingJob job)
{
    if (auto core = weakCore.lock()) {
        Core::PlaceAwaiter place{*core};
        core.reset(); // held only by the pipeline while this job waits
        co_await place;
    }
    // The sequence is copied into this frame, so it outlives a pipeline destroyed mid-run.
    StageSequence stages;
    if (const auto core = weakCore.lock())
        stages = core->stages;
    if (!stages) {
        Completion::answer(job.completion, std::nullopt,
                           std::make_exception_ptr(PipelineError(PipelineError::Case::serviceUnavailable)));
        co_return;
    }

    std::optional<ProcessingResult> result;
    std::exception_ptr failure;
    try {
        auto running = stages(job.filePath, job.sourceContext);
        result = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
        qCCritical(lcProcessingPipeline).noquote()
            << QStringLiteral("Pipeline failed for %1: %2").arg(QFileInfo(job.filePath).fileName(), errorDescription(failure));
    }
    Completion::answer(job.completion, std::move(result), failure);

    if (const auto core = weakCore.lock()) {
        core->processingQueue.removeIf([&](const ProcessingJob &queued) { return queued.id == job.id; });
        core->releasePlace();
    }
}
