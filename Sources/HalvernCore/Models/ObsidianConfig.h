#pragma once

// Settings of the Obsidian exporter: notes and copied images in a vault on disk. It holds
// no credential.

#include "HalvernCore/Models/CollectionType.h"

#include <QJsonObject>
#include <QSet>
#include <QString>

struct ObsidianConfig
{
    bool enabled = false;
    QString vaultPath; // a leading "~" means the home folder
    QString screenshotsFolder = QStringLiteral("Attachments/Tallowin"); // inside the vault
    QString dailyNoteFolder = QStringLiteral("Daily Notes"); // inside the vault; empty writes no daily line
    QString templatePath; // stored only
    QSet<CollectionType> syncCollections; // stored only

    template <typename Record, typename Visitor> static void visitFields(Record &record, Visitor &&visit)
    {
        // clang-format off
        visit("enabled",           record.enabled);
        visit("vaultPath",         record.vaultPath);
        visit("screenshotsFolder", record.screenshotsFolder);
        visit("dailyNoteFolder",   record.dailyNoteFolder);
        visit("templatePath",      record.templatePath);
        visit("syncCollections",   record.syncCollections);
        // clang-format on
    }

    // On, with a vault: the exporter may write.
    bool isUsable() const;

    QJsonObject toJson() const;
    // Every key is required; throws DecodingError otherwise.
    static ObsidianConfig fromJson(const QJsonObject &object);
};
