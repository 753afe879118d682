#pragma once

// The core's facade: the one object through which the application starts the core, restarts
// folder watching after the person changes folders, and shuts the core down. It is also the
// door of every new file: the folder watcher hands it batches, it drops what needs no work,
// captures where a fresh file came from, hands the remaining files in batch order to the
// processing pipeline, a few at once (the pipeline's own limit decides how many run), and
// announces each processed file. Its calls belong to the main thread; each batch runs as a
// task of its own whose library and file reads happen off it.

#include "HalvernCore/Database/KnownFiles.h"
#include "HalvernCore/Services/Intake/DiskRetry.h"
#include "HalvernCore/Services/Intake/FileWatcher.h"
#include "HalvernCore/Services/Intake/ProcessingPipeline.h"
#include "HalvernCore/Services/Screenshots/Relabel.h"
#include "HalvernCore/Support/Errors.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HalvernDatabase;

// The engine's errors; nothing throws them.
class HalvernCoreError : public HalvernError
{
public:
    enum class Case {
        serviceUnavailable, // "HalvernCore service unavailable"
        alreadyInitialized, // "HalvernCore already initialized"
        notInitialized,     // "HalvernCore not initialized"
    };

    explicit HalvernCoreError(Case errorCase);
    Case errorCase() const { return m_case; }
    bool operator==(const HalvernCoreError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

class HalvernCoreEngine
{
public:
    // What the engine drives. The app's are the shared services; tests script them.
    struct Services
    {
        // Opens the library on first use; throws LibraryOpenError when it cannot.
        std::function<HalvernDatabase &()> library;
        FileWatcher *watcher = nullptr;
        std::function<QCoro::Task<std::optional<ProcessingPipeline::SourceContext>>()> captureContext;
        std::function<QCoro::Task<ProcessingPipeline::ProcessingResult>(QString filePath,
                                                                         std::optional<ProcessingPipeline::SourceContext>)>
            process;
        // Finishes or rolls back the moves a kill interrupted, then takes up the filing a full disk
        // held up; none while that step is missing.
        std::function<void()> settleMovesInFlight;
        std::function<QDateTime()> now;
        // When the file was made: its birth time, else its change time; none when unreadable.
        std::function<std::optional<QDateTime>(const QString &path)> creationDate;
        // Hands what a burst let go of back to the system, once no file has been under way
        // for quietBeforeRelease, and every releaseDuringBurstEvery while files are (a long
        // burst's freed pictures and pages would otherwise pile up until it ends); none:
        // nothing is handed back.
        std::function<void()> releaseMemory;
        std::chrono::milliseconds quietBeforeRelease = std::chrono::seconds(15);
        std::chrono::milliseconds releaseDuringBurstEvery = std::chrono::seconds(1);
        // A file whose processing failed on a full or read-only disk (its record could not be
        // written) is processed again on a steady timer, and as soon as the library's disk is
        // seen to have room again; new arrivals neither bring nor put off that try.
        DiskRetry::Timing retry;
        DiskRetry::FreeSpace freeSpace = &DiskRetry::systemFreeSpace;
    };

    // A file younger than this when the engine reaches it gets a source context.
    static constexpr qint64 freshSeconds = 15;
    // The most files of one batch handed to the pipeline and not yet done: enough to keep the
    // pipeline's largest limit busy, few enough that a context is captured near its file's turn.
    static constexpr int filesInFlight = 16;

    static HalvernCoreEngine &shared();

    explicit HalvernCoreEngine(Services services);
    ~HalvernCoreEngine();
    HalvernCoreEngine(const HalvernCoreEngine &) = delete;
    HalvernCoreEngine &operator=(const HalvernCoreEngine &) = delete;

    // Opens the library, loads the settings and starts watching; a second call returns at
    // once. Throws LibraryOpenError when the library cannot be opened, and starts nothing.
    QCoro::Task<> initialize();
    // Stops watching and starts again on the current folders; nothing before initialize().
    void restartWatching();
    // Stops watching and compacts the library; works before initialize() too.
    void shutdown();

    bool isInitialized() const;

    // Every image already lying in the watched folders, through the shared pipeline one
    // after another; gives how many came back with a result.
    QCoro::Task<qint64> processExistingScreenshots();

    // A person's label for a screenshot, its undo and the re-check of the unsure ones, over
    // the shared library, organiser and corrections (Relabel.cpp; see Relabel.h).
    Screenshot relabel(const Screenshot &record, Screenshot::Category label);
    Screenshot undoRelabel(const Screenshot &before, const Screenshot &current);
    QCoro::Task<Relabel::RecheckResult> recheckNeedsReview();

    // One batch from the watcher: starts its task and returns at once. The handler given to
    // the watcher calls it while the engine lives.
    void handleFileEvents(const QList<FileWatcher::FileEvent> &batch);

    // The file's birth time (statx), else its status change time.
    static std::optional<QDateTime> fileCreationDate(const QString &path);

private:
    struct State;
    struct InFlight;

    FileWatcher::Handler makeHandler();
    static QCoro::Task<> processBatch(std::shared_ptr<State> state, QList<FileWatcher::FileEvent> batch);
    // Files a disk failure left without a record: tried again on the disk retry's call.
    static void retryLater(const std::shared_ptr<State> &state, const QString &path, HalvernDatabase *library);
    // Counts the files under way over all batches; the last to end starts the wait for the release.
    static void fileStarted(State &state);
    static void fileEnded(State &state);
    // One file of a batch, from the pipeline's call to its announcement; frees its place at the end.
    static QCoro::Task<> processFile(std::shared_ptr<State> state, std::shared_ptr<InFlight> flight,
                                     HalvernDatabase *library, QString path,
                                     std::optional<ProcessingPipeline::SourceContext> context,
                                     std::optional<KnownFiles::Content> replaced);

    std::shared_ptr<State> m_state;
};
