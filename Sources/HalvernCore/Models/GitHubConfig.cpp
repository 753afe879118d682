/*
 * Checks that the GitHub settings are filled in, by emptiness alone, and converts them to and from
 * JSON through visitFields.
 */
#include "HalvernCore/Models/GitHubConfig.h"

#include "HalvernCore/Support/JsonCodec.h"

bool GitHubConfig::isUsable() const
{
    return enabled && !token.isEmpty() && !owner.isEmpty() && !repo.isEmpty();
}

QJsonObject GitHubConfig::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

GitHubConfig GitHubConfig::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<GitHubConfig>(object);
}
