#pragma once

// A search's words as the full-text index holds them. For a prefix phrase ("acc"*) FTS5
// first gathers the entries of every word of the index that the prefix begins into one list,
// of every record that holds one; at a million records that is most of a search's time. A
// prefix that begins only a few of the index's words is searched as those words instead,
// whose lists FTS5 steps through as it goes and, all words being required, skips through
// by the rarest. The matches are the same.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

namespace FullTextTerms {

// The most words of the index one prefix is written as; past it the prefix stays.
constexpr int expansionLimit = 16;

// Makes the connection's own view of the index's words; every connection to the library
// makes it as it opens (it reads the index, which may not exist yet).
void addTermView(Database &database);

// The search words (each searched as a prefix, every one required) as an FTS5 pattern, each
// word that is one token and begins at most expansionLimit of the index's words written as
// those words. None when a word begins no word of the index: nothing can match.
std::optional<QString> pattern(Database &database, const QStringList &words);

// The word's tokens as the full-text table's tokenizer cuts them.
QList<QByteArray> tokens(Database &database, const QString &word);

} // namespace FullTextTerms
