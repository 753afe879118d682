// Every key the app shows beside a command does that command, in each window of the app:
// the tray panel, and the documents, settings and welcome windows. The hints are read from
// the panel's rows as drawn, parsed back into keys and pressed.

#include "HalvernApp/Shell/AppCommands.h"

#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernApp/Shell/AppDelegate.h"
#include "HalvernApp/Shell/HalvernApp.h"
#include "HalvernApp/Shell/AppNotifications.h"
#include "HalvernApp/Views/MenuBar/MenuBarManager.h"
#include "HalvernApp/Views/MenuBar/MenuBarPopover.h"
#include "HalvernApp/Views/MenuBar/MenuBarView.h"
#include "HalvernApp/Views/MenuRow.h"
#include "HalvernApp/Documents/FilesNav.h"

#include "FactsRowBuilder.h"
#include "HalvernCore/Models/SettingsStore.h"
#include "HalvernApp/Views/PrimaryMenuButton.h"
#include "HalvernApp/Views/Settings/SettingsView.h"
#include "ViewWorld.h"

#include "DelegateWorld.h"
#include "FakePanelServices.h"
#include "QtPrinters.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A delegate over recorded services, and the real tray panel whose rows act on it.
struct CommandWorld
{
    // The order of these members matters: the delegate takes its services from delegateWorld, and
    // the manager's rows act on the delegate. Members are destroyed in reverse, so the manager and
    // its panel go before the delegate they point to.
    DelegateWorld delegateWorld;
    AppDelegate delegate{delegateWorld.services()};
    PanelWorld panelWorld;
    // Runs whenever the manager asks for its services, so it reads panelWorld and the delegate
    // through this. Just the actions are swapped: the rest stays recorded, while a row or key
    // reaches the real AppDelegate.
    MenuBarManager manager{[this] {
        MenuBarPanelModel::Services services = panelWorld.services();
        services.actions = [this]() -> AppActions * { return &delegate; };
        return services;
    }};

    CommandWorld()
    {
        // FilesNav::pending is shared by the whole process. It is cleared before the panel is set
        // up and again on destruction, because a "screenshots" left by one case would make the
        // next case's Screenshots check pass without a key press.
        FilesNav::pending.reset();
        manager.setup();
    }
    ~CommandWorld() { FilesNav::pending.reset(); }

    // The hints the panel's rows show, by row title.
    QHash<QString, QString> hints() const
    {
        // Keyed by title, so two rows with the same title would count as one, the later replacing
        // the earlier. Rows without a shortcut are left out.
        QHash<QString, QString> found;
        for (const MenuRow *row : manager.panel()->findChildren<MenuRow *>()) {
            if (row->shortcut())
                found.insert(row->title(), *row->shortcut());
        }
        return found;
    }

    // Opens the window and gives it the keyboard.
    QWidget *focus(const QString &window)
    {
        // Stays null for a name that matches no branch, and for a window the delegate did not
        // open. Callers assert on the result, so a misspelt name fails the test instead of sending
        // keys nowhere.
        QWidget *opened = nullptr;
        if (window == "tray panel") {
            manager.showPopover();
            opened = manager.popover();
        } else if (window == "documents") {
            delegate.openFiles();
            opened = delegate.window(AppDelegate::filesWindow);
        } else if (window == "settings") {
            delegate.openSettings();
            opened = delegate.window(AppDelegate::settingsWindow);
        } else if (window == "welcome") {
            delegate.openWelcome();
            opened = delegate.window(AppDelegate::welcomeWindow);
        }
        if (!opened)
            return nullptr;
        opened->activateWindow();
        // Qt matches window shortcuts against the active window, so a key sent before activation
        // could be lost. When the wait times out the caller gets null.
        if (!QTest::qWaitForWindowActive(opened))
            return nullptr;
        return opened;
    }
};

// Each name must be one that CommandWorld::focus() knows, spelled the same. The tests also compare
// against "tray panel" for the check that belongs to the panel alone.
const char *const windows[] = {"tray panel", "documents", "settings", "welcome"};

// Accepts null, since the delegate has no window to give until it is first opened and the waiting
// checks ask again and again before that.
bool onScreen(const QWidget *window)
{
    return window && window->isVisible();
}

// One command of the panel: the row that shows it, the key it must show, and how to tell that the
// press worked. The row and the keys are checked by the first test, the done function by the
// second.
struct Hint
{
    QString row;
    QString keys; // as the row shows them
    // Whether the command has been done, given the place posts made since the press.
    std::function<bool(CommandWorld &, const QSignalSpy &)> done;
};

// The commands whose effect can be seen in a window. Quit is not among them, because its effect is
// the end of the event loop, so it has a test of its own. The list is built on the first call and
// handed out by reference, which the loops below may keep.
const QList<Hint> &expectedHints()
{
    static const QList<Hint> hints{
        {"Files", "Ctrl+Shift+F",
         [](CommandWorld &world, const QSignalSpy &) {
             return onScreen(world.delegate.window(AppDelegate::filesWindow));
         }},
        {"Screenshots", "Ctrl+Shift+L",
         [](CommandWorld &world, const QSignalSpy &posts) {
             // The place can reach the documents window in two ways: left in FilesNav::pending for
             // a window yet to read it, or posted as showPlace with "screenshots" as its value.
             // Either one counts, but the window must be visible as well.
             bool placed = FilesNav::pending == "screenshots";
             for (const QList<QVariant> &post : posts)
                 placed |= post.at(0).toString() == Notifications::showPlace && post.at(1).toString() == "screenshots";
             return placed && onScreen(world.delegate.window(AppDelegate::filesWindow));
         }},
        {QString::fromUtf8("Settings\u2026"), "Ctrl+,",
         [](CommandWorld &world, const QSignalSpy &) {
             return onScreen(world.delegate.window(AppDelegate::settingsWindow));
         }},
    };
    return hints;
}

const QString quitRow = QStringLiteral("Quit Tallowin");

// Both sides become lines such as "Files: Ctrl+Shift+F" and are compared as whole lists. A new
// hint in the panel therefore fails here until it is added to expectedHints(), and a lost or
// changed one fails too.
TEST(AppCommands, thePanelShowsAKeyForEachCommandItNames)
{
    CommandWorld world;
    QStringList expected{quitRow + ": Ctrl+Q"};
    for (const Hint &hint : expectedHints())
        expected.append(hint.row + ": " + hint.keys);
    QStringList shown;
    const QHash<QString, QString> hints = world.hints();
    for (auto hint = hints.cbegin(); hint != hints.cend(); ++hint)
        shown.append(hint.key() + ": " + hint.value());
    // QHash gives its entries in no fixed order, so both lists are sorted before they are
    // compared.
    expected.sort();
    shown.sort();

    EXPECT_EQ(shown, expected) << "a hint this test does not press, or one the panel lost";
}

// Three commands in four windows make twelve runs, each with a world of its own, so that a window
// opened by one press cannot satisfy the check of the next.
TEST(AppCommands, eachKeyThePanelShowsOpensItsWindowFromEveryWindow)
{
    for (const Hint &hint : expectedHints()) {
        for (const char *window : windows) {
            CommandWorld world;
            // A row that is missing or shows no key gives an empty string here, which parses to an
            // empty sequence and stops at the assertion below with the row's name.
            const QString shown = world.hints().value(hint.row);
            const QKeySequence keys = QKeySequence::fromString(shown, QKeySequence::NativeText);
            ASSERT_FALSE(keys.isEmpty()) << hint.row.toStdString() << " shows \"" << shown.toStdString() << "\"";
            QWidget *focused = world.focus(QString::fromLatin1(window));
            ASSERT_TRUE(focused) << window;
            // The target window starts closed, unless it is the one the key is pressed in.
            for (const QString &id : {AppDelegate::filesWindow, AppDelegate::settingsWindow}) {
                // The window is null when it was never opened. The focused one must stay visible,
                // or the key would have no window to arrive in.
                if (QWidget *other = world.delegate.window(id); other && other != focused)
                    other->hide();
            }
            // Created after focus(), so that whatever opening the window posted is not taken for
            // the effect of the key.
            QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);

            QTest::keySequence(focused, keys);

            // A window may come up some time after the press, so the condition is polled for up to
            // two seconds while events are handled.
            EXPECT_TRUE(QTest::qWaitFor([&] { return hint.done(world, posts); }, 2000))
                << hint.row.toStdString() << " (" << shown.toStdString() << ") pressed in the " << window;
            if (QString::fromLatin1(window) == "tray panel") {
                EXPECT_FALSE(world.manager.isPopoverShown()) << hint.row.toStdString() << ": the panel closes first";
            }
        }
    }
}

// Quitting needs the application's event loop running: outside it, a quit does nothing.
bool quitsOnPress(QWidget *window, const QKeySequence &keys)
{
    // A way out when the key does nothing: after three seconds the loop ends with code 1 and the
    // test fails instead of hanging. The timer is local, so it cannot fire into the loop of a
    // later call.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    giveUp.start(3000);
    // Queued with no delay, so the press happens once exec() below is running. With the window as
    // context, it is dropped if the window is destroyed first.
    QTimer::singleShot(0, window, [window, keys] { QTest::keySequence(window, keys); });
    // A normal quit ends the loop with 0 and the timer above with 1, so the code tells the two
    // apart.
    return QCoreApplication::exec() == 0;
}

TEST(AppCommands, theQuitKeyThePanelShowsQuitsFromEveryWindow)
{
    for (const char *window : windows) {
        CommandWorld world;
        const QString shown = world.hints().value(quitRow);
        const QKeySequence keys = QKeySequence::fromString(shown, QKeySequence::NativeText);
        // The parsed hint is compared with the key itself, so a row that showed some other working
        // key would fail before anything is pressed.
        ASSERT_EQ(keys, QKeySequence(Qt::CTRL | Qt::Key_Q)) << "shows \"" << shown.toStdString() << "\"";
        QWidget *focused = world.focus(QString::fromLatin1(window));
        ASSERT_TRUE(focused) << window;

        EXPECT_TRUE(quitsOnPress(focused, keys)) << "Ctrl+Q in the " << window;
    }
}


// The entries of a primary menu as it shows them: title, a tab and the key.
QStringList shownEntries(QMenu &menu)
{
    // Sent by hand so that whatever the menu does just before opening has been done when its
    // actions are read, without a popup on the screen.
    emit menu.aboutToShow();
    QStringList entries;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            entries.append(QStringLiteral("—"));
            continue;
        }
        // An entry with a key reads "Quit Tallowin", a tab, "Ctrl+Q"; one without a key, such as
        // "About Tallowin", is the title alone. Separators were turned into a dash above, so the
        // list also shows the grouping.
        QString entry = action->text();
        if (!action->shortcut().isEmpty())
            entry += u'\t' + action->shortcut().toString(QKeySequence::NativeText);
        entries.append(entry);
    }
    return entries;
}

TEST(AppCommands, theDocumentsAndSettingsWindowsListTheAppsCommandsInTheirPrimaryMenu)
{
    DelegateWorld delegateWorld;
    AppDelegate delegate(delegateWorld.services());
    ViewWorld documents;
    SettingsStore store;
    SettingsView settings(SettingsPage::general, store, nullptr);
    const QStringList expected{QString::fromUtf8("Settings\u2026\tCtrl+,"), "—", "Undo\tCtrl+Z", "—",
                               "About Tallowin", "Quit Tallowin\tCtrl+Q"};

    // The casts give both pointers one type, which the braced list needs. The commands are
    // installed on each window in turn, and both menus must show the same entries in the same
    // order.
    for (QWidget *window : {static_cast<QWidget *>(documents.window.get()), static_cast<QWidget *>(&settings)}) {
        auto *button = window->findChild<PrimaryMenuButton *>();
        ASSERT_NE(button, nullptr) << window->windowTitle().toStdString();
        AppCommands::install(*window, delegate, false);
        EXPECT_EQ(shownEntries(*button->primaryMenu()), expected) << window->windowTitle().toStdString();
    }

    QMenu &menu = *settings.findChild<PrimaryMenuButton *>()->primaryMenu();
    // The first entry is "Settings…", as the list compared above has just shown. The window
    // checked next is the one the delegate opens, not the settings view built in this test.
    menu.actions().constFirst()->trigger();
    EXPECT_TRUE(onScreen(delegate.window(AppDelegate::settingsWindow))) << "Settings… opens the settings";
}

TEST(AppCommands, thePrimaryMenusUndoTakesBackTypingElseTheWindowsLastStep)
{
    DelegateWorld delegateWorld;
    AppDelegate delegate(delegateWorld.services());
    ViewWorld world;
    const FactsRow a = FactsRowBuilder("a.pdf");
    world.library->setRows({a});
    ASSERT_TRUE(world.show());
    AppCommands::install(*world.window, delegate, false);
    QMenu &menu = *world.window->findChild<PrimaryMenuButton *>()->primaryMenu();
    // Looks the entry up anew for each use, after telling the menu that it is about to show. Its
    // enabled state is then current, and no action pointer is kept from an earlier showing.
    const auto undoEntry = [&menu]() -> QAction * {
        emit menu.aboutToShow();
        for (QAction *action : menu.actions()) {
            if (action->text() == AppCommands::undoTitle)
                return action;
        }
        return nullptr;
    };
    // A widget gets the keyboard focus when its window is active, which the search field needs
    // further down.
    QApplication::setActiveWindow(world.window.get());
    ASSERT_NE(undoEntry(), nullptr);
    EXPECT_FALSE(undoEntry()->isEnabled()) << "nothing to undo yet";

    // The trash comes first and the typing second, so that two steps wait to be undone and the
    // order in which Undo takes them can be seen.
    world.windowModel().setSelection({a.id()});
    world.window->trashAction()->trigger();
    QLineEdit *search = world.window->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("bill"));
    ASSERT_TRUE(undoEntry()->isEnabled());
    // One Undo must clear all four letters of "bill" and leave the trashed row alone, so no undo
    // call has been recorded yet.
    undoEntry()->trigger();
    EXPECT_TRUE(search->text().isEmpty()) << "the typing goes first";
    EXPECT_TRUE(world.actions->undoCalls.isEmpty());

    // With the field empty the entry must still be enabled, now for the trash step. This second
    // Undo reaches the window's actions exactly once.
    ASSERT_TRUE(undoEntry()->isEnabled());
    undoEntry()->trigger();
    EXPECT_EQ(world.actions->undoCalls.size(), 1) << "then the window's own step";
}

}

namespace {

// The macro is a string literal that the compiler joins to "Version ", so the text is held to the
// version the build was given. The about text is HTML, so the licence name is escaped before it is
// searched for.
TEST(AppCommands, aboutShowsTheProjectsVersionAndTheLicence)
{
    HalvernApp::describeApplication();

    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(TALLOWIN_PROJECT_VERSION));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("tallowin"));
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    const QString about = AppCommands::aboutText();
    EXPECT_TRUE(about.contains(QStringLiteral("Version " TALLOWIN_PROJECT_VERSION))) << about.toStdString();
    EXPECT_FALSE(AppCommands::licenceName().isEmpty());
    EXPECT_TRUE(about.contains(AppCommands::licenceName().toHtmlEscaped())) << about.toStdString();
}

}

// Each case gets its own world, since a closed window would spoil the next one. Closing is waited
// for, up to two seconds; the case that must stay open is looked at right after the key.
TEST(AppCommands, theCloseKeyClosesEachWindowAndEscapeTheSettings)
{
    struct Case
    {
        const char *window;
        QKeySequence keys;
        bool closes;
    };
    const Case cases[] = {
        {"documents", QKeySequence(Qt::CTRL | Qt::Key_W), true},
        {"settings", QKeySequence(Qt::CTRL | Qt::Key_W), true},
        {"welcome", QKeySequence(Qt::CTRL | Qt::Key_W), true},
        {"settings", QKeySequence(Qt::Key_Escape), true},
        // Escape in the documents window is the search field's and the list's.
        {"documents", QKeySequence(Qt::Key_Escape), false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.window) + " " + test.keys.toString().toStdString());
        CommandWorld world;
        QWidget *focused = world.focus(QString::fromLatin1(test.window));
        ASSERT_TRUE(focused);

        QTest::keySequence(focused, test.keys);

        if (test.closes)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !focused->isVisible(); }, 2000));
        else
            EXPECT_TRUE(focused->isVisible());
    }
}
