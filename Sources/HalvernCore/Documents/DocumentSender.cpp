#include "DocumentSender.h"

#include "DocumentText.h"
#include "WholeWords.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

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
    "inc", "llc", "gmbh", "plc"};

// Lines that open a block naming the recipient, under which a legal name is not the issuer's.
constexpr std::array recipientLabels{"bill to", "billed to", "ship to", "sold to", "invoice to", "deliver to",
    "to:", "to :"};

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

char32_t codePointAt(QStringView text, qsizetype position)
{
    if (position + 1 < text.size() && text[position].isHighSurrogate() && text[position + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[position], text[position + 1]);
    return text[position].unicode();
}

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
std::optional<QString> senderFromHead(const QStringList &lines)
{
    const QString head = lines.first(std::min(lines.size(), headLineCount)).join(u'\n');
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

// The line without its bracketed parts, such as a registration number "(519537-X)"; a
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
// short word with letters outside brackets ("BHD", "Ltd.").
bool isLegalTail(QStringView tail)
{
    qsizetype wordsWithLetters = 0;
    for (const QString &word : withoutBrackets(tail).split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype letters = std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
        if (letters > 5 || (letters > 0 && ++wordsWithLetters > 1))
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

// The name in front of a legal form, as in "GARDENIA BAKERIES (KL) SDN BHD (139386 X)",
// from the scan's leading marks to the form; none when the line is no legal name.
std::optional<QString> legalName(const QString &line)
{
    const std::optional<LegalForm> form = legalFormIn(line);
    if (!form || !isLegalTail(QStringView(line).sliced(form->offset + form->length)))
        return std::nullopt;
    // After a label such as "Owned by:" or "Registered office:", the name.
    qsizetype begin = line.lastIndexOf(u':', form->offset) + 1;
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
    const QString lower = DocumentText::lowerCase(line);
    return std::any_of(recipientLabels.begin(), recipientLabels.end(),
                       [&lower](const char *label) { return lower.startsWith(QLatin1StringView(label)); });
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

std::optional<QString> senderFromWebAddress(const QString &text)
{
    const QRegularExpression pattern = webAddressPattern();
    if (!pattern.isValid())
        return std::nullopt;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text.left(addressWindow));
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1).toLower();
        if (freeMailDomains().contains(name) || DocumentText::characterCount(name) < 2)
            continue;
        for (const Brand &brand : brands()) {
            if (brand.squashed == name)
                return brand.name;
        }
        return capitalized(name);
    }
    return std::nullopt;
}

std::optional<QString> senderFromLetterhead(const QStringList &lines)
{
    const auto last = lines.begin() + std::min(lines.size(), letterheadLineCount);
    const auto first = std::find_if(
        lines.begin(), last, [](const QString &line) { return !isNoise(line) || line.endsWith(u':'); });
    // A label ("From:", "Bill to:") heads what follows it; it names nobody itself.
    if (first == last || first->endsWith(u':'))
        return std::nullopt;
    const std::optional<QString> name = cleanName(*first);
    if (name && looksLikeLetterhead(*name))
        return name;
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

std::optional<QString> sender(const QStringList &lines, const QString &text, const QString &fileName)
{
    if (auto found = senderFromFileName(fileName))
        return found;
    if (auto found = senderFromHead(lines))
        return found;
    if (auto found = senderFromLabelledLine(lines))
        return found;
    if (auto found = senderFromLegalName(lines))
        return found;
    if (auto found = senderFromWebAddress(text))
        return found;
    return senderFromLetterhead(lines);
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
