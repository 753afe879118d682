#include "GitHubConfig.h"

#include "SettingsJson.h"

bool GitHubConfig::isUsable() const
{
    return enabled && !token.isEmpty() && !owner.isEmpty() && !repo.isEmpty();
}

QJsonObject GitHubConfig::toJson() const
{
    return SettingsJson::encodeFields(*this);
}

GitHubConfig GitHubConfig::fromJson(const QJsonObject &object)
{
    return SettingsJson::decodeFields<GitHubConfig>(object);
}
