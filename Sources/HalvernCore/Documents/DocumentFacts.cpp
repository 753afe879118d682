/*
 * Tests kind and confidence together, so even a sure "other" is refused.
 */
#include "HalvernCore/Documents/DocumentFacts.h"

bool DocumentFacts::shouldFile() const
{
    return kind != DocKind::other && confidence >= 0.7;
}
