#pragma once

// What the app's panels and flows may ask of the shell: the windows and the interactive
// capture. The application delegate implements it; a view given none only closes itself.
// Main thread.

class AppActions
{
public:
    virtual ~AppActions() = default;

    // The documents window, made or brought forward.
    virtual void openFiles() = 0;
    // The documents window at its screenshots place.
    virtual void openMainWindow() = 0;
    // The settings window.
    virtual void openSettings() = 0;
    // The desktop's interactive screenshot.
    virtual void triggerScreenshot() = 0;
};
