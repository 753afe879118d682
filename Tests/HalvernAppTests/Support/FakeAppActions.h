#pragma once

// The shell's actions, recorded by name in the order asked.

#include "HalvernApp/Shell/AppActions.h"

#include <QStringList>

#include <functional>

class FakeAppActions : public AppActions
{
public:
    QStringList calls;
    // Called with each call's name as it is made.
    std::function<void(const QString &name)> onCall;

    void openFiles() override { record("openFiles"); }
    void openMainWindow() override { record("openMainWindow"); }
    void openSettings() override { record("openSettings"); }
    void triggerScreenshot() override { record("triggerScreenshot"); }

private:
    void record(const QString &name)
    {
        calls.append(name);
        if (onCall)
            onCall(name);
    }
};
