#include "HalvernCore/Documents/Sender/SenderSources.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/Sender/OrganisationNames.h"
#include "HalvernCore/Documents/Sender/SenderNames.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace DocumentUnderstanding::SenderReading {

namespace {

// A receipt's foot, where it thanks the customer by the shop's name.
constexpr qsizetype closingLineCount = 20;
// What the customer is thanked for; a scan may misread one letter ("visting").
constexpr std::array visitVerbs{"shopping", "dining", "visiting", "choosing", "staying", "purchasing"};
// Words a shop thanks with that name nobody.
constexpr std::array selfWords{"us", "our", "we", "this", "the", "your", "a", "all"};

using DocumentText::codePointAt;

// A heading with the document's number after it ("Invoice INV-2231/08").
bool isNumberedHeading(const QString &cell)
{
    const qsizetype space = cell.indexOf(u' ');
    return space > 0 && isHeading(cell.first(space)) && containsDigit(QStringView(cell).sliced(space));
}

// The name is the addressee's: it carries a person's title ("Ms Jamie Carter"), or the
// letter greets one of its words ("Dear Jamie").
bool namesAPerson(const QString &name, const QStringList &lines)
{
    static const QSet<QString> titles{"mr", "mrs", "ms", "miss", "mx", "dr", "prof", "sir", "madam"};
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (!words.isEmpty() && titles.contains(DocumentText::lowerCase(words.first()).remove(u'.')))
        return true;
    for (const QString &line : lines.first(std::min<qsizetype>(lines.size(), labelledLineCount))) {
        const QString lower = DocumentText::lowerCase(line);
        if (!lower.startsWith(QLatin1StringView("dear ")))
            continue;
        const QStringList greeted = lower.sliced(5).split(QRegularExpression(QStringLiteral(R"([\s,.:]+)")),
                                                          Qt::SkipEmptyParts);
        return std::any_of(words.begin(), words.end(), [&greeted](const QString &word) {
            const QString bareWord = DocumentText::lowerCase(word);
            return bareWord.size() >= 3 && greeted.contains(bareWord);
        });
    }
    return false;
}

bool isVisitVerb(const QString &word)
{
    const QString lower = DocumentText::lowerCase(word);
    return std::any_of(visitVerbs.begin(), visitVerbs.end(), [&lower](const char *verb) {
        const QLatin1StringView text(verb);
        if (lower.size() != text.size())
            return false;
        qsizetype differences = 0;
        for (qsizetype index = 0; index < lower.size(); ++index)
            differences += lower[index] != QLatin1Char(text[index]);
        return differences <= 1;
    });
}

// A line of one to three words in capitals and nothing else ("MARKET").
bool isCapitalsWords(const QString &line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    return !words.isEmpty() && words.size() <= 3 && containsLetter(line) && !containsDigit(line)
        && line == line.toUpper()
        && std::all_of(line.begin(), line.end(), [](QChar c) { return c.isLetter() || c == u' ' || c == u'&' || c == u'.'; });
}

// "Your Harbour Books order is on its way": the shop a mail's heading names between "your"
// and what it sends.
std::optional<QString> shopOfYourDocument(const QString &line)
{
    static const QRegularExpression yourDocument(
        QStringLiteral(R"(^your\s+(.+?)\s+(?:order|receipt|invoice|bill|booking|reservation|statement|)"
                       R"(confirmation|ticket|tickets|payment|purchase|subscription|delivery)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = yourDocument.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QStringList words = match.captured(1).split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 4 || containsDigit(match.captured(1)) || !isCapitalised(words.first())
        || !std::all_of(words.begin(), words.end(),
                        [](const QString &word) { return isCapitalised(word) || isJoiner(word); }))
        return std::nullopt;
    const std::optional<QString> name = cleanName(match.captured(1));
    if (!name || isNoiseName(*name) || namesTheDocument(*name) || namesADepartment(*name) || isHeading(*name))
        return std::nullopt;
    return name;
}

// The mail program whose page was printed ("Gmail", "Yahoo Mail"), which sent nothing.
bool namesAMailProgram(const QString &line)
{
    QString lower = DocumentText::lowerCase(line).simplified();
    if (lower.endsWith(QLatin1StringView(" mail")))
        lower.chop(5);
    return freeMailDomains().contains(lower) || lower == u"gmail" || lower == u"outlook.com";
}

// A web page's menu ("Home | My account | Pay a bill"): three or more short entries without
// figures, which name nobody.
bool isMenu(const QString &line)
{
    static const QRegularExpression entryBreak(QStringLiteral(R"(\t|\s{2,}|\s[|·•]\s)"));
    const QStringList entries = line.split(entryBreak, Qt::SkipEmptyParts);
    return entries.size() >= 3 && !containsDigit(line) && std::all_of(entries.begin(), entries.end(), [](const QString &entry) {
        return entry.count(u' ') < 3;
    });
}

// A row of three or more short cells without figures over a row of as many cells with
// figures: a table's headings ("Item  Hours  Rate") over its first line of values.
bool headsAColumnRow(const QString &line, const QString &next)
{
    const QStringList cells = line.split(u'\t', Qt::SkipEmptyParts);
    return cells.size() >= 3 && !containsDigit(line) && next.split(u'\t', Qt::SkipEmptyParts).size() >= cells.size()
        && containsDigit(next) && std::all_of(cells.begin(), cells.end(), [](const QString &cell) {
               return cell.count(u' ') < 2;
           });
}

// A word in capitals alone on its line, nothing else ("KESTREL").
bool isCapitalsLine(const QString &cell, qsizetype mostWords)
{
    const QStringList words = cell.split(u' ', Qt::SkipEmptyParts);
    return !words.isEmpty() && words.size() <= mostWords && cell == cell.toUpper() && !containsDigit(cell)
        && std::all_of(cell.begin(), cell.end(), [](QChar c) { return c.isLetter() || c == u' ' || c == u'&'; })
        && DocumentText::characterCount(cell) >= 3 && !isHeading(cell) && !isPlaceLine(cell)
        && !namesTheDocument(cell) && !namesADepartment(cell);
}

// A logo that prints its name in capitals over two lines of one or two words each.
std::optional<QString> twoLineLogo(QStringList::const_iterator first, QStringList::const_iterator end)
{
    if (first == end || std::next(first) == end || !isCapitalsLine(*first, 2) || !isCapitalsLine(*std::next(first), 2))
        return std::nullopt;
    // A third line in capitals: the logo's words cannot be told from its slogan's.
    if (const auto third = std::next(first, 2); third != end && isCapitalsLine(*third, 3))
        return std::nullopt;
    // Under a name of two words, a desk of its own ("KESTREL HALL" over "TICKET DESK").
    if (first->contains(u' ') && namesADepartment(std::next(first)->section(u' ', -1, -1, QString::SectionSkipEmpty)))
        return std::nullopt;
    const QString joined = *first + u' ' + *std::next(first);
    const std::optional<QString> name = cleanName(joined);
    if (!name || !looksLikeLetterhead(*name) || isNoiseName(*name) || namesTheDocument(*name))
        return std::nullopt;
    return name;
}

}

std::optional<QString> senderFromLetterhead(const QStringList &lines)
{
    // The top lines cell by cell: recognition parts a row's columns with tabs.
    QStringList cells;
    const qsizetype top = std::min(lines.size(), letterheadLineCount);
    for (qsizetype index = 0; index < top; ++index) {
        const QString &line = lines[index];
        // A table's column headings ("Description  Qty  Amount") name nobody.
        if (DocumentText::isColumnHeadings(QString(line).replace(u'\t', u' ').split(u' ', Qt::SkipEmptyParts))
            || headsAColumnRow(line, index + 1 < lines.size() ? lines[index + 1] : QString()))
            continue;
        for (const QString &cell : line.split(u'\t', Qt::SkipEmptyParts)) {
            if (const QString trimmed = DocumentText::trimWhitespace(cell); !trimmed.isEmpty())
                cells.append(trimmed);
        }
    }
    const auto last = cells.begin() + std::min(cells.size(), letterheadLineCount);
    // Noise and a heading ("FACTURE", "Tax Invoice") may stand above the letterhead.
    const auto first = std::find_if(cells.begin(), last, [](const QString &line) {
        if (line.endsWith(u':'))
            return true;
        // "Ship to: Ana Cruz, 4 Elm St, Moncton": a recipient's whole block on one line.
        if (opensRecipientBlock(line) && holdsWholeBlock(line))
            return false;
        // "Billing Unit · Unit 7, Park Road": what the line names before its place.
        static const QRegularExpression apart(QStringLiteral(R"(\s+[·•|–—]\s+)"));
        const std::optional<QString> cleaned = cleanName(line.section(apart, 0, 0));
        const bool namesNobody = cleaned && (namesTheDocument(*cleaned) || namesADepartment(*cleaned));
        // "Paid by card" above the shop's name says how, not who.
        static const QRegularExpression payment(QStringLiteral(R"(^(?:paid|payment|pay)\s+(?:by|with|via)\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
        return !isNoise(line) && !isHeading(line) && !isNumberedHeading(line) && !namesNobody && !isPlaceLine(line)
            && !isFieldLabel(line)
            && !payment.match(line).hasMatch() && !namesAMailProgram(line) && !isMenu(line);
    });
    // A label ("From:", "Bill to:") heads what follows it; it names nobody itself.
    if (first == last || first->endsWith(u':') || opensRecipientBlock(*first))
        return std::nullopt;
    // "Your receipt from Cedar Lane Books": a mail's heading that names its sender.
    static const QRegularExpression fromTheSender(
        QStringLiteral(R"(^(?:your\s+)?(?:\w+\s+){0,2}(?:receipt|order|invoice|bill|booking|reservation|statement|)"
                       R"(confirmation|ticket|tickets|payment|trip|ride|purchase)\s+(?:from|with|at)\s+(.+?)[.!]?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString head = *first;
    if (const QRegularExpressionMatch match = fromTheSender.match(head); match.hasMatch())
        head = match.captured(1);
    else if (const std::optional<QString> shop = shopOfYourDocument(head))
        return shop;
    // A logo's name in capitals over two lines ("NORTHGATE" above "JOINERY").
    if (const std::optional<QString> logo = twoLineLogo(first, cells.end()))
        return logo;
    // "QUAYSIDE HALL · GALWAY", "Acme | Since 1962": the name, then its place or its line.
    static const QRegularExpression apart(QStringLiteral(R"(\s+[·•|–—]\s+)"));
    if (const qsizetype at = head.indexOf(apart); at > 0)
        head.truncate(at);
    const std::optional<QString> name = cleanName(head);
    if (name && looksLikeLetterhead(*name) && !isNoiseName(*name) && !namesTheDocument(*name)
        && !namesAPerson(*name, lines))
        return name;
    return std::nullopt;
}

bool opensWithAPartsHeading(const QStringList &lines)
{
    for (const QString &line : lines.first(std::min(lines.size(), letterheadLineCount))) {
        if (isNoise(line))
            continue;
        const std::optional<QString> name = cleanName(line.section(u'\t', 0, 0, QString::SectionSkipEmpty));
        return name && namesAPartOfIt(*name);
    }
    return false;
}

// The shop a receipt thanks its customer for visiting at its foot ("Thank you for shopping at
// KENARI MINI MARKET"), where a scan has left no readable letterhead; a name in capitals may run
// onto the next line.
std::optional<QString> senderFromClosingThanks(const QStringList &lines)
{
    static const QRegularExpression thanks = [] {
        QRegularExpression compiled(QStringLiteral(R"(^\W*thank(?:s|\s*you)\s+for\s+(\w+)\s+(?:at|with|in)\s+(.+)$)"),
                                    QRegularExpression::CaseInsensitiveOption
                                        | QRegularExpression::UseUnicodePropertiesOption);
        compiled.optimize();
        return compiled;
    }();
    const qsizetype first = std::max<qsizetype>(0, lines.size() - closingLineCount);
    for (qsizetype index = lines.size() - 1; index >= first; --index) {
        const QRegularExpressionMatch match = thanks.match(DocumentText::trimWhitespace(lines[index]));
        if (!match.hasMatch() || !isVisitVerb(match.captured(1)))
            continue;
        QString name = trimSpacesAndPunctuation(match.captured(2).simplified());
        if (index + 1 < lines.size() && name == name.toUpper()) {
            if (const QString next = trimSpacesAndPunctuation(lines[index + 1]); isCapitalsWords(next))
                name += u' ' + next;
        }
        const QString firstWord = DocumentText::lowerCase(name.section(u' ', 0, 0));
        if (std::any_of(selfWords.begin(), selfWords.end(),
                        [&firstWord](const char *word) { return firstWord == QLatin1StringView(word); }))
            return std::nullopt;
        const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
        const std::optional<QString> cleaned = cleanName(readScannedName(name));
        if (!cleaned || words.size() > 5 || containsDigit(*cleaned) || isNoiseName(*cleaned)
            || !std::all_of(words.begin(), words.end(), [](const QString &word) { return QChar::isUpper(codePointAt(word, 0)); }))
            return std::nullopt;
        return cleaned;
    }
    return std::nullopt;
}

}
