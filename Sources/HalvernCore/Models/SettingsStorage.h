#pragma once

// The process-wide settings: one AppSettings snapshot behind one lock, loaded once per
// process from the user defaults ("halvern.settings.v2") and the keychain. Any thread reads
// a copy at the moment of use; the settings store, on the main thread, is the only writer.
// The credentials of the record never reach the user defaults: they live in the keychain,
// one item per credential field.

#include "HalvernCore/Models/AppSettings.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

class CredentialStore;
class UserDefaults;

namespace SettingsStorage {

inline const QString storageKey = QStringLiteral("halvern.settings.v2");
// Credentials that an older product's preferences still hold because the keychain has not
// taken them yet: a JSON object from item name to the path of that preferences file.
inline const QString pendingCredentialsKey = QStringLiteral("tallowin.credentialsInOlderPreferences");

// A copy of the snapshot; the first access of the process loads it.
AppSettings current();

// The settings the load could not read and left at their defaults, by key, and the elements
// it left out of list settings ("labelRules[2]"); empty when it read everything. The file as
// it was is then kept as the user defaults' unreadable copy.
QStringList unreadSettings();

// Replaces the snapshot at once, then stores the record: the credentials in the keychain
// (an empty one removes its item), the rest, with the credentials blanked, in the user
// defaults. A record that cannot be encoded is not stored at all; the snapshot keeps it for
// the rest of the run. Callers serialise their saves.
void save(const AppSettings &settings);

// An older product's stored record (its value under storageKey), ready to be copied into
// defaults: its credentials blanked, and noted in defaults as waiting in olderPreferences, from
// where a load moves them into the keychain. Nothing when the value is no readable record.
std::optional<QByteArray> adoptOlderRecord(
    UserDefaults &defaults, const QVariant &olderValue, const QString &olderPreferences);

// Where the record and its credentials are kept. The process uses the standard user defaults
// and the desktop keychain; tests hand in their own. The snapshot is forgotten, so the next
// access loads again from the new stores.
void setStores(UserDefaults &defaults, CredentialStore &credentials);

} // namespace SettingsStorage
