#include "DocumentText.h"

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

bool isSpaceOrTab(QChar character)
{
    return character == u' ' || character == u'\t';
}

// Below U+0300 with no carriage return, every code unit is a character of its own.
bool isSimple(QStringView text)
{
    for (QChar character : text) {
        if (character.unicode() >= 0x300 || character == u'\r')
            return false;
    }
    return true;
}

char32_t codePointAt(QStringView text, qsizetype position)
{
    const QChar unit = text[position];
    if (unit.isHighSurrogate() && position + 1 < text.size() && text[position + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[position + 1]);
    return unit.unicode();
}

}

QStringList lines(const QString &text)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype position = 0; position <= text.size(); ++position) {
        if (position < text.size() && !isLineBreak(text[position]))
            continue;
        const QString line = trimSpacesAndTabs(QStringView(text).sliced(start, position - start));
        if (!line.isEmpty())
            result.append(line);
        start = position + 1;
    }
    return result;
}

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

qsizetype characterCount(QStringView text)
{
    return characterOffset(text, text.size());
}

QString firstCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (isSimple(text))
        return text.left(count);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(finder.position());
    }
    return text;
}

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
    qsizetype firstCapital = -1;
    for (qsizetype position = 0; position < text.size(); ++position) {
        const char16_t unit = text[position].unicode();
        if (unit >= 0x80)
            return text.toLower();
        if (firstCapital < 0 && unit >= u'A' && unit <= u'Z')
            firstCapital = position;
    }
    if (firstCapital < 0)
        return text;
    QString lower = text;
    char16_t *units = reinterpret_cast<char16_t *>(lower.data());
    for (qsizetype position = firstCapital; position < lower.size(); ++position) {
        if (units[position] >= u'A' && units[position] <= u'Z')
            units[position] += u'a' - u'A';
    }
    return lower;
}

bool isLetterOrDigitAt(QStringView text, qsizetype utf16Position)
{
    // Step back over combining marks (and the low half of a pair) to the cluster's base.
    qsizetype base = utf16Position;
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

}
