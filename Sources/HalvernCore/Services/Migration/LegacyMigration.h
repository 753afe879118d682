#pragma once

// Carries what the app left behind under its older names (Dunmarrow, the earliest, then
// Halvern) into today's places before anything reads them: preference keys of an older
// domain into the app's own user defaults, and an older data folder with its library into
// "Tallowin". Runs first at start-up and once more when the library opens; every failure
// is silent and the second run finds nothing to do.

#include <QList>
#include <QString>

class UserDefaults;

namespace LegacyMigration {

inline const QString folderName = QStringLiteral("Tallowin");
inline const QString libraryFileName = QStringLiteral("Tallowin.sqlite");

// The earliest product's preferences domain (ours to name; it is only ever read), then Halvern's.
inline const QString earliestDefaultsDomain = QStringLiteral("com.dunmarrow.app");
inline const QString halvernDefaultsDomain = QStringLiteral("com.halvern.app");

inline const QString settingsKey = QStringLiteral("halvern.settings.v2");
inline const QString migratedFlagKey = QStringLiteral("tallowin.migratedFromOldName");

// migrateDefaults into the given store, then moveDataFolder in the user's data folder.
void run(UserDefaults &defaults);

// Copies the keys the store lacks from the first older domain that holds any key, then
// sets the migrated flag; does nothing once the settings record or the flag is there. The
// settings record is copied without its credentials, which wait in the older domain until
// the settings storage moves them into the keychain.
void migrateDefaults(UserDefaults &defaults);
// The same with the older domains given in their order (tests).
void migrateDefaults(UserDefaults &defaults, const QList<const UserDefaults *> &olderDomains);

// Moves "Dunmarrow" (or else "Halvern") to "Tallowin" in applicationSupport when that
// holds no "Tallowin" yet, and renames its library file and companions to "Tallowin.sqlite".
void moveDataFolder(const QString &applicationSupport);

} // namespace LegacyMigration
