/*
 * Checks that the Linear settings have a key and a team, not a project, and converts them through
 * visitFields.
 */
#include "HalvernCore/Models/LinearConfig.h"

#include "HalvernCore/Support/JsonCodec.h"

bool LinearConfig::isUsable() const
{
    return enabled && !apiKey.isEmpty() && !teamID.isEmpty();
}

QJsonObject LinearConfig::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

LinearConfig LinearConfig::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<LinearConfig>(object);
}
