#pragma once

// Settings of the Notion exporter: pages in one Notion database. apiToken is the person's
// credential; in memory it is plain text, on disk it lives only in the keychain.

#include "HalvernCore/Models/CollectionType.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

struct NotionConfig
{
    bool enabled = false;
    QString apiToken;
    QString databaseID;
    QString defaultPageID; // stored only
    QSet<CollectionType> syncCollections; // stored only

    template <typename Record, typename Visitor> static void visitFields(Record &record, Visitor &&visit)
    {
        // clang-format off
        visit("enabled",         record.enabled);
        visit("apiToken",        record.apiToken);
        visit("databaseID",      record.databaseID);
        visit("defaultPageID",   record.defaultPageID);
        visit("syncCollections", record.syncCollections);
        // clang-format on
    }

    // On, with a token and a database: the exporter may send.
    bool isUsable() const;

    QJsonObject toJson() const;
    // Every key is required; throws DecodingError otherwise.
    static NotionConfig fromJson(const QJsonObject &object);
};
