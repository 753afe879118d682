#pragma once

// The applications installed on this desktop, as the Clean Up place needs them to tell an
// installer of something already installed: a map from a normalised name ("photomixer")
// to the application's name ("Photo Mixer"). On Linux they are the desktop entries of the
// XDG data folders and of Flatpak's export folders, the person's own folder last so its
// entries win. Listed once per load, off the UI thread; safe on any thread.

#include <QHash>
#include <QString>
#include <QStringList>

namespace InstalledApps {

using Map = QHash<QString, QString>;

// The name lower-cased, keeping only letters and numbers: "Tool 2Go" gives "tool2go".
QString key(const QString &name);

// Every applications folder, least important first.
QStringList applicationFolders();
// The desktop entries one level deep in each folder, in order, a later one of the same key
// replacing an earlier. A folder that cannot be listed adds nothing; an entry over 64 KiB,
// unreadable, not UTF-8 or marked Hidden=true is skipped.
Map list(const QStringList &folders);
inline Map list() { return list(applicationFolders()); }

// The unlocalised Name= of an entry's [Desktop Entry] group, control characters removed;
// none for an entry that is hidden or cannot be read as one.
std::optional<QString> entryName(const QString &desktopFile);

}
