#include "HalvernCore/Models/SettingsStorage.h"

#include "HalvernCore/Platform/CredentialStore.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Support/JsonCodec.h"
#include "HalvernCore/Support/Logging.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

#include <algorithm>
#include <memory>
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
    // A credential a stored record brought that the keychain has not taken yet. It stays
    // where it lies, never copied to another file, until the keychain takes it or the person
    // changes it.
    struct Pending
    {
        QString text;
        QString olderPreferences; // the file of an older product's preferences; empty: ours
    };
    std::optional<Pending> pending;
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
    // What the last load could not read.
    QStringList unreadSettings;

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

// What can be saved of a stored record that does not parse: when it is a JSON object cut
// short, the members that came whole before the cut. The file keeps such a record as data,
// or, when the cut took its closing quote, as the text of that data.
std::optional<QJsonObject> salvagedObject(const UserDefaults &defaults)
{
    const std::optional<QVariant> value = defaults.value(SettingsStorage::storageKey);
    if (!value)
        return std::nullopt;
    QByteArray bytes;
    if (value->typeId() == QMetaType::QByteArray) {
        bytes = value->toByteArray();
    } else if (const QString text = value->toString(); text.startsWith(QLatin1StringView("@ByteArray("))) {
        bytes = text.mid(11).toUtf8();
    } else {
        return std::nullopt;
    }
    bytes = bytes.trimmed();
    if (!bytes.startsWith('{'))
        return std::nullopt;

    // The commas between top-level members, outside texts.
    QList<qsizetype> commas;
    int depth = 0;
    bool inText = false;
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const char character = bytes[index];
        if (inText) {
            if (character == '\\')
                ++index;
            else if (character == '"')
                inText = false;
        } else if (character == '"') {
            inText = true;
        } else if (character == '{' || character == '[') {
            ++depth;
        } else if (character == '}' || character == ']') {
            --depth;
        } else if (character == ',' && depth == 1) {
            commas.append(index);
        }
    }
    for (qsizetype at = commas.size() - 1; at >= 0; --at) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes.left(commas[at]) + '}', &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            return document.object();
    }
    return std::nullopt;
}

// What a load made of the stored record, and what of it had to be left out.
struct Decoded
{
    AppSettings record;
    // The settings, or elements of list settings ("labelRules[2]"), that could not be read.
    QStringList dropped;
};

// Whether a text anywhere in the value holds the character U+0000. No setting may: a path
// would end there when it reaches the system, and a folder nobody named would be watched.
bool holdsNul(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().contains(QChar(u'\0'));
    if (value.isArray()) {
        const QJsonArray elements = value.toArray();
        return std::any_of(elements.begin(), elements.end(), [](const QJsonValue &element) { return holdsNul(element); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            if (member.key().contains(QChar(u'\0')) || holdsNul(member.value()))
                return true;
        }
    }
    return false;
}

// Whether the value stands in the place of that key over the defaults.
bool decodesAlone(const QJsonObject &defaults, const QString &key, const QJsonValue &value)
{
    if (holdsNul(value))
        return false;
    QJsonObject alone = defaults;
    alone.insert(key, value);
    try {
        AppSettings::fromJson(alone);
        return true;
    } catch (const HalvernError &) {
        return false;
    }
}

// The elements of a stored list that read, each judged on its own; the others are named in
// dropped. None when the value is no list or the list's own default is none.
std::optional<QJsonArray> readableElements(
    const QJsonObject &defaults, const QString &key, const QJsonValue &stored, QStringList &dropped)
{
    if (!stored.isArray() || !defaults.value(key).isArray())
        return std::nullopt;
    QJsonArray kept;
    QStringList unread;
    const QJsonArray elements = stored.toArray();
    for (qsizetype index = 0; index < elements.size(); ++index) {
        if (decodesAlone(defaults, key, QJsonArray{ elements[index] }))
            kept.append(elements[index]);
        else
            unread.append(QStringLiteral("%1[%2]").arg(key).arg(index));
    }
    if (!decodesAlone(defaults, key, kept))
        return std::nullopt;
    dropped.append(unread);
    return kept;
}

// The stored keys laid over the encoded defaults, top level only. A field whose stored
// value does not decode (a word where a number belongs, say) takes its default and the
// others stand; in a list, only the elements that do not decode are left out. One bad value
// never costs the person the rest of their settings.
Decoded decodeOverDefaults(const QJsonObject &stored)
{
    QJsonObject defaults;
    try {
        defaults = AppSettings{}.toJson();
    } catch (const HalvernError &) {
        return { AppSettings{}, {} };
    }
    QJsonObject merged = defaults;
    for (auto entry = stored.constBegin(); entry != stored.constEnd(); ++entry) {
        if (merged.contains(entry.key()))
            merged.insert(entry.key(), entry.value());
    }
    if (!holdsNul(merged)) {
        try {
            return { AppSettings::fromJson(merged), {} };
        } catch (const HalvernError &) {
        }
    }

    QStringList dropped;
    for (auto entry = stored.constBegin(); entry != stored.constEnd(); ++entry) {
        if (!defaults.contains(entry.key()) || decodesAlone(defaults, entry.key(), entry.value()))
            continue;
        if (const std::optional<QJsonArray> kept = readableElements(defaults, entry.key(), entry.value(), dropped)) {
            merged.insert(entry.key(), *kept);
        } else {
            merged.insert(entry.key(), defaults.value(entry.key()));
            dropped.append(entry.key());
        }
    }
    // The names only: the values may name the person's folders and accounts.
    qCWarning(lcSettings, "Settings that could not be read are left out: %s", qUtf8Printable(dropped.join(u", ")));
    try {
        return { AppSettings::fromJson(merged), dropped };
    } catch (const HalvernError &) {
        return { AppSettings{}, dropped };
    }
}

// A credential's text in a record's JSON. Item names are the record's keys, nested ones
// joined with a dot.
QString credentialIn(const QJsonObject &record, const QString &itemName)
{
    const QStringList path = itemName.split(QLatin1Char('.'));
    const QJsonValue value
        = path.size() == 1 ? record.value(path[0]) : record.value(path[0]).toObject().value(path[1]);
    return value.toString();
}

void setCredentialIn(QJsonObject &record, const QString &itemName, const QString &text)
{
    const QStringList path = itemName.split(QLatin1Char('.'));
    if (path.size() == 1) {
        record.insert(path[0], text);
    } else {
        QJsonObject nested = record.value(path[0]).toObject();
        nested.insert(path[1], text);
        record.insert(path[0], nested);
    }
}

QStringList credentialItemNames()
{
    QStringList names;
    AppSettings record;
    AppSettings::visitCredentials(
        record, [&](const char *name, QString &) { names.append(QString::fromLatin1(name)); });
    return names;
}

// Blanks the named credentials in the stored record and writes it back, everything else
// as it was.
void rewriteWithoutCredentials(UserDefaults &defaults, QJsonObject stored, const QStringList &itemNames)
{
    for (const QString &itemName : itemNames)
        setCredentialIn(stored, itemName, QString());
    defaults.setData(SettingsStorage::storageKey, QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

// The credential an older product's preferences still hold for an item, if any.
QString credentialInOlderPreferences(const QString &olderPreferences, const QString &itemName)
{
    const std::unique_ptr<UserDefaults> older = UserDefaults::atPath(olderPreferences);
    const std::optional<QJsonObject> record = storedObject(*older);
    return record ? credentialIn(*record, itemName) : QString();
}

// Which credentials still wait in older preferences, as the states say.
QJsonObject waitingInOlderPreferences(const QHash<QString, CredentialState> &states)
{
    QJsonObject waiting;
    for (auto state = states.cbegin(); state != states.cend(); ++state) {
        if (state->pending && !state->pending->olderPreferences.isEmpty())
            waiting.insert(state.key(), state->pending->olderPreferences);
    }
    return waiting;
}

void storeWaiting(UserDefaults &defaults, const QJsonObject &waiting)
{
    if (defaults.dictionary(SettingsStorage::pendingCredentialsKey).value_or(QJsonObject()) == waiting)
        return;
    if (waiting.isEmpty())
        defaults.remove(SettingsStorage::pendingCredentialsKey);
    else
        defaults.setDictionary(SettingsStorage::pendingCredentialsKey, waiting);
}

bool meansNoKeychain(const CredentialStoreError &error)
{
    using Reason = CredentialStoreError::Reason;
    return error.reason() == Reason::notAvailable || error.reason() == Reason::timedOut;
}

AppSettings load(Storage &storage)
{
    UserDefaults &defaults = defaultsOf(storage);
    CredentialStore &credentials = credentialsOf(storage);
    std::optional<QJsonObject> stored = storedObject(defaults);
    if (!stored && defaults.contains(SettingsStorage::storageKey)) {
        // A record that does not parse is kept as it lies before anything writes over it.
        stored = salvagedObject(defaults);
        if (const std::optional<QString> copy = defaults.keepUnreadableCopy())
            qCWarning(lcSettings, "The stored settings could not be read; the file is kept as %s and %s",
                qUtf8Printable(*copy),
                stored ? "the settings that came whole before the cut stand, the others take their defaults"
                       : "the settings take their defaults");
    }
    Decoded decoded = stored ? decodeOverDefaults(*stored) : Decoded{};
    if (!decoded.dropped.isEmpty()) {
        // The next save writes the record without what was left out: the file as it was is
        // kept first.
        if (const std::optional<QString> copy = defaults.keepUnreadableCopy())
            qCWarning(lcSettings, "The settings file as it was is kept as %s", qUtf8Printable(*copy));
    }
    storage.unreadSettings = decoded.dropped;
    AppSettings record = std::move(decoded.record);
    const QJsonObject waiting
        = defaults.dictionary(SettingsStorage::pendingCredentialsKey).value_or(QJsonObject());

    // The keychain's item wins over a text an older record still holds; such a text is moved
    // into the keychain, and once it is safe there it leaves the file it lay in.
    QStringList movedToKeychain;
    // A keychain that is missing or does not answer is not asked again in this load: each
    // call could wait the store's whole time limit while the first reader waits too.
    std::optional<CredentialStoreError::Reason> keychainGone;
    storage.credentialStates.clear();
    AppSettings::visitCredentials(record, [&](const char *name, QString &field) {
        const QString itemName = QString::fromLatin1(name);
        CredentialState state;
        if (!field.isEmpty()) {
            state.pending = CredentialState::Pending{ field, {} };
        } else if (const QString older = waiting.value(itemName).toString(); !older.isEmpty()) {
            if (const QString text = credentialInOlderPreferences(older, itemName); !text.isEmpty())
                state.pending = CredentialState::Pending{ text, older };
        }
        try {
            if (keychainGone)
                throw CredentialStoreError(*keychainGone);
            const std::optional<QString> item = credentials.read(itemName);
            state.readable = true;
            state.inKeychain = item;
            if (!item && state.pending) {
                try {
                    credentials.write(itemName, state.pending->text);
                    state.inKeychain = state.pending->text;
                } catch (const CredentialStoreError &error) {
                    qCWarning(lcSettings) << "Could not move the credential" << itemName
                                          << "into the keychain:" << error.description();
                }
            }
            if (state.inKeychain && state.pending) {
                if (state.pending->olderPreferences.isEmpty())
                    movedToKeychain.append(itemName);
                state.pending.reset();
            }
        } catch (const CredentialStoreError &error) {
            if (!keychainGone)
                qCWarning(lcSettings) << "Could not read the credential" << itemName
                                      << "from the keychain:" << error.description();
            if (meansNoKeychain(error))
                keychainGone = error.reason();
        }
        if (state.inKeychain)
            field = *state.inKeychain;
        else if (state.pending)
            field = state.pending->text;
        state.loaded = field;
        storage.credentialStates.insert(itemName, state);
    });
    if (!movedToKeychain.isEmpty())
        rewriteWithoutCredentials(defaults, *stored, movedToKeychain);
    storeWaiting(defaults, waitingInOlderPreferences(storage.credentialStates));
    return record;
}

// Writes a stored record's credential to the keychain, unless the keychain already holds an
// item of its own for it, which wins as it does at load.
void movePending(CredentialStore &credentials, const QString &itemName, CredentialState &state,
    std::optional<CredentialStoreError::Reason> &keychainGone)
{
    try {
        if (!state.readable) {
            state.inKeychain = credentials.read(itemName);
            state.readable = true;
        }
        if (!state.inKeychain) {
            credentials.write(itemName, state.pending->text);
            state.inKeychain = state.pending->text;
        }
        state.pending.reset();
    } catch (const CredentialStoreError &error) {
        qCWarning(lcSettings) << "Could not move the credential" << itemName
                              << "into the keychain:" << error.description();
        if (meansNoKeychain(error))
            keychainGone = error.reason();
    }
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

QStringList unreadSettings()
{
    Storage &shared = storage();
    QMutexLocker locker(&shared.lock);
    ensureLoaded(shared);
    return shared.unreadSettings;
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
    QJsonObject encoded;
    try {
        encoded = withoutCredentials.toJson();
    } catch (const EncodingError &) {
        return;
    }

    std::optional<CredentialStoreError::Reason> keychainGone;
    AppSettings::visitCredentials(settings, [&](const char *name, const QString &text) {
        const QString itemName = QString::fromLatin1(name);
        CredentialState &state = states[itemName];
        if (state.pending && state.pending->text == text) {
            // Still the stored record's credential: into the keychain as soon as it answers.
            if (!keychainGone)
                movePending(*credentials, itemName, state, keychainGone);
            return;
        }
        // The person changed it; the stored record's copy is left behind.
        state.pending.reset();
        if (!needsStoring(state, text))
            return;
        try {
            if (keychainGone)
                throw CredentialStoreError(*keychainGone);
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
            if (meansNoKeychain(error))
                keychainGone = error.reason();
        }
    });
    // A credential still waiting for the keychain keeps its place in our own file.
    for (auto state = states.cbegin(); state != states.cend(); ++state) {
        if (state->pending && state->pending->olderPreferences.isEmpty())
            setCredentialIn(encoded, state.key(), state->pending->text);
    }
    {
        QMutexLocker locker(&shared.lock);
        shared.credentialStates = states;
    }
    defaults->setData(storageKey, QJsonDocument(encoded).toJson(QJsonDocument::Compact));
    storeWaiting(*defaults, waitingInOlderPreferences(states));
}

std::optional<QByteArray> adoptOlderRecord(
    UserDefaults &defaults, const QVariant &olderValue, const QString &olderPreferences)
{
    if (olderValue.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(olderValue.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;

    QJsonObject record = document.object();
    QJsonObject waiting = defaults.dictionary(pendingCredentialsKey).value_or(QJsonObject());
    for (const QString &itemName : credentialItemNames()) {
        if (credentialIn(record, itemName).isEmpty())
            continue;
        setCredentialIn(record, itemName, QString());
        waiting.insert(itemName, olderPreferences);
    }
    storeWaiting(defaults, waiting);
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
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
