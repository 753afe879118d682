#pragma once

// Cutting outside text to the size a web service accepts. A cut counts user-perceived
// characters (grapheme clusters) and also stays within a number of UTF-16 code units,
// always ending on a whole character; it reads no further into the text than its limits,
// so a text of many megabytes costs no more than a short one.

#include <QString>

namespace TextCut {

// The first `count` user-perceived characters, shortened further to whole characters
// until they fit in `maxUnits` UTF-16 code units. The whole text when it fits.
QString firstCharacters(const QString &text, qsizetype count, qsizetype maxUnits);

// The first `count` user-perceived characters, however many code units they take.
QString firstCharacters(const QString &text, qsizetype count);

}
