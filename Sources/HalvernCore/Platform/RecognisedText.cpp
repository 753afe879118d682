#include "HalvernCore/Platform/RecognisedText.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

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

// "K.T.¥.": a sign between capitals and full stops is the letter it looks like; "Y¥" is one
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

// "D.1.Y.": among three or more dotted single capitals, a digit is the letter it looks like.
// A run of dotted digits alone ("1.2.3.") is a number.
QString mendDottedCapitals(const QString &line)
{
    static const QRegularExpression dotted = compiled(R"((?<![\p{L}\p{N}.])(?:[\p{Lu}0158]\.){2,}[\p{Lu}0158](?![\p{L}\p{N}]))");
    QString mended = line;
    QRegularExpressionMatchIterator matches = dotted.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString run = match.captured();
        if (std::count_if(run.begin(), run.end(), [](QChar c) { return c.isUpper(); }) < 2)
            continue;
        for (qsizetype index = match.capturedStart(); index < match.capturedEnd(); ++index) {
            switch (mended[index].unicode()) {
            case u'0': mended[index] = u'O'; break;
            case u'1': mended[index] = u'I'; break;
            case u'5': mended[index] = u'S'; break;
            case u'8': mended[index] = u'B'; break;
            default: break;
            }
        }
    }
    return mended;
}

// "Sunoi]", "HOTE]": a bracket that ends a word and closes nothing open is the letter l or I.
QString mendClosingBrackets(const QString &line)
{
    QString mended = line;
    for (qsizetype index = 1; index < mended.size(); ++index) {
        if (mended[index] != u']' || !mended[index - 1].isLetter())
            continue;
        if (index + 1 < mended.size() && !mended[index + 1].isSpace())
            continue;
        const QStringView before = QStringView(mended).left(index);
        if (before.contains(u'[') || before.lastIndexOf(u'(') > before.lastIndexOf(u')'))
            continue;
        mended[index] = mended[index - 1].isUpper() ? u'I' : u'l';
    }
    return mended;
}

// A line that ends a company's name with its legal form, before an optional registration
// number or branch in brackets.
const QRegularExpression &endsInLegalForm()
{
    static const QRegularExpression pattern = compiled(
        R"(\b(?:SDN\.?\s*BHD|BHD|S/B|LTD|LIMITED|PLC|LLC|LLP|INC|CORP|GMBH|PTE|PTY|CO)\b\.?\s*(?:\([^)]*\)?)?[\s.,:;~-]*$)",
        true);
    return pattern;
}

// The one word of the list one letter away from the word, in its place; none when there are
// none or several.
std::optional<QString> onlyNeighbour(const QString &lower, const QSet<QString> &words)
{
    std::optional<QString> found;
    QString variant = lower;
    for (qsizetype index = 0; index < lower.size(); ++index) {
        for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
            if (letter == lower[index])
                continue;
            variant[index] = letter;
            if (words.contains(variant)) {
                if (found)
                    return std::nullopt;
                found = variant;
            }
        }
        variant[index] = lower[index];
    }
    return found;
}

}

QString mendNameWords(const QString &line, const QSet<QString> &words)
{
    if (words.isEmpty())
        return line;
    QStringList columns = line.split(u'\t');
    for (QString &column : columns) {
        if (!column.contains(endsInLegalForm()))
            continue;
        static const QRegularExpression capitals = compiled(R"((?<![\p{L}\p{N}])\p{Lu}{7,}(?![\p{L}\p{N}]))");
        QRegularExpressionMatchIterator matches = capitals.globalMatch(column);
        QString mended = column;
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QString lower = match.captured().toLower();
            if (words.contains(lower))
                continue;
            if (const std::optional<QString> word = onlyNeighbour(lower, words))
                mended.replace(match.capturedStart(), match.capturedLength(), word->toUpper());
        }
        column = mended;
    }
    return columns.join(u'\t');
}

QString mendExclamations(const QString &line, const QSet<QString> &words)
{
    static const QRegularExpression glued = compiled(R"((?<![\p{L}\p{N}])(\p{Lu}{2,})!(?=[ \t]+\S))");
    if (words.isEmpty() || !line.contains(u'!'))
        return line;
    QString mended = line;
    QRegularExpressionMatchIterator matches = glued.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!words.contains(match.captured(1).toLower()))
            mended[match.capturedEnd() - 1] = u'I';
    }
    return mended;
}

// The words one letter away: one letter changed, left out or added.
QStringList oneLetterAway(const QString &lower)
{
    QStringList variants;
    for (qsizetype index = 0; index <= lower.size(); ++index) {
        for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
            QString added = lower;
            variants.append(added.insert(index, QChar(letter)));
            if (index < lower.size() && letter != lower[index]) {
                QString changed = lower;
                changed[index] = QChar(letter);
                variants.append(changed);
            }
        }
        if (index < lower.size())
            variants.append(QString(lower).remove(index, 1));
    }
    return variants;
}

QString mendFromTheRest(const QString &text, const QSet<QString> &words)
{
    constexpr int letterheadLines = 5;
    static const QRegularExpression letters = compiled(R"([A-Za-z]+)");
    static const QRegularExpression capitals = compiled(R"((?<![A-Za-z])[A-Z]{4,}(?![A-Za-z]))");
    QHash<QString, int> counts;
    QRegularExpressionMatchIterator all = letters.globalMatch(text);
    while (all.hasNext())
        ++counts[all.next().captured().toLower()];

    QStringList lines = text.split(u'\n');
    int seen = 0;
    for (QString &line : lines) {
        if (seen == letterheadLines)
            break;
        if (line.trimmed().size() < 3)
            continue;
        ++seen;
        // Mended from the line's end, so that a longer or shorter word moves no later match.
        QList<QRegularExpressionMatch> found;
        QRegularExpressionMatchIterator matches = capitals.globalMatch(line);
        while (matches.hasNext())
            found.prepend(matches.next());
        for (const QRegularExpressionMatch &match : found) {
            const QString lower = match.captured().toLower();
            if (words.contains(lower))
                continue;
            // The other reading printed most often, when one is.
            int most = counts.value(lower);
            std::optional<QString> other;
            bool tied = false;
            for (const QString &variant : oneLetterAway(lower)) {
                const int count = variant.size() >= 4 ? counts.value(variant) : 0;
                if (count > most) {
                    most = count;
                    other = variant;
                    tied = false;
                } else if (count == most && other && *other != variant) {
                    tied = true;
                }
            }
            if (other && !tied)
                line.replace(match.capturedStart(), match.capturedLength(), other->toUpper());
        }
    }
    return lines.join(u'\n');
}

QString withoutMarginSpeck(const QString &line)
{
    const qsizetype tab = line.indexOf(u'\t');
    if (tab < 0)
        return line;
    const QString first = line.first(tab).trimmed();
    if (first.size() > 1 || (first.size() == 1 && first.front().isDigit()))
        return line;
    return line.mid(tab + 1);
}

QString mendWithWordList(const QString &text, const QSet<QString> &words)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = withoutMarginSpeck(line);
    if (words.isEmpty())
        return lines.join(u'\n');
    for (QString &line : lines)
        line = mendExclamations(mendNameWords(line, words), words);
    return mendFromTheRest(lines.join(u'\n'), words);
}

QString mendLegalForms(const QString &line)
{
    QString mended = line;
    if (mended.contains(u'¥') || mended.contains(u'$'))
        mended = mendCapitals(mended);
    mended = mendClosingBrackets(mendDottedCapitals(mended));
    // "BAKERIES{KL)": a brace that pairs with a round bracket is one.
    static const QRegularExpression openingBrace = compiled(R"(\{(?=[^(){}]*\)))");
    static const QRegularExpression closingBrace = compiled(R"((\([^(){}]*)\})");
    if (mended.contains(u'{') || mended.contains(u'}')) {
        mended.replace(openingBrace, QStringLiteral("("));
        mended.replace(closingBrace, QStringLiteral("\\1)"));
    }
    for (const Mend &mend : mends())
        mended.replace(mend.misread, mend.form);
    return mended;
}

}
