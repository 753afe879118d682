/*
 * Turns a typed query into weighted words, a year, likely document kinds and likely senders, and
 * scores documents against them. The terms functions split the query, drop stop words, set a year
 * aside, add near words at their own weight and let the table of concepts contribute kinds and
 * senders. Scoring::prepare then does the work that is the same for every document, and
 * Scoring::score runs once per document on its result. The scanner's answers are read by position,
 * so the terms must keep the order they had in prepare. The year is only passed on: score does not
 * use it.
 */
#include "HalvernCore/Services/Search/MeaningSearch.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Platform/WordNeighbours.h"
#include "HalvernCore/Support/SearchForm.h"

#include <QHash>

#include <initializer_list>

namespace MeaningSearch {

namespace {

// Neighbours are asked for words of this many characters or more, at most this many each,
// and kept when nearer than this.
constexpr qsizetype neighbourWordLength = 3;
constexpr int maxNeighbours = 6;
constexpr double neighbourDistanceLimit = 1.0;

// Both ends are included. A four-digit number outside them, such as 1989, is searched for as an
// ordinary word.
constexpr int firstYear = 1990;
constexpr int lastYear = 2100;

// One matching trigger brings in all the kinds and senders of its concept. Triggers are compared
// whole and must be lower-case, like the query's words; senders may keep their usual spelling, as
// prepare folds their case.
struct Concept
{
    QSet<QString> triggers;
    QSet<DocKind> kinds;
    QStringList senders;
};

QSet<QString> wordSet(std::initializer_list<const char *> words)
{
    QSet<QString> set;
    for (const char *word : words)
        set.insert(QString::fromUtf8(word));
    return set;
}

QStringList wordList(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *word : words)
        list.append(QString::fromUtf8(word));
    return list;
}

// Everyday words that name a kind of document or its usual issuers.
const QList<Concept> &concepts()
{
    using enum DocKind;
    // Other forms of a word need their own entry, as with "flight" and "flights", unless the
    // neighbours happen to supply one. A row without senders adds only its kinds.
    static const QList<Concept> table{
        {wordSet({"cab", "taxi", "ride", "rides", "uber", "lyft", "commute"}),
         {receipt},
         wordList({"Uber", "Lyft", "Ola", "Rapido"})},
        {wordSet({"flight", "flights", "plane", "airport", "airline", "fly", "boarding", "trip", "travel", "journey"}),
         {ticket, booking},
         wordList({"IndiGo", "Air India", "Emirates", "Delta", "United Airlines", "American Airlines",
                   "British Airways", "Lufthansa", "Qatar Airways", "Ryanair", "easyJet", "Southwest", "KLM",
                   "Air France"})},
        {wordSet({"train", "rail", "railway"}), {ticket}, wordList({"IRCTC", "Amtrak", "Eurostar", "Trainline"})},
        {wordSet({"hotel", "stay", "lodging", "accommodation", "airbnb"}),
         {booking},
         wordList({"Airbnb", "Booking.com", "Marriott", "Hilton", "Hyatt", "Expedia", "MakeMyTrip"})},
        {wordSet({"food", "dinner", "lunch", "meal", "delivery", "restaurant"}),
         {receipt},
         wordList({"Swiggy", "Zomato", "DoorDash", "Deliveroo", "Instacart", "Starbucks"})},
        {wordSet({"medicine", "medicines", "pharmacy", "drug", "prescription", "doctor", "health", "medical",
                  "hospital"}),
         {medical, invoice, receipt},
         wordList({"PharmEasy"})},
        {wordSet({"salary", "wage", "pay", "payslip", "income", "earnings"}), {payslip}, {}},
        {wordSet({"tax", "taxes", "itr", "return", "challan"}), {taxForm}, {}},
        {wordSet({"bank", "account", "statement", "balance"}),
         {bankStatement},
         wordList({"HDFC Bank", "ICICI Bank", "SBI", "Axis Bank", "Kotak", "Chase", "Bank of America", "Wells Fargo",
                   "HSBC", "Barclays", "Revolut", "Wise", "Monzo"})},
        {wordSet({"id", "identity", "passport", "aadhaar", "aadhar", "licence", "license", "visa"}), {identity}, {}},
        {wordSet({"rent", "lease", "tenancy", "agreement", "contract"}), {contract}, {}},
        {wordSet({"insurance", "policy", "cover"}), {insurance}, {}},
        {wordSet({"warranty", "guarantee"}), {warranty}, {}},
        {wordSet({"resume", "cv"}), {resume}, {}},
        {wordSet({"bill", "bills", "electricity", "internet", "phone", "utility"}),
         {bill},
         wordList({"Comcast", "Verizon", "AT&T", "T-Mobile", "Vodafone", "Airtel", "Jio", "BT"})},
        {wordSet({"study", "notes", "assignment", "homework", "exam", "course", "class", "lecture"}),
         {study, ticket},
         {}},
        {wordSet({"spending", "spent", "expense", "expenses", "purchase", "bought", "order", "shopping"}),
         {receipt, invoice},
         wordList({"Amazon", "Flipkart", "Myntra", "Apple", "IKEA", "Walmart", "Target"})},
    };
    return table;
}

// Marks belong to the word, or scripts that write vowels as combining signs would be cut inside
// words. Only decimal digits count, so a superscript two separates words.
bool isWordCharacter(char32_t codePoint)
{
    return QChar::isLetter(codePoint) || QChar::isMark(codePoint)
           || QChar::category(codePoint) == QChar::Number_DecimalDigit;
}

// The lower-cased query split at every character that is no letter, mark or digit.
QStringList wordsOf(const QString &query)
{
    const QString lower = query.toLower();
    QStringList words;
    // Start is where the current word begins, while position runs ahead to the next separator.
    // "Bill-2023, tax" gives "bill", "2023" and "tax".
    qsizetype start = 0;
    qsizetype position = 0;
    while (position < lower.size()) {
        qsizetype next = position + 1;
        char32_t codePoint = lower[position].unicode();
        // Characters beyond the basic plane take two units and must be classed as one; a lone
        // surrogate is no letter and separates words.
        if (lower[position].isHighSurrogate() && next < lower.size() && lower[next].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(lower[position], lower[next]);
            ++next;
        }
        if (!isWordCharacter(codePoint)) {
            // False when separators follow one another, as with the comma and space above, so no
            // empty word is added.
            if (position > start)
                words.append(lower.sliced(start, position - start));
            start = next;
        }
        position = next;
    }
    // The last word has no separator after it to close it.
    if (position > start)
        words.append(lower.sliced(start, position - start));
    return words;
}

// Reads the digits from left to right: "2023" grows as 2, 20, 202, 2023. With exactly four digits
// the number cannot overflow.
std::optional<int> yearOf(const QString &word)
{
    if (word.size() != 4)
        return std::nullopt;
    int year = 0;
    for (QChar unit : word) {
        // Only the digits 0 to 9 make a year, although wordsOf also lets the digits of other
        // scripts through.
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        year = year * 10 + (unit.unicode() - u'0');
    }
    if (year < firstYear || year > lastYear)
        return std::nullopt;
    return year;
}

}

// Dropped before anything else is done with them, so they become no terms, trigger no concept and
// do not count towards the bonus for finding every word.
const QSet<QString> &stopWords()
{
    static const QSet<QString> words = wordSet({"the", "a",  "an", "of",   "to",   "for", "and",  "or",
                                                "in",  "on", "my", "from", "with", "at",  "by",   "me",
                                                "i",   "that", "this", "last", "all", "show", "find"});
    return words;
}

QueryTerms terms(const QString &query)
{
    return terms(query, WordNeighbours::english());
}

QueryTerms terms(const QString &query, WordNeighbours &neighbourSource)
{
    QueryTerms result;
    // A long query repeats words; each distinct one is looked up once.
    QHash<QString, QList<WordNeighbours::Neighbour>> lookedUp;
    for (const QString &word : wordsOf(query)) {
        if (stopWords().contains(word))
            continue;
        if (const auto year = yearOf(word)) {
            // A year becomes no term and has no neighbours. When the query names several, the last
            // one counts.
            result.year = year;
            continue;
        }
        // A word typed twice becomes two terms; only its neighbour lookup is shared.
        result.terms.append({word, queryWordWeight});
        // Starts with the word itself, so that short triggers such as "id" and "cv", which are too
        // short for a lookup, still work.
        QStringList variants{word};
        if (DocumentText::characterCount(word) >= neighbourWordLength) {
            auto known = lookedUp.find(word);
            // An empty answer is kept too, so a word without neighbours is not asked for again.
            if (known == lookedUp.end())
                known = lookedUp.insert(word, neighbourSource.neighbours(word, maxNeighbours));
            for (const WordNeighbours::Neighbour &neighbour : *known) {
                if (neighbour.distance >= neighbourDistanceLimit)
                    continue;
                // In the search form, as the texts it is looked for in ("café" is cafe).
                const QString lower = SearchForm::of(neighbour.word);
                result.terms.append({lower, neighbourWeight});
                variants.append(lower);
            }
        }
        for (const Concept &everyday : concepts()) {
            // A neighbour triggers as well as the typed word: if "cab" comes back as a neighbour
            // of "cabs", receipts and the ride companies are added.
            const bool triggered = std::any_of(variants.begin(), variants.end(),
                                               [&](const QString &variant) { return everyday.triggers.contains(variant); });
            if (!triggered)
                continue;
            // Kinds and senders are sets, so "taxi ride", which triggers the same concept twice,
            // adds nothing the second time.
            result.kinds.unite(everyday.kinds);
            for (const QString &sender : everyday.senders)
                result.senders.insert(sender);
        }
    }
    return result;
}

namespace Scoring {

// Builds the scanner and folds the senders once, so that score need not repeat it for each
// document.
Prepared prepare(const QueryTerms &query)
{
    QStringList words;
    for (const Term &term : query.terms)
        words.append(term.word);
    Prepared prepared{query, TermScanner(words), {}, 0};
    for (const QString &sender : query.senders)
        prepared.foldedSenders.insert(sender.toCaseFolded());
    // Counts only the words that were typed. The exact comparison holds because terms assigns this
    // same constant, and it tells words from neighbours only while their weights differ.
    for (const Term &term : query.terms)
        prepared.queryWordCount += term.weight == queryWordWeight ? 1 : 0;
    return prepared;
}

// A term counts double in the name and once in the text, not both. With two typed words of weight
// w, one in the name and one only in the text, the sum is 2w + w = 3w, plus the bonus for every
// word.
double score(const Prepared &prepared, const QString &name, const QString &text, DocKind kind,
             const std::optional<QString> &sender)
{
    const QList<Term> &terms = prepared.query.terms;
    const std::vector<bool> inName = prepared.scanner.find(DocumentText::lowerCase(name));
    // The text is read only when some term is not in the name.
    std::vector<bool> inText;
    // When every term is in the name, inText stays empty; the loop below then never reaches it, as
    // it looks there only for terms missing from the name.
    if (std::find(inName.begin(), inName.end(), false) != inName.end())
        inText = prepared.scanner.find(text);

    double total = 0;
    int hits = 0;
    for (qsizetype index = 0; index < terms.size(); ++index) {
        const Term &term = terms[index];
        bool found = true;
        if (inName[index])
            total += 2 * term.weight;
        else if (inText[index])
            total += term.weight;
        else
            found = false;
        // Neighbours add to the total but are no hits, so they cannot stand in for a typed word in
        // the bonus below.
        if (found && term.weight == queryWordWeight)
            ++hits;
    }
    // Needs no word to be found: a query for "taxi" lifts every receipt, also one that does not
    // contain the word.
    if (prepared.query.kinds.contains(kind))
        total += kindBonus;
    if (sender && prepared.foldedSenders.contains(sender->toCaseFolded()))
        total += senderBonus;
    // A query of stop words or a year alone has no typed terms; without the first test, 0 == 0
    // would give every document the bonus.
    if (hits > 0 && hits == prepared.queryWordCount)
        total += everyWordBonus;
    return total;
}

}

}
