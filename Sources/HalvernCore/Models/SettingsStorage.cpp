#include "SettingsStorage.h"

#include "Platform/CredentialStore.h"
#include "Platform/UserDefaults.h"
#include "Support/JsonCodec.h"
#include "Support/Logging.h"

#include <QHash>
#include <QJsonDocument>
#include <QMutex>

#include <optional>

namespace {

// What the process knows of one credential's keychain item.
struct CredentialState
{
    // The keychain answered for this item, so inKeychain is what it holds. An item that
    // could not be read is never touched unless the person changes the credential.
    bool readable = false;
    std::optional<QString> inKeychain;
    // The field's text after the load; a change from it is the person's edit.
    QString loaded;
};

struct Storage
{
    // Guards the snapshot, the stores and the credential states; held only for a copy or
    // a swap, and for the one load.
    QMutex lock;
    std::optional<AppSettings> snapshot;
    UserDefaults *defaults = nullptr; // none: the standard user defaults
    CredentialStore *credentials = nullptr; // none: the desktop keychain
    QHash<QString, CredentialState> credentialStates;

    // One save at a time, from its swap to its write. Taken before lock, never under it.
    QMutex writeLock;
};

Storage &storage()
{
    static Storage shared;
    return shared;
}

UserDefaults &defaultsOf(const Storage &storage)
{
    return storage.defaults ? *storage.defaults : UserDefaults::standard();
}

CredentialStore &credentialsOf(const Storage &storage)
{
    if (storage.credentials)
        return *storage.credentials;
    static KeychainCredentialStore keychain;
    return keychain;
}

std::optional<QJsonObject> storedObject(const UserDefaults &defaults)
{
    const std::optional<QByteArray> bytes = defaults.data(SettingsStorage::storageKey);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The stored keys laid over the encoded defaults, top level only, then read strictly.
// Anything unreadable gives all the defaults.
AppSettings decodeOverDefaults(const QJsonObject &stored)
{
    try {
        QJsonObject merged = AppSettings{}.toJson();
        for (auto entry = stored.constBegin(); entry != stored.constEnd(); ++entry) {
            if (merged.contains(entry.key()))
                merged.insert(entry.key(), entry.value());
        }
        return AppSettings::fromJson(merged);
    } catch (const HalvernError &) {
        return AppSettings{};
    }
}

// Blanks the named credentials in the stored record and writes it back, everything else
// as it was. Item names are the record's keys, nested ones joined with a dot.
void rewriteWithoutCredentials(UserDefaults &defaults, QJsonObject stored, const QStringList &itemNames)
{
    for (const QString &itemName : itemNames) {
        const QStringList path = itemName.split(QLatin1Char('.'));
        if (path.size() == 1) {
            stored.insert(path[0], QString());
        } else {
            QJsonObject nested = stored.value(path[0]).toObject();
            nested.insert(path[1], QString());
            stored.insert(path[0], nested);
        }
    }
    defaults.setData(SettingsStorage::storageKey, QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

AppSettings load(Storage &storage)
{
    UserDefaults &defaults = defaultsOf(storage);
    CredentialStore &credentials = credentialsOf(storage);
    const std::optional<QJsonObject> stored = storedObject(defaults);
    AppSettings record = stored ? decodeOverDefaults(*stored) : AppSettings{};

    // The keychain's item wins over a text an older record still holds in its JSON; such
    // a text is moved into the keychain, and once it is safe there it leaves the file.
    QStringList movedToKeychain;
    // A keychain that is missing or does not answer is not asked again in this load: each
    // call could wait the store's whole time limit while the first reader waits too.
    std::optional<CredentialStoreError::Reason> keychainGone;
    storage.credentialStates.clear();
    AppSettings::visitCredentials(record, [&](const char *name, QString &field) {
        const QString itemName = QString::fromLatin1(name);
        const QString fromRecord = field;
        CredentialState state;
        try {
            if (keychainGone)
                throw CredentialStoreError(*keychainGone);
            const std::optional<QString> item = credentials.read(itemName);
            state.readable = true;
            state.inKeychain = item;
            if (item) {
                field = *item;
                if (!fromRecord.isEmpty())
                    movedToKeychain.append(itemName);
            } else if (!fromRecord.isEmpty()) {
                try {
                    credentials.write(itemName, fromRecord);
                    state.inKeychain = fromRecord;
                    movedToKeychain.append(itemName);
                } catch (const CredentialStoreError &error) {
                    // It stays where it is until a save, which keeps it in memory only.
                    qCWarning(lcSettings) << "Could not move the credential" << itemName
                                          << "into the keychain:" << error.description();
                }
            }
        } catch (const CredentialStoreError &error) {
            using Reason = CredentialStoreError::Reason;
            if (!keychainGone)
                qCWarning(lcSettings) << "Could not read the credential" << itemName
                                      << "from the keychain:" << error.description();
            if (error.reason() == Reason::notAvailable || error.reason() == Reason::timedOut)
                keychainGone = error.reason();
        }
        state.loaded = field;
        storage.credentialStates.insert(itemName, state);
    });
    if (!movedToKeychain.isEmpty())
        rewriteWithoutCredentials(defaults, *stored, movedToKeychain);
    return record;
}

void ensureLoaded(Storage &storage)
{
    if (!storage.snapshot)
        storage.snapshot = load(storage);
}

bool needsStoring(const CredentialState &state, const QString &text)
{
    if (!state.readable)
        return text != state.loaded;
    return text.isEmpty() ? state.inKeychain.has_value() : state.inKeychain != text;
}

} // namespace

namespace SettingsStorage {

AppSettings current()
{
    Storage &shared = storage();
    QMutexLocker locker(&shared.lock);
    ensureLoaded(shared);
    return *shared.snapshot;
}

void save(const AppSettings &settings)
{
    Storage &shared = storage();
    // Held from the swap to the write, so the stored record is always the last snapshot.
    QMutexLocker writing(&shared.writeLock);
    UserDefaults *defaults = nullptr;
    CredentialStore *credentials = nullptr;
    QHash<QString, CredentialState> states;
    {
        QMutexLocker locker(&shared.lock);
        ensureLoaded(shared);
        shared.snapshot = settings;
        defaults = &defaultsOf(shared);
        credentials = &credentialsOf(shared);
        states = shared.credentialStates;
    }

    AppSettings withoutCredentials = settings;
    AppSettings::visitCredentials(withoutCredentials, [](const char *, QString &field) { field.clear(); });
    QByteArray bytes;
    try {
        bytes = QJsonDocument(withoutCredentials.toJson()).toJson(QJsonDocument::Compact);
    } catch (const EncodingError &) {
        return;
    }

    AppSettings::visitCredentials(settings, [&](const char *name, const QString &text) {
        const QString itemName = QString::fromLatin1(name);
        CredentialState &state = states[itemName];
        if (!needsStoring(state, text))
            return;
        try {
            if (text.isEmpty())
                credentials->remove(itemName);
            else
                credentials->write(itemName, text);
            state.readable = true;
            state.inKeychain = text.isEmpty() ? std::nullopt : std::optional(text);
        } catch (const CredentialStoreError &error) {
            // It stays in the snapshot for this run, and still never reaches the file.
            qCWarning(lcSettings) << "Could not store the credential" << itemName
                                  << "in the keychain:" << error.description();
        }
    });
    {
        QMutexLocker locker(&shared.lock);
        shared.credentialStates = states;
    }
    defaults->setData(storageKey, bytes);
}

void setStores(UserDefaults &defaults, CredentialStore &credentials)
{
    Storage &shared = storage();
    QMutexLocker writing(&shared.writeLock);
    QMutexLocker locker(&shared.lock);
    shared.defaults = &defaults;
    shared.credentials = &credentials;
    shared.snapshot.reset();
    shared.credentialStates.clear();
}

} // namespace SettingsStorage

AppSettings AppSettings::shared()
{
    return SettingsStorage::current();
}
