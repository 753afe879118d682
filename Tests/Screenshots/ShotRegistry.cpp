/*
 * Keeps all shots in a function-local static, ready for whichever static initialiser registers
 * first.
 */
#include "ShotRegistry.h"

namespace ShotRegistry {

namespace {

QList<Shot> &shots()
{
    static QList<Shot> registered;
    return registered;
}

}

bool add(Shot shot)
{
    shots().append(std::move(shot));
    return true;
}

const QList<Shot> &all()
{
    return shots();
}

}
