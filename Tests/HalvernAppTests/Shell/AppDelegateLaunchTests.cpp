/*
 * Starts AppDelegate over recorded services and checks what a launch does, what the person is told
 * when part of it fails, and how the app ends. The usual path is to prepare a DelegateWorld, build
 * the delegate from its services, call launch() and then deliverQueued(), because the engine
 * starts from the event queue after launch() has returned. Results are read back from the world's
 * recorded calls, settings and notifications, from the captured log and from the open message
 * boxes. Settings, defaults and replaced services must be in place before the launch. Message
 * boxes and the notification centre are shared by the process, so tests that open alerts close
 * them.
 */
#include "HalvernApp/Shell/AppDelegate.h"

#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Screenshots/CaptureService.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "HalvernCore/Support/Errors.h"

#include "CapturedLog.h"
#include "DelegateWorld.h"
#include "QtPrinters.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Finds the visible message boxes among all top-level widgets of the process, whichever test
// opened them. An alert left open would therefore upset the counts of a later test. Hidden boxes
// are skipped, as a closed one may exist for a while longer.
QList<QMessageBox *> openAlerts()
{
    QList<QMessageBox *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            found.append(box);
    }
    return found;
}

// Replaces the engine's start with one that notes which folders were watched at that moment. This
// shows that the screenshots folder was already in the settings when the engine began, not just by
// the end.
TEST(AppDelegateLaunch, runsItsStepsInOrderAndStartsTheEngineOnceTheFolderIsWatched)
{
    DelegateWorld world;
    QStringList foldersAtStart;
    world.initializeEngine = [&world, &foldersAtStart]() -> QCoro::Task<> {
        // This replacement records the call itself, so that it still appears in world.calls in its
        // place among the other steps.
        world.calls.append("initializeEngine");
        foldersAtStart = world.settings.watchedFolders();
        co_return;
    };
    AppDelegate delegate(world.services());
    CapturedLog log;

    delegate.launch();
    // A copy taken before the queue is delivered. It divates the calls made inside launch() from
    // those that came later, which mid() picks out below.
    const QStringList duringLaunch = world.calls;
    deliverQueued();

    EXPECT_EQ(duringLaunch,
        (QStringList{ "registerFonts", "offerMoveToApplications", "syncLoginItem", "applyAppearance", "setUpMenuBar",
            "startUpdater", "startReminderAlarms" }))
        << "the engine starts after the launch returned";
    EXPECT_EQ(world.calls.mid(duringLaunch.size()), QStringList{ "initializeEngine" });
    ASSERT_FALSE(foldersAtStart.isEmpty());
    EXPECT_EQ(foldersAtStart.front(), world.screenshotsFolder());
    EXPECT_EQ(log.matching("Tallowin launching").size(), 1);
    EXPECT_EQ(log.matching("HalvernCore initialized").size(), 1);
    // Compares the places of the two lines in the whole log. Each was found exactly once above, so
    // value(0) is the line meant.
    EXPECT_TRUE(log.lines().indexOf(log.matching("Tallowin launching").value(0))
        < log.lines().indexOf(log.matching("HalvernCore initialized").value(0)));

    // A second launch must not start the engine again: the count stays at one even after the queue
    // has been delivered.
    delegate.launch();
    deliverQueued();
    EXPECT_EQ(world.calls.count("initializeEngine"), 1) << "the launch runs once";
}

// Runs with the welcome done and not done, then with the key missing altogether. In the done case
// the wait runs its full 1500 ms and must end without a window.
TEST(AppDelegateLaunch, opensTheWelcomeHalfASecondLaterOnlyWhenItWasNotDone)
{
    for (const bool done : { false, true }) {
        DelegateWorld world;
        world.defaults->setBoolean(AppDelegate::welcomeDoneKey, done);
        AppDelegate delegate(world.services());
        // Started before launch(), so the time measured cannot be shorter than the delay itself.
        QElapsedTimer sinceLaunch;
        sinceLaunch.start();

        delegate.launch();
        deliverQueued();
        EXPECT_FALSE(delegate.window(AppDelegate::welcomeWindow));

        const bool opened = QTest::qWaitFor([&] { return delegate.window(AppDelegate::welcomeWindow) != nullptr; }, 1500);
        EXPECT_EQ(opened, !done);
        if (opened) {
            // The bound is a little under half a second because Qt's coarse timers may fire up to
            // 5% early: 500 ms can become 475.
            EXPECT_GE(sinceLaunch.elapsed(), 450);
        }
    }
    DelegateWorld unset;
    // Removing the key is different from storing false: the value is then absent, and the launch
    // has to treat that as not done.
    unset.defaults->remove(AppDelegate::welcomeDoneKey);
    AppDelegate delegate(unset.services());
    delegate.launch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.window(AppDelegate::welcomeWindow) != nullptr; }, 1500))
        << "a missing key reads as not done";
}

// The welcome says nothing moves while the person looks: arrivals wait while it is on its way
// and while it is open. Once it is closed, whichever way, the filing settings decide again,
// and the tray says what they do.
TEST(AppDelegateLaunch, holdsArrivalsWhileTheWelcomeIsOpenAndNoLongerOnceItIsClosed)
{
    // The two ways the welcome can end. They differ in whether the done key is set before the
    // window closes; the hold on arrivals must end in both.
    struct Case
    {
        const char *how;
        bool finished; // through its last step, which marks the welcome done
    };
    for (const Case &testCase : {Case{"closed with the title bar's button", false}, Case{"finished", true}}) {
        DelegateWorld world;
        world.defaults->setBoolean(AppDelegate::welcomeDoneKey, false);
        AppDelegate delegate(world.services());

        delegate.launch();
        deliverQueued();
        // mayFileOnArrival() is a static question with one answer for the whole process. It must
        // already be false here, during the delay before the welcome opens, or a document arriving
        // in that gap would be filed.
        EXPECT_FALSE(DocumentPipeline::mayFileOnArrival()) << testCase.how << ": before the welcome is shown";
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.window(AppDelegate::welcomeWindow) != nullptr; }, 1500));
        QWidget *welcome = delegate.window(AppDelegate::welcomeWindow);
        EXPECT_FALSE(DocumentPipeline::mayFileOnArrival()) << testCase.how << ": while it is open";

        if (testCase.finished)
            world.defaults->setBoolean(AppDelegate::welcomeDoneKey, true);
        // What the title bar's close button asks for, as the last step does too.
        ASSERT_TRUE(welcome->close());

        // Asked straight after close(), with no events delivered in between, so the hold has to
        // end as part of closing.
        EXPECT_TRUE(DocumentPipeline::mayFileOnArrival()) << testCase.how;
        // Closing alone must not mark the welcome as done: the key stays false in the first case,
        // and is true in the second because the test set it.
        EXPECT_EQ(world.defaults->boolean(AppDelegate::welcomeDoneKey).value_or(false), testCase.finished);

        // Shown again, it holds again.
        delegate.openWelcome();
        EXPECT_FALSE(DocumentPipeline::mayFileOnArrival()) << testCase.how << ": opened again";
        // Uses the pointer from the first opening, so the test counts on openWelcome() showing the
        // same window again.
        welcome->close();
        EXPECT_TRUE(DocumentPipeline::mayFileOnArrival()) << testCase.how << ": closed again";
    }

    // Nothing is set here: the test relies on a new DelegateWorld counting the welcome as done, so
    // that no hold begins.
    DelegateWorld done;
    AppDelegate delegate(done.services());
    delegate.launch();
    deliverQueued();
    EXPECT_TRUE(DocumentPipeline::mayFileOnArrival()) << "a welcome done before holds nothing";
}

TEST(AppDelegateLaunch, aFailingEngineLogsOnceShowsOneAlertAndTheAppRunsOn)
{
    DelegateWorld world;
    world.initializeEngine = []() -> QCoro::Task<> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // error is then carried by the task and comes out where the task is awaited, not from the
        // call that creates it.
        throw HalvernError(QStringLiteral("The library could not be opened"));
        co_return;
    };
    AppDelegate delegate(world.services());
    CapturedLog log;

    delegate.launch();
    deliverQueued();

    // The short text and the text with the reason each match one line. Together they show a single
    // failure line, and that it carries the error's own message.
    EXPECT_EQ(log.matching("Failed to initialize HalvernCore").size(), 1);
    EXPECT_EQ(log.matching("Failed to initialize HalvernCore: The library could not be opened").size(), 1);
    EXPECT_TRUE(log.matching("HalvernCore initialized").isEmpty());
    // Asserted, not just expected, because front() on an empty list is undefined.
    ASSERT_EQ(openAlerts().size(), 1);
    QMessageBox *alert = openAlerts().front();
    EXPECT_EQ(alert->windowTitle(), "Tallowin");
    EXPECT_TRUE(alert->text().contains(AppDelegate::startFailureHeading)) << alert->text().toStdString();
    // The informative text is HTML, so the advice and the folder are looked up in escaped form.
    // The detailed text below is plain and is compared as it is.
    EXPECT_TRUE(alert->informativeText().contains(AppDelegate::startFailureAdvice.toHtmlEscaped()));
    EXPECT_TRUE(alert->informativeText().contains(DataFolder::library().toHtmlEscaped())) << "names the folder";
    EXPECT_EQ(alert->detailedText(), "The library could not be opened") << "the error's own words";
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert->standardButtons(), QMessageBox::Ok);

    // The failed engine must not take the windows with it: opening the files address still brings
    // up the documents window.
    delegate.open({ "tallowin://files" });
    EXPECT_TRUE(delegate.window(AppDelegate::filesWindow)) << "the app runs on";
    closeAlerts();
}

// Each case damages the world's defaults in its own way, launches, and compares the notice word
// for word, including the path of the kept copy. The first case damages nothing and must bring no
// notice.
TEST(AppDelegateLaunch, tellsOnceThatSettingsItCouldNotReadWereResetAndWhereTheOldFileIs)
{
    QByteArray randomBytes(2048, '\0');
    // Not random in fact: the formula gives the same bytes in each run, beginning 13, 151, 38, so
    // a failure can be repeated.
    for (qsizetype index = 0; index < randomBytes.size(); ++index)
        randomBytes[index] = char((index * 7919 + 13) % 251);
    const struct
    {
        const char *name;
        // Run on the world before the delegate exists. It may replace world.defaults with a new
        // object, so services() must be called after it.
        std::function<void(DelegateWorld &)> spoil;
        const char *told;
    } cases[] = {
        { "nothing wrong", [](DelegateWorld &) {}, nullptr },
        { "random bytes",
            [&](DelegateWorld &world) {
                // The run before ended with its writes in the file; the bytes come after them.
                world.defaults->flush();
                QFile file(world.defaults->filePath());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(randomBytes);
                file.close();
                // Opens the same path again, as the next run of the app would. The new object
                // meets the overwritten bytes, while the old one had read the file before they
                // were written.
                world.defaults = UserDefaults::atPath(world.defaults->filePath());
                // The app writes its settings again before the launch tells of them.
                world.defaults->setBoolean("tallowin.launchedBefore", true);
            },
            "Tallowin could not read its settings; they were reset. The old file is kept as " },
        { "a setting left out",
            [](DelegateWorld &world) { ASSERT_TRUE(world.defaults->keepUnreadableCopy()); },
            "Tallowin could not read some of its settings; those were reset and the others kept. The old file is "
            "kept as " },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        DelegateWorld world;
        testCase.spoil(world);
        AppDelegate delegate(world.services());

        delegate.launch();
        deliverQueued();
        // When the settings were lost the welcome comes back, and the notice after it, on top:
        // past the welcome's own delay, which is under test.
        QTest::qWait(AppDelegate::welcomeDelayMilliseconds + 200);
        deliverQueued();

        const QList<QMessageBox *> alerts = openAlerts();
        // A null text means the launch must stay silent, so there is nothing further to compare in
        // that case.
        if (!testCase.told) {
            EXPECT_TRUE(alerts.isEmpty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1);
        // Without a kept copy this is an empty path, for which exists() is false, so the test
        // stops here before comparing the text.
        const QString copy = world.defaults->unreadableCopy().value_or(QString());
        ASSERT_TRUE(QFileInfo::exists(copy));
        EXPECT_EQ(alerts.front()->text(), QString::fromUtf8(testCase.told) + copy + ".");
        closeAlerts();
    }
}

// Builds the alert directly, without a launch, once for each reason. The three reasons that
// concern the file itself offer two ways forward beside OK; the general one offers OK alone.
TEST(AppDelegateLaunch, aLibraryFileThatCannotBeOpenedGetsAHeadingThatSaysWhyAndTheWaysForward)
{
    using Reason = LibraryOpenError::Reason;
    const struct
    {
        Reason reason;
        QString heading;
        QString advice;
    } cases[] = {
        { Reason::damaged, AppDelegate::damagedHeading, AppDelegate::fileKeptAdvice },
        { Reason::notALibrary, AppDelegate::notALibraryHeading, AppDelegate::fileKeptAdvice },
        { Reason::newerVersion, AppDelegate::newerVersionHeading, AppDelegate::newerVersionAdvice },
        { Reason::other, AppDelegate::startFailureHeading, AppDelegate::startFailureAdvice },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.heading.toStdString());
        // The alert is built without a parent, so the unique_ptr owns it and deletes it at the end
        // of each round.
        std::unique_ptr<QWidget> shown(AppDelegate::makeStartFailureAlert("why", "/data/Tallowin", testCase.reason));
        auto *alert = qobject_cast<QMessageBox *>(shown.get());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), "<b>" + testCase.heading.toHtmlEscaped() + "</b>");
        EXPECT_TRUE(alert->informativeText().contains(testCase.advice.toHtmlEscaped()));
        QStringList buttons;
        for (QAbstractButton *button : alert->buttons()) {
            // QMessageBox adds its own "Show Details..." button when there is detailed text. Both
            // its role and its text are checked before it is left out, so that another button with
            // the action role is still listed.
            if (alert->buttonRole(button) != QMessageBox::ActionRole || button->text() != "Show Details...")
                buttons << button->text();
        }
        // The shown buttons are sorted but the expected list below is not, so that list has to be
        // written in the sorted order of the button texts. Rewording a button may mean reordering
        // it.
        buttons.sort();
        if (testCase.reason == Reason::other)
            EXPECT_EQ(buttons, QStringList{ "OK" });
        else
            EXPECT_EQ(buttons,
                QStringList({ AppDelegate::startNewLibraryButton, "OK", AppDelegate::openLibraryFolderButton }));
    }
}

// Goes through the whole path for a damaged file: the alert appears, opening the folder changes
// nothing, and asking for a new library moves the old files aside and relaunches once.
TEST(AppDelegateLaunch, aDamagedLibraryIsMovedAsideWholeOnlyWhenAskedAndTheAppStartsAgain)
{
    DelegateWorld world;
    const QString library = DataFolder::library() + "/Tallowin.sqlite";
    QDir().mkpath(DataFolder::library());
    // The assertion in here leaves the lambda, not the test, so a failed write is reported while
    // the test carries on.
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write(library, QByteArray(8192, '\0'));
    // SQLite keeps its write-ahead log beside the database under the same name with "-wal". The
    // two belong together, so the log must move along with the library.
    write(library + "-wal", "its log");
    world.initializeEngine = [library]() -> QCoro::Task<> {
        // The reason given here, not the wording, is what the heading and the offered buttons are
        // chosen by.
        throw LibraryOpenError("The library file " + library + " is damaged: it holds only zeros.",
            LibraryOpenError::Reason::damaged);
        co_return;
    };
    AppDelegate delegate(world.services());

    delegate.launch();
    deliverQueued();

    ASSERT_EQ(openAlerts().size(), 1);
    QMessageBox *alert = openAlerts().front();
    EXPECT_TRUE(alert->text().contains(AppDelegate::damagedHeading));
    // Finds a button by its text among those of the open alert and gives null when there is none,
    // which is why each use is asserted before the click.
    const auto button = [&](const QString &text) -> QAbstractButton * {
        for (QAbstractButton *candidate : alert->buttons()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    };
    ASSERT_TRUE(button(AppDelegate::openLibraryFolderButton));
    button(AppDelegate::openLibraryFolderButton)->click();
    deliverQueued();
    EXPECT_TRUE(world.calls.contains("openFolder " + DataFolder::library()));
    // Clicking a message box button normally closes the box. This one has to survive, since the
    // person may look into the folder first and decide afterwards.
    ASSERT_EQ(openAlerts().size(), 1) << "the alert stays for the next step";
    EXPECT_TRUE(QFileInfo::exists(library)) << "nothing moves before the person asks";
    EXPECT_FALSE(world.calls.contains("relaunch"));

    ASSERT_TRUE(button(AppDelegate::startNewLibraryButton));
    button(AppDelegate::startNewLibraryButton)->click();
    deliverQueued();

    EXPECT_FALSE(QFileInfo::exists(library));
    EXPECT_FALSE(QFileInfo::exists(library + "-wal"));
    // Sorted by name, the library comes before its log, because its name is the beginning of the
    // log's. So aside[0] is the database and aside[1] ends in "-wal".
    const QStringList aside = QDir(DataFolder::library()).entryList({ "Tallowin.sqlite.set-aside-*" }, QDir::Files, QDir::Name);
    ASSERT_EQ(aside.size(), 2) << aside.join(", ").toStdString();
    EXPECT_TRUE(aside[1].endsWith("-wal"));
    QFile kept(DataFolder::library() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The set-aside file is compared byte for byte with what was written: 8192 zeros, neither
    // repaired nor cut short.
    EXPECT_EQ(kept.readAll(), QByteArray(8192, '\0'));
    EXPECT_EQ(world.calls.count("relaunch"), 1);
    // The set-aside files are removed so that a later look into the same data folder does not find
    // them.
    for (const QString &name : aside)
        QFile::remove(DataFolder::library() + "/" + name);
    closeAlerts();
}

// The folder a person must check is read and copied whole: never wrapped inside, however
// long, and selectable.
TEST(AppDelegateLaunch, theFailedStartAlertKeepsTheLibraryFolderOnOneSelectableLine)
{
    // Long and full of spaces on purpose: the spaces are where a label would normally break the
    // line.
    const QString folder = QStringLiteral("/home/someone with a long name/Documents and Settings/.local/share/Tallowin");
    std::unique_ptr<QWidget> shown(AppDelegate::makeStartFailureAlert("Could not create the library folder", folder));
    auto *alert = qobject_cast<QMessageBox *>(shown.get());
    ASSERT_TRUE(alert);
    alert->show();
    // Label widths are settled when the alert is laid out for showing, so measuring has to wait
    // until it is on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));

    const QLabel *folderLabel = nullptr;
    // The label is one that the message box makes for itself, so it is found by its content. The
    // folder is escaped first, as it is in the label's HTML.
    for (const QLabel *label : alert->findChildren<QLabel *>()) {
        if (label->text().contains(folder.toHtmlEscaped()))
            folderLabel = label;
    }
    ASSERT_TRUE(folderLabel) << "the folder is shown";
    // Measured in the label's own font, so the check holds whatever font the system gives it.
    EXPECT_GE(folderLabel->width(), QFontMetrics(folderLabel->font()).horizontalAdvance(folder))
        << "wide enough for the folder on one line";
    EXPECT_TRUE(folderLabel->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(folderLabel->text().contains(QStringLiteral("white-space:pre"))) << "never wrapped inside";
    alert->close();
}

TEST(AppDelegateLaunch, createsTheScreenshotsFolderAndPutsItFirstAmongTheWatchedFolders)
{
    DelegateWorld world;
    // Read before the launch, so that the final list can be held to the new folder followed by the
    // earlier ones, unchanged and in their old order.
    const QStringList before = world.settings.watchedFolders();
    AppDelegate delegate(world.services());

    delegate.launch();
    deliverQueued();

    EXPECT_TRUE(QFileInfo(world.screenshotsFolder()).isDir());
    EXPECT_EQ(world.settings.watchedFolders(), QStringList{ world.screenshotsFolder() } + before);
}

TEST(AppDelegateLaunch, putsTheExpandedPathFirstEvenWhenItsTildeFormIsListed)
{
    DelegateWorld world;
    world.settings.update([](AppSettings &settings) {
        settings.screenshotLocation = "~/Pictures/Tallowin/Inbox";
        settings.watchedFolders = { "~/Desktop", "~/Pictures/Tallowin/Inbox" };
    });
    AppDelegate delegate(world.services());

    delegate.launch();
    deliverQueued();

    const QString expanded = QDir::homePath() + "/Pictures/Tallowin/Inbox";
    // The tilde entry stays where it was and does not count as the expanded path, so the list
    // grows from two entries to three. What the engine finds first is then a full path.
    EXPECT_EQ(world.settings.watchedFolders(), (QStringList{ expanded, "~/Desktop", "~/Pictures/Tallowin/Inbox" }));
    EXPECT_TRUE(QFileInfo(expanded).isDir());
}

TEST(AppDelegateLaunch, leavesTheWatchedFoldersUnsavedWhenTheFolderIsListedAnywhere)
{
    DelegateWorld world;
    world.settings.update([&world](AppSettings &settings) {
        settings.watchedFolders = { "~/Desktop", world.screenshotsFolder(), "~/Pictures/Screenshots" };
    });
    AppDelegate delegate(world.services());
    // Attached after the update above, whose own change would otherwise be counted as a save by
    // the launch.
    QSignalSpy saved(&world.settings, &SettingsStore::settingsChanged);

    delegate.launch();
    deliverQueued();

    // The full path is already listed, at index 1. The launch neither moves it to the front nor
    // saves the settings again.
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(world.settings.watchedFolders().at(1), world.screenshotsFolder());
}

// Four settings that give no usable folder: empty, a relative path, another user's home, and a
// path that is an ordinary file. In each case the launch skips the folder step and still starts
// the engine.
TEST(AppDelegateLaunch, aSettingNamingNoFolderMakesNothingAndChangesNothing)
{
    for (const QString &location : { QString(), QStringLiteral("Pictures/Inbox"), QStringLiteral("~user/Inbox"),
             QStringLiteral("a file") }) {
        DelegateWorld world;
        const QString file = world.folder.write("a file", "not a folder");
        world.settings.update([&](AppSettings &settings) {
            // "a file" in the list is a marker, replaced by the real path, which is known once
            // this round's world has written the file.
            settings.screenshotLocation = location == "a file" ? file : location;
        });
        // With agreement given and the tool saving elsewhere, a usable folder would be passed on
        // to the tool. That no call is made is therefore due to the location alone.
        world.defaults->setBoolean(AppDelegate::locationAgreedKey, true);
        world.location.folder = "/elsewhere";
        const QStringList before = world.settings.watchedFolders();
        QSignalSpy saved(&world.settings, &SettingsStore::settingsChanged);
        AppDelegate delegate(world.services());

        delegate.launch();
        deliverQueued();

        EXPECT_EQ(saved.count(), 0) << location.toStdString();
        EXPECT_EQ(world.settings.watchedFolders(), before) << location.toStdString();
        EXPECT_TRUE(world.location.setCalls.isEmpty()) << location.toStdString();
        // A relative path must not be resolved against the current directory, where it would
        // create a folder nobody asked for.
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("Pictures/Inbox")));
        EXPECT_EQ(world.calls.count("initializeEngine"), 1) << "the launch goes on";
    }
}

// One combination of the person's agreement, the tool's support and where the tool saves now, with
// whether the launch should change it. No current folder means that the tool's setting is unknown.
struct LocationCase
{
    const char *name;
    bool agreed;
    bool supported;
    std::optional<QString> current; // "<folder>" stands for the screenshots folder
    bool expectSet;
};

// The tool is changed when the person agreed, the tool can be set and its folder is a different or
// unknown one. Spellings that differ by a slash at either end name the same folder and must cause
// no call.
TEST(AppDelegateLaunch, pointsTheDesktopToolAtTheFolderOnlyWithAgreementAndWhenItSavesElsewhere)
{
    const LocationCase cases[] = {
        { "not agreed", false, true, QStringLiteral("/elsewhere"), false },
        { "unsupported", true, false, QStringLiteral("/elsewhere"), false },
        { "another folder", true, true, QStringLiteral("/elsewhere"), true },
        { "unknown folder", true, true, std::nullopt, true },
        { "the same folder", true, true, QStringLiteral("<folder>"), false },
        { "with a trailing slash", true, true, QStringLiteral("<folder>/"), false },
        { "without the leading slash", true, true, QStringLiteral("<folder-no-slash>"), false },
    };
    for (const LocationCase &example : cases) {
        DelegateWorld world;
        world.defaults->setBoolean(AppDelegate::locationAgreedKey, example.agreed);
        world.location.supported = example.supported;
        if (example.current) {
            // The markers are filled in per world, because its folder is not known when the table
            // is written. For a folder "/home/a/Shots" they give "/home/a/Shots", "/home/a/Shots/"
            // and "home/a/Shots".
            QString current = *example.current;
            current.replace("<folder>", world.screenshotsFolder());
            current.replace("<folder-no-slash>", world.screenshotsFolder().mid(1));
            world.location.folder = current;
        }
        AppDelegate delegate(world.services());
        CapturedLog log;

        delegate.launch();
        deliverQueued();

        const QStringList expected = example.expectSet ? QStringList{ world.screenshotsFolder() } : QStringList{};
        EXPECT_EQ(world.location.setCalls, expected) << example.name;
        EXPECT_EQ(log.matching("System screenshot location set to").size(), example.expectSet ? 1 : 0) << example.name;
    }

    DelegateWorld tilde;
    // Here the setting and the tool both use the tilde form, and the tool adds a trailing slash.
    // The launch has to see one folder through both differences.
    tilde.settings.update([](AppSettings &settings) { settings.screenshotLocation = "~/Pictures/Tallowin/Inbox"; });
    tilde.defaults->setBoolean(AppDelegate::locationAgreedKey, true);
    tilde.location.folder = "~/Pictures/Tallowin/Inbox/";
    AppDelegate delegate(tilde.services());
    delegate.launch();
    deliverQueued();
    EXPECT_TRUE(tilde.location.setCalls.isEmpty()) << "the tool's \"~\" form names the same folder";
}

TEST(AppDelegateLaunch, showsThePreviewForARecordMadeLessThanAMinuteAgoOrInTheFuture)
{
    DelegateWorld world;
    AppDelegate delegate(world.services());
    delegate.launch();
    deliverQueued();

    // Ages count back from world.now, not the real clock, so the cases near a minute come out
    // exactly. A negative age lies ahead: -5'000 makes a record dated five seconds after now.
    const auto recordMade = [&world](qint64 millisecondsAgo, const QString &name) {
        Screenshot record;
        record.fileName = name;
        record.createdAt = world.now.addMSecs(-millisecondsAgo);
        return QVariant::fromValue(record);
    };
    // A record with a category and subcategory, one second old, to show that filed documents get a
    // preview as well as pictures.
    Screenshot document = recordMade(1000, "invoice.pdf").value<Screenshot>();
    document.category = Screenshot::Category::finance;
    document.subcategory = "invoice";

    NotificationCenter::shared().post(Notifications::screenshotProcessed, recordMade(59'000, "59 s.png"));
    // The limit itself is excluded: at 59'999 ms the preview is shown, at 60'000 ms it is not.
    NotificationCenter::shared().post(Notifications::screenshotProcessed, recordMade(59'999, "almost a minute.png"));
    NotificationCenter::shared().post(Notifications::screenshotProcessed, recordMade(60'000, "60 s.png"));
    NotificationCenter::shared().post(Notifications::screenshotProcessed, recordMade(-5'000, "future.png"));
    NotificationCenter::shared().post(Notifications::screenshotProcessed, QVariant::fromValue(document));
    // A post without a record and one carrying a plain string must both be ignored. Either would
    // otherwise add an empty name to the list below.
    NotificationCenter::shared().post(Notifications::screenshotProcessed);
    NotificationCenter::shared().post(Notifications::screenshotProcessed, QStringLiteral("not a record"));
    deliverQueued();

    QStringList shown;
    for (const Screenshot &record : world.previews)
        shown.append(record.fileName);
    EXPECT_EQ(shown, (QStringList{ "59 s.png", "almost a minute.png", "future.png", "invoice.pdf" }));
}

TEST(AppDelegateLaunch, tellsThePersonWhenTheFilingSystemDidNotRead)
{
    const struct {
        const char *name;
        // Where the unreadable file was put, sent as the notification's value. When it is empty
        // the file could not be moved, and the message leaves out its last sentence.
        QString aside;
        QString told;
    } cases[] = {
        { "kept aside", "/home/a/.local/share/Tallowin/filing-profile.json.unreadable-1",
            "Tallowin could not read how you file | New documents go to the standard folders until Tallowin has "
            "learned how you file again. The unreadable file is kept as "
            "/home/a/.local/share/Tallowin/filing-profile.json.unreadable-1." },
        { "not moved", {},
            "Tallowin could not read how you file | New documents go to the standard folders until Tallowin has "
            "learned how you file again." },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        DelegateWorld world;
        AppDelegate delegate(world.services());
        delegate.launch();
        deliverQueued();

        NotificationCenter::shared().post(Notifications::filingProfileUnreadable, testCase.aside);
        deliverQueued();

        // The recorded notification joins title and body with " | ". Comparing the whole list also
        // shows that the person is told once.
        EXPECT_EQ(world.notifications, QStringList{ testCase.told });
    }
}

// Covers no display, no consent, and both present. The first two must log one line with their own
// reason; the last must log nothing on the subject.
TEST(AppDelegateLaunch, saysOnceWhySourceContextIsNotRead)
{
    struct Case
    {
        bool display;
        bool consent;
        const char *expected; // nullptr: no line
    };
    const Case cases[] = {
        { false, true, "Source context is not available: no X display" },
        { true, false, "Source context is not available: capture is off on the Capture page" },
        { true, true, nullptr },
    };
    for (const Case &example : cases) {
        DelegateWorld world;
        world.defaults->setBoolean(CaptureService::consentKey, example.consent);
        AppDelegate::Services services = world.services();
        // Replaces the display check, so the result does not depend on the machine that runs the
        // test.
        services.hasXDisplay = [&example] { return example.display; };
        AppDelegate delegate(std::move(services));
        CapturedLog log;

        delegate.launch();

        // Read without delivering the queue, so the line has to be written during launch() itself.
        const QStringList lines = log.matching("Source context");
        if (example.expected)
            EXPECT_EQ(lines, QStringList{ QStringLiteral("com.halvern.app.AppDelegate: ") + example.expected });
        else
            EXPECT_TRUE(lines.isEmpty());
    }
}

TEST(AppDelegateLaunch, terminatingShutsTheCoreDownExactlyOnce)
{
    DelegateWorld world;
    AppDelegate delegate(world.services());
    delegate.launch();
    deliverQueued();
    // Begins after the launch, so it holds what the two terminate() calls write. The second call
    // must add neither a log line nor another shut-down.
    CapturedLog log;

    delegate.terminate();
    delegate.terminate();

    EXPECT_EQ(world.calls.count("shutdownEngine"), 1);
    EXPECT_EQ(log.matching("Tallowin terminating").size(), 1);
}

// The core's shut-down compacts the library on the UI thread: the windows are gone from the
// screen first, their frames kept.
TEST(AppDelegateLaunch, terminatingHidesTheWindowsBeforeTheCoreShutsDown)
{
    DelegateWorld world;
    AppDelegate::Services services = world.services();
    QStringList visibleAtShutdown;
    // The shut-down function needs the delegate, yet it must exist before the delegate is built
    // from the services. The pointer is filled in right after construction and read when
    // terminate() runs.
    AppDelegate *running = nullptr;
    services.shutdownEngine = [&] {
        for (const QString &name : {AppDelegate::filesWindow, AppDelegate::settingsWindow}) {
            // Looks at the windows at the very moment the core shuts down; checking after
            // terminate() would not show which came first.
            if (QWidget *window = running->window(name); window && window->isVisible())
                visibleAtShutdown.append(name);
        }
    };
    AppDelegate delegate(std::move(services));
    running = &delegate;
    delegate.openFiles();
    delegate.openSettings();
    QWidget *files = delegate.window(AppDelegate::filesWindow);
    const QRect moved(QPoint(50, 40), QSize(900, 560));
    files->setGeometry(moved);
    // Lets the move and resize reach the window before terminating, so that the frame kept is the
    // new one.
    QCoreApplication::processEvents();

    delegate.terminate();

    EXPECT_EQ(visibleAtShutdown, QStringList());
    // A second delegate over the same world stands in for the next start. It must open the window
    // at the moved frame, which shows that hiding the windows did not lose it.
    AppDelegate restarted(world.services());
    restarted.openFiles();
    EXPECT_EQ(restarted.window(AppDelegate::filesWindow)->geometry(), moved);
}

}
