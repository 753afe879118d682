// The settings window at its first size, the welcome as a first launch shows it, About, the
// alert a failed start shows, and the one for a library that turns out damaged while it is open.
// The documents window has shots of its own.

#include "ShotRegistry.h"

#include "HalvernApp/Shell/AppCommands.h"
#include "HalvernApp/Shell/AppDelegate.h"

#include <QMessageBox>
#include <QWidget>

namespace {

const bool registered = [] {
    ShotRegistry::add({ "shell", "settings-window", { 720, 580 },
        [](const ShotContext &) { return AppDelegate::Services::standard().makeSettingsView(); } });
    // After the hello step's entrance has played.
    ShotRegistry::add({ "shell", "first-launch-welcome", { 600, 560 },
        [](const ShotContext &) {
            // The welcome is made for a delegate, which then goes with it.
            const AppDelegate::Services services = AppDelegate::Services::standard();
            auto *shell = new AppDelegate(services);
            QWidget *welcome = services.makeWelcomeView(*shell);
            shell->setParent(welcome);
            return welcome;
        }, 2000 });
    ShotRegistry::add({ "shell", "about", {}, [](const ShotContext &) { return AppCommands::makeAbout(nullptr); } });
    ShotRegistry::add({ "shell", "failed-start-alert", {}, [](const ShotContext &) {
        return AppDelegate::makeErrorAlert(
            QStringLiteral("Could not create the library folder /home/robin/.local/share/Tallowin."));
    } });
    ShotRegistry::add({ "shell", "damaged-library-alert", {}, [](const ShotContext &) {
        return AppDelegate::makeDamagedLibraryAlert(
            QStringLiteral("The library file /home/robin/.local/share/Tallowin/Tallowin.sqlite is damaged: database disk "
                           "image is malformed. Tallowin leaves it as it is."),
            QStringLiteral("/home/robin/.local/share/Tallowin"), {});
    } });
    return true;
}();

}
