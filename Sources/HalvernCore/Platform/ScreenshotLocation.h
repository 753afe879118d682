#pragma once

// Where the desktop's own screenshot tool saves its pictures, the stand-in for the system's
// screenshot location setting. Only a tool whose setting we know how to change is
// supported; this base supports none. The launch and the Capture page point the tool at the
// app's screenshots folder, and only after the person agreed to it. The one backend,
// GnomeScreenshotLocation, reads and writes GNOME Screenshot's "auto-save-directory"
// through gsettings: no shell, and no process is ever killed (one that does not answer in
// time is left to finish on its own). Calls wait for the program: callers that must not
// block run them on a pool thread.

#include "HalvernCore/Support/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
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
    // The tool's name as the person knows it; empty when unsupported.
    virtual QString toolName() const { return {}; }
    // The folder the tool saves into, as the tool holds it (it may begin with "~"); none when
    // unsupported or not set.
    virtual std::optional<QString> current() const { return std::nullopt; }
    // Points the tool at the folder (an absolute path). Throws ScreenshotLocationError when
    // the tool is unsupported or its setting cannot be written.
    virtual void set(const QString &folder);
};

// One run of a program, as the runner saw it.
struct ProgramRun
{
    enum class Outcome {
        exited, // exitCode and output hold what it gave
        notStarted, // the program could not be started
        timedOut, // it did not end within the limit; it was left running
    };

    Outcome outcome = Outcome::notStarted;
    int exitCode = -1;
    QByteArray output; // its standard output
};

// Runs program with arguments (never through a shell), waiting up to limitMilliseconds.
using ProgramRunner = std::function<ProgramRun(const QString &program, const QStringList &arguments, int limitMilliseconds)>;

class GnomeScreenshotLocation : public ScreenshotLocation
{
public:
    static inline const QString schema = QStringLiteral("org.gnome.gnome-screenshot");
    static inline const QString key = QStringLiteral("auto-save-directory");
    static constexpr int limitMilliseconds = 5000;

    // gsettings is the program to run; desktop is $XDG_CURRENT_DESKTOP's value; schemaFolders
    // are where installed GSettings schemas lie ($XDG_DATA_DIRS/glib-2.0/schemas).
    GnomeScreenshotLocation(ProgramRunner runner, QString gsettings, QString desktop, QStringList schemaFolders,
                            int limit = limitMilliseconds);
    // The desktop's own: the gsettings on PATH, the session's desktop and schema folders.
    static GnomeScreenshotLocation standard();

    bool isSupported() const override;
    QString toolName() const override;
    std::optional<QString> current() const override;
    void set(const QString &folder) override;

    // A QProcess runner for any thread: the exit status read; a program past the limit is
    // handed to the main thread, which frees it once it ends by itself.
    static ProgramRunner processRunner();

    // A folder as the key's value: its file URI written as a quoted GVariant string.
    static QString settingValue(const QString &folder);
    // The folder a value of the key names; none for an empty or unreadable value.
    static std::optional<QString> folderOf(const QByteArray &value);

private:
    ProgramRunner m_runner;
    QString m_gsettings;
    QString m_desktop;
    QStringList m_schemaFolders;
    int m_limit;
};
