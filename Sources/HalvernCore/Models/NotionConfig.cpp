/*
 * Checks that the Notion settings have a token and a database, and converts them to and from JSON
 * through visitFields.
 */
#include "HalvernCore/Models/NotionConfig.h"

#include "HalvernCore/Support/JsonCodec.h"

bool NotionConfig::isUsable() const
{
    return enabled && !apiToken.isEmpty() && !databaseID.isEmpty();
}

QJsonObject NotionConfig::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

NotionConfig NotionConfig::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<NotionConfig>(object);
}
