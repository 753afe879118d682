#pragma once

// The evidence line under a learned rule in the Files settings page: how many of the
// person's own moves, or failing that how many of their files, support it. Pure functions.

#include "HalvernCore/Documents/LearnedRule.h"

#include <QString>

namespace LearnedRuleText {

// "You moved one here", "You moved 3 here"; without moves "From 1 of your files",
// "From 7 of your files". Counts are plain integers, never grouped.
QString evidence(const LearnedRule &rule);

}
