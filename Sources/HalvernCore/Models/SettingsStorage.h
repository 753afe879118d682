#pragma once

// The process-wide settings: one AppSettings snapshot behind one lock, loaded once per
// process from the user defaults ("halvern.settings.v2") and the keychain. Any thread reads
// a copy at the moment of use; the settings store, on the main thread, is the only writer.
// The credentials of the record never reach the user defaults: they live in the keychain,
// one item per credential field.

#include "Models/AppSettings.h"

#include <QString>

class CredentialStore;
class UserDefaults;

namespace SettingsStorage {

inline const QString storageKey = QStringLiteral("halvern.settings.v2");

// A copy of the snapshot; the first access of the process loads it.
AppSettings current();

// Replaces the snapshot at once, then stores the record: the credentials in the keychain
// (an empty one removes its item), the rest, with the credentials blanked, in the user
// defaults. A record that cannot be encoded is not stored at all; the snapshot keeps it for
// the rest of the run. Callers serialise their saves.
void save(const AppSettings &settings);

// Where the record and its credentials are kept. The process uses the standard user defaults
// and the desktop keychain; tests hand in their own. The snapshot is forgotten, so the next
// access loads again from the new stores.
void setStores(UserDefaults &defaults, CredentialStore &credentials);

} // namespace SettingsStorage
