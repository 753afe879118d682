#include "HalvernCore/Documents/Sender/SenderSources.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/Sender/OrganisationNames.h"
#include "HalvernCore/Documents/Sender/SenderNames.h"

#include <algorithm>
#include <array>

namespace DocumentUnderstanding::SenderReading {

namespace {

// Tried in this order on each line, before ":" or " :".
constexpr std::array senderLabels{"sold by", "billed by", "merchant", "from", "issued by", "seller",
    "vendor", "payee", "company"};

// Lines that open a block naming the recipient, under which a legal name is not the issuer's.
constexpr std::array recipientLabels{"bill to", "billed to", "ship to", "sold to", "invoice to", "deliver to",
    "to:", "to :", "sent to", "customer", "client", "facturé à", "facture à", "facturé a", "facturéa", "adresse de facturation",
    "adresse de livraison", "livré à", "envoyé à", "rechnungsempfänger", "rechnungsadresse", "lieferadresse",
    "kunde", "factuuradres", "afleveradres", "klant", "facturar a", "cliente", "destinatario", "fatturare a"};

// A label with the two ways it is written before its value.
struct SenderLabel
{
    QString colon;       // "sold by:"
    QString spacedColon; // "sold by :"
};

const QList<SenderLabel> &labelForms()
{
    static const QList<SenderLabel> table = [] {
        QList<SenderLabel> rows;
        for (const char *label : senderLabels) {
            const QString name = QString::fromLatin1(label);
            rows.append({name + u':', name + QStringLiteral(" :")});
        }
        return rows;
    }();
    return table;
}

}

std::optional<QString> senderFromLabelledLine(const QStringList &lines)
{
    for (const QString &line : lines.first(std::min(lines.size(), labelledLineCount))) {
        if (!line.contains(u':'))
            continue;
        const QString lowerLine = DocumentText::lowerCase(line);
        for (const SenderLabel &label : labelForms()) {
            if (!lowerLine.startsWith(label.colon) && !lowerLine.startsWith(label.spacedColon))
                continue;
            const QString value
                = DocumentText::trimWhitespace(QStringView(line).sliced(line.indexOf(u':') + 1));
            // The value stands on the next line, where it cannot be told from anything else.
            if (value.isEmpty())
                break;
            if (const std::optional<QString> cleaned = cleanName(value))
                return cleaned;
        }
    }
    return std::nullopt;
}

bool opensRecipientBlock(const QString &line)
{
    QString lower = DocumentText::lowerCase(line);
    // A scan may read a mark before the label.
    while (!lower.isEmpty() && !lower[0].isLetterOrNumber())
        lower.remove(0, 1);
    static const QStringList labels = textsOf(recipientLabels);
    return std::any_of(labels.begin(), labels.end(), [&lower](const QString &text) {
        return lower.startsWith(text) && (lower.size() == text.size() || !lower[text.size()].isLetter());
    });
}

// The lines of the blocks that name the recipient: each label and the lines under it.
QSet<QString> recipientBlockLinesOf(const QStringList &lines)
{
    QSet<QString> block;
    for (qsizetype index = 0; index < std::min(lines.size(), labelledLineCount); ++index) {
        if (!opensRecipientBlock(lines[index]))
            continue;
        const qsizetype blockEnd = holdsWholeBlock(lines[index]) ? index + 1 : index + recipientBlockLines + 1;
        for (qsizetype inBlock = index; inBlock < std::min(lines.size(), blockEnd); ++inBlock)
            block.insert(lines[inBlock]);
    }
    return block;
}

// The name reads as a firm's: it ends in an organisation's word or a legal form.
bool namesAFirm(const QString &line)
{
    const QStringList tokens = line.split(u' ', Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return false;
    for (qsizetype index = 1; index < tokens.size(); ++index) {
        if (legalFormAt(tokens, index) > 0)
            return true;
    }
    return organisationWords().contains(DocumentText::lowerCase(bare(tokens.last())));
}

qsizetype topAddresseeLineCount(const QStringList &lines)
{
    // The name, then at most a firm's name under a person's or a desk's, then the address.
    constexpr qsizetype longestAddress = 4;
    constexpr qsizetype contactReach = 3;
    static const QSet<QString> titles{"mr", "mrs", "ms", "miss", "mx", "dr", "prof"};
    if (lines.size() < 4)
        return 0;
    const QString lower = DocumentText::lowerCase(lines.first());
    const bool labelled = lower.startsWith(QLatin1StringView("attn")) || lower.startsWith(QLatin1StringView("attention"))
        || lower.startsWith(QLatin1StringView("fao ")) || opensRecipientBlock(lines.first());
    const bool titled = titles.contains(lower.section(u' ', 0, 0).remove(u'.'));
    qsizetype index = 1;
    if (labelled && !isPlaceLine(lines[index]))
        ++index;
    // A house's name may open the address ("The Old Mill").
    if (index + 1 < lines.size() && !isPlaceLine(lines[index]) && !containsDigit(lines[index])
        && isPlaceLine(lines[index + 1]) && lines[index].count(u' ') < 4)
        ++index;
    const qsizetype addressStart = index;
    while (index < lines.size() && index - addressStart < longestAddress && isPlaceLine(lines[index]))
        ++index;
    if (index == addressStart || index + 1 >= lines.size())
        return 0;
    for (qsizetype line = 0; line < index; ++line) {
        if (holdsContactDetails(lines[line]))
            return 0;
    }
    // The sender's own name follows, with a way to reach it.
    const QString &next = lines[index];
    const std::optional<QString> name = cleanName(next);
    if (!name || !looksLikeLetterhead(*name) || isPlaceLine(next) || opensRecipientBlock(next))
        return 0;
    bool reachable = false;
    for (qsizetype line = index; line < std::min(lines.size(), index + contactReach + 1); ++line)
        reachable = reachable || holdsContactDetails(lines[line]);
    if (!reachable)
        return 0;
    if (labelled || titled || (!namesAFirm(lines.first()) && namesAFirm(next)))
        return index;
    return 0;
}

}
