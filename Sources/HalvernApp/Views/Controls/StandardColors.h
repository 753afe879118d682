#pragma once

// The standard colours the settings pages tint their icons with, under the names the
// desktop's design language gives them. Fixed values, the same in both appearances.

#include <QColor>

enum class StandardColor { gray, blue, orange, teal, indigo, green, red, brown, purple };

QColor standardColor(StandardColor name);
