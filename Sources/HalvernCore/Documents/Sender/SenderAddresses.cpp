#include "HalvernCore/Documents/Sender/SenderSources.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/Sender/SenderNames.h"
#include "HalvernCore/Documents/WholeWords.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <numeric>

namespace DocumentUnderstanding::SenderReading {

namespace {

constexpr qsizetype addressWindow = 6000; // UTF-16 code units of the text searched for addresses

// The part before "@" of a mail address that a firm reads, not a person: its domain is the firm's.
constexpr std::array roleMailboxes{"info", "hello", "help", "support", "service", "services", "customerservice",
    "care", "contact", "enquiries", "inquiries", "sales", "orders", "order", "shop", "store", "bookings", "booking",
    "reservations", "stay", "accounts", "accounting", "billing", "invoices", "invoice", "payments", "receipts",
    "noreply", "no-reply", "donotreply", "do-not-reply", "notifications", "admin", "office", "team", "mail",
    "payroll", "hr", "reception", "frontdesk", "clinic", "appointments", "members", "membership", "tickets",
    "boxoffice", "events", "news", "newsletter"};

// Names of the reserved and example domains, which name nobody.
constexpr std::array exampleDomains{"example", "test", "invalid", "localhost", "domain", "yourdomain", "company"};

// The first character of the text in upper case, the rest unchanged.
QString capitalized(const QString &text)
{
    const qsizetype firstLength = DocumentText::firstCharacters(text, 1).size();
    return text.first(firstLength).toUpper() + text.sliced(firstLength);
}

// The trimmed line of the text that holds the position.
QString lineAt(const QString &text, qsizetype position)
{
    const qsizetype start = text.lastIndexOf(u'\n', position) + 1;
    qsizetype end = text.indexOf(u'\n', position);
    if (end < 0)
        end = text.size();
    return DocumentText::trimWhitespace(QStringView(text).sliced(start, end - start));
}

// Whether the text names the word outside its web and mail addresses, in any case.
bool namedOutsideAddresses(const QString &text, const QString &lowerName)
{
    static const QRegularExpression address = [] {
        QRegularExpression compiled(QStringLiteral(R"([\w.+-]*(?:@|www\.|https?://)[\w.-]+(?:/\S*)?)"),
                                    QRegularExpression::UseUnicodePropertiesOption);
        compiled.optimize();
        return compiled;
    }();
    QString bare = DocumentText::lowerCase(text.left(addressWindow));
    bare.replace(address, QStringLiteral(" "));
    return WordSearch(bare).contains(lowerName);
}

// Whether the letters of an address spell the cell's words from its start: each word whole
// or by its first letter ("northgatecdc" for "Northgate Community Dental Centre"), "&" as
// "and", all of them or the first few. The address may go on past the cell's last word with
// a place ("fernleighbristol" for "Fernleigh Lodge"), but a word may not go on past the
// address ("Bluebird" is not "blue").
bool spellsTheCell(const QString &wanted, const QString &cell)
{
    static const QRegularExpression wordBreak(QStringLiteral(R"([\s.-]+)"));
    QStringList words;
    for (const QString &piece : DocumentText::lowerCase(cell).split(wordBreak, Qt::SkipEmptyParts)) {
        QString word;
        for (const QChar character : piece) {
            if (character.isLetterOrNumber())
                word.append(character);
        }
        if (piece == u"&")
            word = QStringLiteral("and");
        if (!word.isEmpty())
            words.append(word);
    }
    if (words.isEmpty() || !wanted.startsWith(words.first()))
        return false;
    // Ways through the words: positions in the address reached after each word.
    QSet<qsizetype> reached{words.first().size()};
    for (qsizetype index = 1; index < words.size() && !reached.isEmpty(); ++index) {
        // The address may spell the name's front only ("blue" of "Blue Fjord Telecom").
        if (reached.contains(wanted.size()))
            return true;
        QSet<qsizetype> next;
        for (const qsizetype at : reached) {
            if (QStringView(wanted).sliced(at).startsWith(words[index]))
                next.insert(at + words[index].size());
            if (at < wanted.size() && wanted[at] == words[index][0])
                next.insert(at + 1);
            // "&" may be left out of an address.
            if (words[index] == u"and")
                next.insert(at);
        }
        reached = next;
    }
    if (reached.contains(wanted.size()))
        return true;
    // Only a name of two words or more, spelled whole, may be followed by a place.
    const qsizetype spelled = std::accumulate(words.begin(), words.end(), qsizetype(0),
                                              [](qsizetype sum, const QString &word) { return sum + word.size(); });
    return words.size() >= 2 && reached.contains(spelled) && wanted.size() - spelled >= 4;
}

// The document's own spelling of the name an address gives: a cell of the top lines whose
// words the address spells ("Blue Fjord Telecom" for help@bluefjord.co.uk, "Acme Widgets Ltd"
// for acme-widgets.io), where the address alone would give its letters run together.
std::optional<QString> headNameOpeningWith(const QStringList &lines, const QString &addressName,
                                           const QString &addressLine)
{
    QString wanted;
    for (const QChar character : addressName) {
        if (character.isLetterOrNumber())
            wanted.append(character);
    }
    if (wanted.size() < 3)
        return std::nullopt;
    // The top lines, then the address's own line, where a footer prints the name beside it
    // ("Dean Park Plumbing · 7 Elm Close · dean@parkplumbing.example").
    static const QRegularExpression cellBreak(QStringLiteral(R"(\t| [·•|] )"));
    static const QRegularExpression tab(QStringLiteral("\t"));
    QStringList searched = lines.first(std::min(lines.size(), letterheadLineCount));
    searched.append(addressLine);
    for (qsizetype index = 0; index < searched.size(); ++index) {
        const bool ownLine = index == searched.size() - 1;
        for (const QString &cell : searched[index].split(ownLine ? cellBreak : tab,
                                                         Qt::SkipEmptyParts)) {
            const QString trimmed = DocumentText::trimWhitespace(cell);
            // Beside the address, the owner's first name may stand before the firm's.
            const bool spelled = spellsTheCell(wanted, trimmed)
                || (ownLine && trimmed.contains(u' ') && spellsTheCell(wanted, trimmed.section(u' ', 1)));
            if (!spelled)
                continue;
            const std::optional<QString> name = cleanName(trimmed);
            if (name && looksLikeLetterhead(*name) && !isNoiseName(*name))
                return name;
        }
    }
    return std::nullopt;
}

// The mailbox before the "@" at the position is a firm's ("orders@", "help@"), not a person's.
bool isRoleMailbox(const QString &text, qsizetype at)
{
    qsizetype begin = at;
    while (begin > 0 && (text[begin - 1].isLetterOrNumber() || text[begin - 1] == u'.' || text[begin - 1] == u'-'
                         || text[begin - 1] == u'_' || text[begin - 1] == u'+'))
        --begin;
    const QString mailbox = DocumentText::lowerCase(text.sliced(begin, at - begin));
    return std::any_of(roleMailboxes.begin(), roleMailboxes.end(),
                       [&mailbox](const char *role) { return mailbox == QLatin1StringView(role); });
}

// The firm a mail's sender name stands for: the shop a booking platform sends for ("Harbour
// Kayaks via Bookly"), the firm a person writes from ("Sam at Harbour Dental"), the shop
// without the mail's own words around it ("Your Harbour Books Order", "Harbour House
// Reservations").
QString firmOfMailName(const QString &mailName)
{
    static const QRegularExpression via(QStringLiteral(R"(\s+via\s+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression personOfFirm(QStringLiteral(R"(^[\w'.-]+(?:\s+[\w'.-]+)?\s+(?:from|at|@)\s+(.+)$)"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::UseUnicodePropertiesOption);
    QString name = mailName;
    if (const qsizetype at = name.indexOf(via); at > 0)
        name.truncate(at);
    if (const QRegularExpressionMatch match = personOfFirm.match(name); match.hasMatch())
        name = match.captured(1);
    QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.size() > 1 && DocumentText::lowerCase(words.first()) == u"your")
        words.removeFirst();
    // The desks a shop's mail is sent from; "Centre" or "Office" may end the shop's own name.
    static const QSet<QString> desks{"orders", "order", "bookings", "booking", "reservations", "team", "support",
        "sales", "billing", "accounts", "notifications", "help", "care", "service", "services", "customer",
        "enquiries", "inquiries", "receipts", "no-reply", "noreply"};
    while (words.size() > 1
           && (desks.contains(DocumentText::lowerCase(words.last())) || namesTheDocument(words.last())))
        words.removeLast();
    return words.join(u' ');
}

}

const QRegularExpression &webAddressPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(
            QStringLiteral(
                R"((?:@|www\.|https?://)([a-z0-9-]+)\.(?:com|co|io|net|org|in|uk|de|fr|jp|app|ai)\b)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        // Compiled now, while only this thread sees it; matching afterwards only reads it.
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

// A mail's own sender address, under any country's domain ("dale@pinecrestroofing.ca").
const QRegularExpression &senderAddressPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression compiled(QStringLiteral(R"(@([a-z0-9-]+)\.[a-z]{2,6}\b)"),
                                    QRegularExpression::CaseInsensitiveOption);
        compiled.optimize();
        return compiled;
    }();
    return pattern;
}

std::optional<QString> senderFromWebAddress(const QString &text, const QStringList &lines, TextSource source,
                                            bool mailSender)
{
    const QRegularExpression pattern = mailSender ? senderAddressPattern() : webAddressPattern();
    if (!pattern.isValid())
        return std::nullopt;
    const QSet<QString> recipientBlock = recipientBlockLinesOf(lines);
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text.left(addressWindow));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The recipient's own address.
        if (!recipientBlock.isEmpty() && recipientBlock.contains(lineAt(text, match.capturedStart())))
            continue;
        const QString name = match.captured(1).toLower();
        // The till's or the shop's software names itself in its own line.
        static const QStringList serviceWords = textsOf(serviceLineWords);
        if (holdsAny(u' ' + DocumentText::lowerCase(lineAt(text, match.capturedStart())) + u' ', serviceWords))
            continue;
        if (freeMailDomains().contains(name) || DocumentText::characterCount(name) < 2
            || std::any_of(exampleDomains.begin(), exampleDomains.end(),
                           [&name](const char *domain) { return name == QLatin1StringView(domain); }))
            continue;
        for (const Brand &brand : brands()) {
            if (brand.squashed == name)
                return brand.name;
        }
        // On a scan, any other domain names the sender only where the document names it too:
        // an address alone is as often a client's as the sender's, and may be misread.
        if (source == TextSource::recognised && !namedOutsideAddresses(text, name))
            continue;
        if (std::optional<QString> printed = headNameOpeningWith(lines, name, lineAt(text, match.capturedStart())))
            return printed;
        // A person's own mail address names the firm that carries their mail, not the sender.
        if (match.captured(0).startsWith(u'@') && !isRoleMailbox(text, match.capturedStart())
            && match.capturedStart() > 0 && !text[match.capturedStart() - 1].isSpace())
            continue;
        return capitalized(name);
    }
    return std::nullopt;
}

// The name a mail's "From" field gives, unless it is the mail provider's or a desk's.
std::optional<QString> senderFromMail(const std::optional<QString> &mailFrom)
{
    if (!mailFrom)
        return std::nullopt;
    const std::optional<QString> name = cleanName(firmOfMailName(*mailFrom));
    if (!name || freeMailDomains().contains(DocumentText::lowerCase(*name)) || namesADepartment(*name))
        return std::nullopt;
    return name;
}

}

namespace DocumentUnderstanding {

const QSet<QString> &freeMailDomains()
{
    static const QSet<QString> domains{"gmail", "yahoo", "outlook", "hotmail", "icloud", "me", "proton",
        "protonmail", "aol", "live", "mail"};
    return domains;
}

}
