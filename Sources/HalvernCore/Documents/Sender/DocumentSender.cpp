#include "HalvernCore/Documents/Sender/DocumentSender.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/DocumentIssuer.h"
#include "HalvernCore/Documents/Sender/DocumentWrapper.h"
#include "HalvernCore/Documents/Sender/SenderNames.h"
#include "HalvernCore/Documents/Sender/SenderSources.h"
#include "HalvernCore/Documents/WholeWords.h"
#include "HalvernCore/Documents/Words.h"

namespace DocumentUnderstanding {

using namespace SenderReading;

namespace {

// Longest word that, alone, unknown and printed once, recognition more likely made up.
constexpr qsizetype misreadWordLength = 5;

// A scan's lone short word that is no word and stands nowhere else in the text ("Wkp"): a
// misreading of a logo, not a name.
bool isMisreading(const QString &name, const QStringList &lines)
{
    if (name.contains(u' ') || DocumentText::characterCount(name) > misreadWordLength
        || knownSenders().contains(name))
        return false;
    const QString lower = DocumentText::lowerCase(name);
    if (Words::known(lower))
        return false;
    qsizetype occurrences = 0;
    for (const QString &line : lines)
        occurrences += containsWord(DocumentText::lowerCase(line), lower) ? 1 : 0;
    return occurrences < 2;
}

// The name's letters and digits in lower case, as an address runs them together.
QString lettersOf(const QString &name)
{
    QString letters;
    for (const QChar character : DocumentText::lowerCase(name)) {
        if (character.isLetterOrNumber())
            letters.append(character);
    }
    return letters;
}

// The mail's From name is the person who wrote it at their firm ("Dale Markham" of
// dale@pinecrestroofing.example): the mailbox is made of the name, the domain is not.
bool writtenByAPerson(const QString &fromName, const QString &address)
{
    const QStringList words = DocumentText::lowerCase(fromName).split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2 || words.size() > 3 || !address.contains(u'@'))
        return false;
    const QString mailbox = DocumentText::lowerCase(address.section(u'@', 0, 0));
    const QString domain = lettersOf(address.section(u'@', 1));
    const QString first = lettersOf(words.first());
    const QString last = lettersOf(words.last());
    if (first.size() < 2 || last.size() < 2 || domain.startsWith(first) || freeMailDomains().contains(
            DocumentText::lowerCase(address.section(u'@', 1).section(u'.', 0, 0))))
        return false;
    const QString bareMailbox = lettersOf(mailbox);
    return mailbox == first || mailbox.startsWith(first + u'.') || bareMailbox == first + last
        || bareMailbox == first.first(1) + last;
}

std::optional<QString> senderAsPrinted(const QStringList &lines, const QString &text, const QString &fileName,
                                       TextSource source, const Unwrapped &page)
{
    const std::optional<QString> &mailFrom = page.mailFrom;
    if (auto found = senderFromFileName(fileName))
        return found;
    if (auto found = senderFromHead(lines, source)) {
        // A card's scheme names the card ("Visa Platinum statement"), not the bank that issued it.
        if (*found == u"Visa" || *found == u"Mastercard") {
            if (auto bank = issuer(lines, source); bank && !isNoiseName(*bank))
                return bank;
            if (auto bank = senderFromLetterhead(lines); bank && *bank != *found)
                return bank;
        }
        return found;
    }
    const bool personalMail = mailFrom && page.mailFromAddress && writtenByAPerson(*mailFrom, *page.mailFromAddress);
    if (auto found = personalMail ? std::nullopt : senderFromMail(mailFrom))
        return found;
    // A mail sent from a shop's desk ("Orders <orders@…>"): the shop its address names.
    if (page.mailFromAddress) {
        if (auto found = senderFromWebAddress(*page.mailFromAddress, lines, source, true))
            return found;
    }
    if (auto found = senderFromLabelledLine(lines))
        return found;
    if (auto found = senderFromLegalName(lines)) {
        if (source == TextSource::typed)
            return found;
        if (const QString read = readScannedName(*found); !isNoiseName(read))
            return read;
    }
    if (source == TextSource::recognised) {
        if (auto found = senderFromRegisteredName(lines))
            return readScannedName(*found);
    }
    if (auto found = senderFromWebAddress(text, lines, source))
        return found;
    if (auto found = senderFromClosingThanks(lines))
        return found;
    if (auto found = senderFromLetterhead(lines)) {
        // Under a part's heading, the organisation the whole page names stands before the
        // name of the part's site ("Ashby General Hospital" of the trust that runs it).
        if (opensWithAPartsHeading(lines)) {
            if (auto whole = issuer(lines, source); whole && !isNoiseName(*whole))
                return whole;
        }
        return found;
    }
    // Where the printed places name nobody, the organisation the whole document speaks for.
    if (auto found = issuer(lines, source); found && !isNoiseName(*found))
        return found;
    return std::nullopt;
}

}

std::optional<QString> sender(const QStringList &lines, const QString &text, const QString &fileName,
                              TextSource source)
{
    // A page printed from a browser or a mail program: its wrapper's lines name nobody.
    Unwrapped page = unwrapped(lines);
    // An addressee printed above the letterhead names nobody either.
    if (const qsizetype addressee = topAddresseeLineCount(page.lines); addressee > 0) {
        page.lines.remove(0, addressee);
        page.wrapped = true;
    }
    const QString pageText = page.wrapped ? page.lines.join(u'\n') : text;
    std::optional<QString> found = senderAsPrinted(page.lines, pageText, fileName, source, page);
    if (found && source == TextSource::recognised && isMisreading(*found, page.lines))
        found.reset();
    // The printed places may name the addressee or a firm that serves the issuer; the
    // organisation the whole document speaks for is the sender then, and where none stands
    // out, nobody is.
    if (found) {
        if (const SenderMend mend = mendAnotherParty(page.lines, *found); mend.replaced)
            return mend.issuer && !isNoiseName(*mend.issuer) ? mend.issuer : std::nullopt;
        // A name cut short by a logo's lines or run together in an address, which the issuer
        // prints whole ("NORTHGATE JOINERY" of "Northgate Joinery Co-op").
        if (const std::optional<QString> whole = issuer(page.lines, source); whole && !isNoiseName(*whole)) {
            const QString part = lettersOf(*found);
            const QString wholeLetters = lettersOf(*whole);
            if (part.size() >= 4 && wholeLetters.size() > part.size() && wholeLetters.startsWith(part)
                && !whole->contains(u'('))
                return whole;
        }
    }
    return found;
}

}
