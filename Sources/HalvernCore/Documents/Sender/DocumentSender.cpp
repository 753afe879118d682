#include "HalvernCore/Documents/Sender/DocumentSender.h"

#include "HalvernCore/Documents/Sender/DocumentIssuer.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/DocumentWrapper.h"
#include "HalvernCore/Documents/WholeWords.h"
#include "HalvernCore/Documents/Words.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <numeric>

namespace DocumentUnderstanding {

namespace {

constexpr qsizetype headLineCount = 40;
constexpr qsizetype labelledLineCount = 60;
constexpr qsizetype addressWindow = 6000; // UTF-16 code units of the text searched for addresses
// A scan's top lines that may hold the issuer's legal name, above any recipient block.
constexpr qsizetype legalNameLineCount = 8;
// Stray marks a scan reads above its letterhead (a logo, a fold) that may be stepped over.
constexpr qsizetype letterheadLineCount = 5;

// Tried in this order on each line, before ":" or " :".
constexpr std::array senderLabels{"sold by", "billed by", "merchant", "from", "issued by", "seller",
    "vendor", "payee", "company"};

// Tried once each, in this order, against the name as shortened so far.
constexpr std::array companyEndings{" pvt. ltd.", " pvt ltd", " private limited", " limited", " ltd.",
    " ltd", " inc.", " inc", " llc", " gmbh", " plc", " co."};

// Words that end a company's legal name as printed ("Sdn Bhd" for the Malaysian private
// company, "S/B" its short form); matched as whole words in any case. "Sdn" alone stands for
// the pair, whose second word a scan often misreads.
constexpr std::array legalForms{"sdn", "bhd", "berhad", "s/b", "pvt", "private limited", "limited", "ltd",
    "inc", "llc", "gmbh", "plc", "b.v.", "bv", "n.v.", "s.a.s.", "sas", "sarl", "s.a.r.l.", "eurl", "s.a.", "ag",
    "e.k.", "s.l.", "s.p.a.", "spa", "s.r.l.", "srl", "ltda", "pty", "llp"};

// Lines that open a block naming the recipient, under which a legal name is not the issuer's.
constexpr std::array recipientLabels{"bill to", "billed to", "ship to", "sold to", "invoice to", "deliver to",
    "to:", "to :", "sent to", "customer", "client", "facturé à", "facture à", "facturé a", "facturéa", "adresse de facturation",
    "adresse de livraison", "livré à", "envoyé à", "rechnungsempfänger", "rechnungsadresse", "lieferadresse",
    "kunde", "factuuradres", "afleveradres", "klant", "facturar a", "cliente", "destinatario", "fatturare a"};
// The lines of a recipient block after its label: a name and its address.
constexpr qsizetype recipientBlockLines = 5;

// Headings a document opens with, in the languages read, which name no sender.
constexpr std::array headings{"invoice", "tax invoice", "receipt", "cash receipt", "cash sale", "cash bill",
    "official receipt", "simplified tax invoice", "facture", "facture d'acompte", "avoir", "reçu", "devis",
    "rechnung", "quittung", "gutschrift", "factuur", "bon", "factura", "recibo", "fattura", "ricevuta", "fatura",
    "nota fiscal", "bill", "statement", "order", "credit note", "quote", "estimate"};

// A line of a bank's details, where a bank is named that is not the sender.
constexpr std::array bankLineWords{"iban", "bic", "swift", "ifsc", "a/c", "account no", "account number",
    "account name", "acct", "beneficiary", "bank details",
    "bank name", "bank:", "banque", "bankverbindung", "kontonummer", "rekeningnummer", "sort code", "routing"};

// How the document was paid: a card scheme named there is no sender ("Paid by Visa ending 4410").
constexpr std::array paymentMethodWords{"paid by", "paid with", "paid using", "payment method", "payment:",
    "card ending", "ending in", "****", "••••", "xxxx", "card no", "card number"};

// Lines where a firm that only serves the issuer names itself: the till's or the shop's
// software, a payment processor.
constexpr std::array serviceLineWords{"powered by", "processed by", "software", "platform", " pos ", " pos·",
    "e-receipt sent by", "receipt sent by"};

// The part before "@" of a mail address that a firm reads, not a person: its domain is the firm's.
constexpr std::array roleMailboxes{"info", "hello", "help", "support", "service", "services", "customerservice",
    "care", "contact", "enquiries", "inquiries", "sales", "orders", "order", "shop", "store", "bookings", "booking",
    "reservations", "stay", "accounts", "accounting", "billing", "invoices", "invoice", "payments", "receipts",
    "noreply", "no-reply", "donotreply", "do-not-reply", "notifications", "admin", "office", "team", "mail",
    "payroll", "hr", "reception", "frontdesk", "clinic", "appointments", "members", "membership", "tickets",
    "boxoffice", "events", "news", "newsletter"};

// Names of the reserved and example domains, which name nobody.
constexpr std::array exampleDomains{"example", "test", "invalid", "localhost", "domain", "yourcompany",
    "yourdomain", "company"};

// Brands are looked for this far down a scan: below, a brand is a product or a person's name.
constexpr qsizetype recognisedHeadLineCount = 12;
// A scan's top lines that may hold the issuer's name above its registration number.
constexpr qsizetype registeredNameLineCount = 10;
// A receipt's foot, where it thanks the customer by the shop's name.
constexpr qsizetype closingLineCount = 20;
// What the customer is thanked for; a scan may misread one letter ("shapping").
constexpr std::array visitVerbs{"shopping", "dining", "visiting", "choosing", "staying", "purchasing"};
// Words a shop thanks with that name nobody.
constexpr std::array selfWords{"us", "our", "we", "this", "the", "your", "a", "all"};

const QSet<QString> &genericFirstLines()
{
    // clang-format off
    static const QSet<QString> lines{
        "invoice",       "receipt",       "statement",     "tax invoice",   "bill",          "order",
        "page",          "date",          "dear",          "hello",         "hi",            "to",
        "untitled",      "summary",       "report",        "introduction",  "abstract",      "contents",
        "answer",        "question",      "notes",         "assignment",    "solution",      "project",
        "overview",      "ticket",        "e-ticket",      "eticket",       "boarding pass", "synopsis",
        "illustration",  "certificate",   "agenda",        "minutes",       "draft",         "confidential",
        "passport",      "resume",
    };
    // clang-format on
    return lines;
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

using DocumentText::codePointAt;

bool isSpaceOrPunctuation(char32_t codePoint)
{
    return codePoint == U'\t' || QChar::category(codePoint) == QChar::Separator_Space
        || QChar::isPunct(codePoint);
}

// The last character of text[begin, end) is a closing parenthesis whose opening one stands
// before it, as in "Acme (UK)", and so belongs to the name.
bool closesBracket(const QString &text, qsizetype begin, qsizetype end)
{
    if (text[end - 1] != u')')
        return false;
    const QStringView kept = QStringView(text).sliced(begin, end - begin);
    return kept.count(u'(') >= kept.count(u')');
}

// The text without white space and punctuation at either end, judged per code point; a
// closing parenthesis that closes one inside stays.
QString trimSpacesAndPunctuation(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const char32_t codePoint = codePointAt(text, begin);
        if (!isSpaceOrPunctuation(codePoint))
            break;
        begin += QChar::requiresSurrogates(codePoint) ? 2 : 1;
    }
    while (end > begin) {
        const bool pair
            = end - begin >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate();
        const qsizetype width = pair ? 2 : 1;
        if (!isSpaceOrPunctuation(codePointAt(text, end - width)) || closesBracket(text, begin, end))
            break;
        end -= width;
    }
    return text.sliced(begin, end - begin);
}

bool containsLetter(QStringView text)
{
    for (qsizetype position = 0; position < text.size(); ++position) {
        if (QChar::isLetter(codePointAt(text, position)))
            return true;
    }
    return false;
}

bool containsDigit(QStringView text)
{
    for (qsizetype position = 0; position < text.size(); ++position) {
        if (QChar::isDigit(codePointAt(text, position)))
            return true;
    }
    return false;
}

// The first character of the text in upper case, the rest unchanged.
QString capitalized(const QString &text)
{
    const qsizetype firstLength = DocumentText::firstCharacters(text, 1).size();
    return text.first(firstLength).toUpper() + text.sliced(firstLength);
}

// A known brand with the forms it is looked for in.
struct Brand
{
    QString name;     // as spelled and returned
    QString lower;    // lower case
    QString squashed; // lower case without spaces, as in a web address
    bool anyCase;     // a name with a space or a dot is found in any case
};

const QList<Brand> &brands()
{
    static const QList<Brand> table = [] {
        QList<Brand> rows;
        for (const QString &name : knownSenders()) {
            const QString lower = name.toLower();
            rows.append({name, lower, QString(lower).remove(u' '), name.contains(u' ') || name.contains(u'.')});
        }
        return rows;
    }();
    return table;
}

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

std::optional<QString> senderFromFileName(const QString &fileName)
{
    const WordSearch name(DocumentText::lowerCase(fileName).replace(u'_', u' '));
    for (const Brand &brand : brands()) {
        if (name.contains(brand.lower))
            return brand.name;
    }
    return std::nullopt;
}

// The brand written first in the head; names with a space or a dot are matched in any case,
// the others only as spelled, so "BT" is not found in "bt" and "Apple" not in "APPLE".
// A table of words as texts, made once.
template <std::size_t count>
QStringList textsOf(const std::array<const char *, count> &words)
{
    QStringList texts;
    for (const char *word : words)
        texts.append(QString::fromUtf8(word));
    return texts;
}

bool holdsAny(const QString &lowerLine, const QStringList &words)
{
    return std::any_of(words.begin(), words.end(), [&lowerLine](const QString &word) { return lowerLine.contains(word); });
}

bool opensRecipientBlock(const QString &line);

// A figure with two decimals: the line is an item, a price or a sum.
bool holdsPrice(const QString &line)
{
    static const QRegularExpression price = [] {
        QRegularExpression compiled(QStringLiteral(R"(\d[.,]\d{2}(?!\d))"));
        compiled.optimize();
        return compiled;
    }();
    return line.contains(price);
}

// The head's lines where a brand may name the sender: not a recipient's block, not an item
// or a price, not a bank's details. The others are left as empty lines.
QString headForBrands(const QStringList &lines, qsizetype count)
{
    QStringList kept;
    qsizetype recipientLinesLeft = 0;
    for (const QString &line : lines.first(std::min(lines.size(), count))) {
        const QString lower = DocumentText::lowerCase(line);
        if (opensRecipientBlock(line))
            recipientLinesLeft = recipientBlockLines + 1;
        static const QStringList bankWords = textsOf(bankLineWords);
        static const QStringList paymentWords = textsOf(paymentMethodWords);
        static const QStringList serviceWords = textsOf(serviceLineWords);
        const bool skipped = recipientLinesLeft > 0 || holdsPrice(line) || holdsAny(lower, bankWords)
            || holdsAny(lower, paymentWords) || holdsAny(u' ' + lower + u' ', serviceWords);
        if (recipientLinesLeft > 0)
            --recipientLinesLeft;
        kept.append(skipped ? QString() : line);
    }
    return kept.join(u'\n');
}

std::optional<QString> senderFromHead(const QStringList &lines, TextSource source)
{
    const QString head
        = headForBrands(lines, source == TextSource::recognised ? recognisedHeadLineCount : headLineCount);
    const WordSearch asWritten(head);
    const WordSearch lowerHead(DocumentText::lowerCase(head));
    std::optional<QString> found;
    qsizetype foundOffset = 0;
    for (const Brand &brand : brands()) {
        const std::optional<qsizetype> offset
            = brand.anyCase ? lowerHead.firstOffset(brand.lower) : asWritten.firstOffset(brand.name);
        if (offset && (!found || *offset < foundOffset)) {
            found = brand.name;
            foundOffset = *offset;
        }
    }
    return found;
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

bool isLetterOrDigit(QChar character)
{
    return character.isLetterOrNumber();
}

// Nothing a name could be read from: no run of three letters, as in the marks a scan reads
// from a logo or a fold ("oF", "| ae", "3180303").
bool isNoise(QStringView line)
{
    qsizetype run = 0;
    for (const QChar character : line) {
        run = character.isLetter() ? run + 1 : 0;
        if (run == 3)
            return false;
    }
    return true;
}

// The line without its bracketed parts, such as a registration number "(482915-K)"; a
// scan may misread the brackets, so any of ( [ { opens and any of ) ] } closes.
QString withoutBrackets(QStringView line)
{
    QString kept;
    int depth = 0;
    for (const QChar character : line) {
        if (character == u'(' || character == u'[' || character == u'{')
            ++depth;
        else if (character == u')' || character == u']' || character == u'}')
            depth = std::max(0, depth - 1);
        else if (depth == 0)
            kept.append(character);
    }
    return kept;
}

// What follows a legal form is only the rest of it and a registration number: at most one
// short word with letters outside brackets ("BHD", "Ltd."). A lone letter is a speck a scan
// read at the row's edge ("SDN BHD f").
bool isLegalTail(QStringView tail)
{
    static const QRegularExpression space(QStringLiteral(R"(\s+)"));
    qsizetype wordsWithLetters = 0;
    for (const QString &word : withoutBrackets(tail).split(space, Qt::SkipEmptyParts)) {
        const qsizetype letters = std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        if (letters > 5 || (letters > 1 && ++wordsWithLetters > 1))
            return false;
    }
    return true;
}

// A legal form found in a line: where it starts and how long it is.
struct LegalForm
{
    qsizetype offset = 0;
    qsizetype length = 0;
};

// The first legal form of the line, after a space and before a character that is neither
// letter nor digit; none when the line holds none.
std::optional<LegalForm> legalFormIn(const QString &line)
{
    std::optional<LegalForm> first;
    for (const char *form : legalForms) {
        const QLatin1StringView word(form);
        for (qsizetype at = line.indexOf(word, 1, Qt::CaseInsensitive); at > 0;
             at = line.indexOf(word, at + 1, Qt::CaseInsensitive)) {
            const qsizetype after = at + word.size();
            if (line[at - 1] == u' ' && (after == line.size() || !isLetterOrDigit(line[after]))) {
                if (!first || at < first->offset)
                    first = LegalForm{at, word.size()};
                break;
            }
        }
    }
    return first;
}

// The name in front of a legal form, as in "MAGNOLIA BAKERIES (KL) SDN BHD (245917 X)",
// from the scan's leading marks to the form; none when the line is no legal name.
std::optional<QString> legalName(const QString &line)
{
    const std::optional<LegalForm> form = legalFormIn(line);
    if (!form || !isLegalTail(QStringView(line).sliced(form->offset + form->length)))
        return std::nullopt;
    // After a label such as "Owned by:" or "Registered office:", or in a cell of its own
    // after a label's cell ("Employer<tab>…"), the name.
    qsizetype begin = std::max(line.lastIndexOf(u':', form->offset), line.lastIndexOf(u'\t', form->offset)) + 1;
    while (begin < form->offset && !isLetterOrDigit(line[begin]))
        ++begin;
    const QString name = line.sliced(begin, form->offset - begin);
    // "CO. (M) SDN BHD" is the tail of a name broken over two lines: no name by itself.
    QString bare = DocumentText::lowerCase(withoutBrackets(name)).simplified();
    if (bare.endsWith(QLatin1StringView(" co.")) || bare == u"co." || bare == u"co")
        bare.chop(bare.endsWith(u'.') ? 3 : 2);
    if (std::count_if(bare.begin(), bare.end(), [](QChar c) { return c.isLetter(); }) < 2)
        return std::nullopt;
    return cleanName(name);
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

// A company's registration number standing on its own line, as receipts print it under the
// name: "(73524-K)", "001837264-P", "Co. Reg. No. 482915-K". A tax number is printed further
// down, under the address, and names no line above it.
bool isRegistrationLine(const QString &line)
{
    static const QRegularExpression number = [] {
        QRegularExpression compiled(
            QStringLiteral(R"(^[\W_]*(?:(?:co(?:mpany)?\.?\s*(?:reg(?:istration)?\.?\s*)?no|reg(?:istration)?\.?\s*no|roc)\W*)?[A-Z]{0,3}\s?\d{4,12}\s?-\s?[A-Z0-9]\W*$)"),
            QRegularExpression::CaseInsensitiveOption);
        compiled.optimize();
        return compiled;
    }();
    return line.contains(number);
}

// A company's legal name printed at the top, as till receipts carry it under the shop's
// trade name; a web address further down may be another firm's.
std::optional<QString> senderFromLegalName(const QStringList &lines)
{
    const qsizetype count = std::min(lines.size(), legalNameLineCount);
    for (qsizetype index = 0; index < count; ++index) {
        const QString &line = lines[index];
        if (opensRecipientBlock(line))
            break;
        if (std::optional<QString> name = legalName(line))
            return name;
        // A name broken over two lines ("POPULAR BOOK" above "CO. (M) SDN BHD").
        if (index > 0 && legalFormIn(line)) {
            if (std::optional<QString> name = legalName(lines[index - 1] + u' ' + line))
                return name;
        }
    }
    return std::nullopt;
}

// The lines of the blocks that name the recipient: each label and the lines under it.
QSet<QString> recipientBlockLinesOf(const QStringList &lines)
{
    QSet<QString> block;
    for (qsizetype index = 0; index < std::min(lines.size(), labelledLineCount); ++index) {
        if (!opensRecipientBlock(lines[index]))
            continue;
        for (qsizetype inBlock = index; inBlock < std::min(lines.size(), index + recipientBlockLines + 1); ++inBlock)
            block.insert(lines[inBlock]);
    }
    return block;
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

bool isNoiseName(const QString &name);

// Whether the letters of an address spell the cell's words from its start: each word whole
// or by its first letter ("eastsidechc" for "Eastside Community Health Clinic"), "&" as
// "and", all of them or the first few. The address may go on past the cell's last word with
// a place ("harbourviewwhitby" for "Harbour View"), but a word may not go on past the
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

std::optional<QString> senderFromWebAddress(const QString &text, const QStringList &lines, TextSource source)
{
    const QRegularExpression pattern = webAddressPattern();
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

// A name recognition made of noise: most of its words one or two letters ("IS PF RWONe"),
// or letters mixed with signs no name holds.
bool isNoiseName(const QString &name)
{
    // Bracketed parts ("(M)", "(KL)") and the short words of legal names are no noise.
    QStringList words = withoutBrackets(name).split(u' ', Qt::SkipEmptyParts);
    words.removeIf([](const QString &word) {
        const QString bare = DocumentText::lowerCase(word).remove(u'.');
        return bare == u"co" || bare == u"&" || bare == u"of" || bare == u"de" || bare == u"la" || bare == u"le"
            || bare == u"mr" || bare == u"st";
    });
    // A capital after a small letter is how names join words ("McDonald", "PayPal"); twice in
    // one word ("McNfAl"), or in a name of fragments ("IS FRWwoN"), it was read, not printed.
    const auto raisedCapitals = [](const QString &word) {
        qsizetype count = 0;
        for (qsizetype index = 1; index < word.size(); ++index)
            count += word[index - 1].isLower() && word[index].isUpper();
        return count;
    };
    qsizetype fragments = 0;
    qsizetype mostRaised = 0;
    for (const QString &word : words) {
        const qsizetype letters = std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        fragments += letters <= 2;
        mostRaised = std::max(mostRaised, raisedCapitals(word));
    }
    if (mostRaised >= 2)
        return true;
    if (words.size() >= 2 && (fragments * 2 > words.size() || (fragments * 2 == words.size() && mostRaised > 0)))
        return true;
    // A currency sign in a word of small letters is noise ("Hotig€"); in capitals it is a
    // misread letter ("D.I.¥."), which readScannedName has put right.
    return std::any_of(words.begin(), words.end(), [](const QString &word) {
        const bool capitals = word == word.toUpper();
        return std::any_of(word.begin(), word.end(), [capitals](QChar c) {
            return (c.category() == QChar::Symbol_Currency && !capitals) || c == u'{' || c == u'}' || c == u'|'
                || c == u'~' || c == u'!' || c == u'*';
        });
    });
}

// Letters a scan reads as currency signs inside a word of capitals ("MR. D.I.¥.", "BAKERIE$").
QString readScannedName(QString name)
{
    for (qsizetype index = 0; index < name.size(); ++index) {
        const QChar sign = name[index];
        if (sign != u'¥' && sign != u'$' && sign != u'€')
            continue;
        const bool letterBefore = index > 0 && (name[index - 1].isUpper() || name[index - 1] == u'.');
        const bool letterAfter = index + 1 < name.size() && (name[index + 1].isUpper() || name[index + 1] == u'.');
        if (!letterBefore && !letterAfter)
            continue;
        const QChar letter = sign == u'¥' ? u'Y' : sign == u'$' ? u'S' : u'E';
        // "Y¥" is one letter read twice.
        if (index > 0 && name[index - 1] == letter)
            name.remove(index--, 1);
        else
            name[index] = letter;
    }
    // A rule or the edge of the paper read beside the name.
    name.replace(u'|', u' ');
    return name.simplified();
}

bool isHeading(const QString &line)
{
    QString lower = DocumentText::lowerCase(line).simplified();
    while (!lower.isEmpty() && !lower.back().isLetter())
        lower.chop(1);
    while (!lower.isEmpty() && !lower.front().isLetter())
        lower.remove(0, 1);
    static const QSet<QString> headingTexts = [] {
        const QStringList texts = textsOf(headings);
        return QSet<QString>(texts.begin(), texts.end());
    }();
    return genericFirstLines().contains(lower) || headingTexts.contains(lower);
}

// The name of a company printed just above its registration or tax number, as the tills of
// several countries print it; a scan's noise between the two is stepped over.
std::optional<QString> senderFromRegisteredName(const QStringList &lines)
{
    const qsizetype count = std::min(lines.size(), registeredNameLineCount);
    for (qsizetype index = 1; index < count; ++index) {
        if (opensRecipientBlock(lines[index]))
            break;
        if (!isRegistrationLine(lines[index]))
            continue;
        for (qsizetype above = index - 1; above >= 0 && above >= index - 3; --above) {
            const QString &line = lines[above];
            if (isNoise(line) || isRegistrationLine(line))
                continue;
            // A bracket closed that was never opened: the end of a name broken over lines.
            const bool continues = line.indexOf(u')') >= 0
                && (line.indexOf(u'(') < 0 || line.indexOf(u'(') > line.indexOf(u')'));
            if (isHeading(line) || containsDigit(line) || opensRecipientBlock(line) || line.contains(u':')
                || line.contains(u'@') || line.contains(webAddressPattern()) || continues)
                break;
            const std::optional<QString> name = cleanName(readScannedName(withoutBrackets(line)));
            if (name && !isNoiseName(*name) && DocumentText::characterCount(*name) >= 4)
                return name;
            break;
        }
    }
    return std::nullopt;
}

// A heading with the document's number after it ("Facture FA07/2019/061842").
bool isNumberedHeading(const QString &cell)
{
    const qsizetype space = cell.indexOf(u' ');
    return space > 0 && isHeading(cell.first(space)) && containsDigit(QStringView(cell).sliced(space));
}

}

bool namesTheDocument(const QString &name)
{
    static const QSet<QString> documentWords{"statement", "invoice", "receipt", "bill", "payslip", "notice",
        "certificate", "confirmation", "agreement", "contract", "policy", "schedule", "report", "summary", "proof",
        "letter", "declarations", "advice", "itinerary", "ticket", "pass", "form", "quote", "estimate", "order",
        "guide", "manual", "minutes", "card"};
    const QString last = DocumentText::lowerCase(name.section(u' ', -1));
    // "Certificate of Insurance", "Confirmation of Coverage": the document word comes first.
    const QString first = DocumentText::lowerCase(name.section(u' ', 0, 0));
    const bool ofForm = DocumentText::lowerCase(name.section(u' ', 1, 1)) == u"of";
    return documentWords.contains(last) || (ofForm && documentWords.contains(first));
}

namespace {

// A department or a desk, not the organisation: "Customer Services", "Billing Team".
bool namesADepartment(const QString &name)
{
    static const QSet<QString> departmentWords{"customer", "customers", "client", "clients", "service",
        "services", "support", "team", "help", "helpdesk", "desk", "care", "billing", "accounts", "account",
        "orders", "order", "notifications", "enquiries", "inquiries", "sales", "bookings", "reservations",
        "department", "office", "centre", "center", "no-reply", "noreply", "member", "members", "relations"};
    const QStringList words = DocumentText::lowerCase(name).split(u' ', Qt::SkipEmptyParts);
    return !words.isEmpty() && std::all_of(words.begin(), words.end(), [](const QString &word) {
        return departmentWords.contains(word) || word == u"&" || word == u"and";
    });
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

std::optional<QString> senderFromLetterhead(const QStringList &lines)
{
    // The top lines cell by cell: recognition parts a row's columns with tabs.
    QStringList cells;
    for (const QString &line : lines.first(std::min(lines.size(), letterheadLineCount))) {
        // A table's column headings ("Description  Qty  Amount") name nobody.
        if (DocumentText::isColumnHeadings(QString(line).replace(u'\t', u' ').split(u' ', Qt::SkipEmptyParts)))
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
        const std::optional<QString> cleaned = cleanName(line);
        const bool namesNobody = cleaned && (namesTheDocument(*cleaned) || namesADepartment(*cleaned));
        return !isNoise(line) && !isHeading(line) && !isNumberedHeading(line) && !namesNobody;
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

std::optional<QString> senderAsPrinted(const QStringList &lines, const QString &text, const QString &fileName,
                                       TextSource source, const std::optional<QString> &mailFrom);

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

const QStringList &knownSenders()
{
    // clang-format off
    static const QStringList brands{
        "Uber",                 "Lyft",                 "Airbnb",               "Booking.com",
        "Expedia",              "Amazon",               "Apple",                "Google",
        "Microsoft",            "Netflix",              "Spotify",              "Adobe",
        "Dropbox",              "GitHub",               "Notion",               "Figma",
        "Slack",                "Zoom",                 "OpenAI",               "Anthropic",
        "Stripe",               "PayPal",               "DoorDash",             "Deliveroo",
        "Instacart",            "Swiggy",               "Zomato",               "Flipkart",
        "Walmart",              "Target",               "Costco",               "IKEA",
        "Delta",                "United Airlines",      "American Airlines",    "Emirates",
        "Qatar Airways",        "British Airways",      "Lufthansa",            "Air France",
        "KLM",                  "IndiGo",               "Air India",            "Ryanair",
        "easyJet",              "Southwest",            "Amtrak",               "Eurostar",
        "Trainline",            "Marriott",             "Hilton",               "Hyatt",
        "Comcast",              "Verizon",              "AT&T",                 "T-Mobile",
        "Vodafone",             "Airtel",               "Jio",                  "BT",
        "Chase",                "Bank of America",      "Wells Fargo",          "Citi",
        "HSBC",                 "Barclays",             "Lloyds",               "Revolut",
        "Wise",                 "Monzo",                "HDFC Bank",            "ICICI Bank",
        "SBI",                  "Axis Bank",            "American Express",     "Visa",
        "Mastercard",           "Vercel",               "Cloudflare",           "DigitalOcean",
        "Heroku",               "AWS",                  "Shopify",              "Etsy",
        "eBay",                 "Best Buy",             "Home Depot",           "Starbucks",
        "Whole Foods",          "Tesco",                "Sainsbury's",          "Lenskart",
        "PharmEasy",            "Paytm",                "PhonePe",              "Myntra",
        "Nykaa",                "BigBasket",            "Blinkit",              "Zepto",
        "Ola",                  "Rapido",               "MakeMyTrip",           "IRCTC",
        "Kotak",                "Yes Bank",             "IDFC First Bank",      "Union Bank of India",
        "Bank of Baroda",       "Canara Bank",          "Punjab National Bank", "IndusInd Bank",
        "Uniqlo",               "Zara",                 "H&M",                  "Nike",
        "Adidas",               "Steam",                "Nintendo",             "PlayStation",
    };
    // clang-format on
    return brands;
}

const QSet<QString> &freeMailDomains()
{
    static const QSet<QString> domains{"gmail", "yahoo", "outlook", "hotmail", "icloud", "me", "proton",
        "protonmail", "aol", "live", "mail"};
    return domains;
}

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

}

std::optional<QString> sender(const QStringList &lines, const QString &text, const QString &fileName,
                              TextSource source)
{
    // A page printed from a browser or a mail program: its wrapper's lines name nobody.
    const Unwrapped page = unwrapped(lines);
    const QString pageText = page.wrapped ? page.lines.join(u'\n') : text;
    std::optional<QString> found = senderAsPrinted(page.lines, pageText, fileName, source, page.mailFrom);
    if (found && source == TextSource::recognised && isMisreading(*found, page.lines))
        found.reset();
    // The printed places may name the addressee or a firm that serves the issuer; the
    // organisation the whole document speaks for is the sender then, and where none stands
    // out, nobody is.
    if (found) {
        if (const SenderMend mend = mendAnotherParty(page.lines, *found); mend.replaced)
            return mend.issuer && !isNoiseName(*mend.issuer) ? mend.issuer : std::nullopt;
    }
    return found;
}

namespace {

// The name a mail's "From" field gives, unless it is the mail provider's or a desk's.
std::optional<QString> senderFromMail(const std::optional<QString> &mailFrom)
{
    if (!mailFrom)
        return std::nullopt;
    const std::optional<QString> name = cleanName(*mailFrom);
    if (!name || freeMailDomains().contains(DocumentText::lowerCase(*name)) || namesADepartment(*name))
        return std::nullopt;
    return name;
}

std::optional<QString> senderAsPrinted(const QStringList &lines, const QString &text, const QString &fileName,
                                       TextSource source, const std::optional<QString> &mailFrom)
{
    if (auto found = senderFromFileName(fileName))
        return found;
    if (auto found = senderFromHead(lines, source))
        return found;
    if (auto found = senderFromMail(mailFrom))
        return found;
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
    if (auto found = senderFromLetterhead(lines))
        return found;
    // Where the printed places name nobody, the organisation the whole document speaks for.
    if (auto found = issuer(lines, source); found && !isNoiseName(*found))
        return found;
    return std::nullopt;
}

}

std::optional<QString> cleanName(const QString &name)
{
    QString cleaned = name;
    for (const char *ending : companyEndings) {
        const QLatin1StringView text(ending);
        if (cleaned.toLower().endsWith(text))
            cleaned.chop(text.size());
    }
    cleaned = trimSpacesAndPunctuation(cleaned);
    // A logo's monogram read as a word of its name: "K Kestrel Bank" is "Kestrel Bank".
    if (cleaned.size() > 3 && cleaned[0].isUpper() && cleaned[1] == u' ' && cleaned[2] == cleaned[0]
        && cleaned[3].isLower())
        cleaned = cleaned.sliced(2);
    const qsizetype length = DocumentText::characterCount(cleaned);
    if (length < 2 || length > 40 || !containsLetter(cleaned))
        return std::nullopt;
    return cleaned;
}

bool looksLikeLetterhead(const QString &name)
{
    QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    // A sign standing between words ("Marks & Spencer", "Acme - Berlin") is no word itself.
    words.removeIf([](const QString &word) { return !containsLetter(word) && !containsDigit(word); });
    if (words.isEmpty() || words.size() > 4)
        return false;
    if (containsDigit(name))
        return false;
    // A lone word in capitals is a heading ("INVOICE") or a bare brand, not a letterhead.
    if (words.size() == 1 && words.first() == words.first().toUpper())
        return false;
    if (genericFirstLines().contains(name.toLower()))
        return false;
    return std::all_of(
        words.begin(), words.end(), [](const QString &word) { return QChar::isUpper(codePointAt(word, 0)); });
}

}
