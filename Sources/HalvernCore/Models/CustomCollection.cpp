/*
 * Converts a custom collection to and from JSON through its visitFields list, and hashes it from
 * fields named by hand.
 */
#include "HalvernCore/Models/CustomCollection.h"

#include "HalvernCore/Support/JsonCodec.h"

#include <QHashFunctions>

QJsonObject CustomCollection::toJson() const
{
    return JsonCodec::encodeFields(*this);
}

CustomCollection CustomCollection::fromJson(const QJsonObject &object)
{
    return JsonCodec::decodeFields<CustomCollection>(object);
}

size_t qHash(const CustomCollection &collection, size_t seed) noexcept
{
    // Takes in every field that equality compares; equal collections hash alike.
    return qHashMulti(seed, collection.id, collection.name, collection.icon, collection.color,
        collection.query, collection.isSmart, collection.createdAt);
}
