#include "HalvernApp/Shell/HalvernApp.h"

#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernApp/Platform/WindowIdentity.h"
#include "HalvernCore/Services/Migration/LegacyMigration.h"
#include "HalvernApp/Shell/AppDelegate.h"
#include "HalvernApp/Shell/QuitSignals.h"
#include "HalvernApp/Shell/SingleInstance.h"
#include "HalvernApp/Style/AppIcon.h"
#include "HalvernCore/Support/HeapRelease.h"

#include <QApplication>
#include <QMetaObject>
#include <QProcess>

#include <memory>

#include <malloc.h>

namespace HalvernApp {

namespace {

bool relaunchRequested = false;

}

void limitHeapArenas()
{
    // Two left the UI thread sharing its arena, and that arena's lock, with half the workers:
    // while files arrive it waited on them for tens of milliseconds in its paints. Four cost
    // some resident memory in the middle of a burst, none once it is over.
    mallopt(M_ARENA_MAX, 4);
    HeapRelease::settleHeap();
}

void describeApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tallowin"));
    QApplication::setOrganizationName(QStringLiteral("Tallowin"));
    QApplication::setApplicationVersion(QStringLiteral(TALLOWIN_VERSION));
    QApplication::setDesktopFileName(QString::fromLatin1(WindowIdentity::desktopId));
    QApplication::setWindowIcon(AppIcon::windowIcon());
}

int run(int argc, char **argv)
{
    limitHeapArenas();
    QApplication application(argc, argv);
    describeApplication();
    WindowIdentity::applyToEveryWindow();
    // A tray app keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before anything reads the settings or opens the library, under the names of today.
    LegacyMigration::run(UserDefaults::standard());

    const QStringList arguments = QApplication::arguments().mid(1);
    auto instance = std::make_unique<SingleInstance>();
    if (instance->claim(arguments) == SingleInstance::Role::handedOver)
        return 0;

    AppDelegate delegate(AppDelegate::Services::standard());
    QObject::connect(instance.get(), &SingleInstance::argumentsReceived, &delegate, &AppDelegate::open);
    QObject::connect(instance.get(), &SingleInstance::launchedWithoutArguments, &delegate, &AppDelegate::reopen);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::terminate);

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &application, [] { quitWhateverIsOpen(); });

    delegate.launch();
    // The first launch's own link, once the launch has returned, as a later launch's would be.
    if (!arguments.isEmpty())
        QMetaObject::invokeMethod(&delegate, [&delegate, arguments] { delegate.open(arguments); }, Qt::QueuedConnection);
    const int status = application.exec();
    if (relaunchRequested) {
        // The next instance must find no running one to hand its launch to.
        instance.reset();
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    }
    return status;
}

void relaunch()
{
    relaunchRequested = true;
    quitWhateverIsOpen();
}

void quitWhateverIsOpen()
{
    // quit() first asks every window to close, and an alert without a button that dismisses it
    // (the library alert's) refuses: the request would be lost. exit() ends the event loop as
    // it stands; aboutToQuit still runs.
    QCoreApplication::exit(0);
}

}
