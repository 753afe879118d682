/*
 * Maps each name to a fixed opaque colour.
 */
#include "HalvernApp/Views/Controls/StandardColors.h"

// The switch has no default, so a value outside the enum falls through to the last return and gets
// the same colour as gray. fromRgb ignores the missing alpha byte.
QColor standardColor(StandardColor name)
{
    // clang-format off
    switch (name) {
    case StandardColor::gray:   return QColor::fromRgb(0x8E8E93);
    case StandardColor::blue:   return QColor::fromRgb(0x007AFF);
    case StandardColor::orange: return QColor::fromRgb(0xFF9500);
    case StandardColor::teal:   return QColor::fromRgb(0x30B0C7);
    case StandardColor::indigo: return QColor::fromRgb(0x5856D6);
    case StandardColor::green:  return QColor::fromRgb(0x34C759);
    case StandardColor::red:    return QColor::fromRgb(0xFF3B30);
    case StandardColor::brown:  return QColor::fromRgb(0xA2845E);
    case StandardColor::purple: return QColor::fromRgb(0xAF52DE);
    }
    // clang-format on
    return QColor::fromRgb(0x8E8E93);
}
