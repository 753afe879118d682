/*
 * Fits outside text into Markdown by measuring or escaping it. A fenced block keeps its text
 * untouched and takes its fence length from it, while list entries, fence languages and both link
 * parts first go through oneLine, so their later steps never meet a line break.
 */
#include "HalvernCore/Support/MarkdownText.h"

#include <algorithm>

namespace MarkdownText {

QString fence(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // Text holding a run of three backticks gets a fence of four; text with none, or with runs of
    // one or two, gets three.
    return QString(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
}

QStringList fencedBlock(const QString &text, const QString &language)
{
    const QString line = fence(text);
    return QStringList{line + fenceLanguage(language), text, line};
}

QStringList bulletList(const QStringList &entries)
{
    QStringList lines;
    lines.reserve(entries.size());
    for (const QString &entry : entries)
        lines.append(QStringLiteral("- ") + oneLine(entry));
    return lines;
}

QString oneLine(const QString &value)
{
    const auto isBreak = [](QChar character) {
        switch (character.unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
        }
    };
    if (std::none_of(value.begin(), value.end(), isBreak))
        return value;
    QString result;
    result.reserve(value.size());
    for (qsizetype index = 0; index < value.size(); ++index) {
        const QChar character = value[index];
        if (!isBreak(character)) {
            result += character;
            continue;
        }
        result += u' ';
        // The "\r" has already written the space, so its "\n" is skipped: "a\r\nb" becomes "a b",
        // while "a\n\nb" gets two spaces.
        if (character == u'\r' && index + 1 < value.size() && value[index + 1] == u'\n')
            ++index;
    }
    return result;
}

QString fenceLanguage(const QString &language)
{
    // In CommonMark a line of backticks does not open a fence when a further backtick follows in
    // its language part.
    return oneLine(language).remove(QLatin1Char('`'));
}

QString linkText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar character : oneLine(text)) {
        // The backslash is escaped too, or a text ending in one would escape the "]" that closes
        // the link.
        if (character == u'[' || character == u']' || character == u'\\')
            result += u'\\';
        result += character;
    }
    return result;
}

QString linkDestination(const QString &destination)
{
    const QString line = oneLine(destination);
    const bool needsBrackets = std::any_of(line.begin(), line.end(), [](QChar character) {
        return character == u' ' || character == u'(' || character == u')' || character == u'<' || character == u'>';
    });
    // For example, "a (1)" becomes "<a (1)>": spaces and parentheses can stand as they are inside
    // the brackets.
    if (!needsBrackets)
        return line;
    // Inside the brackets a backslash is escaped too, so one at the end cannot escape ">".
    QString result = QStringLiteral("<");
    for (const QChar character : line) {
        if (character == u'<' || character == u'>' || character == u'\\')
            result += u'\\';
        result += character;
    }
    return result + u'>';
}

}
