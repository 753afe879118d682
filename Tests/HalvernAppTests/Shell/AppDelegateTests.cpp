#include "HalvernApp/Shell/AppDelegate.h"

#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernApp/Shell/AppCommands.h"
#include "HalvernApp/Shell/AppLink.h"
#include "HalvernApp/Shell/AppNotifications.h"
#include "HalvernApp/Views/Settings/SettingsView.h"
#include "HalvernCore/Support/Errors.h"
#include "HalvernApp/Documents/FilesNav.h"

#include "CapturedLog.h"
#include "DelegateWorld.h"
#include "QtPrinters.h"

#include <QAction>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What one link did: the windows made, the services called and the posts made.
struct Outcome
{
    // Ids in the fixed order files, settings, welcome that openIn asks for them, not the order in
    // which they were opened.
    QStringList windows;
    QStringList calls;
    QStringList posts; // "name" or "name: object"
    // The place still waiting in FilesNav::pending after the links were opened, or nullopt when
    // none was left there.
    std::optional<QString> pendingPlace;

    // Compares all four members, so an unexpected extra window, call or post fails a case just as
    // a missing one does.
    bool operator==(const Outcome &) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Outcome. Without it a failed comparison would not show the fields in readable form.
void PrintTo(const Outcome &outcome, std::ostream *stream)
{
    *stream << "windows [" << outcome.windows.join(", ").toStdString() << "] calls ["
            << outcome.calls.join(", ").toStdString() << "] posts [" << outcome.posts.join(", ").toStdString()
            << "] pending " << outcome.pendingPlace.value_or("none").toStdString();
}

// Turns the recorded emissions into text, in the order they were posted. Argument 0 is the name
// and argument 1 the object: a post with the object "sorting" becomes "halvernShowSettingsPage:
// sorting", and one whose object is an invalid QVariant becomes the bare name.
QStringList postsOf(const QSignalSpy &spy)
{
    QStringList posts;
    for (const QList<QVariant> &post : spy) {
        const QVariant object = post.at(1);
        posts.append(object.isValid() ? post.at(0).toString() + ": " + object.toString() : post.at(0).toString());
    }
    return posts;
}

// Opens the links on a fresh world and delegate, so no window from an earlier case can change how
// the next link is handled. It runs no event loop of its own before reading the results, so the
// outcome describes what open() did by the time it returned.
Outcome openIn(const QStringList &links)
{
    // The pending place is shared by the whole program; a value left by an earlier test would
    // otherwise show up in this outcome.
    FilesNav::pending.reset();
    DelegateWorld world;
    AppDelegate delegate(world.services());
    // Made after the delegate, so anything posted during its construction is not counted as the
    // link's doing.
    QSignalSpy posted(&NotificationCenter::shared(), &NotificationCenter::posted);

    delegate.open(links);

    Outcome outcome;
    for (const QString &id : { AppDelegate::filesWindow, AppDelegate::settingsWindow, AppDelegate::welcomeWindow }) {
        // A null window means that this id was not made, so existence is what counts here, not
        // whether the window is on screen.
        if (delegate.window(id))
            outcome.windows.append(id);
    }
    outcome.calls = world.calls;
    outcome.posts = postsOf(posted);
    outcome.pendingPlace = FilesNav::pending;
    // Cleared again after the copy, so the place does not leak into whichever test runs next.
    FilesNav::pending.reset();
    return outcome;
}

// The place name expected in two roles: as the value of FilesNav::pending and as the object of the
// tallowinShowPlace post.
const QString screenshots = QStringLiteral("screenshots");

struct HostCase
{
    const char *link; // after "<scheme>://"
    Outcome expected;
};

// Runs the whole table under each entry of AppLink::schemes. Hosts are matched by exact case, and
// an unmatched one falls back to the screenshots: "Files" and "" both end there, and so does
// "elsewhere/files", whose path is not looked at. For settings, the query and fragment are
// dropped, so "settings/capture?token=abc#x" posts just "capture", while an unknown page still
// opens the window but posts nothing.
TEST(AppDelegateLinks, actsOnEachHostAlikeUnderAllThreeSchemes)
{
    // The files window does not exist yet in these cases, so the place travels through
    // FilesNav::pending and no tallowinShowPlace post is expected. The inbox row adds its own post
    // to that.
    const Outcome screenshotsPlace{ { "files" }, {}, {}, screenshots };
    const HostCase cases[] = {
        { "library", screenshotsPlace },
        { "main", screenshotsPlace },
        { "inbox", { { "files" }, {}, { "halvernShowInbox" }, screenshots } },
        { "files", { { "files" }, {}, {}, std::nullopt } },
        { "welcome", { { "welcome" }, {}, {}, std::nullopt } },
        { "capture", { {}, { "captureInteractively" }, {}, std::nullopt } },
        { "menu", { {}, { "showMenuPanel" }, {}, std::nullopt } },
        { "settings", { { "settings" }, {}, {}, std::nullopt } },
        { "settings/", { { "settings" }, {}, {}, std::nullopt } },
        { "settings/sorting", { { "settings" }, {}, { "halvernShowSettingsPage: sorting" }, std::nullopt } },
        { "settings/capture?token=abc#x", { { "settings" }, {}, { "halvernShowSettingsPage: capture" }, std::nullopt } },
        { "settings/bogus", { { "settings" }, {}, {}, std::nullopt } },
        { "", screenshotsPlace },
        { "Files", screenshotsPlace },
        { "elsewhere/files", screenshotsPlace },
    };
    for (const QString &scheme : AppLink::schemes) {
        for (const HostCase &host : cases) {
            const QString link = scheme + "://" + QString::fromUtf8(host.link);
            EXPECT_EQ(openIn({ link }), host.expected) << link.toStdString();
        }
    }
}

TEST(AppDelegateLinks, ignoresOtherSchemesAndGoesOnWithTheNextLink)
{
    const Outcome nothing;
    for (const char *link : { "Tallowin://files", "HALVERN://files", "https://example.com/files", "x-other://a",
             "files", "not a link at all" })
        EXPECT_EQ(openIn({ QString::fromUtf8(link) }), nothing) << link;

    // A foreign link is skipped rather than ending the list: the second link still reaches
    // showMenuPanel.
    EXPECT_EQ(openIn({ "https://example.com", "tallowin://menu" }), (Outcome{ {}, { "showMenuPanel" }, {}, {} }));
}

// Links can carry tokens, so the path, query and fragment must stay out of the log. Two links go
// in and one "Opening link" line comes out, since the https link is not logged that way. Searching
// for "abc" covers the query of both links, and "capture" covers the settings path.
TEST(AppDelegateLinks, logsOnlyTheSchemeAndHostOfALink)
{
    DelegateWorld world;
    AppDelegate delegate(world.services());
    CapturedLog log;

    delegate.open({ "tallowin://settings/capture?token=abc#x", "https://secret.example/?token=abc" });

    const QStringList lines = log.matching("Opening link");
    EXPECT_EQ(lines, QStringList{ "com.halvern.app.AppDelegate: Opening link tallowin://settings" });
    EXPECT_TRUE(log.matching("abc").isEmpty());
    EXPECT_TRUE(log.matching("capture").isEmpty());
}

TEST(AppDelegateLinks, aSettingsPageLinkMakesTheWindowAtGeneralThenShowsThePage)
{
    DelegateWorld world;
    AppDelegate::Services services = world.services();
    QList<SettingsPage> madeAt;
    // The factory captures world and madeAt by reference; both are declared before the delegate
    // and so outlive it. The view is built at the general page and recorded at once, so a later
    // change to sorting must have reached it after it was made.
    services.makeSettingsView = [&world, &madeAt] {
        auto *view = new SettingsView(SettingsPage::general, world.settings,
            [](SettingsPage page) { return taggedView(toRaw(page)); });
        madeAt.append(view->page());
        return view;
    };
    AppDelegate delegate(std::move(services));

    delegate.open({ "tallowin://settings/sorting" });
    deliverQueued();

    EXPECT_EQ(madeAt, QList<SettingsPage>{ SettingsPage::general });
    // The view that the factory returned is itself the window, with no wrapper around it, which is
    // why this cast works.
    auto *view = qobject_cast<SettingsView *>(delegate.window(AppDelegate::settingsWindow));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->page(), SettingsPage::sorting);

    delegate.open({ "tallowin://settings/nonsense" });
    deliverQueued();
    EXPECT_EQ(view->page(), SettingsPage::sorting) << "an unknown page changes nothing";
    EXPECT_EQ(madeAt.size(), 1);
}

// The place takes one of two routes. With no window yet it waits in FilesNav::pending and nothing
// is posted; with a window already made it goes out as a post and pending stays empty, so no stale
// place is left for later.
TEST(AppDelegateWindows, screenshotsTwiceGoesThroughThePendingPlaceThenThroughThePost)
{
    FilesNav::pending.reset();
    DelegateWorld world;
    AppDelegate delegate(world.services());
    QSignalSpy posted(&NotificationCenter::shared(), &NotificationCenter::posted);

    delegate.openMainWindow();
    EXPECT_EQ(FilesNav::pending, screenshots);
    EXPECT_TRUE(posted.isEmpty());
    QWidget *files = delegate.window(AppDelegate::filesWindow);
    // The window takes the place when it comes on screen; then the person goes elsewhere.
    FilesNav::pending.reset();

    delegate.openMainWindow();
    EXPECT_FALSE(FilesNav::pending.has_value());
    EXPECT_EQ(postsOf(posted), QStringList{ "tallowinShowPlace: screenshots" });
    EXPECT_EQ(delegate.window(AppDelegate::filesWindow), files);
}

// Three calls give two posts: the first makes the window and needs none, then the spy collects one
// for the screenshots and one for the files, in call order.
TEST(AppDelegateWindows, filesAsksAnOpenWindowForItsDocumentsAndScreenshotsForItsScreenshots)
{
    FilesNav::pending.reset();
    DelegateWorld world;
    AppDelegate delegate(world.services());
    QSignalSpy posted(&NotificationCenter::shared(), &NotificationCenter::posted);

    delegate.openFiles();
    EXPECT_TRUE(posted.isEmpty()) << "a new window opens at its documents";
    delegate.openMainWindow();
    delegate.openFiles();

    EXPECT_EQ(postsOf(posted), (QStringList{ "tallowinShowPlace: screenshots", "tallowinShowPlace: files" }));
}

TEST(AppDelegateWindows, aClosedWindowComesBackAsTheSameWidget)
{
    DelegateWorld world;
    int made = 0;
    AppDelegate::Services services = world.services();
    services.makeDocumentsView = [&made] {
        ++made;
        return taggedView("documents");
    };
    AppDelegate delegate(std::move(services));

    delegate.openFiles();
    // A QPointer turns null when its widget is deleted, so the check after close() tells a hidden
    // window from a destroyed one.
    QPointer<QWidget> files = delegate.window(AppDelegate::filesWindow);
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->isVisible());
    EXPECT_EQ(files->windowTitle(), "Tallowin");
    EXPECT_EQ(files->minimumSize(), QSize(820, 480));
    files->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(files) << "closing only hides";

    delegate.openFiles();
    EXPECT_EQ(delegate.window(AppDelegate::filesWindow), files.data());
    EXPECT_TRUE(files->isVisible());
    EXPECT_EQ(made, 1);
}

// Opening the documents window again undoes its minimised state, while the welcome window stays
// minimised. Qt still reports a minimised window as visible, so the last check shows that the
// welcome was not hidden either.
TEST(AppDelegateWindows, restoresAMinimisedDocumentsWindowButOnlyRaisesAMinimisedWelcome)
{
    DelegateWorld world;
    AppDelegate delegate(world.services());
    delegate.openFiles();
    delegate.openWelcome();
    QWidget *files = delegate.window(AppDelegate::filesWindow);
    QWidget *welcome = delegate.window(AppDelegate::welcomeWindow);
    files->showMinimized();
    welcome->showMinimized();
    ASSERT_TRUE(files->isMinimized());
    ASSERT_TRUE(welcome->isMinimized());

    delegate.openFiles();
    delegate.openWelcome();

    EXPECT_FALSE(files->isMinimized());
    EXPECT_TRUE(welcome->isMinimized());
    EXPECT_TRUE(welcome->isVisible());
}

TEST(AppDelegateWindows, theWelcomeWindowHasACloseButtonOnlyAndAFixedSize)
{
    DelegateWorld world;
    AppDelegate delegate(world.services());

    delegate.openWelcome();

    QWidget *welcome = delegate.window(AppDelegate::welcomeWindow);
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->windowTitle(), "Welcome to Tallowin");
    EXPECT_EQ(welcome->size(), QSize(600, 560));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(welcome->minimumSize(), welcome->maximumSize());
    const Qt::WindowFlags flags = welcome->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// Ends one delegate and starts another on the same world, as a restart would. The documents window
// is closed before the end and the settings window is left open, so both ways of leaving a window
// must keep its frame.
TEST(AppDelegateWindows, framesReturnAfterARestartAndAreCentredOnTheFirstRun)
{
    DelegateWorld world;
    QRect firstFrame;
    // Differs from the default 1080 by 680, so a restored frame cannot be mistaken for a fresh
    // one, and stays above the 820 by 480 minimum, so it is not enlarged.
    const QRect moved(QPoint(40, 30), QSize(900, 560));
    {
        AppDelegate delegate(world.services());
        delegate.openFiles();
        delegate.openSettings();
        QWidget *files = delegate.window(AppDelegate::filesWindow);
        QWidget *settings = delegate.window(AppDelegate::settingsWindow);
        const QPoint screenCentre = files->screen()->availableGeometry().center();
        EXPECT_EQ(files->size(), QSize(1080, 680));
        // manhattanLength adds the horizontal and vertical offsets: 3 across and 5 down makes 8
        // and passes, 4 and 5 makes 9 and fails.
        EXPECT_LE((files->geometry().center() - screenCentre).manhattanLength(), 8) << "centred, give or take the frame";
        EXPECT_EQ(settings->size(), QSize(720, 580));
        EXPECT_LE((settings->geometry().center() - screenCentre).manhattanLength(), 8) << "centred, give or take the frame";

        files->setGeometry(moved);
        QCoreApplication::processEvents();
        files->close();
        // Read while the first delegate still lives; the window is not to be touched after this
        // block ends.
        firstFrame = settings->geometry();
    }
    // The settings window was still open when the app ended.

    AppDelegate restarted(world.services());
    restarted.openFiles();
    restarted.openSettings();
    EXPECT_EQ(restarted.window(AppDelegate::filesWindow)->geometry(), moved);
    EXPECT_EQ(restarted.window(AppDelegate::settingsWindow)->geometry(), firstFrame);
}

TEST(AppDelegateWindows, everyWindowCarriesTheMenuCommands)
{
    DelegateWorld world;
    AppDelegate delegate(world.services());
    delegate.openSettings();
    delegate.openWelcome();

    for (const QString &id : { AppDelegate::settingsWindow, AppDelegate::welcomeWindow }) {
        QMap<QString, QAction *> actions;
        for (QAction *action : delegate.window(id)->actions())
            actions.insert(action->text(), action);
        // The map is keyed by title and merges equal ones, so a size of six means six different
        // titles.
        ASSERT_EQ(actions.size(), 6) << id.toStdString();
        const QList<QAction *> all = delegate.window(id)->actions();
        EXPECT_TRUE(std::any_of(all.cbegin(), all.cend(), [](const QAction *action) {
            return action->text() == AppCommands::closeTitle && action->shortcut() == QKeySequence("Ctrl+W");
        }));
        EXPECT_EQ(actions.value(AppCommands::settingsTitle)->shortcut(), QKeySequence("Ctrl+,"));
        EXPECT_EQ(actions.value(AppCommands::filesTitle)->shortcut(), QKeySequence("Ctrl+Shift+F"));
        EXPECT_EQ(actions.value(AppCommands::screenshotsTitle)->shortcut(), QKeySequence("Ctrl+Shift+L"));
        EXPECT_EQ(actions.value(AppCommands::quitTitle)->shortcut(), QKeySequence("Ctrl+Q"));
        EXPECT_FALSE(actions.value(AppCommands::checkForUpdatesTitle)->isEnabled()) << "no update controller";
    }
    // The three bytes are the UTF-8 form of the single ellipsis character, not three full stops.
    EXPECT_EQ(AppCommands::settingsTitle, QString::fromUtf8("Settings\xE2\x80\xA6"));

    // Cleared first, so the place found below can only come from the action triggered on the
    // welcome window.
    FilesNav::pending.reset();
    for (QAction *action : delegate.window(AppDelegate::welcomeWindow)->actions()) {
        if (action->text() == AppCommands::screenshotsTitle)
            action->trigger();
    }
    EXPECT_TRUE(delegate.window(AppDelegate::filesWindow));
    EXPECT_EQ(FilesNav::pending, screenshots);
    FilesNav::pending.reset();
}

// What counts is being on screen, not existing: once the settings window is closed, reopen() makes
// the documents window and leaves the settings hidden.
TEST(AppDelegateWindows, aLaunchWithoutALinkOpensTheDocumentsWindowOnlyWhenNoneIsOnScreen)
{
    DelegateWorld world;
    AppDelegate delegate(world.services());
    delegate.openSettings();
    QWidget *settings = delegate.window(AppDelegate::settingsWindow);

    delegate.reopen();
    EXPECT_FALSE(delegate.window(AppDelegate::filesWindow)) << "the settings window is on screen";

    settings->close();
    delegate.reopen();
    ASSERT_TRUE(delegate.window(AppDelegate::filesWindow));
    EXPECT_TRUE(delegate.window(AppDelegate::filesWindow)->isVisible());
    EXPECT_FALSE(settings->isVisible());
}

TEST(AppDelegateActions, processExistingLogsAndNotifiesTheCount)
{
    DelegateWorld world;
    world.processExisting = []() -> QCoro::Task<int> { co_return 3; };
    AppDelegate delegate(world.services());
    CapturedLog log;

    delegate.processExisting();
    deliverQueued();

    EXPECT_EQ(log.matching("Processed 3 existing screenshots").size(), 1);
    EXPECT_EQ(world.notifications, QStringList{ "Tallowin | Processed 3 existing screenshots" });
}

TEST(AppDelegateActions, aFailingProcessExistingLogsAndShowsOneAlertAfterTheCallReturned)
{
    DelegateWorld world;
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // error is therefore kept in the task and surfaces when that is awaited, instead of being
    // thrown straight out of the call.
    world.processExisting = []() -> QCoro::Task<int> {
        throw HalvernError(QStringLiteral("The library is locked"));
        co_return 0;
    };
    AppDelegate delegate(world.services());
    CapturedLog log;

    delegate.processExisting();
    // Searches the top-level widgets afresh on each call, so the same helper shows that there is
    // no alert before the queue is delivered and exactly one after it.
    const auto alerts = [] {
        QList<QMessageBox *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                found.append(box);
        }
        return found;
    };
    EXPECT_TRUE(alerts().isEmpty()) << "the alert waits for the caller to return";
    deliverQueued();

    EXPECT_EQ(log.matching("Failed to process existing: The library is locked").size(), 1);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts().front()->text(), "The library is locked");
    EXPECT_EQ(alerts().front()->icon(), QMessageBox::Warning);
    EXPECT_EQ(alerts().front()->standardButtons(), QMessageBox::Ok);
    EXPECT_TRUE(world.notifications.isEmpty());
    // An alert left open would remain among the program's top-level widgets and could be found by
    // a later search.
    closeAlerts();
}

TEST(AppDelegateActions, toggleOrganizationFlipsTheSettingAndSaysWhich)
{
    DelegateWorld world;
    AppDelegate delegate(world.services());
    // The order of the expected messages depends on starting enabled: the first toggle then
    // disables and the second enables. The total of two rules out any further line with that word.
    ASSERT_TRUE(world.settings.organizeEnabled());
    CapturedLog log;

    delegate.toggleOrganization();
    EXPECT_FALSE(world.settings.organizeEnabled());
    delegate.toggleOrganization();
    EXPECT_TRUE(world.settings.organizeEnabled());

    EXPECT_EQ(log.matching("Organization").size(), 2);
    EXPECT_EQ(log.matching("Organization disabled").size(), 1);
    EXPECT_EQ(log.matching("Organization enabled").size(), 1);
}

TEST(AppDelegateActions, redactLastScreenshotNamesTheNewestRecordOnlyWhenItHasRedactions)
{
    for (const bool redacted : { true, false }) {
        DelegateWorld world;
        // The flag is captured by value, but captures live in the closure and not in the
        // coroutine's frame, so the closure must last as long as the body still reads them.
        world.newestScreenshot = [redacted]() -> QCoro::Task<std::optional<Screenshot>> {
            Screenshot newest;
            newest.fileName = "Bank statement.png";
            newest.hasRedactions = redacted;
            co_return newest;
        };
        AppDelegate delegate(world.services());
        CapturedLog log;

        delegate.redactLastScreenshot();
        deliverQueued();

        EXPECT_EQ(log.matching("Redact last screenshot: Bank statement.png").size(), redacted ? 1 : 0);
    }

    // The failing lookup is expected to end as a log line; as above, the co_return keeps the throw
    // inside the task.
    DelegateWorld failing;
    failing.newestScreenshot = []() -> QCoro::Task<std::optional<Screenshot>> {
        throw HalvernError(QStringLiteral("disk I/O error"));
        co_return std::nullopt;
    };
    AppDelegate delegate(failing.services());
    CapturedLog log;
    delegate.redactLastScreenshot();
    deliverQueued();
    EXPECT_EQ(log.matching("Failed to get last screenshot: disk I/O error").size(), 1);
}

}

// A visible welcome is not enough here: the alert must remain both the active modal widget and the
// active window, since a modal alert blocks input to the window behind it.
TEST(AppDelegateWindows, aWelcomeThatOpensBehindAModalAlertLeavesTheAlertInFront)
{
    DelegateWorld world;
    AppDelegate delegate(world.services());
    std::unique_ptr<QWidget> alert(AppDelegate::makeStartFailureAlert("why", "/data/Tallowin"));
    // The unique_ptr owns the alert, so Qt must not delete it as well when it closes.
    alert->setAttribute(Qt::WA_DeleteOnClose, false);
    alert->show();
    // Lets the alert come up and become active before the welcome opens, so there is a front
    // position to lose.
    QApplication::processEvents();

    delegate.openWelcome();
    QApplication::processEvents();

    QWidget *welcome = delegate.window(AppDelegate::welcomeWindow);
    ASSERT_TRUE(welcome && welcome->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), alert.get());
    EXPECT_EQ(QApplication::activeWindow(), alert.get()) << "the welcome, which the alert blocks, took the front";
}
