/*
 * Exercises the model behind a capture preview card: its label line and menu, relabelling,
 * copying, passing notes and showing the file. CardWorld supplies the services the model calls,
 * records what it was asked to do and holds a clock that moves only when a test advances it.
 * Relabels and redacted copies run on worker threads, so a test starts one, waits until the model
 * reports that nothing is running, and only then reads the recorded calls, the note or the
 * clipboard. One test swaps the fake relabel for the real one over a library on disk.
 */
#include "HalvernApp/CapturePreview/CaptureCardModel.h"

#include "FakeAppActions.h"
#include "FakePreviewTimers.h"
#include "HalvernApp/Presentation/LabelPresentation.h"
#include "PreviewFixtures.h"
#include "TestEnvironment.h"
#include "UiThreadStatements.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernCore/Services/Screenshots/OrganizationService.h"
#include "HalvernCore/Services/Screenshots/Relabel.h"

#include "QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QSemaphore>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Category = Screenshot::Category;
using LabelForm = CaptureCardModel::LabelForm;

// The callbacks made by services() point back into this object, so it has to outlive the model;
// the tests declare it first. relabels is appended to on a pool thread without a lock, which is
// why it is read only after the relabel has settled.
struct CardWorld
{
    std::shared_ptr<FakePreviewTimers> timers = std::make_shared<FakePreviewTimers>();
    FakeAppActions actions;
    QList<std::pair<Screenshot, Category>> relabels;
    std::function<Screenshot(const Screenshot &, Category)> relabel = [](const Screenshot &record, Category label) {
        Screenshot updated = record;
        updated.category = label;
        updated.suggestedCategory.reset();
        return updated;
    };
    std::function<std::optional<Redactor::Redaction>(const QString &)> redact = [](const QString &path) {
        return Redactor::redactedImage(path);
    };
    QStringList revealed;
    std::atomic<int> redactionsOnUiThread{0};

    // The callbacks look up relabel and redact when they are called, not when they are built. A
    // test can therefore replace either function and still have the calls recorded and the thread
    // checked.
    CaptureCardModel::Services services()
    {
        CaptureCardModel::Services services;
        services.relabel = [this](const Screenshot &record, Category label) {
            relabels.append({record, label});
            return relabel(record, label);
        };
        services.redact = [this](const QString &path) {
            if (QThread::currentThread() == qApp->thread())
                ++redactionsOnUiThread;
            return redact(path);
        };
        services.reveal = [this](const QString &path) { revealed.append(path); };
        services.actions = [this]() -> AppActions * { return &actions; };
        services.timers = timers;
        return services;
    }
};

Screenshot record(const QString &path, Category label = Category::unknown)
{
    Screenshot record;
    record.id = 7;
    record.filePath = path;
    record.fileName = QFileInfo(path).fileName();
    record.category = label;
    return record;
}

// The clipboard holds a marker the test can look for afterwards.
void markClipboard()
{
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier contents"));
}

// The relabel runs on a pool thread: wait for it to be stored.
void settleRelabel(const CaptureCardModel &model)
{
    // qWaitFor keeps the event loop running, so results posted back to this thread can arrive
    // during the wait. On a timeout ASSERT_TRUE leaves this helper alone, and the calling test
    // goes on to its own checks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.relabelling(); }, 5000));
}

bool clipboardMarked()
{
    return QGuiApplication::clipboard()->text() == QStringLiteral("earlier contents");
}

TEST(CaptureCardModel, readsItsLabelLineInThreeForms)
{
    Screenshot suggested = record("/shots/a.png");
    suggested.suggestedCategory = Category::documentation;
    const struct
    {
        const char *name;
        Screenshot screenshot;
        LabelForm form;
        QString text;
        std::optional<QColor> dot;
        std::optional<Category> suggestion;
        QString menu;
    } cases[] = {
        {"suggested", suggested, LabelForm::suggested, "Maybe Docs?", std::nullopt, Category::documentation, "Other"},
        {"unsure", record("/shots/b.png"), LabelForm::unsure, "Not sure", std::nullopt, std::nullopt, "Label\u2026"},
        {"code", record("/shots/c.png", Category::code), LabelForm::labelled, "Code", tint(Category::code),
         std::nullopt, "Change"},
        {"interface", record("/shots/d.png", Category::ui), LabelForm::labelled, "Interface", tint(Category::ui),
         std::nullopt, "Change"},
    };
    // The suggested and the unsure card both have the category unknown; what tells them apart is
    // suggestedCategory. A coloured dot is expected only once a label is settled.
    for (const auto &entry : cases) {
        CardWorld world;
        const CaptureCardModel model(entry.screenshot, world.services());

        const CaptureCardModel::LabelLine line = model.labelLine();

        EXPECT_EQ(line.form, entry.form) << entry.name;
        EXPECT_EQ(line.text, entry.text) << entry.name;
        EXPECT_EQ(line.dot, entry.dot) << entry.name;
        EXPECT_EQ(line.suggestion, entry.suggestion) << entry.name;
        EXPECT_EQ(line.menuTitle, entry.menu) << entry.name;
    }
    EXPECT_EQ(tint(Category::code).name(), QColor(0x007AFF).name()) << "code reads blue";
    EXPECT_EQ(tint(Category::documentation).name(), QColor(0x34C759).name()) << "docs read green";
}

TEST(CaptureCardModel, offersTheTwelveScreenshotLabelsInOrder)
{
    QStringList titles;
    for (const CaptureCardModel::MenuEntry &entry : CaptureCardModel::menu())
        titles.append(entry.title);
    // Comparing the complete list makes an added, missing or moved entry fail, not just a renamed
    // one.
    EXPECT_EQ(titles, (QStringList{"Code", "Bug", "Docs", "Design", "Data", "Terminal", "Meeting", "Reference",
                                   "Interface", "Personal", "Browser", "Other"}));
}

TEST(CaptureCardModel, yesRelabelsAsTheSuggestionAndSaysWhetherTheFileMoved)
{
    const struct
    {
        const char *name;
        bool moves;
        QString note;
    } cases[] = {
        {"organising on", true, "Filed"},
        {"organising off", false, "Labelled"},
    };
    for (const auto &entry : cases) {
        CardWorld world;
        if (entry.moves) {
            // Returning a record with another path is all it takes to stand for a move: the note
            // is "Filed" when the path changed and "Labelled" when it did not.
            world.relabel = [](const Screenshot &old, Category label) {
                Screenshot updated = old;
                updated.category = label;
                updated.suggestedCategory.reset();
                updated.filePath = "/shots/Docs/a.png";
                return updated;
            };
        }
        Screenshot shown = record("/shots/a.png");
        shown.suggestedCategory = Category::documentation;
        CaptureCardModel model(shown, world.services());

        model.acceptSuggestion();
        settleRelabel(model);

        ASSERT_EQ(world.relabels.size(), 1) << entry.name;
        // The service gets the record as it was shown, with the suggestion still in it; taking the
        // suggestion out is left to the relabel.
        EXPECT_EQ(world.relabels.front().first, shown) << entry.name;
        EXPECT_EQ(world.relabels.front().second, Category::documentation) << entry.name;
        EXPECT_EQ(model.labelLine().form, LabelForm::labelled) << entry.name;
        EXPECT_EQ(model.labelLine().text, "Docs") << entry.name;
        EXPECT_EQ(model.labelLine().menuTitle, "Change") << entry.name;
        EXPECT_EQ(model.note(), entry.note) << entry.name;
        // A note lasts 2000 ms on the fake clock: it is still there at 1999 and gone one
        // millisecond later.
        world.timers->advance(1999);
        EXPECT_EQ(model.note(), entry.note) << entry.name;
        world.timers->advance(1);
        EXPECT_FALSE(model.note()) << entry.name;
    }
}

TEST(CaptureCardModel, aRelabelThatThrowsChangesNothing)
{
    CardWorld world;
    // Thrown on the pool thread, so the model has to catch it there. It must also stop reporting
    // relabelling(), or settleRelabel would time out.
    world.relabel = [](const Screenshot &, Category) -> Screenshot { throw std::runtime_error("database is locked"); };
    const Screenshot shown = record("/shots/a.png", Category::code);
    CaptureCardModel model(shown, world.services());

    model.relabel(Category::design);
    settleRelabel(model);

    EXPECT_EQ(model.screenshot(), shown);
    EXPECT_FALSE(model.note());
}

// The relabel's feature print, move and writes keep off the UI thread; the card shows the
// label once it is stored, and of the labels chosen meanwhile the last one follows.
TEST(CaptureCardModel, relabelsOffTheUiThreadAndThenTheLastLabelChosenMeanwhile)
{
    CardWorld world;
    QSemaphore storing;
    QSemaphore mayStore;
    std::atomic<int> onUiThread{0};
    world.relabel = [&](const Screenshot &old, Category label) {
        if (QThread::currentThread() == qApp->thread())
            ++onUiThread;
        // The two semaphores hold the worker inside the relabel: storing tells the test that it
        // has begun, and mayStore keeps it there until the test has chosen more labels. The time
        // limit makes a failing run end instead of hanging the pool thread.
        storing.release();
        EXPECT_TRUE(mayStore.tryAcquire(1, 20000));
        Screenshot updated = old;
        updated.category = label;
        return updated;
    };
    const Screenshot shown = record("/shots/a.png", Category::code);
    CaptureCardModel model(shown, world.services());

    model.relabel(Category::bug);
    ASSERT_TRUE(storing.tryAcquire(1, 5000));
    // Both labels are chosen while bug is still being stored. They don't queue up: data replaces
    // design, so design never reaches the service.
    model.relabel(Category::design);
    model.relabel(Category::data);
    EXPECT_TRUE(model.relabelling());
    EXPECT_EQ(model.labelLine().text, "Code") << "shown as stored until the relabel is";
    EXPECT_FALSE(model.note());
    // Two permits for two relabels, bug and then data. If design were relabelled too, a third call
    // would find no permit and fail after its wait.
    mayStore.release(2);
    settleRelabel(model);

    EXPECT_EQ(onUiThread, 0);
    EXPECT_EQ(world.relabels.at(0).second, Category::bug);
    EXPECT_EQ(world.relabels.at(1).first.category, Category::bug) << "the next starts from the stored record";
    EXPECT_EQ(world.relabels.at(1).second, Category::data);
    EXPECT_EQ(model.screenshot().category, Category::data);
    EXPECT_EQ(model.note(), "Labelled");
}

// The card over the engine's relabel and a real library: the label is stored, the file is
// filed, and not one statement runs on the UI thread.
TEST(CaptureCardModel, aRealRelabelTouchesTheLibraryOnlyOnAWorker)
{
    TestFolder folder;
    HalvernDatabase library(folder.filePath("data"));
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QString path = folder.filePath("shots/Screenshot from 2025-03-01 12-00-00.png");
    QDir().mkpath(folder.filePath("shots"));
    ASSERT_TRUE(picture.save(path));
    Screenshot stored = record(path);
    // record() gives out the fixed id 7, which has no meaning in this library. The row is looked
    // up by its uuid further down.
    stored.id = std::nullopt;
    stored.createdAt = QDateTime::currentDateTimeUtc();
    stored.modifiedAt = stored.createdAt;
    stored.mimeType = "image/png";
    library.insert(stored);
    CardWorld world;
    CaptureCardModel::Services services = world.services();
    // This replaces the recording callback, so world.relabels stays empty here and the outcome is
    // read from the library instead.
    services.relabel = [&library](const Screenshot &shown, Category label) {
        return Relabel(library, OrganizationService::shared(), CorrectionStore::shared()).relabel(shown, label);
    };
    // Set up after the insert, which runs on this thread by intention. For the same reason take()
    // is called before the lookup below, which is a statement on the UI thread as well.
    UiThreadStatements onTheUiThread(library);
    CaptureCardModel model(stored, services);

    model.relabel(Category::design);
    settleRelabel(model);
    EXPECT_EQ(onTheUiThread.take(), QStringList());

    const std::optional<Screenshot> now = library.screenshot(stored.uuid);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->category, Category::design);
    EXPECT_EQ(model.screenshot().filePath, now->filePath);
    EXPECT_TRUE(QFileInfo::exists(now->filePath));
    // Either outcome is accepted, moved or left in place, as long as the note agrees with what
    // happened to the path.
    EXPECT_EQ(model.note(), now->filePath != path ? "Filed" : "Labelled");
}

TEST(CaptureCardModel, copiesThePictureAndItsAddress)
{
    TestFolder folder;
    const QString path = PreviewFixtures::picture(folder.filePath("shot.png"), QSize(64, 40));
    CardWorld world;
    CaptureCardModel model(record(path), world.services());
    markClipboard();

    model.copyImage();

    const QMimeData *contents = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->hasImage());
    // The plain copy offers the picture and the file's address together, so a program can paste
    // whichever it handles.
    EXPECT_EQ(contents->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_EQ(model.note(), "Copied");
}

TEST(CaptureCardModel, saysWhenNothingCouldBeCopied)
{
    TestFolder folder;
    CardWorld world;
    Screenshot gone = record(folder.filePath("gone.png"));
    // An empty string rather than no value: text that is present but empty must count as nothing
    // to copy.
    gone.ocrText = QString();
    const struct
    {
        const char *name;
        void (CaptureCardModel::*copy)();
        QString note;
    } cases[] = {
        {"picture of a deleted file", &CaptureCardModel::copyImage, "Couldn't copy"},
        {"empty text", &CaptureCardModel::copyText, "No text"},
    };
    for (const auto &entry : cases) {
        CaptureCardModel model(gone, world.services());
        markClipboard();

        (model.*entry.copy)();

        EXPECT_EQ(model.note(), entry.note) << entry.name;
        EXPECT_TRUE(clipboardMarked()) << entry.name << ": the clipboard keeps what it held";
    }
}

TEST(CaptureCardModel, copiesTheRecognisedText)
{
    CardWorld world;
    Screenshot shown = record("/shots/a.png");
    shown.ocrText = QStringLiteral("error: undefined reference to main");
    CaptureCardModel model(shown, world.services());

    model.copyText();

    EXPECT_EQ(QGuiApplication::clipboard()->text(), *shown.ocrText);
    EXPECT_EQ(model.note(), "Text copied");
}

TEST(CaptureCardModel, copiesThePictureWithPrivateLinesHiddenOffTheUiThread)
{
    TestFolder folder;
    const QString path = PreviewFixtures::picture(folder.filePath("shot.png"), QSize(64, 40));
    const struct
    {
        const char *name;
        QString path;
        std::optional<int> hidden; // none: the redaction finds no picture
        QString note;
    } cases[] = {
        {"nothing private", path, 0, "Copied, nothing to hide"},
        {"two private lines", path, 2, "Copied, 2 hidden"},
        {"deleted file", folder.filePath("gone.png"), std::nullopt, "Couldn't copy"},
    };
    for (const auto &entry : cases) {
        CardWorld world;
        if (entry.hidden) {
            const int hidden = *entry.hidden;
            // Returns the picture unchanged with a fixed count, because the note depends on the
            // count alone. The deleted file keeps the default redact, which finds no picture to
            // load.
            world.redact = [hidden](const QString &file) -> std::optional<Redactor::Redaction> {
                return Redactor::Redaction{QImage(file), hidden};
            };
        }
        CaptureCardModel model(record(entry.path), world.services());
        markClipboard();

        model.copyHidden();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.hiddenCopiesRunning() == 0; }, 10'000)) << entry.name;

        EXPECT_EQ(model.note(), entry.note) << entry.name;
        EXPECT_EQ(world.redactionsOnUiThread, 0) << entry.name;
        const QMimeData *contents = QGuiApplication::clipboard()->mimeData();
        if (entry.hidden) {
            EXPECT_TRUE(contents->hasImage()) << entry.name;
            // An address would lead to the file itself, where the private lines are still visible.
            EXPECT_FALSE(contents->hasUrls()) << entry.name << ": the picture alone";
        } else {
            EXPECT_TRUE(clipboardMarked()) << entry.name;
        }
    }
}

TEST(CaptureCardModel, aNoteIsClearedOnlyByTheTimerOfTheTextShown)
{
    CardWorld world;
    CaptureCardModel model(record("/shots/a.png"), world.services());

    // The first note's timer is due at 2000 ms and the second's at 3500. The clock reaches 2100,
    // where the first timer fires and finds another text, then 3499, where the second note still
    // stands, and then 3500, where it goes.
    model.flash("Copied");
    world.timers->advance(1500);
    model.flash("Text copied");
    world.timers->advance(600);
    EXPECT_EQ(model.note(), "Text copied") << "the first note's timer leaves a different note alone";
    world.timers->advance(1399);
    EXPECT_EQ(model.note(), "Text copied");
    world.timers->advance(1);
    EXPECT_FALSE(model.note()) << "a note stays its full two seconds";

    // A timer compares texts and can't tell two equal notes apart. The repeat at 1000 ms is
    // therefore cleared by the first timer at 2000, not by its own at 3000.
    model.flash("Copied");
    world.timers->advance(1000);
    model.flash("Copied");
    world.timers->advance(1000);
    EXPECT_FALSE(model.note()) << "the same note twice is gone two seconds after the first";
}

TEST(CaptureCardModel, showsOnlyAFileThatExistsInTheFileManager)
{
    TestFolder folder;
    // The content is no real picture, since only the file's existence matters here.
    const QString path = folder.write("shot.png", "png");
    CardWorld world;

    CaptureCardModel(record(path), world.services()).showInFileManager();
    CaptureCardModel(record(folder.filePath("gone.png")), world.services()).showInFileManager();

    EXPECT_EQ(world.revealed, QStringList{path});
}

}
