#pragma once

// Whether text reads like real words or like the garble that text recognition makes of a
// poor scan, judged against the system's word list. The list is read once per process on
// first use and shared read-only; without it nothing can be judged and every text passes.
// The overloads taking a word set let callers and tests judge against a list of their own.

#include <QSet>
#include <QString>

namespace Words {

// Where the system keeps its word list (package wamerican on Debian).
inline constexpr auto systemWordListPath = "/usr/share/dict/words";

// The lower-cased words of a word list file, one per line; empty when the file cannot be
// read as UTF-8 text.
QSet<QString> readWordList(const QString &path);

// The system word list, loaded on first use.
const QSet<QString> &dictionary();

// The word, or its stem without a common suffix ("invoices", "booked", "company's"), is in
// the list.
bool known(const QString &word);
bool known(const QString &word, const QSet<QString> &dictionary);

// At least half of the lower-case words of three or more characters are known, and no word
// is repeated right after itself. Capitalised and short words are not judged.
bool lookReal(const QString &text);
bool lookReal(const QString &text, const QSet<QString> &dictionary);

}
