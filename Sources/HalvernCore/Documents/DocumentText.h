#pragma once

// Text helpers every document rule uses. The rules count lengths in user-perceived
// characters (grapheme clusters: "é" written as e plus a combining accent is one, and so
// is "\r\n"), while positions that regular expressions report stay in UTF-16 code units.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace DocumentText {

// The text split at every line break, each piece trimmed of white space, empty pieces
// dropped, in reading order.
QStringList lines(const QString &text);

// The text without white space at either end: tabs and every Unicode space separator (the
// no-break space among them), the set the rules mean by "trimmed". Line breaks stay.
QString trimWhitespace(QStringView text);
// The former name of trimWhitespace, for callers not yet moved to it.
inline QString trimSpacesAndTabs(QStringView text)
{
    return trimWhitespace(text);
}

// Number of user-perceived characters.
qsizetype characterCount(QStringView text);
// The first count user-perceived characters (the whole text when it is shorter).
QString firstCharacters(const QString &text, qsizetype count);
// The user-perceived characters of the text, in order.
QList<QStringView> characters(QStringView text);
// Number of user-perceived characters before a UTF-16 position.
qsizetype characterOffset(QStringView text, qsizetype utf16Position);

// The canonical composition (NFC), so that canonically equivalent texts compare equal.
QString canonical(const QString &text);

// The text in lower case, exactly as QString::toLower gives it, but quicker for plain
// ASCII text, which most documents are.
QString lowerCase(const QString &text);

// The code point at a UTF-16 position: a surrogate pair read whole from either half, a
// lone surrogate as itself.
char32_t codePointAt(QStringView text, qsizetype position);

// The first character in upper case and the rest in lower case: "MARIA" and "maria" both
// become "Maria".
QString capitalized(QStringView word);

// Whether a character is a letter or a digit in the Unicode sense, judged by the base of
// the grapheme cluster the code point at that UTF-16 position belongs to.
bool isLetterOrDigitAt(QStringView text, qsizetype utf16Position);

// The words of a line are the headings of a table's columns ("Description Qty Amount"):
// most of them column words, at least two.
bool isColumnHeadings(const QStringList &lineWords);

}
