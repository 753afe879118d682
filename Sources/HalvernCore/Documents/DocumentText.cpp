/*
 * Cuts, trims, measures and changes the case of text for the document rules. Lengths are in
 * grapheme clusters: the counting and cutting methods first ask isSimple whether code units and
 * clusters coincide, and otherwise walk a QTextBoundaryFinder. characterCount rests on
 * characterOffset, capitalized on characters and isLetterOrDigitAt on codePointAt, so a change to
 * one of these shows in its callers.
 */
#include "HalvernCore/Documents/DocumentText.h"

#include <QSet>
#include <QTextBoundaryFinder>

namespace DocumentText {

namespace {

bool isLineBreak(QChar character)
{
    switch (character.unicode()) {
    case u'\n':
    case u'\r':
    case 0x000B: // line tabulation
    case 0x000C: // form feed
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// The platform's white-space set: tab and every space separator (no-break, thin, ideographic
// and the other fixed-width spaces among them). All of them lie in the basic plane.
bool isWhitespace(QChar character)
{
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

// Below U+0300 with no carriage return, every code unit is a character of its own.
bool isSimple(QStringView text)
{
    // Combining marks start at U+0300, and a carriage return can join a line feed in one cluster,
    // so either sends the callers to the slower boundary search.
    for (QChar character : text) {
        if (character.unicode() >= 0x300 || character == u'\r')
            return false;
    }
    return true;
}

}

QStringList lines(const QString &text)
{
    QStringList result;
    qsizetype start = 0;
    // Running one step past the last unit lets the end of the text close the final line. For
    // "a\r\nb" position 1 yields "a", position 2 an empty piece that is dropped, and position 4,
    // the size, yields "b".
    for (qsizetype position = 0; position <= text.size(); ++position) {
        if (position < text.size() && !isLineBreak(text[position]))
            continue;
        const QString line = trimWhitespace(QStringView(text).sliced(start, position - start));
        if (!line.isEmpty())
            result.append(line);
        start = position + 1;
    }
    return result;
}

QString trimWhitespace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhitespace(text[begin]))
        ++begin;
    while (end > begin && isWhitespace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

qsizetype characterCount(QStringView text)
{
    return characterOffset(text, text.size());
}

QString firstCharacters(const QString &text, qsizetype count)
{
    // QString::left returns the whole string for a negative length, so zero and below are answered
    // here.
    if (count <= 0)
        return {};
    // The character after the cut is looked at too: a mark there would join the last one.
    if (isSimple(QStringView(text).first(std::min(text.size(), count + 1))))
        return text.left(count);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

// The views point into the caller's buffer and copy nothing, so the text must outlive the list.
QList<QStringView> characters(QStringView text)
{
    QList<QStringView> result;
    if (isSimple(text)) {
        result.reserve(text.size());
        for (qsizetype position = 0; position < text.size(); ++position)
            result.append(text.sliced(position, 1));
        return result;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            result.append(text.sliced(start, end - start));
        start = end;
    }
    return result;
}

// Out-of-range positions are clamped to the text. A position inside a cluster counts the part
// before it as one: in "e" plus U+0301 plus "x", positions 1 and 2 both give 1, and 3 gives 2.
qsizetype characterOffset(QStringView text, qsizetype utf16Position)
{
    utf16Position = std::clamp<qsizetype>(utf16Position, 0, text.size());
    const QStringView head = text.first(utf16Position);
    if (isSimple(head))
        return head.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head.data(), head.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

QString lowerCase(const QString &text)
{
    // QString::toLower looks every character up in the Unicode tables; an ASCII text only
    // needs A to Z moved, and one without capitals is returned shared.
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    char16_t seen = 0;
    bool hasCapital = false;
    for (qsizetype position = 0; position < size; ++position) {
        seen |= units[position];
        // The subtraction wraps in 16 bits, so one comparison tests both ends of the range: "Z"
        // gives 25, while "@" gives 65535 and fails.
        hasCapital |= char16_t(units[position] - u'A') < 26;
    }
    if (seen >= 0x80)
        return text.toLower();
    if (!hasCapital)
        return text;
    QString lower(size, Qt::Uninitialized);
    char16_t *lowered = reinterpret_cast<char16_t *>(lower.data());
    for (qsizetype position = 0; position < size; ++position)
        lowered[position] = units[position] + (char16_t(units[position] - u'A') < 26 ? u'a' - u'A' : 0);
    return lower;
}

char32_t codePointAt(QStringView text, qsizetype position)
{
    // The position must lie inside the text, since this unit is read without a check.
    const QChar unit = text[position];
    if (unit.isHighSurrogate() && position + 1 < text.size() && text[position + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[position + 1]);
    if (unit.isLowSurrogate() && position > 0 && text[position - 1].isHighSurrogate())
        return QChar::surrogateToUcs4(text[position - 1], unit);
    return unit.unicode();
}

QString capitalized(QStringView word)
{
    const QList<QStringView> all = characters(word);
    if (all.isEmpty())
        return {};
    const QStringView first = all.first();
    // The rest is cut by the cluster's size in the word, not in the upper-case text, which can be
    // longer: "ß" becomes "SS".
    return first.toString().toUpper() + word.sliced(first.size()).toString().toLower();
}

bool isLetterOrDigitAt(QStringView text, qsizetype utf16Position)
{
    // Step back over combining marks (and the low half of a pair) to the cluster's base.
    qsizetype base = utf16Position;
    // At position 1 in "e" plus U+0301 the mark is stepped over and "e" is judged. The walk stops
    // at 0, so a mark with no base is judged as itself and gives false.
    while (base > 0) {
        if (text[base].isLowSurrogate() && text[base - 1].isHighSurrogate()) {
            --base;
            continue;
        }
        if (!QChar::isMark(codePointAt(text, base)))
            break;
        --base;
    }
    return QChar::isLetterOrNumber(codePointAt(text, base));
}

bool isColumnHeadings(const QStringList &lineWords)
{
    // clang-format off
    static const QSet<QString> columnWords{
        "qty", "quantity", "uom", "price", "u.price", "unit", "amt", "amount", "amtinc", "tax", "code",
        "description", "desc", "item", "items", "no", "total", "rate", "disc", "discount", "gst", "sst", "vat",
        "hsn", "sac", "subtotal", "value", "each", "net", "gross", "sr", "s/no",
    };
    // clang-format on
    qsizetype headings = 0;
    for (const QString &word : lineWords) {
        QString bare = lowerCase(word);
        // Only the end is stripped, so "Qty." and "Amount:" match while "u.price" and "s/no" keep
        // their inner signs.
        while (!bare.isEmpty() && !bare.back().isLetterOrNumber())
            bare.chop(1);
        if (columnWords.contains(bare))
            ++headings;
    }
    // At least three quarters must be column words. "Item Qty Rate Notes" has 3 of 4 and passes,
    // 12 against 12; "Tax Invoice Total" has 2 of 3 and fails, 8 against 9.
    return headings >= 2 && 4 * headings >= 3 * lineWords.size();
}

}
