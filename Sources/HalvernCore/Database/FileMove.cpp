/*
 * Hashes a move over the same fields its equality compares, an absent id or undo time counting as
 * 0.
 */
#include "HalvernCore/Database/FileMove.h"

#include <QHashFunctions>

size_t qHash(const FileMove &move, size_t seed) noexcept
{
    const auto optionalHash = [](const auto &value) { return value ? qHashMulti(1, *value) : size_t(0); };
    return qHashMulti(seed, optionalHash(move.id), move.uuid, move.fromPath, move.toPath, move.batch, move.at,
        optionalHash(move.undoneAt));
}
