#include "NotionConfig.h"

#include "SettingsJson.h"

bool NotionConfig::isUsable() const
{
    return enabled && !apiToken.isEmpty() && !databaseID.isEmpty();
}

QJsonObject NotionConfig::toJson() const
{
    return SettingsJson::encodeFields(*this);
}

NotionConfig NotionConfig::fromJson(const QJsonObject &object)
{
    return SettingsJson::decodeFields<NotionConfig>(object);
}
