#include "HalvernCore/Documents/DocumentFiling.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <QList>
#include <QRegularExpression>

namespace DocumentFiling {

namespace {

// An opening bracket left open is closed when at most this many characters follow it.
constexpr qsizetype closableTail = 16;

// UTF-16 positions of the opening brackets that no closing bracket matches.
QList<qsizetype> unmatchedOpenings(const QString &text, QChar opening, QChar closing)
{
    QList<qsizetype> open;
    for (qsizetype position = 0; position < text.size(); ++position) {
        if (text[position] == opening)
            open.append(position);
        else if (text[position] == closing && !open.isEmpty())
            open.removeLast();
    }
    return open;
}

QString balancePair(QString text, QChar opening, QChar closing)
{
    QString kept;
    kept.reserve(text.size());
    qsizetype depth = 0;
    for (QChar character : std::as_const(text)) {
        if (character == opening) {
            ++depth;
        } else if (character == closing) {
            if (depth == 0)
                continue;
            --depth;
        }
        kept.append(character);
    }
    text = kept;

    // Always the last bracket still open, so one left open earlier in the text is reached
    // too (the last opening bracket may well be matched).
    for (qsizetype round = 0; round < depth; ++round) {
        const QList<qsizetype> open = unmatchedOpenings(text, opening, closing);
        if (open.isEmpty())
            break;
        const qsizetype position = open.last();
        const QStringView tail = QStringView(text).sliced(position + 1);
        if (DocumentText::characterCount(tail) <= closableTail && !tail.contains(closing)) {
            while (text.endsWith(u' ') || text.endsWith(u'\t'))
                text.chop(1);
            text.append(closing);
        } else {
            text.truncate(position);
        }
    }

    const QString emptyPair = QString(opening) + closing;
    while (text.contains(emptyPair))
        text.remove(emptyPair);
    return text;
}

}

QString balanceBrackets(const QString &text)
{
    QString balanced = balancePair(text, u'(', u')');
    balanced = balancePair(balanced, u'[', u']');
    static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s{2,}"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    balanced.replace(whiteSpaceRun, QStringLiteral(" "));
    return DocumentText::trimSpacesAndTabs(balanced);
}

}
