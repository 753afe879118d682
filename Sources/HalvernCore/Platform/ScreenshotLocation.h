#pragma once

// Where the desktop's own screenshot tool saves its pictures. The base class stands for a
// desktop whose tool has no folder setting we can change: it supports nothing. The one
// backend, GnomeScreenshotLocation, reads and writes GNOME Screenshot's
// "auto-save-directory" through gsettings. Nothing here runs a shell or kills a process: a
// program that does not answer in time is left to finish on its own. Main thread; the
// programs run without blocking it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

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

// Runs program with arguments (never through a shell) and waits up to limitMilliseconds.
using ProgramRunner =
    std::function<QCoro::Task<ProgramRun>(QString program, QStringList arguments, int limitMilliseconds)>;

class ScreenshotLocation
{
public:
    // The outcome of set(): done, or failed with a reason for the log.
    struct Change
    {
        bool done = false;
        QString reason;
    };

    virtual ~ScreenshotLocation() = default;

    // GNOME's backend where it is supported, else one that supports nothing.
    static ScreenshotLocation &shared();

    // Whether the desktop's tool has a folder setting we can change.
    virtual bool isSupported() const { return false; }
    // The tool's name as the person knows it; empty when unsupported.
    virtual QString toolName() const { return {}; }
    // The tool's folder as a full path; none when unknown or unsupported.
    virtual QCoro::Task<std::optional<QString>> current() const;
    // Points the tool at a full folder path.
    virtual QCoro::Task<Change> set(QString folder) const;

    // A QProcess runner: no shell, the program's exit status read, a program that outlives
    // the limit left running and freed when it ends.
    static ProgramRunner processRunner();
};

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
    QCoro::Task<std::optional<QString>> current() const override;
    QCoro::Task<Change> set(QString folder) const override;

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
