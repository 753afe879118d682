#pragma once

// Settings of the GitHub exporter: issues in one repository. token is the person's
// credential; in memory it is plain text, on disk it lives only in the keychain.

#include "HalvernCore/Models/CollectionType.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

struct GitHubConfig
{
    bool enabled = false;
    QString token;
    QString owner; // the account or organisation that owns repo
    QString repo;
    QStringList defaultLabels{ QStringLiteral("screenshot") };
    QSet<CollectionType> syncCollections; // stored only

    template <typename Record, typename Visitor> static void visitFields(Record &record, Visitor &&visit)
    {
        // clang-format off
        visit("enabled",         record.enabled);
        visit("token",           record.token);
        visit("owner",           record.owner);
        visit("repo",            record.repo);
        visit("defaultLabels",   record.defaultLabels);
        visit("syncCollections", record.syncCollections);
        // clang-format on
    }

    // On, with a token, an owner and a repository: the exporter may send.
    bool isUsable() const;

    QJsonObject toJson() const;
    // Every key is required; throws DecodingError otherwise.
    static GitHubConfig fromJson(const QJsonObject &object);
};
