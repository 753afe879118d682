#pragma once

// Starting the app when the person logs in: the freedesktop autostart entry
// "tallowin.desktop" in $XDG_CONFIG_HOME/autostart, which every desktop following the
// autostart spec reads at login. The entry holds only what starting the app needs, never a
// setting. Registering and unregistering are synchronous; any thread, one caller at a time.

#include "HalvernCore/Support/Errors.h"

#include <QString>

// Registering or unregistering failed; the entry is as it was.
class LoginItemError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};

class LoginItem
{
public:
    enum class Status {
        enabled, // the entry exists and the desktop starts it
        notRegistered, // no entry, or one the person switched off (Hidden, GNOME's switch)
    };

    inline static const QString entryName = QStringLiteral("tallowin.desktop");

    // The entry of the running program in the person's autostart folder.
    LoginItem();
    // The entry for `executable` in the given folder (tests).
    LoginItem(QString autostartFolder, QString executable);

    // $XDG_CONFIG_HOME/autostart, by default ~/.config/autostart.
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    QString filePath() const;
    Status status() const;

    // Writes the entry, replacing one that was switched off; creates the folder. Throws
    // LoginItemError when the folder or the file cannot be written, or the program's path
    // cannot be written into an entry.
    void registerItem() const;
    // Removes the entry; nothing else in the folder is touched. No entry is no error.
    void unregisterItem() const;

    // The Exec value starting `executable`: the path in double quotes with '"', '`', '$'
    // and '\' escaped, '%' doubled, then every backslash doubled by the file's own string
    // escapes. Throws LoginItemError for a path holding a control character (a line break
    // would end the key).
    static QString execValue(const QString &executable);

private:
    QString m_folder;
    QString m_executable;
};
