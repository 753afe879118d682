// The welcome window at each step, without its motion: hello once its entrance is over,
// the folders of the demo home with one drive and their counts.

#include "ShotRegistry.h"

#include "FakeCredentialStore.h"
#include "Models/SettingsStorage.h"
#include "Platform/UserDefaults.h"
#include "Views/Welcome/FoldersStep.h"
#include "Views/Welcome/WelcomeView.h"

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
    WelcomeView::Setup setup;
    setup.store = &welcomeStore();
    setup.folders = FoldersStepModel::Sources::standard();
    setup.folders.home = context.library.home();
    setup.animated = false;
    return setup;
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

const bool registered
    = ShotRegistry::add({QStringLiteral("welcome"), QStringLiteral("hello"), WelcomeView::fixedSize, hello})
    && ShotRegistry::add({QStringLiteral("welcome"), QStringLiteral("folders"), WelcomeView::fixedSize, folders, 60,
                          countsShown});

}
