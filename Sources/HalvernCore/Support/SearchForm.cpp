#include "HalvernCore/Support/SearchForm.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr char32_t softHyphen = 0x00AD;

bool isPlain(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar unit) { return unit.unicode() < 0x80; });
}

// The letters of the Latin blocks. Their marks go (é is e), those of other scripts stay:
// Cyrillic й and the vowel signs of Devanagari are letters of their own, not accents.
bool isLatinLetter(char32_t codePoint)
{
    if (codePoint < 0x80)
        return (codePoint >= u'a' && codePoint <= u'z') || (codePoint >= u'A' && codePoint <= u'Z');
    return (codePoint >= 0x00C0 && codePoint <= 0x02AF && codePoint != 0x00D7 && codePoint != 0x00F7)
        || (codePoint >= 0x1E00 && codePoint <= 0x1EFF) || (codePoint >= 0x2C60 && codePoint <= 0x2C7F)
        || (codePoint >= 0xA720 && codePoint <= 0xA7FF) || (codePoint >= 0xAB30 && codePoint <= 0xAB6F);
}

template <typename Visit> void forEachCodePoint(const QString &text, Visit visit)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        char32_t codePoint = text.at(index).unicode();
        if (text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
            ++index;
        }
        visit(codePoint);
    }
}

void append(QString &out, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        out.append(QChar(QChar::highSurrogate(codePoint)));
        out.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        out.append(QChar(char16_t(codePoint)));
    }
}

bool isHyphen(QChar unit)
{
    // U+2011, the non-breaking hyphen, is U+2010 once compatibility characters are folded.
    return unit == u'-' || unit == u'\u2010' || unit == u'\u2011' || unit == QChar(char16_t(softHyphen));
}

bool isLineBreak(QChar unit)
{
    return unit == u'\n' || unit == u'\r' || unit == u'\f' || unit == u'\v' || unit == u'\u0085'
        || unit == u'\u2028' || unit == u'\u2029';
}

// A character of a word: letters, marks and digits. Half of a surrogate pair counts, as the
// letters outside the basic plane are.
bool isWordUnit(QChar unit)
{
    return unit.isLetterOrNumber() || unit.isMark() || unit.isSurrogate();
}

enum class Case { kept, lowered };

QString foldEach(QStringView text, Case letterCase);

QString fold(QStringView text, Case letterCase)
{
    if (isPlain(text))
        return letterCase == Case::lowered ? text.toString().toLower() : text.toString();
    return foldEach(text, letterCase);
}

// Folds the text whole: its marks go with the letter before them and its Hangul jamo compose.
QString foldWhole(QStringView text, Case letterCase)
{
    const QString compatible = text.toString().normalized(QString::NormalizationForm_KC);
    QString plain;
    plain.reserve(compatible.size());
    forEachCodePoint(compatible, [&](char32_t codePoint) {
        if (codePoint == softHyphen)
            return;
        // Full case folding writes the sharp s as ss.
        if (codePoint == 0x00DF) {
            plain.append(QLatin1StringView("ss"));
            return;
        }
        if (codePoint == 0x1E9E) {
            plain.append(letterCase == Case::lowered ? QLatin1StringView("ss") : QLatin1StringView("SS"));
            return;
        }
        append(plain, codePoint);
    });
    // Case is lowered once the marks are gone: "İ" is I with a dot above, so i.
    const QString decomposed = plain.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    bool afterLatinLetter = false;
    forEachCodePoint(decomposed, [&](char32_t codePoint) {
        if (QChar::isMark(codePoint)) {
            if (!afterLatinLetter)
                append(kept, codePoint);
            return;
        }
        afterLatinLetter = isLatinLetter(codePoint);
        append(kept, letterCase == Case::lowered ? QChar::toLower(codePoint) : codePoint);
    });
    return kept.normalized(QString::NormalizationForm_C);
}

bool isJamo(char16_t unit)
{
    return (unit >= 0x1100 && unit <= 0x11FF) || (unit >= 0x3130 && unit <= 0x318F)
        || (unit >= 0xA960 && unit <= 0xA97F) || (unit >= 0xD7B0 && unit <= 0xD7FF);
}

// The form of each character of the basic plane on its own, one or two units, or none when
// the text it stands in must be folded whole (a mark, a jamo, a longer form). A text of such
// characters alone folds character by character to what folding it whole gives: the
// normalisations only join a character to its neighbours through marks and jamo. Three times
// quicker, for the window folds every text it searches.
struct SingleForm
{
    static constexpr char16_t whole = 0xFFFF;
    char16_t first = whole;
    char16_t second = 0;
};

const std::array<SingleForm, 0x10000> &singleForms(Case letterCase)
{
    const auto make = [](Case forCase) {
        auto table = std::make_unique<std::array<SingleForm, 0x10000>>();
        for (char32_t unit = 1; unit < 0xFFFF; ++unit) {
            const QChar character{ char16_t(unit) };
            if (character.isSurrogate() || character.isMark() || isJamo(char16_t(unit)))
                continue;
            const QString form = foldWhole(QStringView(&character, 1), forCase);
            const bool simple = form.size() <= 2
                && std::none_of(form.cbegin(), form.cend(), [](QChar part) { return part.isMark() || part.isSurrogate(); });
            if (simple)
                (*table)[unit] = { form.isEmpty() ? char16_t(0) : form.at(0).unicode(),
                                   form.size() == 2 ? form.at(1).unicode() : char16_t(0) };
        }
        return table;
    };
    static const auto kept = make(Case::kept);
    static const auto lowered = make(Case::lowered);
    return letterCase == Case::kept ? *kept : *lowered;
}

QString foldEach(QStringView text, Case letterCase)
{
    const std::array<SingleForm, 0x10000> &forms = singleForms(letterCase);
    QString folded;
    folded.reserve(text.size());
    for (QChar unit : text) {
        const SingleForm &form = forms[unit.unicode()];
        if (form.first == SingleForm::whole)
            return foldWhole(text, letterCase);
        if (form.first != 0)
            folded.append(QChar(form.first));
        if (form.second != 0)
            folded.append(QChar(form.second));
    }
    return folded;
}

QString withJoined(QStringView text, Case letterCase)
{
    const QStringList joined = SearchForm::joinedWords(text);
    QString searched = fold(text, letterCase);
    if (!joined.isEmpty()) {
        searched.append(u'\n');
        searched.append(fold(joined.join(u' '), letterCase));
    }
    return searched;
}

} // namespace

namespace SearchForm {

QString of(QStringView text)
{
    return fold(text, Case::lowered);
}

QString of(const QString &text)
{
    const bool formed = std::all_of(text.cbegin(), text.cend(), [](QChar unit) {
        return unit.unicode() < 0x80 && (unit.unicode() < u'A' || unit.unicode() > u'Z');
    });
    return formed ? text : fold(text, Case::lowered);
}

QString folded(QStringView text)
{
    return fold(text, Case::kept);
}

QStringList joinedWords(QStringView text)
{
    QStringList joined;
    const qsizetype size = text.size();
    const auto add = [&](QString word) {
        if (!joined.contains(word))
            joined.append(std::move(word));
    };
    for (qsizetype hyphen = 1; hyphen < size; ++hyphen) {
        if (!isHyphen(text[hyphen]) || !(text[hyphen - 1].isLetter() || text[hyphen - 1].isMark()))
            continue;
        // One printer writes a soft hyphen and then the hyphen it shows.
        qsizetype next = hyphen;
        while (next < size && isHyphen(text[next]))
            ++next;
        const qsizetype hyphensEnd = next;
        while (next < size && text[next].isSpace() && !isLineBreak(text[next]))
            ++next;
        if (next == size || !isLineBreak(text[next]))
            continue;
        while (next < size && text[next].isSpace())
            ++next;
        if (next == size || !text[next].isLetterOrNumber())
            continue;

        // The broken piece on each side, and the whole compound it belongs to.
        qsizetype pieceStart = hyphen;
        while (pieceStart > 0 && isWordUnit(text[pieceStart - 1]))
            --pieceStart;
        qsizetype compoundStart = pieceStart;
        while (compoundStart > 1 && isHyphen(text[compoundStart - 1]) && isWordUnit(text[compoundStart - 2])) {
            compoundStart -= 2;
            while (compoundStart > 0 && isWordUnit(text[compoundStart - 1]))
                --compoundStart;
        }
        qsizetype pieceEnd = next;
        while (pieceEnd < size && isWordUnit(text[pieceEnd]))
            ++pieceEnd;
        qsizetype compoundEnd = pieceEnd;
        while (compoundEnd + 1 < size && isHyphen(text[compoundEnd]) && isWordUnit(text[compoundEnd + 1])) {
            compoundEnd += 2;
            while (compoundEnd < size && isWordUnit(text[compoundEnd]))
                ++compoundEnd;
        }

        add(text.sliced(pieceStart, hyphen - pieceStart).toString() + text.sliced(next, pieceEnd - next).toString());
        add(text.sliced(compoundStart, hyphen - compoundStart).toString() + u'-'
            + text.sliced(next, compoundEnd - next).toString());
        hyphen = hyphensEnd - 1;
    }
    return joined;
}

QString withJoinedWords(QStringView text)
{
    return withJoined(text, Case::lowered);
}

QString indexed(QStringView text)
{
    return withJoined(text, Case::kept);
}

} // namespace SearchForm
