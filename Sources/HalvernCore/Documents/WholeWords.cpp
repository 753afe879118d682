#include "WholeWords.h"

#include "DocumentText.h"

namespace DocumentUnderstanding {

namespace {

// UTF-16 position of the first whole-word occurrence in the canonical text, or -1.
qsizetype firstWholeWord(const QString &canonicalText, const QString &canonicalWord)
{
    if (canonicalWord.isEmpty())
        return -1;
    qsizetype from = 0;
    while (true) {
        const qsizetype found = canonicalText.indexOf(canonicalWord, from, Qt::CaseSensitive);
        if (found < 0)
            return -1;
        const qsizetype end = found + canonicalWord.size();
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

}

bool containsWord(const QString &text, const QString &word)
{
    return firstWholeWord(DocumentText::canonical(text), DocumentText::canonical(word)) >= 0;
}

std::optional<qsizetype> firstWordOffset(const QString &word, const QString &text)
{
    const QString canonicalText = DocumentText::canonical(text);
    const qsizetype found = firstWholeWord(canonicalText, DocumentText::canonical(word));
    if (found < 0)
        return std::nullopt;
    return DocumentText::characterOffset(canonicalText, found);
}

}
