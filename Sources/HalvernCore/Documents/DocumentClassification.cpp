#include "HalvernCore/Documents/DocumentClassification.h"

#include "HalvernCore/Documents/DocumentKindWording.h"
#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/DocumentWrapper.h"
#include "HalvernCore/Documents/WholeWords.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace DocumentUnderstanding {

namespace {

// Only the start of a long document is searched; the file name always is.
constexpr qsizetype searchedCharacters = 12000;
// A phrase in a document's heading says more than the same phrase in its small print.
constexpr qsizetype headLines = 5;
constexpr double headingBonus = 0.5;
// The least score that decides a kind.
constexpr double decidingScore = 2.5;
// A kind the content fits clearly, whatever form the paper has, and what the form then weighs.
constexpr double fittingScore = decidingScore + 1;
constexpr double formWeight = 0.25;

struct KindScore
{
    DocKind kind;
    double score;
    double telling = 0; // the part of the score from the telling phrases
};

QList<KindSignals> buildSignalPhrases()
{
    return {
        {DocKind::receipt,
         {{"receipt", 2},         {"thank you for your purchase", 2}, {"thanks for your order", 1.5},
          {"order total", 1.5},   {"amount paid", 1.5},                {"paid with", 1.2},
          {"payment received", 1.2}, {"trip with uber", 2},            {"order confirmation", 1},
          {"transaction id", 0.8}, {"subtotal", 0.6},                  {"cash", 0.3},
          {"change due", 1}}},
        {DocKind::invoice,
         {{"invoice", 2.2},      {"tax invoice", 1},   {"invoice number", 1}, {"bill to", 1.2},
          {"invoice date", 1},   {"vat number", 0.8},  {"gstin", 0.8},        {"remit to", 1},
          {"payment terms", 1},  {"net 30", 1}}},
        {DocKind::bill,
         {{"amount due", 1.2},      {"due date", 1.2},       {"pay by", 1.2},        {"minimum payment", 1.5},
          {"billing period", 1.5},  {"meter reading", 2},    {"electricity", 1},     {"utility", 0.8},
          {"your bill", 1.5},       {"previous balance", 1.2}, {"statement date", 0.6}, {"broadband", 0.8},
          {"mobile plan", 0.8}}},
        {DocKind::bankStatement,
         {{"bank statement", 2.5},   {"account statement", 2}, {"opening balance", 1.5}, {"closing balance", 1.5},
          {"statement period", 1.2}, {"available balance", 1}, {"withdrawals", 0.8},     {"deposits", 0.8},
          {"ifsc", 0.8},             {"iban", 0.8},            {"sort code", 0.8}}},
        {DocKind::payslip,
         {{"payslip", 2.5},    {"pay slip", 2.5},   {"salary slip", 2.5}, {"net pay", 1.5},     {"gross pay", 1.5},
          {"earnings", 0.8},   {"deductions", 1},   {"pay period", 1.2},  {"employee id", 0.8}, {"basic salary", 1}}},
        {DocKind::taxForm,
         {{"form 16", 2.5},          {"form w-2", 2.5},   {"w-2", 1.5},   {"form 1099", 2.5},
          {"form 1040", 2.5},        {"tax return", 2},   {"assessment year", 2}, {"hmrc", 1.5},
          {"internal revenue service", 2}, {"p60", 2},    {"self assessment", 1.5}, {"income tax", 1.2},
          {"taxable income", 1.2}}},
        {DocKind::ticket,
         {{"boarding pass", 3},     {"e-ticket", 2},          {"gate", 0.6},        {"seat", 0.6},
          {"flight", 1},            {"pnr", 1.5},             {"departure", 0.8},   {"arrival", 0.6},
          {"platform", 0.5},        {"coach", 0.4},           {"admit one", 2},     {"ticket", 1},
          {"admit card", 3},        {"hall ticket", 3},       {"roll number", 1.2}, {"venue of examination", 1.5},
          {"date of examination", 1.5}}},
        {DocKind::booking,
         {{"booking confirmation", 2.5}, {"reservation", 1.5}, {"check-in", 1},           {"check-out", 1},
          {"hotel", 1},                  {"itinerary", 1.5},   {"confirmation number", 1}, {"airbnb", 1.5},
          {"booking.com", 1.5},          {"your stay", 1.5},   {"booking reference", 1.5}, {"nights", 0.6}}},
        {DocKind::identity,
         {{"passport", 2.5},        {"date of expiry", 1.2},   {"nationality", 1.2},  {"driving licence", 2.5},
          {"driver's license", 2.5}, {"driver license", 2.5}, {"national id", 2},    {"aadhaar", 2.5},
          {"permanent account number", 2}, {"place of birth", 1}, {"residence permit", 2.5}, {"visa", 1}}},
        {DocKind::insurance,
         {{"policy number", 1.5}, {"insurance", 1.5},   {"insured", 1},      {"premium", 1},
          {"policyholder", 1.5},  {"sum insured", 1.5}, {"coverage", 0.8},   {"certificate of insurance", 2},
          {"renewal date", 0.8}}},
        {DocKind::warranty,
         {{"warranty", 2.5}, {"guarantee", 1.5}, {"serial number", 0.8}, {"applecare", 2},
          {"extended protection", 1.5}}},
        {DocKind::contract,
         {{"agreement", 1.5},        {"hereinafter", 2},     {"this agreement", 1.5},      {"the parties", 1.2},
          {"lease", 1.2},            {"tenancy", 1.5},       {"whereas", 1.2},             {"terms and conditions", 0.6},
          {"signed by", 0.8},        {"non-disclosure", 2},  {"offer letter", 1.5},        {"employment contract", 2},
          {"annexure", 1.5},         {"internship", 1},      {"stipend", 1.5},             {"compensation", 0.8},
          {"terms of engagement", 2}}},
        {DocKind::medical,
         {{"prescription", 2},   {"patient", 1.2},     {"diagnosis", 1.5},   {"lab report", 2},
          {"test results", 1.2}, {"hospital", 1},      {"clinic", 0.8},      {"haemoglobin", 1.5},
          {"hemoglobin", 1.5},   {"vaccination", 1.5}, {"discharge summary", 2}, {"blood", 0.6}}},
        {DocKind::resume,
         {{"curriculum vitae", 3}, {"resume", 1.5},  {"work experience", 1.5}, {"professional experience", 1.5},
          {"education", 0.6},      {"skills", 0.6},  {"references available", 1}}},
        {DocKind::letter,
         {{" wrote:", 1.5},        {"hi team", 1.2},          {"thanks,", 0.6},     {"regards", 0.6},
          {"dear", 0.8},           {"yours sincerely", 1.5},  {"yours faithfully", 1.5}, {"kind regards", 0.6},
          {"sincerely", 0.8}}},
        {DocKind::manual,
         {{"user manual", 2.5},        {"user guide", 2},             {"quick start", 1.5},
          {"safety information", 1.2}, {"instructions for use", 2},   {"troubleshooting", 1}}},
        {DocKind::study,
         {{"answer book", 3.5},     {"answer sheet", 3.5},   {"answer booklet", 3.5},    {"graph paper", 1.5},
          {"rough work", 1.5},      {"question paper", 2.5}, {"case study", 2.5},        {"assignment", 1.5},
          {"answer 1", 1.5},        {"question 1", 1.2},     {"abstract", 1},            {"bibliography", 1.5},
          {"lecture", 1.2},         {"semester", 1.2},       {"course code", 1.5},       {"submitted by", 1.5},
          {"project report", 2},    {"learning objectives", 1.5}, {"introduction", 0.6}, {"conclusion", 0.6},
          {"solution", 0.8},        {"references", 0.5},     {"chapter", 0.6},           {"summary", 0.4}}},
    };
}

struct OwnText
{
    QString subject; // a mail's subject line, written by its sender
    QString body;
};

// The document's own text: what a browser or a mail program printed around it tells
// nothing of its kind, but a mail's subject line names what the mail holds.
OwnText ownText(const QString &text)
{
    const QStringList lines = DocumentText::lines(text);
    const Unwrapped inner = unwrapped(lines);
    if (!inner.wrapped)
        return {{}, text};
    OwnText own{{}, inner.lines.join(u'\n')};
    for (const QString &line : lines) {
        if (DocumentText::lowerCase(line).startsWith(QLatin1StringView("subject:"))) {
            own.subject = DocumentText::trimWhitespace(QStringView(line).sliced(line.indexOf(u':') + 1));
            break;
        }
    }
    return own;
}

// The file name (underscores read as spaces), a line break and the start of the text,
// lower-cased.
QString haystack(const OwnText &own, const QString &fileName)
{
    QString name = fileName;
    name.replace(u'_', u' ');
    QString searched = name + u'\n';
    if (!own.subject.isEmpty())
        searched += own.subject + u'\n';
    return DocumentText::lowerCase(searched + DocumentText::firstCharacters(own.body, searchedCharacters));
}

// The opening lines of a document that has a body below them (and a mail's subject): where
// it says what it is. Empty for a short text, which is all head.
QString head(const OwnText &own)
{
    const QStringList lines = DocumentText::lines(DocumentText::firstCharacters(own.body, searchedCharacters));
    if (lines.size() < headLines * 2)
        return {};
    QStringList opening = lines.first(headLines);
    if (!own.subject.isEmpty())
        opening.prepend(own.subject);
    return DocumentText::lowerCase(opening.join(u'\n'));
}

enum class Plurals { no, also };

bool found(const WordSearch &searched, const QString &phrase, Plurals plurals)
{
    if (searched.contains(phrase))
        return true;
    if (plurals == Plurals::no)
        return false;
    return searched.contains(phrase + u's') || searched.contains(phrase + QStringLiteral("es"));
}

// A sum of money: a figure with two decimals ("12.50", "1,204.10", "3 120,00"), not part of a
// date or a longer number.
bool showsAmounts(const QString &text)
{
    static const QRegularExpression amount = [] {
        QRegularExpression compiled(QStringLiteral(R"((?<![\d.,])\d{1,3}(?:[,.\s]\d{3})*[.,]\d{2}(?!\d|[./-]\d))"));
        compiled.optimize();
        return compiled;
    }();
    return DocumentText::firstCharacters(text, searchedCharacters).contains(amount);
}

double tableScore(const WordSearch &searched, const WordSearch &opening, const QList<KindSignals> &table,
                  DocKind kind, Plurals plurals)
{
    for (const KindSignals &kindSignals : table) {
        if (kindSignals.kind != kind)
            continue;
        double score = 0;
        for (const SignalPhrase &signal : kindSignals.phrases) {
            if (!found(searched, signal.phrase, plurals))
                continue;
            score += signal.weight;
            if (found(opening, signal.phrase, plurals))
                score += signal.weight * headingBonus;
        }
        return score;
    }
    return 0;
}

// Every kind that scored above 0, highest first; equal scores keep the kinds' order.
QList<KindScore> scores(const QString &text, const QString &fileName)
{
    const OwnText own = ownText(text);
    const WordSearch searched(haystack(own, fileName));
    const WordSearch opening(head(own));
    // The layout is read whole: a till's stamp of the sale can look like a print's header.
    const QList<KindWeight> layout = layoutSignals(text);
    const bool amounts = showsAmounts(own.body);
    QList<KindScore> scored;
    for (const KindSignals &kindSignals : signalPhrases()) {
        // The telling phrases are matched as they are written; the broader wording in either number.
        const double telling = tableScore(searched, opening, signalPhrases(), kindSignals.kind, Plurals::no);
        double everyday = tableScore(searched, opening, everydayPhrases(), kindSignals.kind, Plurals::also);
        // Water, tariffs and data are a bill's only beside what it charges: in a text with no
        // amount they are its topic.
        if (hasAmount(kindSignals.kind) && !amounts)
            everyday *= 0.5;
        double score = telling + everyday;
        for (const KindWeight &shown : layout) {
            if (shown.kind == kindSignals.kind)
                score += shown.weight;
        }
        if (score > 0)
            scored.append({kindSignals.kind, score, telling});
    }
    return scored;
}

void sortByScore(QList<KindScore> &scored)
{
    std::stable_sort(scored.begin(), scored.end(),
                     [](const KindScore &a, const KindScore &b) { return a.score > b.score; });
}

// Two decimals, halves away from zero.
double roundedToHundredths(double value)
{
    return std::round(value * 100) / 100;
}

}

const QList<KindSignals> &signalPhrases()
{
    static const QList<KindSignals> table = buildSignalPhrases();
    return table;
}

Classification classify(const QString &text, const QString &fileName)
{
    QList<KindScore> scored = scores(text, fileName);

    // An invoice usually also says when it is due; that alone must not make it a bill. What
    // only a bill shows (a service, its usage, its period) still counts in full, also on a
    // bill headed "tax invoice".
    const auto scoreOf = [&scored](DocKind kind) {
        return std::find_if(scored.begin(), scored.end(), [kind](const KindScore &entry) { return entry.kind == kind; });
    };
    const auto invoice = scoreOf(DocKind::invoice);
    const auto bill = scoreOf(DocKind::bill);
    if (invoice != scored.end() && invoice->telling >= 2 && bill != scored.end())
        bill->score -= bill->telling * 0.4;

    // A letter's greeting and sign-off, and an order's number and total, say how a paper
    // came, not what it is: a referral written as a letter is medical, a seat bought online
    // is a ticket. Where the content's kind fits on its own, the form weighs less.
    const auto contentFits = [&scored](auto isContent) {
        return std::any_of(scored.begin(), scored.end(), [&isContent](const KindScore &entry) {
            return entry.score >= fittingScore && isContent(entry.kind);
        });
    };
    const auto letter = scoreOf(DocKind::letter);
    if (letter != scored.end() && contentFits([](DocKind kind) { return kind != DocKind::letter; }))
        letter->score *= formWeight;
    const auto receipt = scoreOf(DocKind::receipt);
    if (receipt != scored.end()
        && contentFits([](DocKind kind) { return kind == DocKind::ticket || kind == DocKind::booking; }))
        receipt->score *= formWeight;

    sortByScore(scored);
    if (scored.isEmpty())
        return {DocKind::other, std::nullopt, 0};

    const double top = scored[0].score;
    const double second = scored.size() > 1 ? scored[1].score : 0;
    const double margin = (top - second) / top;
    const double confidence = roundedToHundredths((0.5 + margin * 0.5) * std::min(top / 3, 1.0));

    // Between a receipt, an invoice and a bill the doubt is only which paper of a payment it
    // is: the document is still the likeliest of them, unsure, rather than nothing with its
    // total hidden. It must stand clear of every other kind.
    double clearMargin = margin;
    if (scored.size() > 1 && isSpending(scored[0].kind) && isSpending(scored[1].kind)) {
        const auto firstOther = std::find_if(scored.begin() + 1, scored.end(),
                                             [](const KindScore &entry) { return !isSpending(entry.kind); });
        clearMargin = firstOther == scored.end() ? 1.0 : (top - firstOther->score) / top;
    }

    if (top >= decidingScore && clearMargin >= 0.3) {
        std::optional<DocKind> runnerUp;
        if (scored.size() > 1)
            runnerUp = scored[1].kind;
        return {scored[0].kind, runnerUp, confidence};
    }
    return {DocKind::other, scored[0].kind, std::min(confidence, 0.4)};
}

QList<DocKind> guesses(const QString &text, const QString &fileName, qsizetype limit)
{
    QList<KindScore> scored = scores(text, fileName);
    scored.removeIf([](const KindScore &entry) { return entry.score < 0.8; });
    sortByScore(scored);
    QList<DocKind> kinds;
    for (const KindScore &entry : scored) {
        if (kinds.size() >= limit)
            break;
        kinds.append(entry.kind);
    }
    return kinds;
}

}
