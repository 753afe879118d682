#pragma once

// The shell's logging categories, named "com.halvern.app.<Component>" like the rest of the
// app. Info marks the launch's milestones and each link handled; warnings mark failures.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppDelegate)   // "AppDelegate": launch, links, windows, actions
Q_DECLARE_LOGGING_CATEGORY(lcSingleInstance) // "SingleInstance": the hand-over between launches
