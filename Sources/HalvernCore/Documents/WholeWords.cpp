/*
 * Finds a word or phrase in a text only where no letter or digit touches it. Text and word are
 * both brought to canonical form, then one scan walks the occurrences until the tests on both
 * sides pass. The free functions canonicalise the text on each call, while WordSearch does it once
 * in its constructor and fills a bit set if the text is long. Its lookups ask that set first and
 * scan only when the word could be there, so the set saves work without changing an answer.
 */
#include "HalvernCore/Documents/WholeWords.h"

#include "HalvernCore/Documents/DocumentText.h"

namespace DocumentUnderstanding {

namespace {

// UTF-16 position of the first whole-word occurrence in the canonical text, or -1.
qsizetype firstWholeWord(const QString &canonicalText, const QString &canonicalWord)
{
    // An empty word would match without moving the search position forward, so the loop below
    // might never end.
    if (canonicalWord.isEmpty())
        return -1;
    qsizetype from = 0;
    while (true) {
        const qsizetype found = canonicalText.indexOf(canonicalWord, from, Qt::CaseSensitive);
        if (found < 0)
            return -1;
        const qsizetype end = found + canonicalWord.size();
        // "art" in "cart art" is found at 1, refused because of the "c", then found at 5, where
        // the text ends right after it.
        const bool boundaryBefore = found == 0 || !DocumentText::isLetterOrDigitAt(canonicalText, found - 1);
        // A combining mark after the occurrence belongs to its last letter: no boundary.
        const bool boundaryAfter = end == canonicalText.size()
                                   || (!DocumentText::isLetterOrDigitAt(canonicalText, end)
                                       && !canonicalText[end].isMark());
        if (boundaryBefore && boundaryAfter)
            return found;
        // Occurrences overlapping this one are not looked at.
        from = end;
    }
}

// Below this many UTF-16 units a text is searched directly: filling the bit set would
// cost more than the searches it saves.
constexpr qsizetype filteredLength = 256;
constexpr std::size_t runBits = std::size_t(1) << 16;

std::size_t runHash(const QChar *units)
{
    // "abc" gives 99037 + 3038 + 99 = 102174, of which the mask keeps the low 16 bits: 36638. The
    // mask works only while runBits is a power of two.
    return (std::size_t(units[0].unicode()) * 1021 + std::size_t(units[1].unicode()) * 31
            + std::size_t(units[2].unicode()))
           & (runBits - 1);
}

}

bool containsWord(const QString &text, const QString &word)
{
    return firstWholeWord(DocumentText::canonical(text), DocumentText::canonical(word)) >= 0;
}

// The word comes first here but second in containsWord; both are QString, so swapped arguments
// still compile.
std::optional<qsizetype> firstWordOffset(const QString &word, const QString &text)
{
    const QString canonicalText = DocumentText::canonical(text);
    const qsizetype found = firstWholeWord(canonicalText, DocumentText::canonical(word));
    if (found < 0)
        return std::nullopt;
    return DocumentText::characterOffset(canonicalText, found);
}

WordSearch::WordSearch(const QString &text)
    : m_text(DocumentText::canonical(text))
{
    if (m_text.size() < filteredLength)
        return;
    // 1024 zeroed elements of 64 bits. Bit 36638 is bit 30 of element 572, and mayContain must
    // split the hash the same way.
    m_runs.resize(runBits / 64);
    quint64 *bits = m_runs.data();
    for (qsizetype position = 0; position + 3 <= m_text.size(); ++position) {
        const std::size_t bit = runHash(m_text.constData() + position);
        bits[bit / 64] |= quint64(1) << (bit % 64);
    }
}

bool WordSearch::contains(const QString &word) const
{
    const QString composed = DocumentText::canonical(word);
    return mayContain(composed) && firstWholeWord(m_text, composed) >= 0;
}

std::optional<qsizetype> WordSearch::firstOffset(const QString &word) const
{
    const QString composed = DocumentText::canonical(word);
    if (!mayContain(composed))
        return std::nullopt;
    const qsizetype found = firstWholeWord(m_text, composed);
    if (found < 0)
        return std::nullopt;
    return DocumentText::characterOffset(m_text, found);
}

bool WordSearch::mayContain(QStringView composedWord) const
{
    if (m_runs.isEmpty())
        return true;
    // A word under three units has no run to test, so it goes on to the search.
    for (qsizetype position = 0; position + 3 <= composedWord.size(); ++position) {
        const std::size_t bit = runHash(composedWord.data() + position);
        if (!(m_runs[bit / 64] & (quint64(1) << (bit % 64))))
            return false;
    }
    return true;
}

}
