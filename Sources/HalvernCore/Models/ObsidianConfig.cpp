#include "ObsidianConfig.h"

#include "SettingsJson.h"

bool ObsidianConfig::isUsable() const
{
    return enabled && !vaultPath.isEmpty();
}

QJsonObject ObsidianConfig::toJson() const
{
    return SettingsJson::encodeFields(*this);
}

ObsidianConfig ObsidianConfig::fromJson(const QJsonObject &object)
{
    return SettingsJson::decodeFields<ObsidianConfig>(object);
}
