#pragma once

// Mending what text recognition misreads in the words that end a company's name, from a
// small dictionary of legal forms: "SON BHO" for "SDN BHD", "5/B" for "S/B", "pic" for
// "plc", "Lid" for "Ltd", and a capital read as a currency sign inside a name in capitals
// ("K.T.¥. MART" for "K.T.Y. MART"). A word is mended only where a legal form stands, at the
// end of a name after a capitalised word, so prices, codes and ordinary words stay. Glyphs
// that are letters where they stand come back as letters too: a digit among dotted capitals
// ("K.1.T." for "K.I.T."), a bracket closing a word without opening it ("Sunoil]").
//
// The rest goes on with a word list. mendNameWords: in a company's name (a line that ends in a legal
// form) a word in capitals of seven letters or more that is no word, but one letter away from
// exactly one, is read as that word ("GARDENIA BAKERTES (KL) SDN BHD"). Place names, codes and
// text in other languages stay as they were read: they seldom stand before a legal form.

#include <QSet>
#include <QString>

namespace RecognisedText {

QString mendLegalForms(const QString &line);

// words: lower-case words, such as Words::dictionary().
QString mendNameWords(const QString &line, const QSet<QString> &words);

// "FUY! MINI": an exclamation mark glued to a word in capitals that is no word, with more of
// the line after it, is the letter I.
QString mendExclamations(const QString &line, const QSet<QString> &words);

// A document prints its name more than once (the letterhead, a registration line, the footer's
// web page), and a misread letter seldom falls the same way twice: a word in capitals of four
// letters or more in the letterhead (the first five lines) that is no word is read as the word
// one letter away (changed, left out or added) that the document prints more often ("MERAO STATIONERY SHOP" above "MERAU
// SUPPLY SDN BHD" and "Merau.Stationery", "ORGCA CO." above three "ORCA").
QString mendFromTheRest(const QString &text, const QSet<QString> &words);

// "a\tKARYAWAN INTERNATIONAL SDN. BHD": a speck at the page's edge, read as one letter or
// mark far left of the row, is no cell of it.
QString withoutMarginSpeck(const QString &line);

// All of the above over a document's recognised text, line by line.
QString mendWithWordList(const QString &text, const QSet<QString> &words);

}
