#pragma once

// Where the desktop's own screenshot tool saves its pictures, the stand-in for the system's
// screenshot location setting. Only a tool whose setting we know how to change is
// supported; this base supports none. The launch and the Capture page point the tool at the
// app's screenshots folder, and only after the person agreed to it. Main thread.

#include "Support/Errors.h"

#include <QString>

#include <optional>

class ScreenshotLocationError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};

class ScreenshotLocation
{
public:
    // The desktop's tool where one is supported, else this base.
    static ScreenshotLocation &shared();

    virtual ~ScreenshotLocation() = default;

    // Whether the desktop's tool can be told where to save.
    virtual bool isSupported() const { return false; }
    // The folder the tool saves into, as the tool holds it (it may begin with "~"); none when
    // unsupported or not set.
    virtual std::optional<QString> current() const { return std::nullopt; }
    // Points the tool at the folder (an absolute path). Throws ScreenshotLocationError when
    // the tool is unsupported or its setting cannot be written.
    virtual void set(const QString &folder);
};
