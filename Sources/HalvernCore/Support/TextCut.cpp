#include "HalvernCore/Support/TextCut.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Below U+0300 and without a carriage return (which joins a following line feed), every
// code unit is a character of its own.
bool isSimple(QStringView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar character) { return character.unicode() < 0x300 && character != u'\r'; });
}

struct Cut
{
    qsizetype end = 0;   // in code units
    qsizetype count = 0; // characters before end
};

// Whether a boundary lies at a position depends on the text before it and the code point
// after it only, so the boundaries a finder sees in the first `windowSize` units are the
// text's own, except the window's end, which is one only at the text's end.
Cut cutInWindow(const QString &text, qsizetype windowSize, qsizetype count, qsizetype maxUnits)
{
    const QStringView window = QStringView(text).first(std::min(text.size(), windowSize));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    Cut cut;
    for (qsizetype position = finder.toNextBoundary(); position != -1; position = finder.toNextBoundary()) {
        if (position > maxUnits || (position == window.size() && window.size() < text.size()))
            break;
        cut.end = position;
        if (++cut.count == count)
            break;
    }
    return cut;
}

}

namespace TextCut {

QString firstCharacters(const QString &text, qsizetype count, qsizetype maxUnits)
{
    if (count <= 0 || maxUnits <= 0)
        return {};
    const qsizetype limit = std::min(count, maxUnits);
    // The unit after the cut is looked at too: a mark there would join the last character.
    if (isSimple(QStringView(text).first(std::min(text.size(), limit + 1))))
        return text.left(limit);
    // One code point (two units) past the unit limit holds every boundary that can end the cut.
    return text.left(cutInWindow(text, maxUnits + 2, count, maxUnits).end);
}

QString firstCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    if (isSimple(QStringView(text).first(std::min(text.size(), count + 1))))
        return text.left(count);
    // Characters of many units are rare: start with a window of two units per character and
    // widen it only while it holds too few.
    for (qsizetype windowSize = 2 * count + 2;; windowSize *= 2) {
        const Cut cut = cutInWindow(text, windowSize, count, text.size());
        if (cut.count == count || windowSize >= text.size())
            return text.left(cut.end);
    }
}

}
