#include "LinearConfig.h"

#include "SettingsJson.h"

bool LinearConfig::isUsable() const
{
    return enabled && !apiKey.isEmpty() && !teamID.isEmpty();
}

QJsonObject LinearConfig::toJson() const
{
    return SettingsJson::encodeFields(*this);
}

LinearConfig LinearConfig::fromJson(const QJsonObject &object)
{
    return SettingsJson::decodeFields<LinearConfig>(object);
}
