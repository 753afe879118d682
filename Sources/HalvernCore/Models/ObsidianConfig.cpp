/*
 * Checks that a vault path is set, not that the folder exists, and converts the settings through
 * visitFields.
 */
#include "HalvernCore/Models/ObsidianConfig.h"

#include "HalvernCore/Support/JsonCodec.h"

bool ObsidianConfig::isUsable() const
{
    return enabled && !vaultPath.isEmpty();
}

QJsonObject ObsidianConfig::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

ObsidianConfig ObsidianConfig::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<ObsidianConfig>(object);
}
