// The settings window at its first size, the welcome as a first launch shows it, and the
// alert a failed start shows. The documents window has shots of its own.

#include "ShotRegistry.h"

#include "HalvernApp/Shell/AppDelegate.h"

#include <QWidget>

namespace {

const bool registered = [] {
    ShotRegistry::add({ "shell", "settings-window", { 720, 580 },
        [](const ShotContext &) { return AppDelegate::Services::standard().makeSettingsView(); } });
    // After the hello step's entrance has played.
    ShotRegistry::add({ "shell", "first-launch-welcome", { 600, 560 },
        [](const ShotContext &) { return AppDelegate::Services::standard().makeWelcomeView(); }, 2000 });
    ShotRegistry::add({ "shell", "failed-start-alert", {}, [](const ShotContext &) {
        return AppDelegate::makeErrorAlert(
            QStringLiteral("Could not create the library folder /home/robin/.local/share/Tallowin."));
    } });
    return true;
}();

}
