#pragma once

// What the system has learned of the person's own filing system: rules that send the
// documents of one sender or one kind into a folder of theirs, and their naming style. A
// plain value, written by relearning and read wherever a destination is worked out. The
// process keeps one cached profile (FilingProfileStore); current() and save() reach it from
// any thread.

#include "HalvernCore/Documents/DocumentFacts.h"
#include "HalvernCore/Documents/LearnedRule.h"
#include "HalvernCore/Documents/NamingStyle.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct FilingProfile
{
    // Profiles of another version are learned again.
    static constexpr qint64 currentVersion = 3;

    QList<LearnedRule> rules; // in lookup order: sender rules first, then kind rules
    NamingStyle style;
    QDateTime learnedAt = distantPast();
    qint64 filesSeen = 0; // files the learning run looked at
    QStringList roots; // the folders it walked
    std::optional<qint64> version = currentVersion;

    // A learned folder and the rule that chose it.
    struct Destination
    {
        QString folder;
        LearnedRule rule;

        bool operator==(const Destination &) const = default;
    };

    // The learned folder for a document dated `date`: the first sender rule of its sender
    // (letter case ignored) for its kind or for any kind, else the first rule of its kind,
    // with the year folder where the rule divides by year. None for kind other and for a
    // confidence below 0.7.
    std::optional<Destination> destination(const DocumentFacts &facts, const QDateTime &date) const;

    // The app's profile, loaded from fileURL() on the first call that finds the file
    // readable and kept from then on; none while there is no readable file.
    static std::optional<FilingProfile> current();
    // Makes the profile the app's at once and then writes the file; a failed write is not
    // reported (the running app files by the new profile all the same).
    static void save(const FilingProfile &profile);
    // The profile file: "filing-profile.json" in the library folder.
    static QString fileURL();

    // The file's JSON form: sorted keys, "/" written as "\/", optional keys left out,
    // learnedAt as "2025-03-07T09:15:30Z". Reading is strict: none for anything that is not
    // a whole, valid profile.
    QByteArray toFileData() const;
    static std::optional<FilingProfile> fromFileData(const QByteArray &data);

    // 0001-01-01 00:00:00 UTC: a profile that was never learned.
    static QDateTime distantPast();

    bool operator==(const FilingProfile &) const = default;

    QJsonObject toJson() const;
    static FilingProfile fromJson(const QJsonObject &object);
};
