#include "TextCut.h"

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

    // Whether a boundary lies at a position depends on the text before it and the code
    // point after it only, so a window one code point past the unit limit holds every
    // boundary that can end the cut. Its own end is a boundary only at the text's end.
    const QStringView window = QStringView(text).first(std::min(text.size(), maxUnits + 2));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    qsizetype cut = 0;
    qsizetype seen = 0;
    for (qsizetype position = finder.toNextBoundary(); position != -1; position = finder.toNextBoundary()) {
        if (position > maxUnits || (position == window.size() && window.size() < text.size()))
            break;
        cut = position;
        if (++seen == count)
            break;
    }
    return text.left(cut);
}

}
