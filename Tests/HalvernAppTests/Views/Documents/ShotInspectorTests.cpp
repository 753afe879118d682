/*
 * Checks the screenshot inspector in two settings: inside the real window, where the model's
 * selection decides which pane shows, and as a standalone widget built straight from one record.
 * The window tests load records into the fake library, show the window and then select, and they
 * ask the window for its inspector again after a change of selection or a reload. Label changes
 * run from the picker through the model to the fake label service, with the toast reporting the
 * outcome. The frame's proportions, the list of facts and the test for text are also checked as
 * static functions, against tables of cases.
 */
#include "HalvernApp/Views/Documents/ShotInspector.h"

#include "FactsRowBuilder.h"
#include "QtPrinters.h"
#include "HalvernCore/Support/StoredForms.h"
#include "ViewWorld.h"
#include "HalvernApp/Views/Documents/EmptyState.h"
#include "HalvernApp/Views/Documents/Inspector.h"
#include "HalvernApp/Views/Documents/Toast.h"

#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The window over fake services in a screenshot place, and a desktop that records what
// it is asked to open.
struct InspectorWorld : ViewWorld
{
    // The opener returns true, so each request counts as handled and no real program starts. The
    // bus connection has a name under which none was opened, so it is not connected and revealing
    // a file has to take the fallback of opening its folder.
    InspectorWorld()
        : files([this](const QUrl &url) {
            // Stored as a plain local path without the URL scheme, so the tests can compare it
            // with filePath directly.
            opened.append(url.toLocalFile());
            return true;
        },
                QDBusConnection(QStringLiteral("no-bus")))
    {
        windowModel().setPlace(FilesPlace::shots());
        // A new place empties the selection a moment later; not after the test selects.
        QCoreApplication::processEvents();
    }

    // Leaving out the text gives nullopt, which is a different case from a present but empty
    // string; the text section tests use both.
    Screenshot labelled(const QString &name, Screenshot::Category category, std::optional<QString> text = {})
    {
        Screenshot record = shot(name);
        record.category = category;
        record.ocrText = std::move(text);
        return record;
    }

    // Replaces the whole selection. The model knows a screenshot by its uuid's text, so the record
    // passed here must be the one loaded, or a copy that kept its uuid.
    void select(const Screenshot &record) { windowModel().setSelection({StoredForms::uuidText(record.uuid)}); }

    // The window on screen with the one screenshot selected; its inspector, if it shows.
    ShotInspector *showSelected(const Screenshot &record)
    {
        // The library is filled before the window shows, because a selected identifier that
        // matches no loaded screenshot leaves the placeholder in the pane.
        library->setScreenshots({record});
        if (!show())
            return nullptr;
        select(record);
        return shownInspector();
    }

    // The window's pane may also hold the document inspector. The cast then gives null, so null
    // here means that no screenshot inspector is showing.
    ShotInspector *shownInspector() const { return qobject_cast<ShotInspector *>(window->inspector()); }

    Toast *toast() const { return window->detail()->findChild<Toast *>(); }

    // An inspector of its own, laid out at the pane's ideal width.
    std::unique_ptr<ShotInspector> standalone(const Screenshot &record)
    {
        // The inspector has no parent, so the returned pointer is its sole owner. It works on this
        // world's model and file actions and must be destroyed before the world; tests get that by
        // declaring it after the world.
        auto inspector = std::make_unique<ShotInspector>(windowModel(), record, nullptr, files);
        inspector->resize(280, 700);
        inspector->show();
        // Gives pending layout and show events a turn, so that sizes and visibility can be read as
        // soon as this returns.
        QCoreApplication::processEvents();
        return inspector;
    }

    // Declared before files, whose callback appends to it, so the list is destroyed after the
    // object that may write to it.
    QStringList opened;
    FileActions files;
};

// Keeps the rows in picker order, so comparing with a list checks the order as well as the
// contents.
QStringList pickerTexts(const QComboBox *picker)
{
    QStringList texts;
    for (int index = 0; index < picker->count(); ++index)
        texts.append(picker->itemText(index));
    return texts;
}

QStringList factLabels(const Screenshot &record)
{
    QStringList labels;
    for (const auto &[label, value] : ShotInspector::facts(record))
        labels.append(label);
    return labels;
}

// Setting the index from code emits currentIndexChanged but not activated, and emits nothing if
// the row is already current. A text that is not in the picker gives -1, which clears the choice.
void choose(QComboBox *picker, const QString &text)
{
    picker->setCurrentIndex(picker->findText(text));
}

} // namespace

// The ratio is width over height, so 2880 by 1800 gives 1.6. A height of zero or below cannot be
// divided by and gives a square frame, while a missing width with a usable height gives 1.6.
TEST(ShotInspector, framesThePictureInTheScreenshotsProportions)
{
    const struct {
        const char *name;
        qint64 width;
        qint64 height;
        double ratio;
    } cases[] = {
        {"landscape", 2880, 1800, 1.6},
        {"tall", 1000, 3000, 1000.0 / 3000.0},
        {"no height", 2880, 0, 1.0},
        {"negative height", 2880, -1, 1.0},
        {"no width", 0, 1800, 1.6},
    };
    InspectorWorld world;
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        Screenshot record = world.shot(QStringLiteral("a.png"));
        record.width = entry.width;
        record.height = entry.height;
        EXPECT_DOUBLE_EQ(ShotInspector::frameRatio(record), entry.ratio);

        const auto inspector = world.standalone(record);
        const QSize frame = inspector->picture()->size();
        // Stops here if the frame was not laid out: a frame of zero width and height would satisfy
        // the proportion check below.
        ASSERT_GT(frame.width(), 200);
        // The height follows from the width the layout gave, so a 256 pixel wide frame at 1.6
        // should be 160 high. One pixel is allowed for rounding to whole pixels.
        EXPECT_NEAR(frame.height(), frame.width() / entry.ratio, 1.0);
    }
}

TEST(ShotInspector, thePictureOpensOnADoubleClickAndTheButtonsRevealAndCopyTheFile)
{
    InspectorWorld world;
    Screenshot record = world.shot(QStringLiteral("window.png"));
    // The picture's unusual size is how the clipboard check recognises it, and the clipboard is
    // cleared first so that an image left from earlier cannot pass for it.
    QImage picture(40, 25, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(record.filePath));
    QGuiApplication::clipboard()->clear();
    const auto inspector = world.standalone(record);

    QTest::mouseDClick(inspector->picture(), Qt::LeftButton);
    EXPECT_EQ(world.opened, QStringList{record.filePath});

    // Without a file manager on the bus the folder opens.
    inspector->revealButton()->click();
    // Entry 0 is the picture opened by the double click. Reading entry 1 with value() gives an
    // empty string if nothing more was opened, so the check fails without reading past the end.
    EXPECT_EQ(world.opened.value(1), QFileInfo(record.filePath).absolutePath());

    inspector->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(40, 25));
}

TEST(ShotInspector, offersNotSureFirstOnlyWhileTheScreenshotIsUnlabelled)
{
    InspectorWorld world;
    const Screenshot unsure = world.labelled(QStringLiteral("unsure.png"), Screenshot::Category::unknown);
    ShotInspector *inspector = world.showSelected(unsure);
    ASSERT_NE(inspector, nullptr);

    const QStringList labels{"Code",      "Bug",       "Docs",     "Design",  "Data",    "Terminal",
                             "Meeting",   "Reference", "Interface", "Personal", "Browser", "Other"};
    EXPECT_EQ(pickerTexts(inspector->picker()), QStringList{"Not sure"} + labels);
    EXPECT_EQ(inspector->picker()->currentText(), QStringLiteral("Not sure"));
    // Row 0 is "Not sure", which is left out of the icon check; the real labels start at 1.
    for (int index = 1; index < inspector->picker()->count(); ++index)
        EXPECT_FALSE(inspector->picker()->itemIcon(index).isNull()) << index;

    // The library gets the new label in advance, so the load that follows the relabel call reads
    // the screenshot back as code. The copy keeps its uuid, which keeps the selection pointing at
    // it.
    Screenshot stored = unsure;
    stored.category = Screenshot::Category::code;
    world.library->setScreenshots({stored});
    // The spy has to exist before the choice is made, or a load applied at once would go uncounted
    // and the wait would time out.
    QSignalSpy applied(&world.windowModel(), &DocumentsModel::loadApplied);
    choose(inspector->picker(), QStringLiteral("Code"));
    ASSERT_EQ(world.labels->relabelCalls.size(), 1);
    EXPECT_EQ(world.labels->relabelCalls.first().second, Screenshot::Category::code);
    ASSERT_TRUE(ModelWorld::waitFor(applied));

    // Fetched again because the applied load can put a new inspector in the pane, leaving the
    // earlier pointer stale. With a label in place the "Not sure" row is gone.
    inspector = world.shownInspector();
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->shot().category, Screenshot::Category::code);
    EXPECT_EQ(pickerTexts(inspector->picker()), labels);
    EXPECT_EQ(inspector->picker()->currentText(), QStringLiteral("Code"));

    // A document's label is none of the options.
    const auto document = world.standalone(world.labelled(QStringLiteral("bill.png"), Screenshot::Category::finance));
    // Finance is a label, so "Not sure" is not offered, but it has no row of its own either. The
    // picker therefore stands at -1 with no row chosen.
    EXPECT_EQ(pickerTexts(document->picker()), labels);
    EXPECT_EQ(document->picker()->currentIndex(), -1);
}

TEST(ShotInspector, aFailedLabelChangeKeepsThePickerAndTheToastSaysWhy)
{
    InspectorWorld world;
    ShotInspector *inspector
        = world.showSelected(world.labelled(QStringLiteral("code.png"), Screenshot::Category::code));
    ASSERT_NE(inspector, nullptr);
    // Set after the window has loaded, so that the relabel is the step that fails.
    world.labels->failRelabel = true;

    choose(inspector->picker(), QStringLiteral("Bug"));
    QCoreApplication::processEvents();

    // The service was asked once and refused. The picker has by then moved to "Bug" and must
    // return to the stored label without that return counting as a second choice.
    EXPECT_EQ(world.labels->relabelCalls.size(), 1);
    EXPECT_EQ(inspector->picker()->currentText(), QStringLiteral("Code"));
    // A failed change leaves nothing to put back, which is why the toast offers no undo.
    EXPECT_FALSE(world.windowModel().shotChange());
    ASSERT_NE(world.toast(), nullptr);
    EXPECT_EQ(world.toast()->text(), QStringLiteral("Could not label it: The library cannot be written."));
    EXPECT_FALSE(world.toast()->showsUndo());
}

TEST(ShotInspector, showsOnlyTheFactsThatHaveAValue)
{
    InspectorWorld world;
    const QString home = QDir::homePath();
    Screenshot full;
    full.filePath = home + QStringLiteral("/Pictures/Screenshots/code/login.png");
    full.width = 2880;
    full.height = 1800;
    // Sizes count in decimal units: 1,200,000 bytes read as 1.2 MB, where units of 1024 would give
    // about 1.1.
    full.fileSize = 1'200'000;
    full.createdAt = QDateTime(QDate(2025, 3, 14), QTime(9, 41));
    full.sourceAppName = QStringLiteral("Firefox");
    full.sourceURL = QStringLiteral("https://www.github.com/tallowin/app/pull/42");

    const QList<std::pair<QString, QString>> facts = ShotInspector::facts(full);
    ASSERT_EQ(factLabels(full), (QStringList{"Taken", "Size", "App", "Link", "Folder"}));
    // The test pins the year and leaves the rest of the date's wording open.
    EXPECT_TRUE(facts.at(0).second.contains(QStringLiteral("2025"))) << facts.at(0).second.toStdString();
    EXPECT_EQ(facts.at(1).second, QStringLiteral("2880 × 1800 · 1.2 MB"));
    EXPECT_EQ(facts.at(2).second, QStringLiteral("Firefox"));
    EXPECT_EQ(facts.at(3).second, *full.sourceURL);
    // The folder is the path without the file name, with the home directory shortened to a tilde.
    EXPECT_EQ(facts.at(4).second, QStringLiteral("~/Pictures/Screenshots/code"));

    // An empty app or link counts the same as an absent one. Home is shortened only as a whole
    // path component: a file directly in home gives "~", while a sibling folder whose name merely
    // begins with home's path keeps its full path.
    const struct {
        const char *name;
        std::optional<QString> app;
        std::optional<QString> link;
        QString path;
        QStringList labels;
        QString folder;
    } cases[] = {
        {"no app or link", {}, {}, home + "/Pictures/a.png", {"Taken", "Size", "Folder"}, "~/Pictures"},
        {"empty app and link", "", "", home + "/a.png", {"Taken", "Size", "Folder"}, "~"},
        {"app only", "Slack", {}, "/srv/shots/a.png", {"Taken", "Size", "App", "Folder"}, "/srv/shots"},
        {"a folder whose name starts like home", {}, {}, home + "x/a.png", {"Taken", "Size", "Folder"}, home + "x"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        Screenshot record = full;
        record.sourceAppName = entry.app;
        record.sourceURL = entry.link;
        record.filePath = entry.path;
        EXPECT_EQ(factLabels(record), entry.labels);
        // The folder is the last fact whichever optional ones are left out, so last() finds it in
        // each case.
        EXPECT_EQ(ShotInspector::facts(record).last().second, entry.folder);
    }

    Screenshot bare = full;
    bare.sourceAppName.reset();
    bare.sourceURL.reset();
    const auto inspector = world.standalone(bare);
    QStringList shown;
    // Collects the text of all labels in the widget, to show that absent facts leave no empty row
    // behind. "Taken" is the counterpart that proves the rows were built at all.
    for (const QLabel *label : inspector->findChildren<QLabel *>())
        shown.append(label->text());
    EXPECT_TRUE(shown.contains(QStringLiteral("Taken")));
    EXPECT_FALSE(shown.contains(QStringLiteral("App")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Link")));
}

TEST(ShotInspector, hasATextSectionOnlyForTextBeyondWhiteSpace)
{
    const struct {
        const char *name;
        std::optional<QString> text;
        bool section;
    } cases[] = {
        {"no text", std::nullopt, false},
        {"empty", QString(), false},
        {"only line breaks", "\n\n\n", false},
        {"spaces, tabs and line breaks", " \t \r\n ", false},
        {"words among spaces", "  Build failed\n", true},
    };
    InspectorWorld world;
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto inspector
            = world.standalone(world.labelled(QStringLiteral("t.png"), Screenshot::Category::code, entry.text));
        // The static check and the widget must agree: without text beyond white space the toggle
        // is not created, so textToggle() is null rather than a hidden button.
        EXPECT_EQ(ShotInspector::hasText(inspector->shot()), entry.section);
        EXPECT_EQ(inspector->textToggle() != nullptr, entry.section);
    }
}

TEST(ShotInspector, theTextSectionStartsClosedAndOpensToTheWholeTextInMonospace)
{
    InspectorWorld world;
    // The leading spaces and trailing line breaks are there to show that the view keeps the text
    // as it was read, without trimming.
    const QString text = QStringLiteral("  $ make\n  error: login.cpp:12: expected ';'\n\n");
    const auto inspector = world.standalone(world.labelled(QStringLiteral("t.png"), Screenshot::Category::terminal, text));
    ASSERT_NE(inspector->textToggle(), nullptr);
    EXPECT_FALSE(inspector->showText());
    // While the section is closed the view does not exist, so callers must expect null from
    // textView() until the toggle has been clicked.
    EXPECT_EQ(inspector->textView(), nullptr);

    inspector->textToggle()->click();
    ASSERT_NE(inspector->textView(), nullptr);
    EXPECT_TRUE(inspector->showText());
    EXPECT_TRUE(inspector->textView()->isVisible());
    EXPECT_EQ(inspector->textView()->toPlainText(), text);
    // QFontInfo describes the font really in use after matching, whereas the widget's QFont would
    // tell what was asked for.
    EXPECT_TRUE(QFontInfo(inspector->textView()->font()).fixedPitch());
    EXPECT_TRUE(inspector->textView()->isReadOnly());

    inspector->textToggle()->click();
    EXPECT_FALSE(inspector->showText());
    EXPECT_EQ(inspector->textView(), nullptr);
}

TEST(ShotInspector, theTextSectionStaysOpenForTheNextScreenshotUntilTheDocumentInspectorShows)
{
    InspectorWorld world;
    const Screenshot first = world.labelled(QStringLiteral("a.png"), Screenshot::Category::code, QStringLiteral("one"));
    // This screenshot has no text. It stands between the two that do, to show that the open state
    // survives an inspector without the section.
    const Screenshot plain = world.labelled(QStringLiteral("b.png"), Screenshot::Category::bug);
    const Screenshot second = world.labelled(QStringLiteral("c.png"), Screenshot::Category::data, QStringLiteral("two"));
    const FactsRow document = FactsRowBuilder("lease.pdf");
    world.library->setRows({document});
    world.library->setScreenshots({first, plain, second});
    ASSERT_TRUE(world.show());

    world.select(first);
    ASSERT_NE(world.shownInspector(), nullptr);
    world.shownInspector()->textToggle()->click();

    world.select(plain);
    ASSERT_NE(world.shownInspector(), nullptr);
    EXPECT_EQ(world.shownInspector()->shot().uuid, plain.uuid);
    // There is no toggle to carry the state here, so it has to be kept outside the section itself.
    EXPECT_EQ(world.shownInspector()->textToggle(), nullptr);
    world.select(second);
    ASSERT_NE(world.shownInspector(), nullptr);
    EXPECT_TRUE(world.shownInspector()->showText());
    ASSERT_NE(world.shownInspector()->textView(), nullptr);
    EXPECT_EQ(world.shownInspector()->textView()->toPlainText(), QStringLiteral("two"));

    // Selecting a document swaps in the other kind of inspector, which ends the open state; coming
    // back to the same screenshot finds the section closed.
    world.windowModel().setSelection({document.id()});
    EXPECT_NE(qobject_cast<Inspector *>(world.window->inspector()), nullptr);
    world.select(second);
    ASSERT_NE(world.shownInspector(), nullptr);
    EXPECT_FALSE(world.shownInspector()->showText());
    EXPECT_EQ(world.shownInspector()->textView(), nullptr);
}

TEST(ShotInspector, theWindowShowsItForOneLoadedScreenshotAndThePlaceholderOnceItIsGone)
{
    InspectorWorld world;
    const Screenshot kept = world.labelled(QStringLiteral("kept.png"), Screenshot::Category::code);
    const Screenshot gone = world.labelled(QStringLiteral("gone.png"), Screenshot::Category::bug);
    world.library->setScreenshots({kept, gone});
    ASSERT_TRUE(world.show());

    world.select(gone);
    ASSERT_NE(world.shownInspector(), nullptr);
    EXPECT_EQ(world.shownInspector()->shot().uuid, gone.uuid);
    EXPECT_TRUE(world.window->showInspector());

    // Two loaded screenshots are too many for this inspector, so the pane goes back to the
    // document one.
    world.windowModel().setSelection({StoredForms::uuidText(kept.uuid), StoredForms::uuidText(gone.uuid)});
    EXPECT_NE(qobject_cast<Inspector *>(world.window->inspector()), nullptr);

    // The selection still names the screenshot when the reload drops it, and the pane must not go
    // on showing a record that is no longer in the library.
    world.select(gone);
    world.library->setScreenshots({kept});
    ASSERT_TRUE(world.reload());
    auto *inspector = qobject_cast<Inspector *>(world.window->inspector());
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->placeholder()->content().title, QStringLiteral("No Selection"));

    // An identifier that matches nothing loaded ends in the same placeholder as a screenshot that
    // has gone.
    world.windowModel().setSelection({QStringLiteral("00000000-0000-0000-0000-00000000000A")});
    inspector = qobject_cast<Inspector *>(world.window->inspector());
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->placeholder()->content().title, QStringLiteral("No Selection"));
}

TEST(ShotInspector, theWindowsToastShowsALabelChangeBesideItAndATrashFromTheGrid)
{
    InspectorWorld world;
    const Screenshot code = world.labelled(QStringLiteral("code.png"), Screenshot::Category::code);
    ASSERT_NE(world.showSelected(code), nullptr);

    choose(world.shownInspector()->picker(), QStringLiteral("Docs"));
    QCoreApplication::processEvents();
    Toast *toast = world.toast();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), QStringLiteral("Labelled Docs."));
    EXPECT_TRUE(toast->showsUndo());
    // Both rectangles are mapped into the window's coordinates; each widget's own geometry is
    // relative to its parent, so comparing those would mean nothing.
    const QRect toastArea(toast->mapTo(world.window.get(), QPoint()), toast->size());
    const QRect paneArea(world.window->inspector()->mapTo(world.window.get(), QPoint()),
                         world.window->inspector()->size());
    EXPECT_TRUE(world.window->inspector()->isVisible());
    EXPECT_FALSE(toastArea.intersects(paneArea));

    toast->undoButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(world.labels->undoCalls.size(), 1);
    // The undo passes on the record as it was before the change, so its category is the old label
    // and not Docs.
    EXPECT_EQ(world.labels->undoCalls.first().first.category, Screenshot::Category::code);
    // The toast is looked up afresh, since the earlier pointer need not be the one that shows the
    // new message.
    EXPECT_EQ(world.toast()->text(), QStringLiteral("Label put back."));

    world.windowModel().trash({StoredForms::uuidText(code.uuid)});
    QCoreApplication::processEvents();
    EXPECT_EQ(world.toast()->text(), QStringLiteral("Moved to the Trash."));
}
