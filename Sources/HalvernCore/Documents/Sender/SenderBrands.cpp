#include "HalvernCore/Documents/Sender/SenderSources.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/Sender/SenderNames.h"
#include "HalvernCore/Documents/WholeWords.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace DocumentUnderstanding::SenderReading {

namespace {

constexpr qsizetype headLineCount = 40;

// A line of a bank's details, where a bank is named that is not the sender.
constexpr std::array bankLineWords{"iban", "bic", "swift", "ifsc", "a/c", "account no", "account number",
    "account name", "acct", "beneficiary", "bank details",
    "bank name", "bank:", "banque", "bankverbindung", "kontonummer", "rekeningnummer", "sort code", "routing"};

// How the document was paid: a card scheme named there is no sender ("Paid by Visa ending 4410").
constexpr std::array paymentMethodWords{"paid by", "paid with", "paid using", "payment method", "payment:",
    "card ending", "ending in", "****", "••••", "xxxx", "card no", "card number", "transaction id",
    "transaction no", "transaction ref", "txn"};

// Brands are looked for this far down a scan: below, a brand is a product or a person's name.
constexpr qsizetype recognisedHeadLineCount = 12;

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
            recipientLinesLeft = holdsWholeBlock(line) ? 1 : recipientBlockLines + 1;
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

}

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

}

namespace DocumentUnderstanding {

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

}
