/*
 * Gathers evidence for what kind a document is, in two forms: a fixed table of weighted phrases,
 * and weights earned by the shape of the text's lines. For the shape, layoutSignals takes the
 * start of the text, splits it into lines and puts them through small yes-or-no tests, each of
 * which adds a weight for one kind when it holds. The tests stand alone, except that a total found
 * settled also widens what the itemised test accepts as a total. No kind is chosen here: the
 * caller gets the phrases and the weights. What persists between calls is constant, namely the
 * table and the compiled patterns.
 */
#include "HalvernCore/Documents/DocumentKindWording.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <QRegularExpression>

#include <algorithm>

namespace DocumentUnderstanding {

namespace {

// Each row: how the kind is worded by traders, utilities, banks, employers, authorities and
// platforms across the English-speaking countries. Few of these settle a kind alone; several
// together do, so most weigh between a half and one and a half.
QList<KindSignals> buildEverydayPhrases()
{
    // A phrase may stand in several rows with a weight of its own in each: "proof of purchase" is
    // 0.4 for a receipt and 1 for a warranty. Short phrases also stand beside longer ones that
    // contain them, such as "water" at 0.5 and "water bill" at 2, so a change to one weight should
    // be weighed against its overlapping neighbours. Keep new phrases in lower case, as the header
    // promises to whoever matches them.
    return {
        {DocKind::receipt,
         {{"order number", 1.2},    {"order no", 1.2},         {"order id", 1.2},       {"order ref", 1.2},
          {"your order", 1},        {"order placed", 1},       {"placed on", 0.8},      {"order date", 0.8},
          {"order summary", 1},     {"order details", 0.8},    {"items", 0.4},          {"qty", 0.5},
          {"paid", 0.8},            {"paid by", 0.6},          {"payment method", 0.6}, {"visa", 0.4},
          {"mastercard", 0.4},      {"amex", 0.4},             {"eftpos", 1},           {"contactless", 0.8},
          {"debit card", 0.5},      {"credit card", 0.3},      {"card", 0.3},           {"change", 0.3},
          {"till", 0.8},            {"cashier", 1},            {"served by", 1},        {"auth code", 0.8},
          {"thank you for shopping", 1.5}, {"thanks for shopping", 1.5}, {"thank you for your order", 1.5},
          {"keep for your records", 0.6}, {"returns", 0.5},    {"exchange or refund", 1}, {"proof of purchase", 0.4},
          {"delivery", 0.5},        {"shipping", 0.6},         {"postage", 0.6},        {"dispatched", 0.8},
          {"shipped", 0.6},         {"ship to", 0.8},          {"deliver to", 0.8},     {"tracking number", 0.8},
          {"gst incl", 0.6},        {"incl gst", 0.6},         {"incl. vat", 0.6},      {"incl vat", 0.6},
          {"vat included", 0.6},    {"gst included", 0.6},     {"tax included", 0.6}}},
        {DocKind::invoice,
         {{"invoice no", 1},        {"invoice #", 1},          {"billed to", 1.2},      {"invoice to", 1.2},
          {"payable within", 1},    {"please pay", 0.6},       {"bank details", 0.6},   {"payment details", 0.5},
          {"account name", 0.4},    {"due on receipt", 1},     {"hst", 0.4},            {"abn", 0.3},
          {"labour", 0.5},          {"labor", 0.5},            {"hours", 0.2},          {"rate", 0.2},
          {"quantity", 0.3},        {"unit price", 0.8},       {"e-transfer", 0.5},     {"purchase order", 0.8},
          // What a supplier issues to take back part of an invoice.
          {"credit note", 2.5},     {"credit memo", 2.5}}},
        {DocKind::bill,
         {{"bill date", 1.5},       {"bill issued", 1.2},      {"this bill", 1.2},      {"bill period", 1.5},
          {"bill month", 1.2},      {"bill number", 1.2},      {"bill no", 1.2},        {"bill is ready", 1.2},
          {"water bill", 2},        {"energy bill", 2},        {"electricity bill", 2}, {"gas bill", 2},
          {"phone bill", 2},        {"mobile bill", 1.5},      {"internet bill", 2},    {"account number", 0.6},
          {"account no", 0.6},      {"customer number", 0.6},  {"consumer no", 1},      {"consumer number", 1},
          {"amount to pay", 1.2},   {"total to pay", 1.2},     {"amount payable", 1},   {"total payable", 1},
          {"total due", 0.6},       {"service period", 1.5},   {"service from", 1.2},   {"service address", 1.2},
          {"supply address", 1.2},  {"usage", 0.8},            {"units consumed", 1.5}, {"kwh", 1},
          {"meter", 0.8},           {"reading", 0.6},       {"water", 0.5},
          {"sewer", 1},             {"sewerage", 1},           {"stormwater", 0.8},     {"gas", 0.5},
          {"standing charge", 1.5}, {"supply charge", 1.2},    {"daily charge", 1},     {"tariff", 0.8},
          {"therms", 1},            {"customer charge", 1},    {"delivery charge", 0.8},
          {"water charges", 1.5},   {"metered", 1},            {"waste water", 1},      {"wastewater", 1},
          {"balance to pay", 1.2},
          {"late charge", 1},       {"late fee", 1},           {"late payment", 0.6},   {"direct debit", 0.5},
          {"rates", 0.5},           {"refuse", 0.8},           {"municipal account", 1.5}, {"council tax", 1.5},
          {"plan", 0.3},            {"internet", 0.6},         {"data", 0.2},           {"calls", 0.5}}},
        {DocKind::bankStatement,
         {{"brought forward", 1.2}, {"carried forward", 1.2},  {"money in", 1},         {"money out", 1},
          {"paid in", 0.6},         {"paid out", 0.6},         {"debits", 0.8},         {"credits", 0.8},
          {"balance", 0.4},         {"new balance", 1},        {"statement from", 1.2}, {"account summary", 0.8},
          {"transactions", 0.8},    {"transaction details", 1}, {"overdraft", 1},       {"interest rate", 0.4},
          {"everyday account", 1},  {"savings account", 1},    {"current account", 1},  {"cheque account", 1},
          {"chequing", 1},          {"checking account", 1},   {"card statement", 2},   {"credit limit", 1.2},
          {"statement balance", 1.2}, {"minimum payment", 1.5}, {"minimum amount due", 1}, {"bsb", 0.5},
          {"available credit", 1},  {"purchases", 0.6},        {"interest charged", 1}, {"apr", 0.8},
          {"annual percentage rate", 1}, {"cash advance", 1},  {"beginning balance", 1.2}, {"ending balance", 1.2},
          {"daily balance", 1},     {"checks paid", 1}}},
        {DocKind::payslip,
         {{"pay advice", 2},        {"salary statement", 2},   {"pay stub", 2.5},       {"paystub", 2.5},
          {"earnings statement", 2}, {"net salary", 1.5},      {"gross salary", 1.2},   {"take home pay", 1.5},
          {"take-home pay", 1.5},   {"gross earnings", 1.2},   {"ytd", 0.6},            {"year to date", 0.8},
          {"payg", 1},
          {"superannuation", 1},    {"provident fund", 1.2},   {"hra", 1},              {"allowance", 0.6},
          {"overtime", 0.8},        {"ordinary hours", 1},     {"pay date", 1.2},       {"employee", 0.6},
          {"emp code", 1},          {"employee number", 1},    {"federal withholding", 1}, {"fica", 1.2},
          {"uif", 1},               {"cpf", 1},                {"kiwisaver", 1},        {"salary", 1},
          {"wages", 1}}},
        {DocKind::taxForm,
         {{"tax year", 1.2},        {"tax assessment", 1.5},   {"notice of assessment", 2.5}, {"tax credits", 1},
          {"tax refund", 1},        {"tax withheld", 1},       {"federal income tax", 1}, {"department of the treasury", 1.5},
          {"irs", 1.2},             {"tax office", 1.2},       {"canada revenue agency", 2}, {"australian taxation office", 2},
          {"statement of liability", 2}, {"tax deducted", 1},  {"tax summary", 1.2},    {"1099", 1.5},
          {"t4", 1.5},              {"ppsn", 0.8},             {"tds", 0.8},            {"overpayment", 0.6},
          {"revenue", 0.5},         {"tax", 0.3}}},
        {DocKind::ticket,
         {{"admission", 1},          {"general admission", 1.5}, {"doors", 0.8},
          {"row", 0.4},             {"barcode", 0.6},          {"outward", 1},          {"departs", 1},
          {"boarding", 1},          {"carriage", 0.8},         {"railcard", 1.2},       {"off-peak", 1},
          {"valid on", 0.6},        {"passenger", 1},          {"baggage", 0.8},        {"journey", 0.8},
          {"travel date", 0.8},     {"venue", 0.6},            {"concert", 0.6},        {"ticket no", 1},
          {"ticket number", 1},     {"adult", 0.5},            {"depart", 0.6},         {"travel on", 0.6},
          {"mticket", 1.5},         {"one way", 0.5},          {"e-tickets", 2},        {"seats", 0.6}}},
        {DocKind::booking,
         {{"booking", 1},           {"booked", 0.6},           {"your booking", 1},     {"reservation number", 1},
          {"reserved", 0.6},        {"confirmation no", 1},    {"arrive", 0.6},         {"check in", 1},
          {"check out", 1},         {"guests", 1},             {"guest", 0.6},          {"room", 0.6},
          {"pick up", 0.8},         {"pick-up", 0.8},          {"drop off", 0.8},       {"drop-off", 0.8},
          {"rental", 0.6},          {"table for", 1},          {"accommodation", 1},    {"motel", 1},
          {"lodge", 0.6},           {"cancellation policy", 1.2}, {"free cancellation", 1.5}, {"your table", 1},
          {"party of", 0.8},        {"appointment", 1.2},      {"reschedule", 0.8},     {"confirmed", 0.8}}},
        {DocKind::insurance,
         {{"policy", 0.8},          {"policy no", 1.2},        {"cover", 0.6},          {"period of cover", 1.5},
          {"period of insurance", 1.5}, {"excess", 1},         {"deductible", 1},       {"claim", 0.6},
          {"annual limit", 1},       {"plan member", 1},      {"beneficiary", 0.8},
          {"assurance", 1.2},       {"underwritten", 1.2},     {"insurer", 1.2},        {"comprehensive", 0.8},
          {"third party", 0.6},     {"no claims", 1}}},
        {DocKind::warranty,
         {{"warranted", 1.5},       {"proof of purchase", 1},  {"date of purchase", 1}, {"purchase date", 1},
          {"defect", 1},            {"workmanship", 1.5},    {"repair or replace", 2},
          {"s/n", 0.6},             {"product registration", 1.2}, {"registering", 0.6}, {"registration", 0.6}}},
        {DocKind::contract,
         {{"agree", 0.6},           {"agrees", 0.8},           {"parties", 0.8},        {"landlord", 1.2},
          {"tenant", 1.2},          {"renter", 1},             {"rent", 0.6},           {"clause", 1.2},
          {"obligations", 0.8},     {"termination", 1},        {"terminate", 0.8},      {"notice period", 1},
          {"witness", 1},           {"signature", 0.8},        {"governed by", 1},      {"jurisdiction", 0.8},
          {"terms of employment", 2}, {"conditions of employment", 2}, {"fixed term", 1}, {"probation", 1},
          {"probationary period", 1}, {"start date", 0.6},      {"annual leave", 0.6},   {"holiday entitlement", 1}}},
        {DocKind::medical,
         {{"doctor", 0.8},          {"gp", 0.8},               {"specimen", 1},         {"sample collected", 1.2},
          {"reference range", 1.5}, {"results", 0.6},          {"mg/dl", 1.2},          {"dosage", 1.2},
          {"dose", 0.8},            {"tablets", 0.8},          {"medication", 1.2},     {"medicine", 0.8},
          {"symptoms", 1},          {"treatment", 0.8},        {"referral", 1},         {"pathology", 1.5},
          {"radiology", 1.5},       {"x-ray", 1},              {"immunisation", 1.5},   {"immunization", 1.5},
          {"vaccine", 1.2},         {"allergies", 1},          {"blood pressure", 1.2}, {"cholesterol", 1.2},
          {"glucose", 1},           {"pharmacy", 0.8},         {"rx", 1.2},             {"capsules", 0.8},
          {"mg", 0.6},              {"medical centre", 1.2},   {"medical center", 1.2}, {"surgery", 0.5}}},
        {DocKind::resume,
         {{"experience", 0.8},      {"employment history", 1.5}, {"work history", 1.5}, {"career summary", 1.5},
          {"professional summary", 1.5}, {"profile", 0.4},     {"objective", 0.6},      {"key skills", 1},
          {"technical skills", 1},  {"qualifications", 0.6},   {"certifications", 0.6}, {"linkedin", 0.8},
          {"cv", 1},                {"present", 0.4},          {"achievements", 0.6}}},
        {DocKind::letter,
         {{"yours truly", 1.5},     {"best regards", 0.6},     {"warm regards", 0.6},   {"dear sir", 1},
          {"dear madam", 1},        {"to whom it may concern", 1.5}, {"our ref", 0.8},  {"your ref", 0.8},
          {"enclosed", 0.8},        {"i am writing", 1.2},     {"we are writing", 1.2}, {"please do not hesitate", 0.8},
          {"apologise for any inconvenience", 0.8}, {"apologize for any inconvenience", 0.8}}},
        {DocKind::manual,
         {{"owner's guide", 2},     {"owner's manual", 2.5},   {"instruction manual", 2.5}, {"instructions", 1},
          {"installation", 0.8},    {"getting started", 1.2},  {"before you begin", 1}, {"before using", 1},
          {"press", 0.6},           {"button", 0.6},           {"cleaning", 0.6},       {"maintenance", 0.6},
          {"safety warnings", 1.2}, {"caution", 0.8},          {"specifications", 1},   {"the unit", 0.6},
          {"the device", 0.6},      {"the appliance", 0.6},    {"setup", 0.6},          {"setup guide", 2},
          {"installation guide", 2}, {"first use", 1}}},
        {DocKind::study,
         {{"lecture notes", 2},      {"class notes", 2},      {"week", 0.4},
          {"topic", 0.6},           {"tutorial", 1},           {"exercise", 0.8},
          {"exam", 0.8},            {"revision", 1},           {"syllabus", 1.5},       {"module", 0.6},
          {"key points", 0.8},      {"key concepts", 1},       {"definition", 0.8},     {"theorem", 1.2},
          {"derive", 1},            {"equation", 0.8},         {"homework", 1.5},       {"quiz", 1},
          {"student", 0.8},         {"professor", 0.8},        {"course", 0.6},         {"practice question", 1},
          {"worksheet", 1.5},       {"study guide", 2},        {"past paper", 2},       {"mark scheme", 2},
          {"essay", 1.2},           {"marking criteria", 1.5}, {"referencing", 0.8}}},
    };
}

}

const QList<KindSignals> &everydayPhrases()
{
    // A local static is filled on the first call, and the language makes that first call safe
    // between threads. Callers may keep the reference for the life of the program, and no other
    // static object has to be set up before it.
    static const QList<KindSignals> table = buildEverydayPhrases();
    return table;
}

namespace {

QRegularExpression compiledPattern(const char *text)
{
    // The Unicode properties option is left off, so \d, \w and \b go by ASCII here, while \p{L}
    // still matches a letter of any script. Multiline matching is off too: ^ and $ mean the ends
    // of the string given, so the patterns that use them must be run on one line at a time and not
    // on the whole text. The call to optimize compiles the pattern at once instead of during its
    // first matches, which suits patterns that are kept in statics and used again and again.
    QRegularExpression pattern(QString::fromUtf8(text), QRegularExpression::CaseInsensitiveOption);
    pattern.optimize();
    return pattern;
}

// An order's own reference: "order 10492", "Order #SG-4401", "order no. 77-120".
bool hasOrderReference(const QString &text)
{
    // After the word and its optional label come up to four letters, an optional hyphen, a digit
    // and at least two more digits or hyphens. "Order #SG-4401" is read as the label "#", the
    // letters "SG", the hyphen and then "4401"; "order 12" is too short to count. The lookbehind
    // refuses "reorder 10492", where the word is the tail of another. This pattern is run on the
    // whole text and \s also matches a line break, so a label on one line and its number on the
    // next still pair up.
    static const QRegularExpression pattern =
        compiledPattern(R"((?<![\p{L}\p{N}])order\s*(?:#|no\.?|number|id|ref\.?)?\s*:?\s*#?[a-z]{0,4}-?\d[\d-]{2,})");
    return text.contains(pattern);
}

// A till's total line, however the till words it: "TOTAL", "GST inclusive total", "Balance
// due", "Amount to pay", with its figure.
const QRegularExpression &tillTotal()
{
    // Up to three words may come before the total: "GST inclusive total 45.20" uses two of them,
    // "Amount to pay 12.00" one. A word must be followed by white space, so "Subtotal 12.00" does
    // not match, its "total" being no word of its own. The lookahead turns away "Total savings
    // 3.00" and its like, which count something other than the sum owed. The closing \D*\d asks
    // for a figure on the same line, but not for a price; callers that need a price test for it
    // themselves.
    static const QRegularExpression pattern = compiledPattern(
        R"(^(?:[\p{L}.]+\s+){0,3}?(?:total|balance due|amount due|to pay)\b(?!\s+(?:saved|savings|items|discount))\D*\d)");
    return pattern;
}

// An invoice's own number near the top: "Invoice 1044" as a heading, or labelled as its number
// ("Tax invoice #INV-0088", "Invoice No.  2291"). A receipt may name in a cell the invoice it
// settles ("Invoice  LFX-2201").
bool hasInvoiceReference(const QStringList &lines)
{
    // The number must have at least three characters, start with a digit after its optional
    // letters, and end the line. "Invoice 1044" and "Tax invoice #INV-0088" pass, while "Invoice
    // 12" is too short and "Invoice 1044 is overdue" goes on past the number, as a sentence would.
    static const QRegularExpression pattern = compiledPattern(
        R"(^(?:tax +)?invoice(?:\s*(?:#|no\.?|number)\s*:?\s*| +)#?[a-z]{0,4}[-/]?\d[\d/-]{2,}$)");
    constexpr qsizetype headingLines = 12;
    // The smaller of the two counts keeps the end iterator inside a text of fewer than twelve
    // lines; an empty list gives an empty range and the answer false.
    const auto heading = lines.begin() + std::min(lines.size(), headingLines);
    return std::any_of(lines.begin(), heading, [](const QString &line) { return line.contains(pattern); });
}

// A total followed within a few lines by what settled it (card, cash, a terminal): the
// foot of a till receipt anywhere.
bool hasSettledTotal(const QStringList &lines)
{
    const QRegularExpression &total = tillTotal();
    static const QRegularExpression tender = compiledPattern(
        R"(^(?:cash|card|eftpos|visa|mastercard|amex|debit|credit|contactless|paid|tendered|change)\b)");
    constexpr qsizetype reach = 3;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (!lines[index].contains(total))
            continue;
        for (qsizetype next = index + 1; next < std::min(lines.size(), index + 1 + reach); ++next) {
            if (lines[next].contains(tender))
                return true;
        }
    }
    return false;
}

// Priced lines above a total: what was bought and what it came to. On a till (its stamp, or
// its total settled by card or cash) the total may be worded as a till words it.
bool hasItemisedTotal(const QStringList &lines, bool tillWording)
{
    // A priced line ends in an amount with two decimals after a point or a comma, so "Cake 4,20"
    // counts and "Table 12" does not. The anchor at the end matters: a price in the middle of a
    // sentence is not an item.
    static const QRegularExpression priced = compiledPattern(R"(\d[.,]\d{2}$)");
    static const QRegularExpression total = compiledPattern(R"(^(?:grand\s+)?total\b.*\d[.,]\d{2}$)");
    // With "Coffee 3.50", "Cake 4.20" and "Total 7.70" the count goes from 0 to 1 to 2, and the
    // third line then passes as the total. A total with a single price above it proves little and
    // is not enough.
    constexpr qsizetype itemsAbove = 2;
    qsizetype pricedLines = 0;
    for (const QString &line : lines) {
        // The looser till wording accepts a line with any digit in it, so it must also end in a
        // price here: "Balance due 7.70" passes on a till, "Amount due in 14 days" does not.
        const bool isTotal = line.contains(total) || (tillWording && line.contains(tillTotal()) && line.contains(priced));
        // The total is tested before the line is counted, so it can never serve as one of its own
        // items. A total that comes too early falls through and is counted like any other priced
        // line.
        if (isTotal && pricedLines >= itemsAbove)
            return true;
        if (line.contains(priced))
            ++pricedLines;
    }
    return false;
}

// A CV is a name above a run of its own sections, each heading a line of its own.
bool hasCvSections(const QStringList &lines)
{
    // The pattern spans the whole line, from ^ to $, so "Education" alone on its line is a heading
    // while "Education is our priority" is not. Without both anchors these everyday words would be
    // found in the prose of many other documents.
    static const QRegularExpression section = compiledPattern(
        R"(^(?:profile|personal statement|summary|experience|work experience|employment|employment history|)"
        R"(education|qualifications|skills|key skills|certifications|languages|interests|references)$)");
    // Lines are counted, not distinct headings, so a heading that occurs twice adds two.
    // "Profile", "Skills" and "Education" on three lines reach the threshold; two such lines do
    // not.
    constexpr qsizetype sectionsInACv = 3;
    qsizetype sections = 0;
    for (const QString &line : lines)
        sections += line.contains(section) ? 1 : 0;
    return sections >= sectionsInACv;
}

// A till stamps the moment of sale, date beside time of day, near the top or at the foot of
// its slip.
bool hasSaleStamp(const QStringList &lines)
{
    // The date may lead with the day or with a four-digit year, and the time must follow after
    // nothing but white space: "19/07/2026 14:32" and "2026-07-19 14:32:05" both match. A date
    // alone is no stamp, since letters and invoices carry those too.
    static const QRegularExpression stamp =
        compiledPattern(R"(\b\d{1,4}[/.-]\d{1,2}[/.-]\d{2,4}\s+\d{1,2}:\d{2}(?::\d{2})?\b)");
    constexpr qsizetype stampLines = 8;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // In a text of sixteen lines or fewer this lets each line through. For fewer than eight
        // lines the subtraction goes below zero, which is harmless because qsizetype is signed;
        // with an unsigned type it would wrap to a huge number and the foot would never be found.
        const bool headOrFoot = index < stampLines || index >= lines.size() - stampLines;
        if (headOrFoot && lines[index].contains(stamp))
            return true;
    }
    return false;
}

// The heading row of a statement's transactions: a balance column beside dated entries
// and money going out or coming in, in whatever words the bank uses.
bool hasTransactionColumns(const QStringList &lines)
{
    static const QRegularExpression balance = compiledPattern(R"(\bbalance\b)");
    static const QRegularExpression date = compiledPattern(R"(\b(?:date|value date|posted)\b)");
    static const QRegularExpression moneyOut =
        compiledPattern(R"(\b(?:debits?|withdrawals?|money out|paid out|payments?|outgoing)\b)");
    static const QRegularExpression moneyIn =
        compiledPattern(R"(\b(?:credits?|deposits?|money in|paid in|receipts|incoming)\b)");
    // A heading row is short. Longer lines are passed over because a paragraph can easily hold a
    // balance, a date and a payment without being a table.
    constexpr qsizetype longestHeading = 120;
    for (const QString &line : lines) {
        if (line.size() > longestHeading || !line.contains(balance))
            continue;
        // Each group counts once, however many of its words the line holds. "Date  Details  Money
        // out  Money in  Balance" scores 3 and passes; "Date  Details  Balance" scores 1 and does
        // not. All the words must be on the same line, so headings split over several lines are
        // not put together.
        const int columns = int(line.contains(date)) + int(line.contains(moneyOut)) + int(line.contains(moneyIn));
        if (columns >= 2)
            return true;
    }
    return false;
}

// A letter opens with a greeting and closes with a sign-off, each on a line of its own.
bool hasLetterFrame(const QStringList &lines)
{
    // The greeting must fill its line: after the opening word come at most 60 characters with no
    // full stop, exclamation mark or question mark, then an optional comma. "Dear Customer,"
    // passes, and "Hello! Our sale is on" does not.
    static const QRegularExpression greeting = compiledPattern(
        R"(^(?:dear|hello|hi|to the (?:occupier|occupant|resident|residents|householder|owner))\b[^.!?]{0,60},?$)");
    static const QRegularExpression signOff = compiledPattern(
        R"(^(?:yours\s+(?:sincerely|faithfully|truly)|sincerely|(?:kind|best|warm)\s+regards|regards|best wishes|with thanks)\b[,.]?$)");
    qsizetype greetingLine = -1;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Order matters: a sign-off counts only on a line after the greeting, so "Regards" above
        // it is ignored. The first greeting is enough, as any sign-off after a later one also
        // comes after the first. A text with one half of the frame gives false.
        if (greetingLine < 0 && lines[index].contains(greeting))
            greetingLine = index;
        else if (greetingLine >= 0 && lines[index].contains(signOff))
            return true;
    }
    return false;
}

}

QList<KindWeight> layoutSignals(const QString &text)
{
    // The same kind may be appended more than once, each entry standing for a separate finding, so
    // a reader of the list has to take all the entries of a kind into account and not just the
    // first. An empty text yields an empty list.
    const QStringList lines = DocumentText::lines(DocumentText::firstCharacters(text, layoutCharacters));
    QList<KindWeight> found;
    // The length is capped by the text's own size because QString::first must not be asked for
    // more than the string holds.
    if (hasOrderReference(text.first(std::min(text.size(), layoutCharacters))))
        found.append({DocKind::receipt, 1.2});
    if (hasInvoiceReference(lines))
        found.append({DocKind::invoice, 1.2});
    // Kept in a variable because it is used twice: it earns a weight of its own, and it decides
    // below whether an unstamped text may have its total worded as a till words it.
    const bool settled = hasSettledTotal(lines);
    if (settled)
        found.append({DocKind::receipt, 2});
    // One itemised total earns one weight, 2.5 with a sale stamp or 1.0 without, never both. A
    // slip with "19/07/2026 14:32", two priced lines, "TOTAL 7.70" and then "VISA 7.70" gets 2 for
    // the settled total and 2.5 here, 4.5 for a receipt in all.
    if (hasSaleStamp(lines) && hasItemisedTotal(lines, true))
        found.append({DocKind::receipt, 2.5});
    else if (hasItemisedTotal(lines, settled))
        found.append({DocKind::receipt, 1.0});
    if (hasLetterFrame(lines))
        found.append({DocKind::letter, 1.5});
    if (hasTransactionColumns(lines))
        found.append({DocKind::bankStatement, 2.5});
    if (hasCvSections(lines))
        found.append({DocKind::resume, 2});
    return found;
}

}
