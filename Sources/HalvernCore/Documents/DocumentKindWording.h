#pragma once

// The broader wording of each kind that the telling phrases leave out: the many modest
// signals a kind has in any country, which together settle it. Built once, read-only.

#include "HalvernCore/Documents/DocumentClassification.h"

namespace DocumentUnderstanding {

// Rows for the kinds receipt to study (identity has none), each phrase lower case and
// matched as a whole word, its last word also in the plural, scored together with
// signalPhrases().
const QList<KindSignals> &everydayPhrases();

struct KindWeight
{
    DocKind kind = DocKind::other;
    double weight = 0;
};

// Only the start of a long text is searched for its layout.
constexpr qsizetype layoutCharacters = 12000;

// What the layout of the text shows, as weights for kinds: an order's reference, a till's
// total with what settled it, a letter's greeting and sign-off.
QList<KindWeight> layoutSignals(const QString &text);

}
