#pragma once

// The person's remembered label corrections: for each source of a screenshot (a web host
// and the kind of page, or else a code repository), the label the person last gave one,
// kept in the user defaults under one key as a dictionary of memory key to label name.
// One process-wide store guards each read-change-write of that key with its own lock, so
// any thread may call it and two corrections made at once both survive.

#include "HalvernCore/Models/Screenshot.h"

#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <optional>

class UserDefaults;

class CorrectionStore
{
public:
    static inline const QString storageKey = QStringLiteral("halvern.labelCorrections.v1");

    // The store over the standard user defaults, created on first use.
    static CorrectionStore &shared();

    CorrectionStore(UserDefaults &defaults, const QString &key);

    // "host:<host>:<issue|source|site>" for an address with a host, else "repo:" and the
    // repository folder's lower-cased name; none when the record has neither.
    static std::optional<QString> memoryKey(const std::optional<QString> &sourceURL,
                                            const std::optional<QString> &gitRepo);

    // Remembers the label for the record's source; unknown, or a record without a source,
    // changes nothing.
    void remember(const Screenshot &record, Screenshot::Category label);
    // The label remembered for the record's source, if any.
    std::optional<Screenshot::Category> category(const Screenshot &record);
    // Forgets the record's source; the dictionary is written back even when it held none.
    void forget(const Screenshot &record);
    // Forgets every remembered correction.
    void forgetAll();

private:
    // The stored dictionary; a value of any other shape reads as empty. Called under the lock.
    QJsonObject stored() const;

    UserDefaults &m_defaults;
    const QString m_key;
    QMutex m_lock;
};
