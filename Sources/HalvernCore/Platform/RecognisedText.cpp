#include "Platform/RecognisedText.h"

#include <QRegularExpression>

#include <array>

namespace RecognisedText {

namespace {

QRegularExpression compiled(const char *source, bool anyCase = false)
{
    QRegularExpression pattern(QString::fromUtf8(source), anyCase ? QRegularExpression::CaseInsensitiveOption
                                                                  : QRegularExpression::NoPatternOption);
    pattern.optimize();
    return pattern;
}

struct Mend
{
    QRegularExpression misread;
    QString form; // what replaces the match; \1 keeps the first group
};

const std::array<Mend, 6> &mends()
{
    // Each form follows a capitalised word and ends the name: a bracket, a number, the end.
    static const std::array<Mend, 6> table{{
        // Malaysia's private company: S and D read as 5, O or H, B and D as 8 or O.
        {compiled(R"((\S*[\p{Lu}).]\s+)(?:S[O0]N|5DN|SDH|SDM)[.\s]*(?:BH[DO0]|8HD|BRD)\b\.?)"),
         QStringLiteral("\\1SDN BHD")},
        {compiled(R"((\S*[\p{Lu}).]\s+)SDN[.\s]*(?:BH[O0]|8HD|BRD)\b\.?)"), QStringLiteral("\\1SDN BHD")},
        {compiled(R"((\S*[\p{Lu}).]\s+)(?:5/B|S/8|5/8)(?=\s|\(|$))"), QStringLiteral("\\1S/B")},
        // "(M)", the Malaysian mark before the form, read as "(4)", "(H)" or "(N)".
        {compiled(R"(\((?:4|H|N)\)(?=\s+(?:SDN|BHD|S/B)\b))"), QStringLiteral("(M)")},
        // British and Indian forms.
        {compiled(R"((\p{Lu}[\p{L}&'-]*\s+)(?:pic|PIC|p1c|plc\.)(?=\s*$|\s*\(|\s*,))"), QStringLiteral("\\1plc")},
        {compiled(R"((\p{Lu}[\p{L}&'-]*\s+(?:Pvt\.?\s+)?)(?:Lid|L1d|Lte)(?=\.?\s*$|\.?\s*\(|\.?\s*,))"),
         QStringLiteral("\\1Ltd")},
    }};
    return table;
}

bool isCapitalOrDot(QChar character)
{
    return character.isUpper() || character == u'.';
}

// "D.I.¥.": a sign between capitals and full stops is the letter it looks like; "Y¥" is one
// letter read twice. A sign before a figure or a space ("US$ 20") is money.
QString mendCapitals(QString line)
{
    for (qsizetype index = 0; index < line.size(); ++index) {
        const QChar sign = line[index];
        if (sign != u'¥' && sign != u'$')
            continue;
        const bool before = index > 0 && isCapitalOrDot(line[index - 1]);
        const bool after = index + 1 < line.size() && isCapitalOrDot(line[index + 1]);
        const bool inWord = before && after;
        if (!inWord)
            continue;
        const QChar letter = sign == u'¥' ? u'Y' : u'S';
        if (line[index - 1] == letter)
            line.remove(index--, 1);
        else
            line[index] = letter;
    }
    return line;
}

}

QString mendLegalForms(const QString &line)
{
    QString mended = line;
    if (mended.contains(u'¥') || mended.contains(u'$'))
        mended = mendCapitals(mended);
    for (const Mend &mend : mends())
        mended.replace(mend.misread, mend.form);
    return mended;
}

}
