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

// Tried in this order on each line, before ":" or " :".
constexpr std::array senderLabels{"sold by", "billed by", "merchant", "from", "issued by", "seller",
    "vendor", "payee", "company"};

// Tried once each, in this order, against the name as shortened so far.
constexpr std::array companyEndings{" pvt. ltd.", " pvt ltd", " private limited", " limited", " ltd.",
    " ltd", " inc.", " inc", " llc", " gmbh", " plc", " co."};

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

// The text without white space and punctuation at either end, judged per code point.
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
        if (!isSpaceOrPunctuation(codePointAt(text, end - width)))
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
    // A label ("From:", "Bill to:") heads what follows it; it names nobody itself.
    if (lines.isEmpty() || lines.first().endsWith(u':'))
        return std::nullopt;
    const std::optional<QString> name = cleanName(lines.first());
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
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 4)
        return false;
    for (qsizetype position = 0; position < name.size(); ++position) {
        if (QChar::isDigit(codePointAt(name, position)))
            return false;
    }
    // A lone word in capitals is a heading ("INVOICE") or a bare brand, not a letterhead.
    if (words.size() == 1 && words.first() == words.first().toUpper())
        return false;
    if (genericFirstLines().contains(name.toLower()))
        return false;
    return std::all_of(
        words.begin(), words.end(), [](const QString &word) { return QChar::isUpper(codePointAt(word, 0)); });
}

}
