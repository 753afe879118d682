#pragma once

// Settings of the Linear exporter: issues for one team. apiKey is the person's credential;
// in memory it is plain text, on disk it lives only in the keychain.

#include "HalvernCore/Models/CollectionType.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

struct LinearConfig
{
    bool enabled = false;
    QString apiKey;
    QString teamID;
    QString defaultProjectID; // sent with each issue, even empty
    QSet<CollectionType> syncCollections; // stored only

    template <typename Record, typename Visitor> static void visitFields(Record &record, Visitor &&visit)
    {
        // clang-format off
        visit("enabled",          record.enabled);
        visit("apiKey",           record.apiKey);
        visit("teamID",           record.teamID);
        visit("defaultProjectID", record.defaultProjectID);
        visit("syncCollections",  record.syncCollections);
        // clang-format on
    }

    // On, with a key and a team: the exporter may send.
    bool isUsable() const;

    QJsonObject toJson() const;
    // Every key is required; throws DecodingError otherwise.
    static LinearConfig fromJson(const QJsonObject &object);
};
