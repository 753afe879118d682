// The shell's windows at their first size, the welcome as a first launch shows it, and the
// alert a failed start shows. The documents window holds a placeholder until its view is in
// this build.

#include "ShotRegistry.h"

#include "Shell/AppDelegate.h"

#include <QWidget>

namespace {

const bool registered = [] {
    ShotRegistry::add({ "shell", "files-window", { 1080, 680 },
        [](const ShotContext &) { return AppDelegate::Services::standard().makeDocumentsView(); } });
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
