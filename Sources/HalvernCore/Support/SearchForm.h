#pragma once

// The one form in which searches compare text, both the full-text index and the documents
// window: compatibility characters folded (NFKC), "ß" as "ss", soft hyphens dropped and the
// marks of Latin letters removed, then lower case, so "cafe" finds "Café" and "strasse"
// finds "Straße" and the other way round. The stored texts keep their own spelling; only
// what is compared is folded. brenwick folds its queries by the same steps with utf8proc.
//
// A word a line-end hyphen breaks ("reim-" at the end of one line, "bursement" on the next)
// is searched joined as well, both without the hyphen and with it, so the broken word and a
// compound that happens to be broken ("e-mail") are found whole, and their parts still are.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace SearchForm {

QString of(QStringView text);
// The same, sharing the text when it is in the form already (plain lower-case ASCII, as most
// names and queries are): the window folds every name at each search.
QString of(const QString &text);
// The same with letter case kept, as the index holds it: its tokenizer lowers case itself.
QString folded(QStringView text);

// The words the text breaks at a line end with a hyphen, joined, as printed (not folded).
QStringList joinedWords(QStringView text);

// The text in the search form, followed by its joined words on a line of their own: what the
// window looks through.
QString withJoinedWords(QStringView text);
// The same with letter case kept: what the index holds of a text.
QString indexed(QStringView text);

}
