#pragma once

// The door of screenshot processing: the engine hands every new file to process(), which
// admits at most maxConcurrent files at once and runs each through the stage sequence in a
// job of its own. The bookkeeping and the stages' steps run on the main thread; the work
// the stages await (hashing, recognition, feature prints, the label and its look-alike
// vote, the library's reads and writes) runs elsewhere. It also builds the library record
// of a new file, which the document pipeline shares.

#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Services/Screenshots/EmbeddingService.h"
#include "HalvernCore/Support/Errors.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct AppSettings;
class ClassificationService;
class CorrectionStore;
class DocumentPipeline;
class HalvernDatabase;
class OCRService;
class OrganizationService;

class ProcessingPipeline
{
public:
    // Where a screenshot came from: what the capture service found out about the
    // frontmost application when the file appeared. Every field is optional.
    struct SourceContext
    {
        std::optional<QString> bundleID;
        std::optional<QString> appName;
        std::optional<QString> windowTitle;
        std::optional<QString> url;
        std::optional<qint32> pid;
        std::optional<quint32> displayID;
        std::optional<qint64> spaceID; // the capture service always leaves it absent
        std::optional<QString> codeFilePath;
        std::optional<QString> codeLineRange;
        std::optional<QString> codeLanguage;
        std::optional<QString> gitRepo;
        std::optional<QString> gitBranch;
        std::optional<QString> gitCommit; // short commit identifier
        std::optional<QString> terminalCommand;
        std::optional<QString> terminalOutput;

        bool operator==(const SourceContext &) const = default;
    };

    enum class DuplicateType {
        exact,      // a library record has the same content hash
        perceptual, // a library record has the same perceptual image hash
    };

    // The outcome of one file, from this pipeline or the document pipeline.
    struct ProcessingResult
    {
        bool success = false;
        std::optional<Screenshot> screenshot;
        bool isDuplicate = false;
        std::optional<DuplicateType> duplicateType; // absent unless isDuplicate
        std::exception_ptr error;                   // reported alongside, never thrown
    };

    class PipelineError : public HalvernError
    {
    public:
        enum class Case {
            serviceUnavailable, // the job's pipeline was gone when the job started
            fileNotFound,       // the file was gone when its stages began
            invalidImage,
            processingFailed,
            databaseError,
        };

        explicit PipelineError(Case errorCase);
        Case errorCase() const { return m_case; }
        bool operator==(const PipelineError &other) const { return m_case == other.m_case; }

    private:
        Case m_case;
    };

    // The content hash (SHA-256, 64 lower-case hex digits) and the 64-bit difference hash
    // of the picture (16 lower-case hex digits), absent when the file does not decode.
    struct Hashes
    {
        QString content;
        std::optional<QString> perceptual;
        bool operator==(const Hashes &) const = default;
    };

    // What runs one admitted file: the stages, from the file's path and its context.
    using StageSequence =
        std::function<QCoro::Task<ProcessingResult>(QString filePath, std::optional<SourceContext> context)>;

    // What the stages of a file work with. Each one left empty is the process's shared one,
    // taken when a stage first needs it; tests bring their own.
    struct StageServices
    {
        HalvernDatabase *library = nullptr;
        OCRService *ocr = nullptr;
        DocumentPipeline *documents = nullptr;
        OrganizationService *organizer = nullptr;
        CorrectionStore *corrections = nullptr;
        // The image feature print of a file (EmbeddingService::generateImageEmbedding).
        std::function<QCoro::Task<EmbeddingService::EmbeddingResult>(QString filePath)> featurePrint;
        ClassificationService *classifier = nullptr;
        // The current settings, read afresh by each stage a setting guards (AppSettings::shared).
        std::function<AppSettings()> settings;
    };

    // The fixed sequence of stages of every file, over these services.
    static StageSequence stages(StageServices services);

    // Bounds of the stored limit: below one place every file would wait for ever, and a
    // stored ten thousand would admit ten thousand files at once.
    static constexpr qint64 minimumConcurrent = 1;
    static constexpr qint64 maximumConcurrent = 16;

    // The process-wide pipeline; its limit is read from the settings when it is created.
    static ProcessingPipeline &shared();

    // A pipeline with its own limit (clamped) and, for tests, its own stage sequence.
    explicit ProcessingPipeline(qint64 maxConcurrent, StageSequence stages = {});
    // Jobs still waiting for a place answer serviceUnavailable; running jobs finish.
    ~ProcessingPipeline();
    ProcessingPipeline(const ProcessingPipeline &) = delete;
    ProcessingPipeline &operator=(const ProcessingPipeline &) = delete;

    // Processing. Answers with the stage sequence's result, whatever its success, or
    // rethrows its error unchanged. Waits for a free place without blocking the main
    // thread; a caller that goes away does not stop the file's job.
    QCoro::Task<ProcessingResult> process(QString filePath, std::optional<SourceContext> context);

    // The images already lying in the watched folders, each handed to process() without a
    // context and awaited before the next; gives the number that came back with a result.
    // A path the library (the shared one when none is given) already holds, a deleted record
    // included, is passed over and not counted: a second pass would store each file again.
    // A file that fails is logged and passed over; the pass itself never fails.
    QCoro::Task<qint64> processExisting(HalvernDatabase *library = nullptr);
    // The image files anywhere below the folder (hidden names and links passed over, the
    // ignore patterns of the moment applied), in file-name order; none for a folder that is
    // missing or cannot be read.
    static QStringList collectImageFiles(const QString &folder);

    int maxConcurrent() const;
    // Places free right now, and jobs accepted and not yet finished.
    int availablePlaces() const;
    qsizetype pendingJobs() const;

    // The record of a new file and its parts. computeHashes works off the main thread and
    // throws FileHashError when the file cannot be read; the others never fail.
    static QCoro::Task<Hashes> computeHashes(QString filePath);
    static Hashes computeHashesBlocking(const QString &filePath);
    static Screenshot createScreenshotRecord(const QString &filePath, const QString &cryptoHash,
                                             const std::optional<QString> &perceptualHash,
                                             const std::optional<SourceContext> &context);
    // The programming language of a piece of code, by its keywords; "text" when none fits.
    static QString detectLanguage(const QString &code);

    // Which road an admitted file takes: a non-image goes whole to the document pipeline;
    // an image without context, not named like a screenshot, lying directly in a document
    // folder is read and then finished as a document; every other image is a screenshot.
    enum class Road { document, imageAsDocument, screenshot };
    static Road road(const QString &filePath, const std::optional<SourceContext> &context,
                     const AppSettings &settings);

    // The limit for a stored maxConcurrentProcessing value.
    static int clampedLimit(qint64 stored);

private:
    struct Completion;
    // One call: accepted, then waiting for a place, then running, then finished.
    struct ProcessingJob
    {
        QUuid id;
        QString filePath;
        std::optional<SourceContext> sourceContext;
        QDateTime startedAt;
        std::shared_ptr<Completion> completion; // answers the caller exactly once
    };
    struct Core;

    static QCoro::Task<> runJob(std::weak_ptr<Core> core, ProcessingJob job);
    static QCoro::Task<ProcessingResult> executePipeline(StageServices services, QString filePath,
                                                         std::optional<SourceContext> context);

    std::shared_ptr<Core> m_core;
};

