// The settings window, one shot per page and state, over a settings store of its own.

#include "ShotRegistry.h"

#include "FakeCredentialStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Views/Settings/CaptureSettingsPage.h"
#include "HalvernApp/Views/Settings/Confirmation.h"
#include "HalvernApp/Views/Settings/DocumentsSettingsView.h"
#include "HalvernApp/Views/Controls/FlatButton.h"
#include "HalvernApp/Views/Settings/GeneralSettingsPage.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernApp/Views/Settings/LibrarySettingsPage.h"
#include "HalvernApp/Views/Settings/SettingsView.h"

#include "HalvernCore/Support/Errors.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace {

// The settings of every shot start from the defaults; credentials stay in memory.
SettingsStore &shotStore()
{
    // The order of these statics matters: the storage is pointed at the in-memory credentials
    // before the settings store is built. Statics are destroyed in reverse, so the credentials
    // also outlive the store that may use them.
    static FakeCredentialStore credentials;
    static const bool storesSet = [] {
        SettingsStorage::setStores(UserDefaults::standard(), credentials);
        return true;
    }();
    Q_UNUSED(storesSet);
    static SettingsStore store;
    // One store serves all the shots, so this drops what an earlier shot changed. It also means
    // that a function must call shotStore() first and change settings after it; a second call
    // would wipe its changes.
    store.setSettings(AppSettings{});
    return store;
}

QWidget *window(SettingsPage page)
{
    return new SettingsView(page, shotStore(), nullptr);
}

// The Library page with its figures and a result line, its figures still loading, or
// cleaning up.
enum class LibraryShot { result, loading, cleaning };

// The window on the Library page over the demo library; operations on it change nothing.
QWidget *libraryWindow(HalvernDatabase &database, LibraryShot state)
{
    const bool loading = state == LibraryShot::loading;
    const bool withResult = state == LibraryShot::result;
    // The window may ask for its page after this function has returned, so the two flags are
    // captured by value. The database is captured by reference and has to outlive the window's use
    // of it.
    return new SettingsView(SettingsPage::library, shotStore(), [&database, loading, withResult](SettingsPage page) -> QWidget * {
        LibrarySettingsModel::Library library = LibrarySettingsModel::over(database, CorrectionStore::shared());
        library.tidy = [] {};
        // The demo library is tidy; the picture shows one with entries to clean and hand labels.
        library.health = [&database] {
            // The figures are added to the real ones, not put in their place: a library with 0
            // missing files shows 2, and one with 3 hand labels shows 7.
            HalvernDatabase::LibraryHealth health = database.libraryHealth();
            health.missingFiles += 2;
            health.duplicateRows += 1;
            health.handLabelled += 4;
            return health;
        };
        // Has to come after the health function above, as it replaces it.
        if (loading) {
            // Still loading when the picture is taken; it never reaches the library, which
            // may be gone by the time it wakes.
            library.health = []() -> HalvernDatabase::LibraryHealth {
                QThread::msleep(1500);
                throw HalvernError(QStringLiteral("Not read in this picture."));
            };
        }
        // The changed library is for this one page; the others are made in the usual way.
        if (page != SettingsPage::library)
            return SettingsView::makePage(page, shotStore());
        auto *view = new LibrarySettingsPage(new LibrarySettingsModel(library), nullptr);
        // The operation is empty: it is run for the result line it leaves. libraryShown() waits
        // until the model is no longer working, so the line is in before the picture is taken.
        if (withResult)
            view->model()->run(QStringLiteral("Cleaned up."), [] {});
        return view;
    });
}

enum class ToolShot { offered, done, unsupported };

// The window on the Capture page, with GNOME's tool behind a runner that always succeeds,
// or a desktop without a tool setting.
QWidget *captureWindow(ToolShot tool)
{
    // Set up once, on the first Capture shot, and before the location below, which is given the
    // folder. Opening the file for writing is enough to create it; nothing is written into it.
    static const QString schemas = [] {
        const QString folder = QDir::homePath() + QStringLiteral("/.local/share/shot-schemas");
        QDir().mkpath(folder);
        QFile schema(folder + QStringLiteral("/org.gnome.gnome-screenshot.gschema.xml"));
        schema.open(QIODevice::WriteOnly);
        return folder;
    }();
    // The runner answers with exit code 0 and starts no program, so the desktop's real settings
    // stay as they are. The desktop's name and the schema folder are passed in too, so the picture
    // does not depend on the machine it is taken on. This and the two objects below are static
    // because the page's model receives plain pointers to them.
    static GnomeScreenshotLocation gnome(
        [](const QString &, const QStringList &, int) { return ProgramRun{ProgramRun::Outcome::exited, 0, {}}; },
        QStringLiteral("/usr/bin/gsettings"), QStringLiteral("GNOME"), {schemas});
    static ScreenshotLocation nowhere;
    static std::unique_ptr<UserDefaults> defaults = UserDefaults::atPath(QDir::homePath() + QStringLiteral("/shot-defaults.conf"));
    SettingsStore &store = shotStore();
    return new SettingsView(SettingsPage::capture, store, [&store, tool](SettingsPage page) -> QWidget * {
        if (page != SettingsPage::capture)
            return SettingsView::makePage(page, store);
        // The seams are filled by position, so their order here must match the order of the fields
        // in the struct. Accessibility is reported as on, whatever the desktop would say.
        CaptureSettingsModel::Seams seams{[] {}, [](const QString &) { return std::optional<QString>(); },
                                          tool == ToolShot::unsupported ? &nowhere : &gnome, defaults.get(), [](const QString &) {},
                                          [] { return BrowserAddressReader::Accessibility::on; }};
        auto *view = new CaptureSettingsPage(new CaptureSettingsModel(store, seams), store);
        // Takes the path a person's click would take, through the runner that always succeeds. The
        // shot's ready check then waits for the model to report the tool as done.
        if (tool == ToolShot::done)
            view->model()->saveSystemScreenshotsHere();
        return view;
    });
}

// The window on the Sorting page: three rules, one of them off, and a template of the person's.
enum class Sorting { rules, noRules, labellingOff };

QWidget *sortingWindow(Sorting state = Sorting::rules)
{
    SettingsStore &store = shotStore();
    // All the changes are made before the view is built, so the page opens on the finished
    // settings.
    store.update([state](AppSettings &settings) {
        const auto rule = [](LabelRule::Field field, const char *words, Screenshot::Category label, bool enabled) {
            LabelRule made;
            made.field = field;
            made.words = QString::fromUtf8(words);
            made.category = label;
            made.isEnabled = enabled;
            return made;
        };
        settings.labelRules = {rule(LabelRule::Field::link, "youtube.com", Screenshot::Category::reference, true),
                               rule(LabelRule::Field::app, "Figma", Screenshot::Category::design, true),
                               rule(LabelRule::Field::text, "invoice, receipt", Screenshot::Category::personal, false)};
        settings.namingPattern = AppSettings::NamingPattern::custom;
        settings.customNamingTemplate = QStringLiteral("{date}-{category}-{description}");
        // The list is filled first and emptied here, so this state differs from the usual one in
        // its rules alone and keeps the naming template. With labelling off the three rules stay
        // in the settings.
        if (state == Sorting::noRules)
            settings.labelRules.clear();
        if (state == Sorting::labellingOff)
            settings.enableClassification = false;
    });
    return new SettingsView(SettingsPage::sorting, store, nullptr);
}

// The Files page's states: learned, learning switched off, nothing learned yet on a computer
// without synced drives whose reminders file cannot be written, and learning again.
enum class FilesShot { learned, learningOff, noHabits, learning };

// The window on the Files page. Learned: a profile with its own naming style, the Documents
// folder unreadable and two synced drives, one of them taking part.
QWidget *filesWindow(FilesShot state = FilesShot::learned)
{
    SettingsStore &store = shotStore();
    const QString home = QDir::homePath();
    // The folder really exists; that it shows as unreadable comes from the canList seam below, not
    // from the disk.
    QDir().mkpath(home + QStringLiteral("/Documents"));
    QList<CloudFolders::Drive> drives{{QStringLiteral("Dropbox"), home + QStringLiteral("/Dropbox")},
                                      {QStringLiteral("Google Drive (al@example.com)"),
                                       home + QStringLiteral("/GoogleDrive-al@example.com")}};
    // Must run before the drives are cleared below, since constFirst() needs a list that is not
    // empty. The two bare states therefore keep the Dropbox path in their settings while the page
    // is given no drives.
    store.update([&drives, state](AppSettings &settings) {
        settings.syncedFolders = {drives.constFirst().path};
        settings.learnFromMyFolders = state != FilesShot::learningOff;
    });
    // Both states start from nothing: no drives, an empty profile, reminders blocked and every
    // folder listable. They differ in that the learning state also starts learning again.
    const bool bare = state == FilesShot::noHabits || state == FilesShot::learning;
    if (bare)
        drives.clear();
    // Folders are given relative to the home folder. The count of moves is optional: the payslip
    // rule has none at all, which is not the same as a count of 0.
    const auto rule = [&home](LearnedRule::Basis basis, const char *key, DocKind kind, const char *folder, bool byYear,
                              qint64 evidence, std::optional<qint64> moves) {
        LearnedRule made;
        made.basis = basis;
        made.key = QString::fromUtf8(key);
        made.kind = kind;
        made.folder = home + QString::fromUtf8(folder);
        made.byYear = byYear;
        made.evidence = evidence;
        made.moves = moves;
        return made;
    };
    FilingProfile profile;
    profile.rules = {rule(LearnedRule::Basis::sender, "Acme", DocKind::invoice, "/Documents/Work/Acme", true, 14, 3),
                     rule(LearnedRule::Basis::kind, "payslip", DocKind::payslip, "/Documents/Money/Payslips", true, 24, {}),
                     rule(LearnedRule::Basis::kind, "taxForm", DocKind::taxForm, "/Documents/Money/Tax", false, 1, 1)};
    profile.style.separator = QStringLiteral("_");
    profile.style.lowercase = true;
    if (bare)
        profile = FilingProfile{};
    // The drives and the profile are copied into the lambda because they are locals and the page
    // may be made later. The store is captured and not fetched again, because shotStore() would
    // put the defaults back over the settings made above.
    return new SettingsView(SettingsPage::files, store, [&store, drives, profile, state, bare](SettingsPage page) -> QWidget * {
        if (page != SettingsPage::files)
            return SettingsView::makePage(page, store);
        // Starts from the system's seams and replaces those that the picture has to control; a
        // seam not assigned below keeps its system behaviour.
        DocumentsSettingsModel::Seams seams = DocumentsSettingsModel::systemSeams([](const QString &) { return std::nullopt; });
        seams.restartWatching = [] {};
        seams.remindersBlocked = [bare] { return bare; };
        // Only the end of the path counts: the home's /Documents is refused, while
        // /Documents/Work/Acme can be listed. In the bare states nothing is refused.
        seams.canList = [bare](const QString &path) { return bare || !path.endsWith(QStringLiteral("/Documents")); };
        seams.programFolder = QStringLiteral("/usr/lib/tallowin");
        // Still learning when the picture is taken; what it learns is never looked at.
        seams.relearn = [](const AppSettings &) {
            QThread::msleep(1500);
            return FilingProfile{};
        };
        seams.rereadIfRulesChanged = [](bool) {};
        auto *model = new DocumentsSettingsModel(store, seams, drives, profile);
        auto *view = new DocumentsSettingsView(model, store);
        // Started once the view exists, so the page is already there to show the model at work.
        if (state == FilesShot::learning)
            model->learnAgain();
        return view;
    });
}

// The General page of an installed copy: the switch acts, or, over an autostart folder that
// cannot be made, refuses and says why.
QWidget *generalWindow(bool refused)
{
    SettingsStore &store = shotStore();
    return new SettingsView(SettingsPage::general, store, [&store, refused](SettingsPage page) -> QWidget * {
        if (page != SettingsPage::general)
            return SettingsView::makePage(page, store);
        QString folder = QDir::homePath() + QStringLiteral("/.config/autostart");
        // A plain file stands where the parent folder should be, so making the autostart folder
        // below it fails. Unlike a folder without write permission, this also holds when the tests
        // run as root.
        if (refused) {
            const QString blocker = QDir::homePath() + QStringLiteral("/not-a-folder");
            QFile(blocker).open(QIODevice::WriteOnly);
            folder = blocker + QStringLiteral("/autostart");
        }
        // The switch starts off whatever the default is, so turning it on below is a real change
        // that has to reach the autostart folder.
        if (refused)
            store.update([](AppSettings &settings) { settings.launchAtLogin = false; });
        // The login item gets its folder and program path from here, so the switch writes below
        // the chosen folder and does not look for the running program.
        auto *model = new GeneralSettingsModel(store, LoginItem(folder, QStringLiteral("/usr/bin/tallowin")), true, [] {});
        auto *view = new GeneralSettingsPage(model, store);
        // Asks for the change after the view is built; the refusal then appears on the page as it
        // would after a click.
        if (refused)
            model->setLaunchAtLogin(true);
        return view;
    });
}

// The Sorting page with its "Add a rule" menu open below the button, drawn into the window.
QWidget *sortingWithAddMenu()
{
    QWidget *window = sortingWindow();
    // The same size the shot is registered with, so the button's place, and the menu's with it, is
    // worked out for the final layout.
    window->resize(720, 700);
    window->ensurePolished();
    for (QToolButton *button : window->findChildren<QToolButton *>()) {
        if (button->text() != QStringLiteral("Add a rule") || !button->menu())
            continue;
        QMenu *menu = button->menu();
        // An open menu is normally a window of its own and would be missing from a picture of this
        // one. As a plain child widget it is drawn with the rest. Changing the parent and the
        // flags hides a widget, so show() has to follow.
        menu->setParent(window);
        menu->setWindowFlags(Qt::Widget);
        QObject::connect(button, &QObject::destroyed, menu, [] {});
        // Put off until the event loop runs, since the button's position and height are not
        // settled before the layout is done. With the window as context, the call is dropped if
        // the window is destroyed first.
        QTimer::singleShot(0, window, [window, button, menu] {
            // The point is the button's lower left corner in the window's coordinates: a button at
            // (40, 300) that is 32 high puts the menu at (40, 332).
            menu->move(button->mapTo(window, QPoint(0, button->height())));
            menu->show();
            menu->adjustSize();
            // Raised last, so the menu lies over the page and not behind its sibling widgets.
            menu->raise();
        });
    }
    return window;
}

// The confirmation the Library page asks before forgetting or erasing, as its own window:
// the page is pressed with a confirmer that keeps what it was asked.
QWidget *libraryConfirmation(HalvernDatabase &database, bool erase)
{
    // Declared before the page, because the page's confirmer writes to it by reference. click()
    // runs its handlers before it returns, so the question is here by the time the box is built.
    // The confirmer answers false, which declines the operation: the library below is the demo
    // database itself, with no function replaced. The page is a local and is gone when this
    // function returns; the box is made from the question alone.
    Confirmation asked;
    LibrarySettingsModel::Library library = LibrarySettingsModel::over(database, CorrectionStore::shared());
    LibrarySettingsPage page(new LibrarySettingsModel(library), [&asked](const Confirmation &confirmation) {
        asked = confirmation;
        return false;
    });
    (erase ? page.eraseButton() : page.forgetButton())->click();
    return confirmationBox(nullptr, asked);
}

// The cast gives null when the page shown is not the Library page, which counts as not ready. Both
// conditions are needed: the figures have arrived, and the empty run that leaves the result line
// is over. The loading shot is registered without this check, as its figures never come.
bool libraryShown(QWidget *window)
{
    auto *page = qobject_cast<LibrarySettingsPage *>(static_cast<SettingsView *>(window)->pageView());
    return page && page->model()->health() && !page->model()->working();
}

// Clean Up pressed once the figures show; the picture waits for its spinner. The clean-up
// outlasts the picture and touches nothing.
bool libraryCleaning(QWidget *window)
{
    // Does more than check: the first call that finds the figures also starts the clean-up.
    // Starting it earlier would show a spinner over a page without figures.
    auto *page = qobject_cast<LibrarySettingsPage *>(static_cast<SettingsView *>(window)->pageView());
    if (!page || !page->model()->health())
        return false;
    // The check can be called many times, so the window carries a mark that the clean-up has
    // begun; without it a later call could start another run.
    if (!window->property("cleaning").toBool()) {
        window->setProperty("cleaning", true);
        page->model()->run(QStringLiteral("Cleaned up."), [] { QThread::msleep(1500); });
    }
    // True while the sleeping operation lasts, about a second and a half, so the picture has to be
    // taken within that time.
    return page->model()->working();
}

// The shots are joined with &&, so they are registered in this order and an add() that returns
// false leaves out those after it. Entries that end with their factory rely on the defaults for
// the wait and the ready check. Contexts are used when a factory is called, not here.
const bool registered = ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("general"), QSize(720, 580),
                                           [](const ShotContext &) { return window(SettingsPage::general); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("general-installed"), QSize(720, 580),
                          [](const ShotContext &) { return generalWindow(false); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("general-login-error"), QSize(720, 580),
                          [](const ShotContext &) { return generalWindow(true); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("library"), QSize(720, 580),
                          [](const ShotContext &context) { return libraryWindow(context.library.database(), LibraryShot::result); },
                          60, libraryShown})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("library-cleaning"), QSize(720, 580),
                          [](const ShotContext &context) { return libraryWindow(context.library.database(), LibraryShot::cleaning); },
                          120, libraryCleaning})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("library-confirm-forget"), QSize(),
                          [](const ShotContext &context) { return libraryConfirmation(context.library.database(), false); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("library-confirm-erase"), QSize(),
                          [](const ShotContext &context) { return libraryConfirmation(context.library.database(), true); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("library-loading"), QSize(720, 580),
                          [](const ShotContext &context) { return libraryWindow(context.library.database(), LibraryShot::loading); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("capture"), QSize(720, 720),
                          [](const ShotContext &) { return captureWindow(ToolShot::offered); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("capture-done"), QSize(720, 720),
                          [](const ShotContext &) { return captureWindow(ToolShot::done); }, 60,
                          [](QWidget *window) {
                              // The page may not be the Capture page, in which case the cast gives
                              // null and the shot keeps waiting.
                              auto *page = qobject_cast<CaptureSettingsPage *>(static_cast<SettingsView *>(window)->pageView());
                              return page && page->model()->toolState() == CaptureSettingsModel::ToolState::done;
                          }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("capture-unsupported"), QSize(720, 720),
                          [](const ShotContext &) { return captureWindow(ToolShot::unsupported); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("sorting"), QSize(720, 1560),
                          [](const ShotContext &) { return sortingWindow(); }})
    // The narrowest window the settings allow.
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("sorting-narrow"), QSize(680, 1560),
                          [](const ShotContext &) { return sortingWindow(); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("sorting-no-rules"), QSize(720, 1400),
                          [](const ShotContext &) { return sortingWindow(Sorting::noRules); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("sorting-labelling-off"), QSize(720, 1560),
                          [](const ShotContext &) { return sortingWindow(Sorting::labellingOff); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("sorting-add-menu"), QSize(720, 700),
                          [](const ShotContext &) { return sortingWithAddMenu(); }, 120})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("files"), QSize(720, 1300),
                          [](const ShotContext &) { return filesWindow(); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("files-learning-off"), QSize(720, 1300),
                          [](const ShotContext &) { return filesWindow(FilesShot::learningOff); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("files-no-habits"), QSize(720, 1300),
                          [](const ShotContext &) { return filesWindow(FilesShot::noHabits); }})
    && ShotRegistry::add({QStringLiteral("settings"), QStringLiteral("files-learning"), QSize(720, 1300),
                          [](const ShotContext &) { return filesWindow(FilesShot::learning); }});

}
