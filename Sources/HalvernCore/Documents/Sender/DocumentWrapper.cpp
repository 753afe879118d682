#include "HalvernCore/Documents/Sender/DocumentWrapper.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace DocumentUnderstanding {

namespace {

// The browser prints its header on the first line; a scan or a reader may put a mark above it.
constexpr qsizetype headerLineCount = 2;
// A mail's header block: at least this many of its fields, one a line, in a run.
constexpr qsizetype mailFieldsInABlock = 3;

// "3/11/26, 9:42 AM", "2026-10-05 20:11": the moment a browser printed the page, at the
// start of its header line.
const QRegularExpression &printMoment()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral(
            R"(^\d{1,4}[/.-]\d{1,2}[/.-]\d{1,4},?\s+\d{1,2}:\d{2}(?::\d{2})?(?:\s?[ap]\.?m\.?)?(?:\s|$))"),
            QRegularExpression::CaseInsensitiveOption);
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

// The page's address and its number, as a browser prints them at the foot ("https://… 1/2").
const QRegularExpression &printFooter()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral(R"(^(?:(?:https?|file)://\S+)?\s*\d{1,3}\s*/\s*\d{1,3}$|^(?:https?|file)://\S+$)"),
                                    QRegularExpression::CaseInsensitiveOption);
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

// The buttons of a mail program's bar; a line of two or more of them is the bar.
constexpr std::array mailButtons{"inbox", "compose", "reply", "reply all", "forward", "delete", "archive",
    "search mail", "junk", "spam", "move to", "mark as unread", "sent items", "drafts"};

// The fields of a mail's header block, lower case with their colon.
constexpr std::array mailFields{"from:", "sent:", "date:", "to:", "cc:", "bcc:", "subject:", "reply-to:"};

QString lowerCellsText(const QString &line)
{
    return DocumentText::lowerCase(line).simplified();
}

bool isMailBar(const QString &line)
{
    // Most lines hold no tab and no run of spaces: no bar of buttons.
    if (!line.contains(u'\t') && !line.contains(QLatin1StringView("  ")) && !line.contains(u'|')
        && !line.contains(u'\u00B7') && !line.contains(u'\u2022'))
        return false;
    static const QRegularExpression cellBreak(QStringLiteral(R"(\t|\s{2,}| [|·•] )"));
    // "Inbox (14)": a count beside the button.
    static const QRegularExpression count(QStringLiteral(R"(\s*\(\d+\)$)"));
    const QStringList cells = line.split(cellBreak, Qt::SkipEmptyParts);
    qsizetype buttons = 0;
    for (const QString &cell : cells) {
        QString lower = lowerCellsText(cell);
        lower.remove(count);
        buttons += std::any_of(mailButtons.begin(), mailButtons.end(),
                               [&lower](const char *button) { return lower == QLatin1StringView(button); });
    }
    return buttons >= 2;
}

// The field of a mail header the line opens with, or -1.
qsizetype mailField(const QString &line)
{
    const QString lower = DocumentText::lowerCase(line);
    for (qsizetype field = 0; field < qsizetype(mailFields.size()); ++field) {
        if (lower.startsWith(QLatin1StringView(mailFields[field])))
            return field;
    }
    return -1;
}

// The name a "From" field gives before its address ("Kowhai Kitchenware <orders@…>"); none
// when the field holds an address alone.
std::optional<QString> senderName(const QString &line)
{
    QString value = DocumentText::trimWhitespace(QStringView(line).sliced(line.indexOf(u':') + 1));
    // "Name <address>", "Name (address)".
    static const QRegularExpression address(QStringLiteral(R"([<(][^<>()\s]*@[^<>()\s]*[>)])"));
    if (const QRegularExpressionMatch match = address.match(value); match.hasMatch())
        value = value.first(match.capturedStart());
    const qsizetype bracket = value.indexOf(u'<');
    if (bracket >= 0)
        value = value.first(bracket);
    value.remove(u'"');
    value = DocumentText::trimWhitespace(value);
    if (value.isEmpty() || value.contains(u'@'))
        return std::nullopt;
    return value;
}

// The mail address a sender's line gives ("Orders <orders@shop.example>").
std::optional<QString> senderAddress(const QString &line)
{
    static const QRegularExpression address(QStringLiteral(R"([\w.+-]+@[\w-]+(?:\.[\w-]+)+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = address.match(line);
    return match.hasMatch() ? std::optional<QString>(match.captured(0)) : std::nullopt;
}

// "1 message", "3 messages": the count a web mail prints above a thread, its first mail's
// sender on the next line ("Kowhai Kitchenware <orders@…>", its date beside it).
bool isThreadCount(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{1,3} messages?$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(line).hasMatch();
}

// The sender's name on a thread's first line: the first cell before its address; none where
// the line opens with the address. The address may stand on the line below.
std::optional<QString> threadSender(const QString &line)
{
    QString name = line.section(u'\t', 0, 0);
    const qsizetype bracket = name.indexOf(u'<');
    if (bracket >= 0)
        name = name.first(bracket);
    name.remove(u'"');
    name = DocumentText::trimWhitespace(name);
    if (name.isEmpty() || name.contains(u'@'))
        return std::nullopt;
    return name;
}

bool opensWithAddress(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^<[^<>\s@]+@[^<>\s]+>)"));
    return pattern.match(line).hasMatch();
}

}

Unwrapped unwrapped(const QStringList &lines)
{
    Unwrapped result;
    QList<bool> dropped(lines.size(), false);
    for (qsizetype index = 0; index < std::min(lines.size(), headerLineCount); ++index) {
        if (lines[index].contains(printMoment()))
            dropped[index] = true;
    }
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (lines[index].contains(printFooter()) || isMailBar(lines[index]))
            dropped[index] = true;
    }
    // The header block of a mail: a run of its fields.
    for (qsizetype index = 0; index < lines.size();) {
        qsizetype end = index;
        while (end < lines.size() && mailField(lines[end]) >= 0)
            ++end;
        if (end - index >= mailFieldsInABlock) {
            for (qsizetype field = index; field < end; ++field) {
                dropped[field] = true;
                if (!result.mailFrom && !result.mailFromAddress && mailField(lines[field]) == 0) {
                    result.mailFrom = senderName(lines[field]);
                    result.mailFromAddress = senderAddress(lines[field]);
                }
            }
        }
        index = std::max(end, index + 1);
    }
    // A web mail's thread: its count, then each mail's sender line without a "From:" label.
    for (qsizetype index = 0; index + 1 < lines.size(); ++index) {
        if (!isThreadCount(lines[index]))
            continue;
        dropped[index] = true;
        const qsizetype from = index + 1;
        if (!result.mailFrom && !result.mailFromAddress) {
            result.mailFrom = threadSender(lines[from]);
            result.mailFromAddress = senderAddress(lines[from]);
            if (!result.mailFromAddress && from + 1 < lines.size() && opensWithAddress(lines[from + 1]))
                result.mailFromAddress = senderAddress(lines[from + 1]);
        }
        if (result.mailFrom || lines[from].contains(u'@'))
            dropped[from] = true;
        if (from + 1 < lines.size() && opensWithAddress(lines[from + 1]))
            dropped[from + 1] = true;
        break;
    }
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (dropped[index])
            result.wrapped = true;
        else
            result.lines.append(lines[index]);
    }
    return result;
}

}
