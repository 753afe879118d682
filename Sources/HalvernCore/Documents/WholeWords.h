#pragma once

// The whole-word test shared by classification, the amount and sender rules, learning the
// person's filing and the meaning-aware search.

#include <QString>

#include <optional>

namespace DocumentUnderstanding {

// The word (or phrase) occurs in the text with neither a letter nor a digit right before
// or after it; the search is case-sensitive and compares canonically equivalent forms as
// equal. An empty word is never found.
bool containsWord(const QString &text, const QString &word);

// Characters (user-perceived) from the start of the text to the first whole-word
// occurrence of the word; none when there is no such occurrence.
std::optional<qsizetype> firstWordOffset(const QString &word, const QString &text);

}
