#pragma once

// The shell's actions, recorded by name in the order asked.

#include "Shell/AppActions.h"

#include <QStringList>

class FakeAppActions : public AppActions
{
public:
    QStringList calls;

    void openFiles() override { calls.append("openFiles"); }
    void openMainWindow() override { calls.append("openMainWindow"); }
    void openSettings() override { calls.append("openSettings"); }
    void triggerScreenshot() override { calls.append("triggerScreenshot"); }
};
