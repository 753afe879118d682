#include "AppSettings.h"

#include "Support/JsonCodec.h"

#include <QDir>

QString AppSettings::expandingTilde(const QString &path)
{
    if (path == QLatin1StringView("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1StringView("~/")))
        return QDir::homePath() + path.sliced(1);
    return path;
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
    return {};
}

QString description(AppSettings::NamingPattern pattern)
{
    using NamingPattern = AppSettings::NamingPattern;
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
