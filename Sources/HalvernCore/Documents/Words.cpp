/*
 * Judges whether text reads like real words by looking its words up in a set of lower-cased
 * entries. lookReal splits the text into words, refuses a word that directly repeats, then counts
 * how many of the words worth judging are known, whole or without one suffix. The overloads
 * without a set use the system list, which is loaded once and kept for the life of the process.
 * Too little evidence counts in the text's favour.
 */
#include "HalvernCore/Documents/Words.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>

namespace Words {

namespace {

// Tried in this order; "'s" comes after "s" so that "company's" is found through "company".
constexpr std::array suffixes{"s", "es", "ed", "ing", "er", "ly", "'s"};

// A stem keeps at least three characters, so a three-letter word is only looked up whole.
constexpr qsizetype minimumStemLength = 3;

// A character beyond U+FFFF takes two UTF-16 units, and one unit alone would not be recognised as
// a letter. Empty text gives 0, which is neither a letter nor lower case.
char32_t firstCodePoint(QStringView text)
{
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text.isEmpty() ? 0 : text[0].unicode();
}

// Maximal runs of letters and straight apostrophes, judged per user-perceived character.
QStringList wordsOf(const QString &text)
{
    QStringList words;
    QString current;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QStringView character = QStringView(text).sliced(start, end - start);
        start = end;
        // Only the first code point is judged, so a letter followed by combining marks stays in
        // the word with its marks.
        if (character == u"'" || QChar::isLetter(firstCodePoint(character))) {
            current += character;
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    // Text that ends in a letter has no separator after it to close the last word.
    if (!current.isEmpty())
        words.append(current);
    return words;
}

bool isCandidate(const QString &word)
{
    return DocumentText::characterCount(word) >= 3 && QChar::isLower(firstCodePoint(word));
}

}

QSet<QString> readWordList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    // Bytes that are not valid UTF-8 discard the whole list, so the result is the same as for an
    // unreadable file.
    if (decoder.hasError())
        return {};
    QSet<QString> words;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        words.insert(line.toLower());
    return words;
}

const QSet<QString> &dictionary()
{
    // Initialised by the first caller, even with several threads. A failed read is kept too, as an
    // empty set, and is not tried again.
    static const QSet<QString> words = readWordList(QString::fromLatin1(systemWordListPath));
    return words;
}

bool known(const QString &word)
{
    return known(word, dictionary());
}

bool known(const QString &word, const QSet<QString> &dictionary)
{
    const QString lower = word.toLower();
    if (dictionary.contains(lower))
        return true;
    const qsizetype length = DocumentText::characterCount(lower);
    for (const char *suffix : suffixes) {
        const QLatin1StringView ending(suffix);
        // "booked" leaves 6 - 2 = 4 characters and is looked up as "book"; "used" would leave 2,
        // so "ed" is skipped. The suffixes are ASCII, so their size is also their character count.
        if (!lower.endsWith(ending) || length - ending.size() < minimumStemLength)
            continue;
        if (dictionary.contains(lower.chopped(ending.size())))
            return true;
    }
    return false;
}

bool lookReal(const QString &text)
{
    return lookReal(text, dictionary());
}

bool lookReal(const QString &text, const QSet<QString> &dictionary)
{
    if (dictionary.isEmpty())
        return true;
    const QStringList words = wordsOf(text);
    // Compared without case, so "The the" fails, and words too short to be candidates count here
    // as well.
    for (qsizetype index = 1; index < words.size(); ++index) {
        if (words[index].toLower() == words[index - 1].toLower())
            return false;
    }
    qsizetype candidates = 0;
    qsizetype knownCandidates = 0;
    for (const QString &word : words) {
        if (!isCandidate(word))
            continue;
        ++candidates;
        if (known(word, dictionary))
            ++knownCandidates;
    }
    if (candidates < 2)
        return true;
    // Doubling avoids rounding: 1 known of 3 gives 2 and fails, 2 of 3 gives 4 and passes.
    return 2 * knownCandidates >= candidates;
}

}
