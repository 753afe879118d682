/*
 * Supplies the computed parts of the settings record: default folders and collections, home folder
 * expansion, the JSON form and readable texts for two enums. The default folder paths keep a
 * leading tilde where they lie below the home folder, and allDocumentFolders expands it only when
 * the list is asked for. Field-by-field conversion is left to JsonCodec.
 */
#include "HalvernCore/Models/AppSettings.h"

#include "HalvernCore/Support/JsonCodec.h"

#include <QDir>
#include <QStandardPaths>

QString AppSettings::expandingTilde(const QString &path)
{
    if (path == QLatin1StringView("~"))
        return QDir::homePath();
    // Dropping only the tilde keeps the slash, so "~/Desktop" becomes the home path plus
    // "/Desktop". A form such as "~name/x" passes through unchanged.
    if (path.startsWith(QLatin1StringView("~/")))
        return QDir::homePath() + path.sliced(1);
    return path;
}

QStringList AppSettings::defaultWatchedFolders()
{
    // The pictures folder as the desktop names it (user-dirs.dirs; a localised "Bilder" too).
    QString pictures = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    const QString home = QDir::cleanPath(QDir::homePath());
    // With no pictures folder of its own, the desktop may report the home folder itself, which
    // would put Screenshots directly under home. Both paths were cleaned first, so a trailing
    // slash cannot hide the match.
    if (pictures.isEmpty() || pictures == home)
        pictures = home + QStringLiteral("/Pictures");
    // The added slash keeps home "/home/ab" from matching "/home/abc/Pictures". "/home/ab/Bilder"
    // becomes "~/Bilder", while a folder outside home stays a full path.
    if (pictures.startsWith(home + u'/'))
        pictures = u'~' + pictures.sliced(home.size());
    return { QStringLiteral("~/Desktop"), pictures + QStringLiteral("/Screenshots"),
        QStringLiteral("~/Documents/Screenshots"), QStringLiteral("~/Pictures/Tallowin/Inbox") };
}

QSet<CollectionType> AppSettings::allCollectionTypes()
{
    const auto cases = allCases<CollectionType>();
    return QSet<CollectionType>(cases.cbegin(), cases.cend());
}

QStringList AppSettings::allDocumentFolders() const
{
    if (!documentsEnabled)
        return {};
    QStringList folders;
    for (const QStringList *list : { &documentFolders, &syncedFolders }) {
        for (const QString &folder : *list) {
            const QString expanded = expandingTilde(folder);
            // Compared after expansion, so "~/Downloads" and the same folder written in full are
            // listed once.
            if (!folders.contains(expanded))
                folders.append(expanded);
        }
    }
    return folders;
}

QJsonObject AppSettings::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

AppSettings AppSettings::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<AppSettings>(object);
}

QString description(AppSettings::FolderStructure structure)
{
    using FolderStructure = AppSettings::FolderStructure;
    // These texts are separate from the stored names in StoredEnumNames, so rewording one leaves
    // saved records readable.
    switch (structure) {
    case FolderStructure::flat:
        return QStringLiteral("All in one folder");
    case FolderStructure::categoryDate:
        return QStringLiteral("Category → Date");
    case FolderStructure::categoryProjectDate:
        return QStringLiteral("Category → Project → Date");
    case FolderStructure::projectCategoryDate:
        return QStringLiteral("Project → Category → Date");
    case FolderStructure::dateCategory:
        return QStringLiteral("Date → Category");
    case FolderStructure::custom:
        return QStringLiteral("Custom template");
    }
    // Reached only by a value that matches no case above; the result is then a null string.
    return {};
}

QString description(AppSettings::NamingPattern pattern)
{
    using NamingPattern = AppSettings::NamingPattern;
    // The names in brackets are fixed samples and are not built from the naming code, so a change
    // of format there must be repeated here.
    switch (pattern) {
    case NamingPattern::original:
        return QStringLiteral("Keep original (Screenshot 2024-01-15 at 10.30.45.png)");
    case NamingPattern::timestamp:
        return QStringLiteral("ISO timestamp (2024-01-15T10-30-45.png)");
    case NamingPattern::smart:
        return QStringLiteral("AI-powered (bug-auth-login-error-2024-01-15.png)");
    case NamingPattern::descriptive:
        return QStringLiteral("Descriptive (Login Error - Auth Module - 2024-01-15.png)");
    case NamingPattern::custom:
        return QStringLiteral("Custom template");
    }
    return {};
}
