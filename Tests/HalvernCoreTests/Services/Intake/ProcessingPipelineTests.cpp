/*
 * Checks how the pipeline admits jobs, reports errors, builds records, hashes files and chooses
 * its stages. The gate tests hand the pipeline a scripted stage sequence, so they need no real
 * files and can count what runs when. The later tests give it just a limit, which makes it run its
 * own stages on files in a TestFolder, and then compare the result with the log or with the record
 * read back from HalvernDatabase. Coroutines are driven by runTask, which keeps timers firing
 * while it waits. The captured log lines and the saved AppSettings are shared by the whole
 * process, so a test that touches them has to clear or reset them.
 */
#include "HalvernCore/Services/Intake/ProcessingPipeline.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Support/FeaturePrintModel.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "ScreenImages.h"
#include "TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>

using namespace std::chrono_literals;
using Pipeline = ProcessingPipeline;

namespace {

// Global because a Qt message handler is a plain function and cannot carry an object with it.
// LogCapture empties it, so its content belongs to the latest capture.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // The category pointer may be null, hence the fallback before the comparison. Messages of
    // other categories are dropped, not passed on to the previous handler, so they stay invisible
    // while a capture is active.
    if (QByteArray(context.category ? context.category : "") == "com.halvern.app.ProcessingPipeline")
        capturedMessages << message;
}

// Redirects Qt's process-wide log output for as long as the object lives. Captures must not be
// nested, since the inner one would clear the lines of the outer one.
struct LogCapture
{
    LogCapture()
    {
        capturedMessages.clear();
        // The old handler is kept so that the destructor can put it back, also when a failed
        // ASSERT leaves the test early.
        previous = qInstallMessageHandler(captureMessage);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

// The timer is a local of the coroutine, so it lives in the coroutine frame and survives the
// suspension. QCoro tasks start when called, so the time runs from the call and not from the
// co_await.
QCoro::Task<> sleep(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// A stage sequence that records which files are running and answers after a pause.
struct ScriptedStages
{
    // Jobs now between their start and the end of their pause. Everything happens on one thread,
    // so a plain int will do.
    int running = 0;
    // Highest value that running has reached; the tests compare it with the pipeline's limit.
    int mostAtOnce = 0;
    QStringList started;
    QStringList finished;

    // The returned closure points back to this object, so the object must outlive each job that
    // uses it. The tests therefore declare the stages before the pipeline, which makes them the
    // last to be destroyed.
    Pipeline::StageSequence sequence(std::chrono::milliseconds pause = 40ms)
    {
        // The captures live in the closure and not in the coroutine frame, so whoever runs the
        // sequence must keep the closure alive until the job has ended. The path is taken by value
        // and is therefore kept in the frame across the pause.
        return [this, pause](QString path, std::optional<Pipeline::SourceContext>) -> QCoro::Task<Pipeline::ProcessingResult> {
            started << path;
            // The job counts itself before the comparison: three jobs starting in a row raise
            // running to 1, 2 and 3, and mostAtOnce ends at 3.
            mostAtOnce = std::max(mostAtOnce, ++running);
            auto waiting = sleep(pause);
            co_await std::move(waiting);
            // Counted down before the possible throw, so a failing job is also recorded as
            // finished and does not inflate the count for later ones.
            --running;
            finished << path;
            // Looks at the last path component, so "/somewhere/fails" fails just like "fails". The
            // "unhandled" case below compares the whole path instead.
            if (QFileInfo(path).fileName() == "fails")
                throw Pipeline::PipelineError(Pipeline::PipelineError::Case::fileNotFound);
            Screenshot record;
            record.filePath = path;
            co_return Pipeline::ProcessingResult{path != "unhandled", record, false, std::nullopt, nullptr};
        };
    }
};

// Makes all calls before awaiting the first one, so the jobs really compete for places. Awaiting
// them in call order gives the answers in input order, whichever job finishes first. The stages
// must supply a screenshot, because it is dereferenced unchecked, and an error from one job ends
// the whole run.
QCoro::Task<QStringList> processAll(Pipeline &pipeline, QStringList paths)
{
    std::vector<QCoro::Task<Pipeline::ProcessingResult>> calls;
    for (const QString &path : paths)
        calls.push_back(pipeline.process(path, std::nullopt));
    QStringList answered;
    for (auto &call : calls) {
        const auto result = co_await std::move(call);
        answered << result.screenshot->filePath;
    }
    co_return answered;
}

// Hamming distance of two hashes written in hex: the XOR leaves a 1 where they differ, so "0f" and
// "0e" give 1. Sixteen hex digits just fit the 64 bits; text that is not hex would be read as 0.
int differingBits(const QString &first, const QString &second)
{
    return std::popcount(first.toULongLong(nullptr, 16) ^ second.toULongLong(nullptr, 16));
}

// Without a format Qt picks one from the file suffix, and a quality of -1 means the default of
// that format. A failed save is reported but does not stop the test, so the path may then name no
// file.
QString savedImage(const TestFolder &folder, const QString &name, const QImage &image, const char *format = nullptr,
                   int quality = -1)
{
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path, format, quality)) << name.toStdString();
    return path;
}

}

// The gate

TEST(ProcessingPipeline, admitsAtMostItsLimitAndKeepsTheMainThreadFree)
{
    ScriptedStages stages;
    Pipeline pipeline(3, stages.sequence());
    // The ticks prove that the event loop keeps turning while jobs wait. Four jobs with three
    // places need two rounds of 40 ms, about 80 ms, in which a 5 ms timer could fire some 16
    // times; asking for more than 4 leaves room for a slow machine.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5ms);

    const QStringList answered = runTask(processAll(pipeline, {"a", "b", "c", "d"}));

    EXPECT_EQ(answered, QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(stages.mostAtOnce, 3);
    // The fourth started only once one of the first three had finished.
    EXPECT_EQ(stages.started.indexOf("d"), 3);
    EXPECT_FALSE(stages.finished.isEmpty());
    EXPECT_GT(ticks, 4);
    // With the work done nothing may stay queued and each place must have been handed back, or
    // later jobs would wait forever.
    EXPECT_EQ(pipeline.pendingJobs(), 0);
    EXPECT_EQ(pipeline.availablePlaces(), 3);
}

TEST(ProcessingPipeline, takesALimitBelowOneAsOneAndCapsAHugeOne)
{
    // The stored setting is a 64-bit number that may hold anything; the pipeline brings it into
    // the range 1 to 16, so -2 becomes 1 and 10'000 becomes 16.
    const struct {
        qint64 stored;
        int limit;
    } cases[] = {{0, 1}, {-2, 1}, {1, 1}, {3, 3}, {16, 16}, {10'000, 16}};
    for (const auto &test : cases) {
        ScriptedStages stages;
        Pipeline pipeline(test.stored, stages.sequence(5ms));
        EXPECT_EQ(pipeline.maxConcurrent(), test.limit) << test.stored;
        // A limit raised to 1 must also work as a gate: three jobs have to run one after another
        // instead of being stuck for want of a place.
        if (test.limit == 1) {
            runTask(processAll(pipeline, {"a", "b", "c"}));
            EXPECT_EQ(stages.mostAtOnce, 1) << test.stored;
            EXPECT_EQ(pipeline.availablePlaces(), 1);
        }
    }
}

TEST(ProcessingPipeline, readsItsLimitFromTheSettingsOnlyWhenCreated)
{
    // Saves the limit and reads it back through AppSettings::shared(), so the value takes the same
    // way as a setting changed in the running app.
    const auto limitWhenCreated = [](qint64 stored) {
        AppSettings settings = AppSettings::shared();
        settings.maxConcurrentProcessing = stored;
        SettingsStorage::save(settings);
        return ProcessingPipeline(AppSettings::shared().maxConcurrentProcessing).maxConcurrent();
    };
    // Fetched before the settings change, so that the shared pipeline already has its limit. The
    // later saves must leave that limit as it was.
    Pipeline &shared = Pipeline::shared();
    const int before = shared.maxConcurrent();

    EXPECT_EQ(limitWhenCreated(5), 5);
    EXPECT_EQ(limitWhenCreated(0), 1);
    EXPECT_EQ(shared.maxConcurrent(), before);
    // Puts the default settings back, as the limit of 0 saved last would otherwise reach later
    // tests.
    SettingsStorage::save(AppSettings());
}

TEST(ProcessingPipeline, passesAStageErrorOnUnchangedWithOneLogLine)
{
    ScriptedStages stages;
    Pipeline pipeline(2, stages.sequence(1ms));
    LogCapture log;

    try {
        runTask(pipeline.process("/somewhere/fails", std::nullopt));
        // Leaves the test if nothing was thrown, as the catch block alone would let a missing
        // error pass unnoticed.
        FAIL() << "no error";
    } catch (const Pipeline::PipelineError &error) {
        EXPECT_EQ(error.errorCase(), Pipeline::PipelineError::Case::fileNotFound);
    }
    EXPECT_THROW(runTask(pipeline.process("fails", std::nullopt)), Pipeline::PipelineError);

    // Two failures give two lines, one each. Both name just the file, although the first call
    // passed a path with a folder.
    ASSERT_EQ(capturedMessages.size(), 2);
    EXPECT_EQ(capturedMessages.first(), "Pipeline failed for fails: Screenshot file not found");
    EXPECT_EQ(capturedMessages.last(), "Pipeline failed for fails: Screenshot file not found");
    // A job that throws must give its place back too, or two failures would block this pipeline
    // for good.
    EXPECT_EQ(pipeline.availablePlaces(), 2);
    EXPECT_EQ(pipeline.pendingJobs(), 0);
}

// A result with success set to false is an ordinary answer: it reaches the caller without an
// exception and without a failure line in the log.
TEST(ProcessingPipeline, returnsAnUnsuccessfulResultInsteadOfThrowingIt)
{
    ScriptedStages stages;
    Pipeline pipeline(1, stages.sequence(1ms));
    LogCapture log;

    const auto result = runTask(pipeline.process("unhandled", std::nullopt));

    EXPECT_FALSE(result.success);
    EXPECT_TRUE(capturedMessages.isEmpty());
}

TEST(ProcessingPipeline, finishesAJobWhoseCallerWentAway)
{
    ScriptedStages stages;
    Pipeline pipeline(1, stages.sequence(20ms));

    {
        // With a single place the first job is in its pause and the second is queued when the
        // block ends and both tasks are destroyed. Neither job may depend on its caller's task
        // still being there.
        auto first = pipeline.process("a", std::nullopt);
        auto second = pipeline.process("b", std::nullopt);
    } // both callers are gone, one running and one waiting for its place
    // Keeps the event loop running long enough for both jobs, which need about 40 ms one after the
    // other.
    runTask(sleep(150ms));

    EXPECT_EQ(stages.finished, QStringList({"a", "b"}));
    EXPECT_EQ(pipeline.pendingJobs(), 0);
    EXPECT_EQ(pipeline.availablePlaces(), 1);
}

// Destroying the pipeline treats its jobs differently: the one already running finishes normally,
// while the one still queued gets serviceUnavailable instead of leaving its caller waiting.
TEST(ProcessingPipeline, answersWaitingJobsOfAPipelineThatIsGone)
{
    ScriptedStages stages;
    // Held by pointer so that it can be destroyed in the middle of the test, while the stages it
    // uses live on.
    auto pipeline = std::make_unique<Pipeline>(1, stages.sequence(20ms));
    auto running = pipeline->process("a", std::nullopt);
    auto waiting = pipeline->process("b", std::nullopt);

    pipeline.reset();

    EXPECT_EQ(runTask(std::move(running)).screenshot->filePath, "a");
    try {
        runTask(std::move(waiting));
        FAIL() << "no error";
    } catch (const Pipeline::PipelineError &error) {
        EXPECT_EQ(error.errorCase(), Pipeline::PipelineError::Case::serviceUnavailable);
    }
    // The queued job must be answered without its stages ever having started.
    EXPECT_EQ(stages.started, QStringList({"a"}));
}

// These texts also end up in the failure lines of the log, so changing one breaks the tests that
// compare those lines.
TEST(ProcessingPipeline, describesItsErrorsWithTheirFixedTexts)
{
    using Case = Pipeline::PipelineError::Case;
    const struct {
        Case errorCase;
        const char *text;
    } cases[] = {
        {Case::serviceUnavailable, "Processing pipeline unavailable"},
        {Case::fileNotFound, "Screenshot file not found"},
        {Case::invalidImage, "Invalid image file"},
        {Case::processingFailed, "Processing pipeline failed"},
        {Case::databaseError, "Database error"},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(Pipeline::PipelineError(test.errorCase).description(), test.text);
        // The pointer from what() stays valid because the temporary error lives until the end of
        // the whole comparison.
        EXPECT_STREQ(Pipeline::PipelineError(test.errorCase).what(), test.text);
    }
    EXPECT_EQ(Pipeline::PipelineError(Case::fileNotFound), Pipeline::PipelineError(Case::fileNotFound));
    EXPECT_FALSE(Pipeline::PipelineError(Case::fileNotFound) == Pipeline::PipelineError(Case::databaseError));
}

// The record

TEST(ProcessingPipeline, buildsTheRecordOfANewFile)
{
    TestFolder folder;
    const QString path = savedImage(folder, "SHOT.PNG", QImage(64, 40, QImage::Format_RGB32), "PNG");
    const QDateTime modified = QFileInfo(path).lastModified().toUTC();
    Pipeline::SourceContext context;
    context.bundleID = "org.kde.konsole";
    context.appName = "Konsole";
    context.windowTitle = "~/src — Konsole";
    context.url = "https://example.com";
    context.pid = 4242;
    context.displayID = 7;
    context.gitRepo = "tallowin";
    context.gitBranch = "main";
    context.gitCommit = "abc1234";
    context.terminalCommand = "make";
    context.terminalOutput = "done";
    context.codeFilePath = "/src/a.cpp";
    context.codeLineRange = "1-20";
    context.codeLanguage = "cpp";

    // The record takes both hashes as given and does not compute them, which is why made-up values
    // such as "abc" come back unchanged.
    const Screenshot record = Pipeline::createScreenshotRecord(path, "abc", QStringLiteral("00ff"), context);

    // The id stays empty until the database stores the record, while the uuid is there from the
    // start.
    EXPECT_FALSE(record.id);
    EXPECT_FALSE(record.uuid.isNull());
    EXPECT_EQ(record.filePath, path);
    EXPECT_EQ(record.fileName, "SHOT.PNG");
    EXPECT_EQ(record.fileSize, QFileInfo(path).size());
    EXPECT_EQ(record.modifiedAt, modified);
    EXPECT_EQ(record.mimeType, "image/png");
    EXPECT_EQ(record.width, 64);
    EXPECT_EQ(record.height, 40);
    EXPECT_EQ(record.perceptualHash, "00ff");
    EXPECT_EQ(record.cryptographicHash, "abc");
    // sourceApp receives the bundle ID, the same value as sourceBundleID; the readable name goes
    // to sourceAppName alone.
    EXPECT_EQ(record.sourceApp, "org.kde.konsole");
    EXPECT_EQ(record.sourceBundleID, "org.kde.konsole");
    EXPECT_EQ(record.sourceAppName, "Konsole");
    EXPECT_EQ(record.sourceWindowTitle, "~/src — Konsole");
    EXPECT_EQ(record.sourceURL, "https://example.com");
    EXPECT_EQ(record.sourcePID, 4242);
    EXPECT_EQ(record.displayID, 7u);
    EXPECT_EQ(record.spaceID, std::nullopt);
    EXPECT_EQ(record.gitRepo, "tallowin");
    EXPECT_EQ(record.gitBranch, "main");
    EXPECT_EQ(record.gitCommit, "abc1234");
    EXPECT_EQ(record.terminalCommand, "make");
    EXPECT_EQ(record.terminalOutput, "done");
    EXPECT_EQ(record.codeFilePath, "/src/a.cpp");
    EXPECT_EQ(record.codeLineRange, "1-20");
    EXPECT_EQ(record.codeLanguage, "cpp");
    // Everything else as a fresh record has it.
    Screenshot expected = record;
    // Compares whole records to catch a field that was filled unexpectedly. The file's own values
    // are copied into a new record here, and the values from the context are cleared from the
    // built one below. When createScreenshotRecord starts to fill another field, that field must
    // be added to one of the two sides.
    Screenshot fresh;
    fresh.uuid = record.uuid;
    fresh.filePath = record.filePath;
    fresh.fileName = record.fileName;
    fresh.fileSize = record.fileSize;
    fresh.createdAt = record.createdAt;
    fresh.modifiedAt = record.modifiedAt;
    fresh.mimeType = record.mimeType;
    fresh.width = record.width;
    fresh.height = record.height;
    fresh.perceptualHash = record.perceptualHash;
    fresh.cryptographicHash = record.cryptographicHash;
    expected.sourceApp = expected.sourceAppName = expected.sourceWindowTitle = expected.sourceURL =
        expected.sourceBundleID = std::nullopt;
    expected.sourcePID = std::nullopt;
    expected.displayID = std::nullopt;
    expected.codeFilePath = expected.codeLineRange = expected.codeLanguage = expected.gitRepo = expected.gitBranch =
        expected.gitCommit = expected.terminalCommand = expected.terminalOutput = std::nullopt;
    EXPECT_EQ(expected, fresh);
}

// The type is "image/" plus the extension in lower case, without looking at the content or at a
// table of types. So "a.jpg" gives image/jpg and not image/jpeg, and a name without an extension
// leaves a bare "image/".
TEST(ProcessingPipeline, namesTheMimeTypeAfterTheExtensionAsWritten)
{
    TestFolder folder;
    const struct {
        const char *name;
        const char *mimeType;
    } cases[] = {{"SHOT.PNG", "image/png"}, {"a.jpg", "image/jpg"}, {"noextension", "image/"}, {"b.Tiff", "image/tiff"}};
    for (const auto &test : cases) {
        const QString path = folder.write(test.name, "x");
        EXPECT_EQ(Pipeline::createScreenshotRecord(path, "h", std::nullopt, std::nullopt).mimeType, test.mimeType)
            << test.name;
    }
}

TEST(ProcessingPipeline, buildsARecordWithoutContextOrReadableFile)
{
    TestFolder folder;
    // Lower bound for the times: a missing file has no dates of its own, so its record must carry
    // the current time, between this moment and the check below.
    const QDateTime before = QDateTime::currentDateTimeUtc();

    const Screenshot missing = Pipeline::createScreenshotRecord(folder.filePath("gone.png"), "h", std::nullopt, std::nullopt);
    const Screenshot noImage =
        Pipeline::createScreenshotRecord(folder.write("words.png", "not a picture"), "h", std::nullopt, std::nullopt);

    EXPECT_EQ(missing.fileSize, 0);
    EXPECT_GE(missing.createdAt, before);
    EXPECT_GE(missing.modifiedAt, before);
    EXPECT_LE(missing.createdAt, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(missing.createdAt.timeSpec(), Qt::UTC);
    for (const Screenshot &record : {missing, noImage}) {
        EXPECT_EQ(record.width, 0);
        EXPECT_EQ(record.height, 0);
        EXPECT_FALSE(record.sourceApp || record.sourceAppName || record.sourceWindowTitle || record.sourceURL
                     || record.sourceBundleID || record.sourcePID || record.displayID || record.spaceID
                     || record.codeFilePath || record.gitRepo || record.terminalCommand);
    }
    // The file exists, so its size is real even though no picture can be read from it: "not a
    // picture" has 13 bytes.
    EXPECT_EQ(noImage.fileSize, 13);
}

// Hashes

TEST(ProcessingPipeline, hashesTheContentAsSha256InLowerCaseHex)
{
    TestFolder folder;
    // 3 MiB plus 17 bytes is an odd number, so reading in blocks of a power of two ends with a
    // partial block that has to be hashed as well. The array starts uninitialized and relies on
    // the loop to set each byte.
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which does not divide a power of two, so a block read
    // twice or skipped would change the hash.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 % 251);
    const QString first = folder.write("one.bin", bytes);
    const QString second = folder.write("two.bin", bytes);
    const QString empty = folder.write("empty.png", "");

    const auto hashes = runTask(Pipeline::computeHashes(first));

    EXPECT_EQ(hashes.content, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(runTask(Pipeline::computeHashes(second)).content, hashes.content);
    EXPECT_EQ(hashes.perceptual, std::nullopt);
    // The SHA-256 of no bytes at all: an empty file is a valid input and not an error.
    EXPECT_EQ(runTask(Pipeline::computeHashes(empty)).content,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Hashing on its own reports a missing file as FileHashError. The fileNotFound error comes from
// running the whole pipeline on such a path.
TEST(ProcessingPipeline, throwsTheReadErrorOfAFileGoneBeforeHashing)
{
    TestFolder folder;
    EXPECT_THROW(runTask(Pipeline::computeHashes(folder.filePath("gone.png"))), FileHashError);
}

TEST(ProcessingPipeline, givesNearlyEqualPictureHashesToRecapturesOnly)
{
    using namespace ScreenImages;
    TestFolder folder;
    const QImage screen = draw({Kind::editor, Theme::light, 1});
    const QString original = savedImage(folder, "original.png", screen);
    const QString reencoded = savedImage(folder, "reencoded.jpg", screen, "JPEG", 70);
    // Simulates a second capture of the same screen on which nothing but the clock has changed.
    Recapture later;
    later.clock = "10:43";
    const QString clockChanged = savedImage(folder, "later.png", draw({Kind::editor, Theme::light, 1}, {1440, 900}, later));
    // Dereferences the hash unchecked, so it is meant for pictures that can be decoded.
    const auto hashOf = [](const QString &path) { return *Pipeline::computeHashesBlocking(path).perceptual; };

    // Sixteen hex digits are 64 bits, the width that differingBits can compare.
    EXPECT_EQ(hashOf(original).size(), 16);
    // Recaptures may differ in at most 6 bits, while different screens below must differ in at
    // least 16. The gap leaves room for a threshold between the two groups.
    EXPECT_LE(differingBits(hashOf(original), hashOf(reencoded)), 6);
    EXPECT_LE(differingBits(hashOf(original), hashOf(clockChanged)), 6);

    // Screens of different kinds, in either theme.
    QList<std::pair<Kind, QString>> screens;
    for (const Kind kind : allKinds)
        for (const Theme theme : {Theme::light, Theme::dark})
            screens.append({kind, hashOf(savedImage(folder, QStringLiteral("%1-%2.png").arg(int(kind)).arg(int(theme)),
                                                    draw({kind, theme, 3})))});
    // Visits each pair once. The light and dark versions of one kind are skipped, so nothing is
    // demanded of their distance.
    for (qsizetype i = 0; i < screens.size(); ++i)
        for (qsizetype j = i + 1; j < screens.size(); ++j)
            if (screens[i].first != screens[j].first) {
                EXPECT_GE(differingBits(screens[i].second, screens[j].second), 16) << i << " " << j;
            }
}

// A picture that cannot be decoded must not make hashing fail: the content hash is still computed
// from the bytes, and just the picture hash stays empty.
TEST(ProcessingPipeline, hashesAnUndecodableImageByContentAlone)
{
    TestFolder folder;
    // The valid PNG signature followed by junk, so the file looks like a PNG at its start and
    // fails later in decoding.
    const QString broken = folder.write("broken.png", "\x89PNG\r\n\x1a\n and then nothing");
    // A header that declares more pixels than the app decodes.
    const QString huge = folder.write("huge.pgm", "P5\n20000 20000\n255\n");

    const auto hashes = Pipeline::computeHashesBlocking(broken);

    EXPECT_EQ(hashes.content.size(), 64);
    EXPECT_EQ(hashes.perceptual, std::nullopt);
    EXPECT_EQ(Pipeline::computeHashesBlocking(huge).perceptual, std::nullopt);
}

TEST(ProcessingPipeline, readsTheSizeOfEveryAdmittedImageFormat)
{
    TestFolder folder;
    const QImage picture = ScreenImages::draw({ScreenImages::Kind::chat, ScreenImages::Theme::dark, 2}, {120, 75});
    const struct {
        const char *name;
        const char *format;
    } cases[] = {{"a.png", "PNG"}, {"a.jpg", "JPEG"}, {"a.jpeg", "JPEG"}, {"a.webp", "WEBP"}, {"a.tiff", "TIFF"},
                 {"a.tif", "TIFF"}, {"a.bmp", "BMP"}};
    for (const auto &test : cases) {
        const QString path = savedImage(folder, test.name, picture, test.format);
        const Screenshot record = Pipeline::createScreenshotRecord(path, "h", std::nullopt, std::nullopt);
        EXPECT_EQ(record.width, 120) << test.name;
        EXPECT_EQ(record.height, 75) << test.name;
        EXPECT_TRUE(Pipeline::computeHashesBlocking(path).perceptual) << test.name;
    }
    // Qt writes no GIF: the smallest one there is, one pixel.
    const QString gif = folder.write("a.gif", QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="));
    EXPECT_EQ(Pipeline::createScreenshotRecord(gif, "h", std::nullopt, std::nullopt).width, 1);
    EXPECT_TRUE(Pipeline::computeHashesBlocking(gif).perceptual);

    // A ready-made picture from the fixture folder, whose path is joined to the name at compile
    // time. Reading it needs an installed HEIC decoder.
    const QString heic = QStringLiteral(TALLOWIN_FIXTURES "/gradient-40x30.heic");
    const Screenshot record = Pipeline::createScreenshotRecord(heic, "h", std::nullopt, std::nullopt);
    EXPECT_EQ(record.width, 40);
    EXPECT_EQ(record.height, 30);
    EXPECT_EQ(record.mimeType, "image/heic");
    EXPECT_TRUE(Pipeline::computeHashesBlocking(heic).perceptual);
}

// Language of code

TEST(ProcessingPipeline, namesTheLanguageOfCodeByItsFirstMatchingKeywords)
{
    // The order of the languages decides when several would fit. "fn main() {}" alone is rust, but
    // with "let x = 1" before it swift wins, and an import line counts as python even when it is
    // JavaScript. "Let" and "letter" show that case matters and that "let" must stand as a word of
    // its own.
    const struct {
        const char *code;
        const char *language;
    } cases[] = {
        {"let x = 1\nfn main() {}", "swift"},
        {"import os", "python"},
        {"import React from 'react'", "python"},
        {"xs.map(x => x * 2)", "javascript"},
        {"fn main() {}", "rust"},
        {"private int count;", "java"},
        {"public class Foo {}", "java"},
        {"", "text"},
        {"Let x = 1", "text"},
        {"letter", "text"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(Pipeline::detectLanguage(test.code), test.language) << test.code;
}

// The stages

TEST(ProcessingPipeline, choosesTheRoadOfAFile)
{
    // These settings are passed in directly and not saved, and the paths need not exist, because
    // the road is chosen from path, context and settings alone.
    AppSettings settings;
    settings.documentFolders = {"/home/anna/Downloads"};
    Pipeline::SourceContext context;
    context.appName = "Firefox";
    // A PDF or text file is a document wherever it lies, with or without context. An image becomes
    // one if it lies directly in a document folder, has no source context and is not named like a
    // screenshot; a subfolder such as Downloads/photos does not count.
    const struct {
        const char *path;
        bool withContext;
        Pipeline::Road road;
    } cases[] = {
        {"/home/anna/Downloads/invoice.pdf", false, Pipeline::Road::document},
        {"/home/anna/Desktop/notes.txt", true, Pipeline::Road::document},
        {"/home/anna/Downloads/receipt.jpg", false, Pipeline::Road::imageAsDocument},
        {"/home/anna/Downloads/receipt.jpg", true, Pipeline::Road::screenshot},
        {"/home/anna/Downloads/Screenshot 2025-01-31.png", false, Pipeline::Road::screenshot},
        {"/home/anna/Downloads/photos/receipt.jpg", false, Pipeline::Road::screenshot},
        {"/home/anna/Pictures/receipt.jpg", false, Pipeline::Road::screenshot},
    };
    for (const auto &test : cases) {
        const auto given = test.withContext ? std::optional(context) : std::nullopt;
        EXPECT_EQ(Pipeline::road(test.path, given, settings), test.road) << test.path;
    }
}

TEST(ProcessingPipeline, refusesAFileGoneBeforeItsStagesBegin)
{
    TestFolder folder;
    Pipeline pipeline(1);
    LogCapture log;

    try {
        runTask(pipeline.process(folder.filePath("gone.png"), std::nullopt));
        FAIL() << "no error";
    } catch (const Pipeline::PipelineError &error) {
        EXPECT_EQ(error.errorCase(), Pipeline::PipelineError::Case::fileNotFound);
    }
    // The start line is logged before the file is found missing, so a refused file leaves two
    // lines.
    EXPECT_EQ(capturedMessages,
              QStringList({"Processing: gone.png", "Pipeline failed for gone.png: Screenshot file not found"}));
}

namespace {

// A white picture with lines of large black text, which recognition reads reliably.
QString textPicture(const TestFolder &folder, const QString &name, const QStringList &lines)
{
    // Each line adds 70 pixels: three lines give a height of 300, with baselines at 80, 150 and
    // 220.
    QImage image(1000, 90 + 70 * int(lines.size()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (qsizetype line = 0; line < lines.size(); ++line)
        painter.drawText(40, 80 + 70 * int(line), lines[line]);
    // Painting must be finished before the image is saved or returned to other use.
    painter.end();
    return savedImage(folder, name, image);
}

// Starts from the current settings, so values that the change does not touch are kept. The caller
// has to restore the settings afterwards.
void changeSettings(const std::function<void(AppSettings &)> &change)
{
    AppSettings settings = AppSettings::shared();
    change(settings);
    SettingsStorage::save(settings);
}

}

TEST(ProcessingPipeline, readsPrintsLabelsAndStoresAScreenshot)
{
    TestFolder folder;
    // One line each for an email address, a password and a link, so that the text read from the
    // picture feeds the detection of personal data and of URLs.
    const QString path = textPicture(folder, "Screenshot 2.png",
                                     {"Write to anna@example.com", "password: hunter2secret", "See https://example.com/a"});
    Pipeline::SourceContext context;
    context.appName = "GNOME Terminal";
    // Given as a full path, of which the record keeps the last part, "tallowin", as its project.
    context.gitRepo = "/home/anna/src/tallowin";
    Pipeline pipeline(1);
    LogCapture log;

    const auto result = runTask(pipeline.process(path, context));

    // Must hold before the lines below dereference the screenshot and its id.
    ASSERT_TRUE(result.success && result.screenshot && result.screenshot->id);
    const auto stored = HalvernDatabase::shared().screenshot(*result.screenshot->id);
    ASSERT_TRUE(stored);
    // The returned record has to equal the stored one, so changes made late in the run, such as
    // the new file name, must have reached the database too.
    EXPECT_EQ(*stored, *result.screenshot);
    EXPECT_TRUE(stored->ocrText && stored->ocrText->contains("anna@example.com"));
    EXPECT_EQ(stored->embeddingModel, FeaturePrintModel::identifier);
    EXPECT_EQ(stored->category, Screenshot::Category::terminal);
    EXPECT_EQ(stored->project, "tallowin");
    EXPECT_TRUE(stored->tags.contains("gnome terminal"));
    EXPECT_TRUE(stored->tags.contains("pii"));
    EXPECT_EQ(stored->collections, QStringList({"pii-detected"}));
    EXPECT_TRUE(stored->hasRedactions);
    ASSERT_GE(stored->detectedPII.size(), 2);
    // The password itself must not appear in what is stored about a finding, whereas an email
    // address is kept in full.
    for (const auto &entity : stored->detectedPII) {
        EXPECT_FALSE(entity.value.contains("hunter2secret")) << entity.value.toStdString();
        if (entity.type == Screenshot::PIIEntity::PIIType::email) {
            EXPECT_EQ(entity.value, "anna@example.com");
        }
    }
    // There is one region for each finding, in addition to the list of findings itself. The first
    // one has a width of 0, so it must not be taken for an area of the picture.
    ASSERT_EQ(stored->redactionRegions.size(), stored->detectedPII.size());
    EXPECT_EQ(stored->redactionRegions.first().reason, "PII: email");
    EXPECT_EQ(stored->redactionRegions.first().width, 0);
    EXPECT_TRUE(stored->detectedURLs.contains("https://example.com/a"));
    // Filed under its new name; the completion line says so.
    EXPECT_TRUE(stored->isOrganized);
    EXPECT_TRUE(stored->fileName.startsWith("terminal-"));
    EXPECT_EQ(capturedMessages.last(), "Completed processing: " + stored->fileName + " [terminal]");
}

TEST(ProcessingPipeline, leavesOutTheStagesWhoseSettingsAreOff)
{
    TestFolder folder;
    const QString path = textPicture(folder, "Screenshot 3.png", {"Write to anna@example.com"});
    // Switches off reading, embeddings and classification before the pipeline runs; the record
    // must still be built and returned.
    changeSettings([](AppSettings &settings) {
        settings.enableOCR = false;
        settings.enableEmbeddings = false;
        settings.enableClassification = false;
    });
    Pipeline pipeline(1);

    const auto result = runTask(pipeline.process(path, std::nullopt));
    // Reset before the checks, because a failed ASSERT leaves the test at once and would skip a
    // reset placed at the end.
    SettingsStorage::save(AppSettings());

    ASSERT_TRUE(result.success && result.screenshot);
    const Screenshot &record = *result.screenshot;
    EXPECT_EQ(record.ocrText, std::nullopt);
    EXPECT_EQ(record.embedding, std::nullopt);
    EXPECT_EQ(record.category, Screenshot::Category::unknown);
    EXPECT_EQ(record.suggestedCategory, std::nullopt);
    // The address is visible in the picture, but without recognised text there is nothing to
    // search, so no finding, redaction or collection may follow.
    EXPECT_TRUE(record.detectedPII.isEmpty());
    EXPECT_FALSE(record.hasRedactions);
    EXPECT_TRUE(record.collections.isEmpty());
}

TEST(ProcessingPipeline, storesTheRecordOfAScreenshot)
{
    TestFolder folder;
    const QString path = savedImage(folder, "Screenshot 1.png",
                                    ScreenImages::draw({ScreenImages::Kind::terminal, ScreenImages::Theme::dark, 1}, {320, 200}));
    Pipeline pipeline(1);

    const auto result = runTask(pipeline.process(path, std::nullopt));

    ASSERT_TRUE(result.success);
    ASSERT_TRUE(result.screenshot && result.screenshot->id);
    EXPECT_FALSE(result.isDuplicate);
    const auto stored = HalvernDatabase::shared().screenshot(*result.screenshot->id);
    ASSERT_TRUE(stored);
    // Hashes the file again at its original path after the run, so this also requires the file to
    // be there still, with its bytes unchanged.
    EXPECT_EQ(stored->cryptographicHash, Pipeline::computeHashesBlocking(path).content);
    EXPECT_EQ(stored->width, 320);
}
