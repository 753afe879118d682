#include "HalvernCore/Services/Search/MeaningSearchScanner.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/WholeWords.h"

#include <QtAlgorithms>

#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MeaningSearch {

namespace {

constexpr auto asciiLetterOrDigit = [] {
    std::array<bool, 128> table{};
    for (int unit = 0; unit < 128; ++unit)
        table[unit] = (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9');
    return table;
}();

bool isAsciiLetterOrDigit(char16_t unit)
{
    return unit < 128 && asciiLetterOrDigit[unit];
}

#if defined(__SSE2__)
// Bit i is set when unit i of the sixteen is an ASCII letter or digit.
quint32 letterOrDigitMask(const char16_t *units)
{
    const auto judge = [](__m128i unit) {
        // Signed lanes: a unit of 0x8000 or more is negative and fails both ranges.
        const __m128i letter = _mm_sub_epi16(_mm_or_si128(unit, _mm_set1_epi16(0x20)), _mm_set1_epi16('a'));
        const __m128i digit = _mm_sub_epi16(unit, _mm_set1_epi16('0'));
        const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi16(letter, _mm_set1_epi16(-1)),
                                               _mm_cmplt_epi16(letter, _mm_set1_epi16(26)));
        const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi16(digit, _mm_set1_epi16(-1)),
                                              _mm_cmplt_epi16(digit, _mm_set1_epi16(10)));
        return _mm_or_si128(isLetter, isDigit);
    };
    const __m128i low = judge(_mm_loadu_si128(reinterpret_cast<const __m128i *>(units)));
    const __m128i high = judge(_mm_loadu_si128(reinterpret_cast<const __m128i *>(units + 8)));
    return quint32(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}
#endif

// Calls onRun(start, end) for each maximal run of ASCII letters and digits, in order. Most
// of the time of a search goes here, so sixteen units are judged at once where the
// processor allows it, and each block's runs are found from its bit mask.
template <typename OnRun>
void forEachRun(const char16_t *units, qsizetype size, OnRun onRun)
{
    qsizetype position = 0;
    qsizetype runStart = -1; // inside a run since runStart, or -1
#if defined(__SSE2__)
    for (; position + 16 <= size; position += 16) {
        const quint32 mask = letterOrDigitMask(units + position);
        // Bits where a unit's class differs from the unit before it.
        quint32 changes = (mask ^ ((mask << 1) | (runStart >= 0 ? 1u : 0u))) & 0xFFFF;
        while (changes) {
            const int bit = qCountTrailingZeroBits(changes);
            changes &= changes - 1;
            if (mask & (1u << bit)) {
                runStart = position + bit;
            } else {
                onRun(runStart, position + bit);
                runStart = -1;
            }
        }
    }
#endif
    for (; position < size; ++position) {
        const bool letterOrDigit = isAsciiLetterOrDigit(units[position]);
        if (letterOrDigit && runStart < 0) {
            runStart = position;
        } else if (!letterOrDigit && runStart >= 0) {
            onRun(runStart, position);
            runStart = -1;
        }
    }
    if (runStart >= 0)
        onRun(runStart, size);
}

qsizetype asciiHeadLength(const QString &word)
{
    qsizetype length = 0;
    while (length < word.size() && isAsciiLetterOrDigit(word[length].unicode()))
        ++length;
    return length;
}

}

// Why a run decides a plain word without composing the text: ASCII units stay as they are
// when a text is composed unless a combining mark follows them, and a composed text gains
// ASCII letters only from the Kelvin sign. So a whole-word occurrence of a word of ASCII
// letters and digits is exactly one maximal run of such units, and a run equal to the word
// whose neighbours are ASCII (or the ends of the text) is a whole-word occurrence. A run
// with a neighbour outside ASCII, a phrase whose first word occurs, and any other word are
// searched as containsWord searches.
TermScanner::TermScanner(const QStringList &words)
{
    for (const QString &word : words) {
        const QString composed = DocumentText::canonical(word);
        const qsizetype head = asciiHeadLength(composed);
        // After a head, a unit outside ASCII ("é") may stand decomposed in the text as an
        // ASCII letter and a mark, which lengthens the run: only an ASCII unit ends it surely.
        const Shape shape = composed.isEmpty() || head == 0           ? Shape::unfiltered
                            : head == composed.size()                   ? Shape::word
                            : composed[head].unicode() >= 0x80          ? Shape::unfiltered
                                                                        : Shape::headed;
        const int index = int(m_entries.size());
        m_entries.append({composed, shape, head});
        m_hasCapitalK |= composed.contains(u'K');
        if (shape == Shape::unfiltered) {
            m_unfiltered.append(index);
            continue;
        }
        const quint32 key = keyOf(composed.constData(), head);
        m_byKey[key].append(index);
        m_keyBits[(key >> 6) & 63] |= quint64(1) << (key & 63);
    }
}

quint32 TermScanner::keyOf(const QChar *run, qsizetype length)
{
    const quint32 key = quint32(length) * 0x9E3779B1u ^ quint32(run[0].unicode()) * 0x85EBCA6Bu
                        ^ quint32(run[length - 1].unicode()) * 0xC2B2AE35u;
    return key ^ (key >> 15);
}

std::vector<bool> TermScanner::find(const QString &text) const
{
    std::vector<bool> found(m_entries.size(), false);
    if (m_entries.isEmpty())
        return found;
    std::vector<bool> doubtful(m_entries.size(), false);
    scan(text, found, doubtful);
    for (int index : m_unfiltered)
        doubtful[index] = true;
    // The Kelvin sign is the one character whose composed form is an ASCII letter.
    if (m_hasCapitalK && text.contains(QChar(0x212A))) {
        for (qsizetype index = 0; index < m_entries.size(); ++index)
            doubtful[index] = true;
    }

    // Whatever the runs cannot decide is searched as containsWord searches, in the text
    // composed once.
    std::optional<DocumentUnderstanding::WordSearch> search;
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        if (found[index] || !doubtful[index])
            continue;
        if (!search)
            search.emplace(text);
        found[index] = search->contains(m_entries[index].composed);
    }
    return found;
}

void TermScanner::scan(const QString &text, std::vector<bool> &found, std::vector<bool> &doubtful) const
{
    const QChar *units = text.constData();
    const qsizetype size = text.size();
    forEachRun(reinterpret_cast<const char16_t *>(units), size, [&](qsizetype start, qsizetype end) {
        const qsizetype length = end - start;
        const quint32 key = keyOf(units + start, length);
        if (!(m_keyBits[(key >> 6) & 63] & (quint64(1) << (key & 63))))
            return;
        const auto bucket = m_byKey.constFind(key);
        if (bucket == m_byKey.constEnd())
            return;
        const QStringView run(units + start, length);
        for (int index : *bucket) {
            const Entry &entry = m_entries[index];
            if (found[index] || entry.headLength != length || QStringView(entry.composed).first(length) != run)
                continue;
            const bool asciiBefore = start == 0 || units[start - 1].unicode() < 0x80;
            const bool asciiAfter = end == size || units[end].unicode() < 0x80;
            if (entry.shape == Shape::word && asciiBefore && asciiAfter)
                found[index] = true;
            else
                doubtful[index] = true;
        }
    });
}

}
