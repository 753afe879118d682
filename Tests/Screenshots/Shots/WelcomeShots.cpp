// The welcome window at each step, without its motion: hello once its entrance is over,
// the folders of the demo home with one drive and their counts, and the reading of the
// demo library, still going and settled.

#include "ShotRegistry.h"

#include "FakeCredentialStore.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Views/PagePreview.h"
#include "HalvernApp/Views/Welcome/FoldersStep.h"
#include "HalvernApp/Views/Welcome/ReadingStep.h"
#include "HalvernApp/Views/Welcome/RenameRow.h"
#include "HalvernApp/Views/Welcome/WelcomeView.h"

#include <QDir>
#include <QFile>

namespace {

// Every welcome shot starts from the default settings; credentials stay in memory.
SettingsStore &welcomeStore()
{
    static FakeCredentialStore credentials;
    static SettingsStore *store = [] {
        SettingsStorage::setStores(UserDefaults::standard(), credentials);
        return new SettingsStore;
    }();
    store->setSettings(AppSettings{});
    return *store;
}

WelcomeView::Setup shotSetup(const ShotContext &context)
{
    // The settings' stores are set before the setup reaches for the shared store.
    SettingsStore &store = welcomeStore();
    WelcomeView::Setup setup;
    setup.store = &store;
    setup.folders.home = context.library.home();
    setup.animated = false;
    return setup;
}

// The reading of the demo library, towards a total of files in the folders.
WelcomeView *reading(const ShotContext &context, qint64 total)
{
    WelcomeView::Setup setup = shotSetup(context);
    HalvernDatabase *database = &context.library.database();
    setup.reading.readLibrary = [database] {
        return ReadingModel::reading(database->documents(std::nullopt, std::nullopt, ReadingModel::readingLimit));
    };
    setup.reading.countFiles = [total](const QStringList &) { return total; };
    auto *view = new WelcomeView(setup);
    view->model().go(WelcomeModel::Step::reading, true);
    return view;
}

ReadingStep *readingStep(QWidget *widget)
{
    return qobject_cast<ReadingStep *>(static_cast<WelcomeView *>(widget)->currentStep());
}

bool previewsShown(const ReadingStep &step)
{
    for (const RenameRow *row : step.renameRows()) {
        const PagePreview *preview = row->findChild<PagePreview *>();
        if (!preview || !preview->hasImage())
            return false;
    }
    return true;
}

// A synced drive in the demo home, with a few files of its own.
void addDrive(const QString &home)
{
    const QString drive = home + QStringLiteral("/Nextcloud");
    QDir().mkpath(drive);
    for (const char *name : {"Budget 2025.xlsx", "Tax return.pdf", "Car insurance.pdf"})
        QFile(drive + u'/' + QLatin1StringView(name)).open(QIODevice::WriteOnly);
}

QWidget *hello(const ShotContext &context)
{
    return new WelcomeView(shotSetup(context));
}

QWidget *folders(const ShotContext &context)
{
    addDrive(context.library.home());
    auto *view = new WelcomeView(shotSetup(context));
    view->model().go(WelcomeModel::Step::folders, true);
    return view;
}

bool countsShown(QWidget *widget)
{
    auto *step = qobject_cast<FoldersStep *>(static_cast<WelcomeView *>(widget)->currentStep());
    if (!step || step->details().isEmpty())
        return false;
    for (const FolderChoice &choice : step->model().choices()) {
        if (!choice.count)
            return false;
    }
    return true;
}

QWidget *stillReading(const ShotContext &context)
{
    return reading(context, 40);
}

bool threeNamesShown(QWidget *widget)
{
    const ReadingStep *step = readingStep(widget);
    return step && step->renameRows().size() == 3 && previewsShown(*step);
}

QWidget *settled(const ShotContext &context)
{
    return reading(context, 0);
}

bool settledShown(QWidget *widget)
{
    const ReadingStep *step = readingStep(widget);
    return step && step->model().done() && previewsShown(*step);
}

// The reading over an empty library: still waiting for the first files, or, with no file in
// the folders, settled with nothing to read.
WelcomeView *emptyReading(const ShotContext &context, qint64 total)
{
    WelcomeView::Setup setup = shotSetup(context);
    setup.reading.readLibrary = [] { return ReadingState{}; };
    setup.reading.countFiles = [total](const QStringList &) { return total; };
    auto *view = new WelcomeView(setup);
    view->model().go(WelcomeModel::Step::reading, true);
    return view;
}

bool firstFilesShown(QWidget *widget)
{
    const ReadingStep *step = readingStep(widget);
    return step && step->model().total() > 0 && step->spinnerShown();
}

bool nothingShown(QWidget *widget)
{
    const ReadingStep *step = readingStep(widget);
    return step && step->model().done() && step->nothingShown();
}

// The folders step with every folder switched off once counted: Continue waits for one.
bool noFoldersShown(QWidget *widget)
{
    if (!countsShown(widget))
        return false;
    auto *step = qobject_cast<FoldersStep *>(static_cast<WelcomeView *>(widget)->currentStep());
    for (qsizetype index = 0; index < step->model().choices().size(); ++index)
        step->model().setOn(index, false);
    return !step->model().canContinue();
}

const bool registered
    = ShotRegistry::add({QStringLiteral("welcome"), QStringLiteral("hello"), WelcomeView::fixedSize, hello})
    && ShotRegistry::add({QStringLiteral("welcome"), QStringLiteral("folders"), WelcomeView::fixedSize, folders, 60,
                          countsShown})
    && ShotRegistry::add({QStringLiteral("welcome"), QStringLiteral("reading"), WelcomeView::fixedSize, stillReading,
                          120, threeNamesShown})
    && ShotRegistry::add({QStringLiteral("welcome"), QStringLiteral("settled"), WelcomeView::fixedSize, settled, 120,
                          settledShown})
    && ShotRegistry::add({QStringLiteral("welcome"), QStringLiteral("reading-first-files"), WelcomeView::fixedSize,
                          [](const ShotContext &context) { return emptyReading(context, 12); }, 120, firstFilesShown})
    && ShotRegistry::add({QStringLiteral("welcome"), QStringLiteral("reading-nothing"), WelcomeView::fixedSize,
                          [](const ShotContext &context) { return emptyReading(context, 0); }, 120, nothingShown})
    && ShotRegistry::add({QStringLiteral("welcome"), QStringLiteral("folders-none"), WelcomeView::fixedSize, folders,
                          60, noFoldersShown});

}
