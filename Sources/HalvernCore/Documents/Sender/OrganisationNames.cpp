#include "HalvernCore/Documents/Sender/OrganisationNames.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>

namespace DocumentUnderstanding::SenderReading {

namespace {

// Legal forms as printed, each a list of tokens compared without case and without its dots.
// The short ones that are also words ("AG", "SA", "AS") count only in capitals.
struct LegalForm
{
    QStringList tokens;
    bool capitalsOnly = false;
};

const QList<LegalForm> &legalForms()
{
    static const QList<LegalForm> forms = [] {
        QList<LegalForm> table;
        // The longer forms first, so "Pty Ltd" is read whole rather than as "Ltd".
        for (const char *form : {"gmbh & co kg", "sdn bhd", "pty ltd", "pty limited", "pte ltd", "pte limited", "pvt ltd", "private limited",
                                 "co ltd", "inc", "llc", "ltd", "limited", "plc", "llp", "na", "dac",
                                 "gmbh", "ek", "sarl", "sas", "eurl", "sl", "spa", "srl", "ltda", "bhd", "berhad",
                                 "corporation", "corp", "company", "co", "pc", "bv", "nv"})
            table.append({QString::fromLatin1(form).split(u' '), false});
        for (const char *form : {"AG", "KG", "SE", "SA", "NV", "BV", "AB", "AS", "A/S", "ApS", "Oy", "UG", "LP"})
            table.append({{QString::fromLatin1(form).toLower()}, true});
        return table;
    }();
    return forms;
}

// Words that join the words of one name.
const QSet<QString> &nameJoiners()
{
    static const QSet<QString> words{"&", "and", "of", "the", "for", "de", "du", "des", "la", "le", "van", "von",
                                     "der", "und", "et", "y", "+", "on", "upon", "in"};
    return words;
}

}

// Words that make a run of capitalised words an organisation's name.
const QSet<QString> &organisationWords()
{
    static const QSet<QString> words{
        "bank", "bancorp", "banking", "society", "union", "insurance", "assurance", "mutual", "council", "authority",
        "agency", "department", "ministry", "revenue", "hospital", "hospitals", "clinic", "medical", "health",
        "healthcare", "laboratories", "laboratory", "labs", "pharmacy", "dental", "surgery", "practice",
        "university", "college", "school", "academy", "airlines", "airline", "airways", "rail", "railway",
        "railways", "trains", "transit", "energy", "electric", "electricity", "gas", "power", "water", "utilities",
        "telecom", "telecommunications", "mobile", "broadband", "wireless", "communications", "hotel", "hotels",
        "resort", "resorts", "lettings", "properties", "property", "management", "realty", "services", "solutions",
        "systems", "technologies", "technology", "group", "partners", "associates", "holdings", "trust", "capital",
        "investments", "financial", "finance", "logistics", "freight", "distribution", "supplies", "appliances",
        "electronics", "outfitters", "stores", "store", "market", "association", "foundation", "club", "arena",
        "theatre", "theater", "cinema", "museum", "protection", "rental", "rentals", "motors", "pharmaceuticals",
        "industries", "manufacturing", "instruments", "devices", "software", "consulting", "studio", "studios",
        "office", "bureau", "commission", "board", "institute", "centre", "center", "infotech", "garden"};
    return words;
}

// The run of words is the name of a form's field, not an organisation: "National Insurance
// number", "Health Insurance no.".
bool namesAField(const QString &cell, const QStringList &run)
{
    static const QSet<QString> fieldWords{"number", "numbers", "no", "contributions", "reference", "ref", "id",
                                          "code", "category", "class", "letter", "rate", "table"};
    const QString joined = run.join(u' ');
    const qsizetype at = cell.indexOf(joined);
    if (at < 0)
        return false;
    const QStringList after = cell.sliced(at + joined.size()).split(u' ', Qt::SkipEmptyParts);
    if (after.isEmpty())
        return false;
    QString next = after.first();
    while (!next.isEmpty() && !next.back().isLetter())
        next.chop(1);
    return !next.isEmpty() && next[0].isLower() && fieldWords.contains(next);
}

// A token without the punctuation around it, for comparisons.
QString bare(QStringView token)
{
    QString text;
    for (const QChar character : token) {
        if (character.isLetterOrNumber() || character == u'&' || character == u'+' || character == u'/')
            text.append(character);
    }
    return text;
}

// The letters and digits of a name in lower case, "&" read as "and", a leading "the" dropped:
// the form in which two spellings of one name, and a web address, are compared.
QString key(const QString &name)
{
    QString lower = DocumentText::lowerCase(name);
    if (lower.startsWith(QLatin1StringView("the ")))
        lower.remove(0, 4);
    QString letters;
    for (const QChar character : lower) {
        if (character.isLetterOrNumber())
            letters.append(character);
        else if (character == u'&')
            letters.append(QLatin1StringView("and"));
    }
    return letters;
}

bool isCapitalised(QStringView token)
{
    for (const QChar character : token) {
        if (character.isLetter())
            return character.isUpper();
        if (character.isDigit())
            return false;
    }
    return false;
}

bool isJoiner(QStringView token)
{
    return nameJoiners().contains(DocumentText::lowerCase(bare(token)));
}

// Whether the token carries punctuation that ends a name before it ("Road," "No." "office:").
bool endsPhrase(QStringView token)
{
    if (token.isEmpty())
        return true;
    const QChar last = token.back();
    return last == u',' || last == u':' || last == u';' || last == u'.' || last == u'|' || last == u')';
}

namespace {

bool isSeparator(QStringView token)
{
    return token == u"·" || token == u"|" || token == u"–" || token == u"—" || token == u"-" || token == u"•"
        || token == u"/";
}

// A token as the legal forms are compared with it. Made once per token, not once per form
// tried on it: the forms are tried at every word of a document.
struct FormReading
{
    QString plainLower; // its letters, digits and "&+/" without dots, lower-cased
    bool allCapitals = false; // those are printed in capitals
    bool capitalised = false; // its first letter is a capital
    QString dotlessLower; // the token without dots, commas and brackets, lower-cased

    explicit FormReading(const QString &token)
    {
        const QString plain = bare(token).remove(u'.');
        plainLower = plain.toLower();
        allCapitals = plain == plain.toUpper() && plain != plainLower;
        capitalised = isCapitalised(plain);
        QString dotless = token;
        dotless.remove(u'.').remove(u',').remove(u')').remove(u'(');
        dotlessLower = DocumentText::lowerCase(dotless);
    }
};

}

// The legal form that starts at token index, and how many tokens it takes.
qsizetype legalFormAt(const QStringList &tokens, qsizetype index)
{
    static const qsizetype longestForm = std::max_element(legalForms().cbegin(), legalForms().cend(),
        [](const LegalForm &shorter, const LegalForm &longer) { return shorter.tokens.size() < longer.tokens.size(); })
                                             ->tokens.size();
    QVarLengthArray<std::optional<FormReading>, 4> readings(std::clamp(tokens.size() - index, qsizetype(0), longestForm));
    const auto readingAt = [&](qsizetype at) -> const FormReading & {
        std::optional<FormReading> &reading = readings[at];
        if (!reading)
            reading.emplace(tokens[index + at]);
        return *reading;
    };
    for (const LegalForm &form : legalForms()) {
        if (index + form.tokens.size() > tokens.size())
            continue;
        bool matches = true;
        for (qsizetype at = 0; at < form.tokens.size() && matches; ++at) {
            const FormReading &reading = readingAt(at);
            if (form.capitalsOnly) {
                matches = reading.plainLower == form.tokens[at] && reading.allCapitals;
                // "ApS" and "Oy" are printed so.
                if (!matches && (form.tokens[at] == u"aps" || form.tokens[at] == u"oy"))
                    matches = reading.plainLower == form.tokens[at] && reading.capitalised;
            } else {
                // A form printed with its dots ("N.A.", "P.C.") reads the same as without.
                matches = reading.dotlessLower == form.tokens[at];
            }
        }
        // "Co" alone is a form only where it ends the name ("Acme & Co."), not "Co-op".
        if (matches)
            return form.tokens.size();
    }
    return 0;
}

namespace {

// Whether the token is a legal form printed with its stop, which ends the name before it:
// "Acme Promotions Ltd. Arena Hall DAC" holds two names. "Co." may stand inside one.
bool endsAName(const QStringList &tokens, qsizetype index)
{
    const QString &token = tokens[index];
    return token.endsWith(u'.') && DocumentText::lowerCase(bare(token).remove(u'.')) != u"co"
        && legalFormAt(tokens, index) > 0;
}

// A sentence's opening verb and its preposition are not the name's: "Issued for Acme Tools",
// "Prepared by Acme Tools".
void dropOpeningVerb(QStringList &words)
{
    static const QSet<QString> prepositions{"for", "by", "to", "on", "with"};
    if (words.size() >= 3 && DocumentText::lowerCase(bare(words[0])).endsWith(QLatin1StringView("ed"))
        && prepositions.contains(DocumentText::lowerCase(bare(words[1]))))
        words.remove(0, 2);
}

}

// The name words that stand right before token index: capitalised words and the words
// that join them, no more than a name holds, not across punctuation.
QStringList nameBefore(const QStringList &tokens, qsizetype index)
{
    QStringList words;
    for (qsizetype at = index - 1; at >= 0 && words.size() < longestNameWords; --at) {
        QString token = tokens[at];
        // The comma of "Alder Audio Works, Inc." belongs to the form.
        if (at == index - 1 && token.endsWith(u','))
            token.chop(1);
        else if (endsPhrase(token))
            break;
        if (isSeparator(token) || !(isCapitalised(token) || isJoiner(token)))
            break;
        if (at < index - 1 && endsAName(tokens, at))
            break;
        words.prepend(token);
    }
    while (!words.isEmpty() && isJoiner(words.first()) && bare(words.first()).toLower() != u"the")
        words.removeFirst();
    // A sentence's article is not the name's: "A Mutual Benefit Society".
    if (!words.isEmpty() && (words.first() == u"A" || words.first() == u"An"))
        words.removeFirst();
    dropOpeningVerb(words);
    return words;
}

// Runs of name words in a cell: the stretches of capitalised words and their joiners.
QList<QStringList> nameRuns(const QStringList &tokens)
{
    QList<QStringList> runs;
    QStringList run;
    const auto close = [&] {
        while (!run.isEmpty() && isJoiner(run.last()))
            run.removeLast();
        while (!run.isEmpty() && isJoiner(run.first()) && bare(run.first()).toLower() != u"the")
            run.removeFirst();
        dropOpeningVerb(run);
        if (!run.isEmpty())
            runs.append(run);
        run.clear();
    };
    for (qsizetype index = 0; index < tokens.size(); ++index) {
        const QString &token = tokens[index];
        if (isSeparator(token) || !(isCapitalised(token) || (!run.isEmpty() && isJoiner(token)))) {
            close();
            continue;
        }
        QString word = token;
        const bool ends = (endsPhrase(word) && !word.endsWith(u".")) || (!run.isEmpty() && endsAName(tokens, index));
        while (!word.isEmpty() && !word.back().isLetterOrNumber() && word.back() != u'&')
            word.chop(1);
        if (!word.isEmpty())
            run.append(word);
        if (ends || run.size() >= longestNameWords)
            close();
    }
    close();
    return runs;
}

}
