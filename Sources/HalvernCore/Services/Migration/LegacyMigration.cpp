/*
 * Copies preference keys out of an older domain and renames an older data folder and its library
 * files to today's names. Preferences are handled before the folder, and the two steps share no
 * state. Each one first looks for its own traces, a settings record or flag in the store and a
 * target folder on disk, and leaves at once when it finds them, so repeated calls are harmless to
 * what is already in place.
 */
#include "HalvernCore/Services/Migration/LegacyMigration.h"

#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct OlderFolder
{
    const char *folder;
    const char *libraryFile;
};

// The order decides: moveDataFolder takes the first entry whose library file exists, so Dunmarrow
// wins when both are there.
const OlderFolder olderFolders[] = {
    { "Dunmarrow", "Dunmarrow.sqlite" },
    { "Halvern", "Halvern.sqlite" },
};

// The database, its write-ahead log and its shared-memory index.
const char *const librarySuffixes[] = { "", "-wal", "-shm" };

bool somethingAt(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links; a dangling link still takes the name.
    return info.exists() || info.isSymLink();
}

} // namespace

namespace LegacyMigration {

void run(UserDefaults &defaults)
{
    migrateDefaults(defaults);
    moveDataFolder(DataFolder::applicationSupport());
}

void migrateDefaults(UserDefaults &defaults)
{
    const UserDefaults earliest(earliestDefaultsDomain);
    const UserDefaults halvern(halvernDefaultsDomain);
    migrateDefaults(defaults, { &earliest, &halvern });
}

void migrateDefaults(UserDefaults &defaults, const QList<const UserDefaults *> &olderDomains)
{
    // A settings record of its own means the store is already in use, and older values must not
    // mix into it.
    if (defaults.contains(settingsKey))
        return;
    if (defaults.boolean(migratedFlagKey).value_or(false))
        return;

    // Only the first domain that holds any key is read, because the break below ends the search;
    // keys of two older domains are never merged.
    for (const UserDefaults *older : olderDomains) {
        const QVariantMap values = older->dictionaryRepresentation();
        if (values.isEmpty())
            continue;
        for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
            // A key already in the store wins over the older value.
            if (defaults.contains(entry.key()))
                continue;
            // Credentials never reach our file in the clear: they wait where they are until
            // the keychain takes them.
            if (entry.key() == settingsKey) {
                if (const auto record
                    = SettingsStorage::adoptOlderRecord(defaults, entry.value(), older->filePath()))
                    defaults.setData(settingsKey, *record);
                continue;
            }
            defaults.setValue(entry.key(), entry.value());
        }
        break;
    }
    // Set even when no older domain held anything, so a later run leaves at the flag check.
    defaults.setBoolean(migratedFlagKey, true);
}

void moveDataFolder(const QString &applicationSupport)
{
    const QString target = applicationSupport + QLatin1Char('/') + folderName;
    if (somethingAt(target))
        return;

    const OlderFolder *source = nullptr;
    for (const OlderFolder &older : olderFolders) {
        const QString libraryPath = applicationSupport + QLatin1Char('/') + QLatin1StringView(older.folder)
            + QLatin1Char('/') + QLatin1StringView(older.libraryFile);
        // A folder counts only when its library is inside: a "Dunmarrow" folder without
        // Dunmarrow.sqlite is passed over and "Halvern" is tried.
        if (QFileInfo::exists(libraryPath)) {
            source = &older;
            break;
        }
    }
    if (!source)
        return;

    // The folder moves first, so the loop below looks for the files under their older names inside
    // the target.
    if (!QDir().rename(applicationSupport + QLatin1Char('/') + QLatin1StringView(source->folder), target))
        return;
    for (const char *suffix : librarySuffixes) {
        const QString oldFile
            = target + QLatin1Char('/') + QLatin1StringView(source->libraryFile) + QLatin1StringView(suffix);
        // The "-wal" and "-shm" companions may be absent. Where they exist they must take the new
        // name too, because SQLite finds them by the database's name plus the suffix.
        if (!somethingAt(oldFile))
            continue;
        if (!QFile::rename(oldFile, target + QLatin1Char('/') + libraryFileName + QLatin1StringView(suffix)))
            return;
    }
}

} // namespace LegacyMigration
