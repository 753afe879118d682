/*
 * Runs single files through the real stages of ProcessingPipeline and checks the stored record,
 * the file on disk and the log. StagesWorld supplies a library, folders and services of the test's
 * own, with fakes for text recognition, reminders and the language model. A test first sets the
 * settings, the recognised lines and perhaps a scripted print, then draws or writes a file and
 * processes it. The cases cover the split between documents and screenshots, labelling, filing
 * under the organised root, and what remains after a failure at different points. Most checks read
 * the record back from the library, so they see what was stored and not just what was returned.
 */
#include "HalvernCore/Services/Intake/ProcessingPipeline.h"

#include "../../Database/LibraryTestSupport.h"
#include "CapturedLog.h"
#include "HalvernCore/Database/DatabaseError.h"
#include "FakeLanguageModel.h"
#include "FakeReminderStore.h"
#include "FakeTextRecognizer.h"
#include "FileChecks.h"
#include "HalvernCore/Platform/MovesInFlight.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "QtPrinters.h"
#include "ScopedSettings.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Services/Documents/LifeAdmin.h"
#include "HalvernCore/Services/Screenshots/OCRService.h"
#include "HalvernCore/Services/Screenshots/OrganizationService.h"
#include "HalvernCore/Support/FeaturePrintModel.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>

using Pipeline = ProcessingPipeline;
using Category = Screenshot::Category;
using PIIType = Screenshot::PIIEntity::PIIType;

namespace {

// The lines share one confidence and one box, so a test can vary only their text and order. The
// box has a real size, which matters where regions are expected to be empty.
TextRecognizer::Line line(const QString &text)
{
    return { text, 0.95f, QRectF(0.05, 0.4, 0.9, 0.2) };
}

// Copies the floats as they lie in memory, four bytes each, so four values give 16 bytes. The
// buffer may start uninitialised because the copy fills it completely.
QByteArray printBytes(const QList<float> &values)
{
    QByteArray bytes(values.size() * qsizetype(sizeof(float)), Qt::Uninitialized);
    std::memcpy(bytes.data(), values.constData(), size_t(bytes.size()));
    return bytes;
}

// A library, folders, notes, recognition, a language model and the document pipeline of
// the test's own, and the screenshot pipeline over them.
struct StagesWorld
{
    // Members are built before this body runs, so the paths and the model are ready to use. The
    // folders must exist before a test processes anything in them.
    StagesWorld()
    {
        QDir().mkpath(inbox);
        QDir().mkpath(downloads);
        // Inbox is the place for screenshots and Downloads the place for documents, and several
        // tests turn on that difference. With keepOriginals off, filing moves the file instead of
        // leaving the original behind.
        settings.change([this](AppSettings &s) {
            s.watchedFolders = { inbox };
            s.screenshotLocation = inbox;
            s.documentFolders = { downloads };
            s.syncedFolders = {};
            s.organizedRootPath = files.filePath("Organized");
            s.keepOriginals = false;
            s.createRedactedCopies = false;
        });
        // The model is shared by the whole process. The destructor takes it out again, so that the
        // next test does not meet this world's answers.
        LanguageModel::setShared(model);
    }
    ~StagesWorld() { LanguageModel::setShared(nullptr); }

    // Blocks until the stages have finished. An exception thrown in a stage comes out of this
    // call, which the tests with EXPECT_THROW rely on.
    Pipeline::ProcessingResult process(
        const QString &path, const std::optional<Pipeline::SourceContext> &context = std::nullopt)
    {
        return runTask(pipeline.process(path, context));
    }

    // Writes a real PNG, creating its folder if needed. The pixels are the same at each call, so
    // two pictures in one world do not stand for different contents, and tests that loop over
    // cases build a new world for each.
    QString picture(const QString &relative) const
    {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(20, 20, 200, 40, Qt::darkBlue);
        painter.end();
        const QString path = files.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // A screenshot of an error in an editor, which the classifier files firmly.
    Pipeline::SourceContext firmlyLabelled()
    {
        // Sets the recogniser's lines as a side effect, so this must be called before the file is
        // processed, and lines set earlier are replaced. Text and context together point to the
        // same label.
        recognizer->lines = { line("Traceback (most recent call last):"),
            line("TypeError: undefined is not a function"), line("    at main (index.js:10:5)") };
        Pipeline::SourceContext context;
        context.appName = "Code";
        context.windowTitle = "index.js \u2014 tallowin";
        return context;
    }

    // The record as the library holds it.
    Screenshot stored(const Pipeline::ProcessingResult &result) const
    {
        // Both the result's screenshot and the library's answer are dereferenced unchecked. Use
        // this only where a record is expected to have been returned and stored.
        return *library.database->screenshot(result.screenshot->uuid);
    }

    // The order of the members matters: each is built after those it refers to and destroyed
    // before them. The settings come first and so are restored last.
    ScopedSettings settings;
    LibraryTestSupport::TestLibrary library;
    TestFolder files;
    // Built from files, so it has to stay declared after it; the same goes for the next path.
    QString inbox = files.filePath("Inbox");
    QString downloads = files.filePath("Downloads");
    FakeReminderStore reminders;
    LifeAdmin lifeAdmin{ reminders };
    MovesInFlight notes{ library.folder.filePath("moves-in-flight") };
    DocumentPipeline documents{ *library, lifeAdmin, notes };
    // Shared by the OCR service and the organiser, so its call count covers the use by both.
    std::shared_ptr<FakeTextRecognizer> recognizer = std::make_shared<FakeTextRecognizer>();
    OCRService ocr{ recognizer, [] { return QStringLiteral("en"); } };
    OrganizationService organizer{ notes, recognizer };
    // Corrections are kept in a file inside the test folder, so labels learnt elsewhere cannot
    // sway a result here.
    std::unique_ptr<UserDefaults> correctionDefaults
        = UserDefaults::atPath(files.filePath("corrections.conf"));
    CorrectionStore corrections{ *correctionDefaults, "halvern.labelCorrections.v1" };
    std::shared_ptr<FakeLanguageModel> model = std::make_shared<FakeLanguageModel>();
    // What the print stage hands back; none means the real descriptor.
    std::optional<EmbeddingService::EmbeddingResult> scriptedPrint;
    // Must stay the last member, because its stages hold pointers to the ones above and the lambda
    // holds this. For the same reason a world must not be copied or moved.
    Pipeline pipeline{ 1,
        Pipeline::stages({ &*library, &ocr, &documents, &organizer, &corrections,
            [this](QString path) -> QCoro::Task<EmbeddingService::EmbeddingResult> {
                // Looked up when the stage runs, so a test can set the print after the world has
                // been built.
                if (scriptedPrint)
                    co_return *scriptedPrint;
                auto printing = EmbeddingService::shared().generateImageEmbedding(path);
                co_return co_await std::move(printing);
            } }) };
};

} // namespace

TEST(ProcessingPipelineStages, aFileGoneBeforeItsStagesBeginIsRefusedAtOnce)
{
    StagesWorld world;
    CapturedLog log;

    // The path is in a watched folder but no file was written there, so the stages must refuse it
    // before recognition and before anything is stored.
    EXPECT_THROW(world.process(world.files.filePath("Inbox/gone.png")), Pipeline::PipelineError);

    EXPECT_EQ(world.recognizer->calls, 0);
    EXPECT_TRUE(world.library->allScreenshots({ .limit = 100 }).isEmpty());
    const QStringList lines = log.matching("com.halvern.app.ProcessingPipeline");
    ASSERT_FALSE(lines.isEmpty());
    // The announcement comes first in the log, ahead of the refusal, so the log still tells which
    // file was meant.
    EXPECT_TRUE(lines.front().endsWith("Processing: gone.png"));
}

TEST(ProcessingPipelineStages, aFileThatIsNoImageGoesWholeToTheDocumentPipeline)
{
    StagesWorld world;
    // Plain text needs no recognition, which is why the recogniser must stay at zero calls
    // although the document gets its kind and its facts.
    const QString path = world.files.write("Downloads/notes.txt", "Meeting notes for Thursday, room 4.");

    const Pipeline::ProcessingResult result = world.process(path);

    ASSERT_TRUE(result.success && result.screenshot);
    EXPECT_TRUE(result.screenshot->subcategory); // a document's kind
    EXPECT_EQ(world.recognizer->calls, 0);
    EXPECT_TRUE(world.library->facts(result.screenshot->uuid));
}

TEST(ProcessingPipelineStages, anImageInADocumentFolderIsFinishedAsADocumentUnlessItLooksLikeAScreenshot)
{
    Pipeline::SourceContext context;
    context.appName = "Firefox";
    // Only the first case is a document: it lies directly in the document folder, came without a
    // context and has an ordinary name. Each of the others changes one of these three conditions
    // and ends as a screenshot.
    const struct
    {
        const char *name;
        QString relative;
        bool withContext;
        bool document;
    } cases[] = {
        { "directly in Downloads, no context", "Downloads/holiday.png", false, true },
        { "with a context", "Downloads/holiday-2.png", true, false },
        { "named like a screenshot", "Downloads/Screenshot 2025-01-31.png", false, false },
        { "in a subfolder", "Downloads/trip/holiday.png", false, false },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StagesWorld world;
        // Filing is switched off so that the cases differ only in which way the image takes.
        world.settings.change([](AppSettings &s) { s.organizeEnabled = false; });
        world.recognizer->lines = { line("Sunset over the bay") };
        const QString path = world.picture(testCase.relative);

        const Pipeline::ProcessingResult result
            = world.process(path, testCase.withContext ? std::optional(context) : std::nullopt);

        ASSERT_TRUE(result.success && result.screenshot);
        // The subcategory and the stored facts both mark a document, so they must be present
        // together or missing together.
        EXPECT_EQ(result.screenshot->subcategory.has_value(), testCase.document);
        EXPECT_EQ(world.library->facts(result.screenshot->uuid).has_value(), testCase.document);
        EXPECT_EQ(result.screenshot->ocrText, "Sunset over the bay");
        // Only screenshots get a feature print.
        EXPECT_EQ(result.screenshot->embedding.has_value(), !testCase.document);
    }

    // With recognition off the image still goes the way of a document. It gets a kind but no text,
    // and the recogniser is not called.
    StagesWorld world;
    world.settings.change([](AppSettings &s) { s.enableOCR = false; });
    const Pipeline::ProcessingResult result = world.process(world.picture("Downloads/receipt.png"));
    ASSERT_TRUE(result.screenshot);
    EXPECT_TRUE(result.screenshot->subcategory);
    EXPECT_EQ(result.screenshot->ocrText, std::nullopt);
    EXPECT_EQ(world.recognizer->calls, 0);
}

TEST(ProcessingPipelineStages, aRecognitionFailureGivesTheSameRecordAsRecognitionOff)
{
    // Builds a separate world for each run, so the second picture is not taken for a duplicate of
    // the first. The fields cleared at the end are those that differ by place, time or identity;
    // the remaining ones can be compared as a whole.
    const auto recordWith = [](bool ocrOn, bool fails) {
        StagesWorld world;
        world.settings.change([&](AppSettings &s) {
            s.enableOCR = ocrOn;
            s.organizeEnabled = false;
        });
        world.recognizer->fails = fails;
        // The line reads as code, so if it slipped through, both the text and the code blocks
        // would give it away.
        world.recognizer->lines = { line("def main(): return 1") };
        const Pipeline::ProcessingResult result = world.process(world.picture("Inbox/Screenshot 1.png"));
        Screenshot record = world.stored(result);
        // What differs between any two arrivals.
        record.id.reset();
        record.uuid = QUuid();
        record.filePath.clear();
        record.createdAt = record.modifiedAt = QDateTime();
        return record;
    };
    CapturedLog log;

    const Screenshot failed = recordWith(true, true);
    const Screenshot off = recordWith(false, false);

    // Compares the whole records, so a field that a failed recognition left half filled would show
    // up here.
    EXPECT_EQ(failed, off);
    EXPECT_EQ(failed.ocrText, std::nullopt);
    EXPECT_TRUE(failed.detectedCodeBlocks.isEmpty());
    // The failure is logged by the first run alone, since the second does not try to recognise
    // anything.
    EXPECT_EQ(log.matching("OCR failed: The recogniser could not start.").size(), 1);
}

TEST(ProcessingPipelineStages, theStagesReadTheSettingsTheyAreGivenAtEachStage)
{
    StagesWorld world;
    world.recognizer->lines = { line("def main(): return 1") };
    // Referred to by the settings function below, so it is declared before the pipeline that calls
    // it.
    int reads = 0;
    Pipeline own{ 1,
        Pipeline::stages({ .library = &*world.library,
            .ocr = &world.ocr,
            .documents = &world.documents,
            .organizer = &world.organizer,
            .corrections = &world.corrections,
            .settings = [&reads] {
                ++reads;
                // Works on a copy, so the shared settings keep recognition switched on. Stages
                // that read the shared ones instead would call the recogniser and be caught below.
                AppSettings given = AppSettings::shared();
                given.enableOCR = false;
                given.organizeEnabled = false;
                return given;
            } }) };

    const Pipeline::ProcessingResult result = runTask(own.process(world.picture("Inbox/Screenshot 1.png"), std::nullopt));

    ASSERT_TRUE(result.success && result.screenshot);
    EXPECT_TRUE(AppSettings::shared().enableOCR);
    EXPECT_EQ(world.recognizer->calls, 0);
    EXPECT_EQ(world.stored(result).ocrText, std::nullopt);
    // More than one read shows that the stages do not work from a single snapshot taken at the
    // start.
    EXPECT_GT(reads, 1) << "a setting changed while a file is under way reaches the stages still ahead";
}

TEST(ProcessingPipelineStages, onlyAPrintOfTheCurrentModelThatDecodesTakesPartInTheVote)
{
    // A vector of length one: 0.36 and 0.64 add up to 1.
    const QList<float> print{ 0.6f, 0.8f, 0.0f, 0.0f };
    // Only the first row may vote. The second has usable bytes from a different model, and the
    // third names the right model but its six bytes are no whole number of four-byte floats.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString model;
        bool votes;
    } cases[] = {
        { "the current model", printBytes(print), FeaturePrintModel::identifier, true },
        { "another model", printBytes(print), "vision-featureprint-r2", false },
        { "six bytes", QByteArray(6, '\1'), FeaturePrintModel::identifier, false },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StagesWorld world;
        world.settings.change([](AppSettings &s) { s.organizeEnabled = false; });
        // Three records corrected by the user to travel, all with exactly the print that the new
        // image may get. If that print takes part, the nearest examples agree on travel.
        for (int example = 0; example < 3; ++example) {
            Screenshot labelled
                = LibraryTestSupport::makeRecord(world.files.filePath(QString("old-%1.png").arg(example)));
            labelled.category = Category::travel;
            labelled.tags = { "user-corrected" };
            labelled.embedding = printBytes(print);
            labelled.embeddingModel = FeaturePrintModel::identifier;
            world.library->insert(labelled);
        }
        // The count passed along follows from the bytes: 16 bytes give 4 values, while 6 bytes
        // give 1 by whole-number division.
        world.scriptedPrint
            = EmbeddingService::EmbeddingResult{ testCase.bytes, testCase.bytes.size() / 4, testCase.model };

        const Pipeline::ProcessingResult result = world.process(world.picture("Inbox/Screenshot 1.png"));

        const Screenshot record = world.stored(result);
        // The print is stored as it came even where it may not vote, so leaving it out of the vote
        // does not drop it from the record.
        EXPECT_EQ(record.embedding, testCase.bytes);
        EXPECT_EQ(record.embeddingModel, testCase.model);
        // Compares two truth values, so the rows without a vote also fail if the image is labelled
        // travel after all.
        EXPECT_EQ(record.category == Category::travel, testCase.votes);
    }
}

TEST(ProcessingPipelineStages, anUnsureLabelStoresTheSuggestionAndClassificationOffFilesNothing)
{
    // No lines and no context are given, so nothing but the model's answer can name a category. An
    // answer of "unsure" must leave the suggestion empty.
    const struct
    {
        const char *name;
        bool classification;
        std::optional<QString> answer;
        std::optional<Category> suggested;
    } cases[] = {
        { "classification off, the model answers", false, "code", Category::code },
        { "classification off, the model is unsure", false, "unsure", std::nullopt },
        { "classification leaves it unknown", true, "design", Category::design },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StagesWorld world;
        world.settings.change([&](AppSettings &s) { s.enableClassification = testCase.classification; });
        world.model->answer = LanguageModel::Answer{ { "label", *testCase.answer } };
        const QString path = world.picture("Inbox/Screenshot 1.png");

        const Pipeline::ProcessingResult result = world.process(path);

        const Screenshot record = world.stored(result);
        // The model's answer is kept as a suggestion only; the category itself stays unknown, also
        // when the answer is a valid one.
        EXPECT_EQ(record.category, Category::unknown);
        EXPECT_EQ(record.suggestedCategory, testCase.suggested);
        // The model is asked exactly once in each case, also with classification switched off.
        EXPECT_EQ(world.model->requests.size(), 1);
        // Filing is not switched off here. The file stays in its place because an unknown category
        // is not filed.
        EXPECT_EQ(record.filePath, path);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
}

TEST(ProcessingPipelineStages, privateTextBecomesZeroSizedRegionsAndMaskedEntities)
{
    StagesWorld world;
    world.settings.change([](AppSettings &s) { s.organizeEnabled = false; });
    // The first three lines each hold one private item of a different kind. The last is there for
    // the code blocks and must add no fourth region.
    world.recognizer->lines = { line("mail anna@example.com today"), line("call 415-555-0123 now"),
        line("api_key=abcdefghijklmnopqrstuvwxyz123456"), line("    const int answer = 42;") };

    const Screenshot record = world.stored(world.process(world.picture("Inbox/Screenshot 1.png")));

    ASSERT_EQ(record.redactionRegions.size(), 3);
    // The regions follow the order of the recognised lines.
    const QStringList reasons{ "PII: email", "PII: phone", "PII: apiKey" };
    for (qsizetype index = 0; index < 3; ++index) {
        const Screenshot::RedactionRegion &region = record.redactionRegions[index];
        EXPECT_EQ(region.reason, reasons[index]);
        // The fake recogniser gives each line a box of 0.9 by 0.2, so the empty rectangle comes
        // from the stages and not from missing input.
        EXPECT_EQ(QRectF(region.x, region.y, region.width, region.height), QRectF());
    }
    EXPECT_TRUE(record.hasRedactions);
    ASSERT_EQ(record.detectedPII.size(), 3);
    // The address is kept in full, while the key must not keep even its first sixteen letters
    // together.
    EXPECT_EQ(record.detectedPII[0].value, "anna@example.com");
    EXPECT_FALSE(record.detectedPII[2].value.contains("abcdefghijklmnop"));
    ASSERT_FALSE(record.detectedCodeBlocks.isEmpty());
    // Code blocks carry a fixed confidence of 0.8 and no line numbers, whatever the recogniser
    // reported.
    for (const Screenshot::CodeBlock &block : record.detectedCodeBlocks) {
        EXPECT_DOUBLE_EQ(block.confidence, 0.8);
        EXPECT_FALSE(block.lineStart);
        EXPECT_FALSE(block.lineEnd);
    }
}

TEST(ProcessingPipelineStages, aFiledScreenshotIsStoredUnderItsOrganisedName)
{
    StagesWorld world;
    const Pipeline::SourceContext context = world.firmlyLabelled();
    const QString path = world.picture("Inbox/Screenshot 1.png");
    CapturedLog log;

    const Pipeline::ProcessingResult result = world.process(path, context);

    const Screenshot record = world.stored(result);
    ASSERT_TRUE(record.isOrganized) << toRaw(record.category).toStdString();
    // With keepOriginals off the file has moved: nothing is left at the old path, and the stored
    // path leads to an existing file under the organised root.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(record.filePath));
    EXPECT_TRUE(record.filePath.startsWith(world.files.filePath("Organized/")));
    // The closing log line uses the name and category of the stored record, so it names the file
    // as it is called after filing.
    EXPECT_EQ(
        log.matching(QString("Completed processing: %1 [%2]").arg(record.fileName, toRaw(record.category)))
            .size(),
        1);
    // No note of a move in flight may remain once the record is stored.
    EXPECT_TRUE(world.notes.pending().isEmpty());
}

TEST(ProcessingPipelineStages, aFailedFilingStoresTheRecordWhereTheFileWasFound)
{
    StagesWorld world;
    // Folders cannot be created in /proc, not even with full rights, so filing fails reliably
    // here.
    world.settings.change([](AppSettings &s) { s.organizedRootPath = "/proc/self/Organized"; });
    const Pipeline::SourceContext context = world.firmlyLabelled();
    const QString path = world.picture("Inbox/Screenshot 1.png");
    CapturedLog log;

    const Screenshot record = world.stored(world.process(path, context));

    EXPECT_EQ(record.filePath, path);
    EXPECT_FALSE(record.isOrganized);
    // The label survives the failed filing, so the record keeps its category while path and file
    // stay as they were found.
    EXPECT_NE(record.category, Category::unknown);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(log.matching("Organization failed: ").size(), 1);
}

TEST(ProcessingPipelineStages, aFailedInsertLeavesNoRecordAndPutsTheFileBack)
{
    StagesWorld world;
    const Pipeline::SourceContext context = world.firmlyLabelled();
    const QString path = world.picture("Inbox/Screenshot 1.png");
    // Read beforehand, so that the file can be compared byte for byte after it has been moved away
    // and back.
    const QByteArray bytes = bytesOf(path);
    CapturedLog log;
    // The trigger is written to the database file through a second connection and applies to the
    // library's own inserts as well. It aborts the insert, which comes only after the file has
    // been filed.
    LibraryTestSupport::outsideConnection(world.library.path())->write([](Database &database) {
        database.execute(
            "CREATE TRIGGER refuse BEFORE INSERT ON screenshots BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });

    EXPECT_THROW(world.process(path, context), DatabaseError);

    // Shows that the file really was moved first. Without this, a file still in its place would
    // not prove that anything was put back.
    EXPECT_EQ(log.matching("Organized: " + path).size(), 1);
    EXPECT_EQ(bytesOf(path), bytes);
    EXPECT_TRUE(world.library->allScreenshots({ .limit = 100 }).isEmpty());
    EXPECT_TRUE(QDir(world.files.filePath("Organized")).isEmpty()); // no folder left behind
    EXPECT_TRUE(world.notes.pending().isEmpty());
}

TEST(ProcessingPipelineStages, aFileSwappedForALinkWhileItIsReadLeavesNoRecord)
{
    // The rows differ in what happens to the file after recognition: it stays, it is copied while
    // the original is kept, or it is handled as a document.
    const struct
    {
        const char *name;
        bool organise;
        bool keepOriginals;
        const char *folder;
    } cases[] = {
        { "a screenshot left where it is", false, false, "Inbox" },
        { "a screenshot whose original is kept", true, true, "Inbox" },
        { "a photo read as a document", false, false, "Downloads" },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StagesWorld world;
        world.settings.change([&](AppSettings &s) {
            s.organizeEnabled = testCase.organise;
            s.keepOriginals = testCase.keepOriginals;
        });
        // The link's target lies outside both the inbox and the document folder.
        const QString secret = world.files.write("outside/secret.png", "not yours");
        // A context would turn the picture in Downloads into a screenshot, so that row goes
        // without one to stay on the document way.
        const std::optional<Pipeline::SourceContext> context
            = QString(testCase.folder) == "Inbox" ? std::optional(world.firmlyLabelled()) : std::nullopt;
        const QString path = world.picture(QString(testCase.folder) + "/photo.png");
        // Swapped after the hash, while the picture is being read.
        world.recognizer->whileRecognising = [&] {
            QFile::remove(path);
            QFile::link(secret, path);
        };
        CapturedLog log;

        const Pipeline::ProcessingResult result = world.process(path, context);

        // Dropping the file is not an error: process returns normally, only without a record.
        EXPECT_FALSE(result.screenshot);
        EXPECT_TRUE(world.library->allScreenshots({ .limit = 100 }).isEmpty());
        EXPECT_EQ(log.matching("Dropped photo.png: it was replaced by a link").size(), 1);
        // Hidden files and subfolders are included, so a partial or temporary copy would be found
        // too.
        QDirIterator organised(world.files.filePath("Organized"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(organised.hasNext()) << "nothing was copied through the link";
    }
}

TEST(ProcessingPipelineStages, anImageThatDoesNotDecodeIsStoredWithoutPictureFacts)
{
    // An empty file and twenty bytes of plain text, both with an image's extension.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not a picture at all")}) {
        SCOPED_TRACE(bytes.size());
        StagesWorld world;
        const QString path = world.files.write("Inbox/Screenshot 1.png", bytes);

        const Screenshot record = world.stored(world.process(path));

        // A width of 0 stands for an unknown size, and the hash and print stay empty. The file is
        // still recorded under its own path.
        EXPECT_EQ(record.width, 0);
        EXPECT_EQ(record.perceptualHash, std::nullopt);
        EXPECT_EQ(record.embedding, std::nullopt);
        EXPECT_EQ(record.filePath, path);
    }
}

// A kept original seen again at each start: its content is already filed elsewhere.
TEST(ProcessingPipelineStages, contentTheLibraryHoldsElsewhereEndsRightAfterHashing)
{
    StagesWorld world;
    world.settings.change([](AppSettings &s) { s.keepOriginals = true; });
    const Pipeline::SourceContext context = world.firmlyLabelled();
    const QString original = world.picture("Inbox/Screenshot 2025-01-31 at 10.00.00.png");
    const Pipeline::ProcessingResult first = world.process(original, context);
    ASSERT_TRUE(first.screenshot && first.screenshot->isOrganized);
    // The record now points to the filed copy, while the original remains in the inbox. The second
    // run therefore meets known content at a path the library does not hold.
    ASSERT_NE(first.screenshot->filePath, original);
    // Recognition has already run for the first pass, so the second is measured against this count
    // and not against zero.
    const int recognitions = world.recognizer->calls;
    CapturedLog log;

    // Passed without a context, as a file found again in a folder would be.
    const Pipeline::ProcessingResult again = world.process(original);

    EXPECT_TRUE(again.success);
    EXPECT_TRUE(again.isDuplicate);
    EXPECT_EQ(again.duplicateType, Pipeline::DuplicateType::exact);
    // A duplicate counts as a success but brings no record, so callers must not rely on a
    // screenshot being there.
    EXPECT_FALSE(again.screenshot);
    EXPECT_EQ(world.recognizer->calls, recognitions) << "recognised again";
    EXPECT_TRUE(log.matching("Organized:").isEmpty()) << log.lines().join("\n").toStdString();
    EXPECT_EQ(world.library->allScreenshots({ .limit = 100 }).size(), 1);
    // Recognising the duplicate must not delete the original that the user chose to keep.
    EXPECT_TRUE(QFileInfo::exists(original));
}
