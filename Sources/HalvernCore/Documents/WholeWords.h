#pragma once

// The whole-word test shared by classification, the amount and sender rules, learning the
// person's filing and the meaning-aware search.

#include <QList>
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

// One text searched for many words, answering exactly as containsWord and firstWordOffset
// do. The text is composed once, and a long one has its runs of three UTF-16 units hashed
// into a bit set: a word holding a run the text lacks cannot occur in it, so most misses
// end without a search (a hash collision only costs one).
class WordSearch
{
public:
    explicit WordSearch(const QString &text);

    bool contains(const QString &word) const;
    std::optional<qsizetype> firstOffset(const QString &word) const;

    // The text searched: the given one, composed.
    const QString &composedText() const { return m_text; }

private:
    bool mayContain(QStringView composedWord) const;

    QString m_text;        // composed
    QList<quint64> m_runs; // empty for a short text, whose words are always searched
};

}
