#include "HalvernCore/Documents/Sender/SenderNames.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Documents/Sender/DocumentSender.h"
#include "HalvernCore/Documents/Sender/OrganisationNames.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>

namespace DocumentUnderstanding::SenderReading {

namespace {

// Tried once each, in this order, against the name as shortened so far.
constexpr std::array companyEndings{" pvt. ltd.", " pvt ltd", " private limited", " limited", " ltd.",
    " ltd", " inc.", " inc", " llc", " gmbh", " plc", " co."};

// Headings a document opens with, in the languages read, which name no sender.
constexpr std::array headings{"invoice", "tax invoice", "receipt", "cash receipt", "cash sale", "cash bill",
    "official receipt", "simplified tax invoice", "facture", "facture d'acompte", "avoir", "reçu", "devis",
    "rechnung", "quittung", "gutschrift", "factuur", "bon", "factura", "recibo", "fattura", "ricevuta", "fatura",
    "nota fiscal", "bill", "statement", "order", "credit note", "quote", "estimate"};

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

}

using DocumentText::codePointAt;

namespace {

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

bool holdsAny(const QString &lowerLine, const QStringList &words)
{
    return std::any_of(words.begin(), words.end(), [&lowerLine](const QString &word) { return lowerLine.contains(word); });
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

// A name recognition made of noise: most of its words one or two letters ("TR QX MWOLe"),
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
    // one word ("BrKwEl"), or in a name of fragments ("TR QXmwoL"), it was read, not printed.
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
    // A currency sign in a word of small letters is noise ("Grev€n"); in capitals it is a
    // misread letter ("K.T.¥."), which readScannedName has put right.
    return std::any_of(words.begin(), words.end(), [](const QString &word) {
        const bool capitals = word == word.toUpper();
        return std::any_of(word.begin(), word.end(), [capitals](QChar c) {
            return (c.category() == QChar::Symbol_Currency && !capitals) || c == u'{' || c == u'}' || c == u'|'
                || c == u'~' || c == u'!' || c == u'*';
        });
    });
}

// Letters a scan reads as currency signs inside a word of capitals ("K.T.¥. MART", "FLORI$T").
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

// A part of the organisation named by what it does or where it stands ("Private Patients
// Unit", "Carrick Street Branch"), which speaks for the organisation named elsewhere.
bool namesAPartOfIt(const QString &name)
{
    // "Department of …" or "Office of the …" is as often a government's issuer as a hospital's ward.
    static const QSet<QString> partWords{"branch", "unit", "division", "directorate", "section"};
    const QStringList words = DocumentText::lowerCase(name).split(u' ', Qt::SkipEmptyParts);
    return words.size() >= 2 && partWords.contains(words.last());
}

// A department or a desk, not the organisation: "Customer Services", "Billing Team".
bool namesADepartment(const QString &name)
{
    static const QSet<QString> departmentWords{"customer", "customers", "client", "clients", "service",
        "services", "support", "team", "help", "helpdesk", "desk", "care", "billing", "accounts", "account",
        "orders", "order", "notifications", "enquiries", "inquiries", "sales", "bookings", "reservations",
        "department", "office", "centre", "center", "no-reply", "noreply", "member", "members", "relations"};
    if (namesAPartOfIt(name))
        return true;
    const QStringList words = DocumentText::lowerCase(name).split(u' ', Qt::SkipEmptyParts);
    return !words.isEmpty() && std::all_of(words.begin(), words.end(), [](const QString &word) {
        return departmentWords.contains(word) || word == u"&" || word == u"and";
    });
}

bool isPlaceLine(const QString &line)
{
    static const QRegularExpression street(
        QStringLiteral(R"(^(?:[^,\d]{2,30},\s*)?(?:(?:level|suite|unit|shop|floor|flat|apt\.?|#)\s*[\w/-]+,?\s+(?:\d+[a-z]?,?\s+)?)"
                       R"(|\d+[a-z]?(?:[-/]\d+)?,?\s+)(?:[\w'.-]+\s+){0,3})"
                       R"((?:street|st|road|rd|avenue|ave|lane|ln|drive|dr|crescent|cres|court|ct|close|way|terrace|)"
                       R"(tce|place|pl|boulevard|blvd|highway|hwy|parade|pde|square|sq|row|grove|mews|quay|wharf|)"
                       R"(walk|circle|cir|marg|nagar|esplanade)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression box(QStringLiteral(R"(^(?:p\.?\s?o\.?\s?box|private bag|locked bag|gpo box)\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // A town, maybe its state or province, then a postcode of the countries read: digits
    // (with a ZIP's four more), a British one, a Canadian one, an Irish one.
    static const QRegularExpression town(
        QStringLiteral(R"(^(?:\p{Lu}[\w'.-]*\s?){1,3},?\s+(?:[A-Z]{2,3}\.?\s+)?)"
                       R"((?:\d{4,6}(?:-\d{4})?|[A-Z]{1,2}\d[A-Z\d]?\s*\d[A-Za-z]{2}|[A-Z]\d[A-Z]\s?\d[A-Z]\d|[A-Z]\d{2}\s?[A-Z\d]{4})$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    // A region named by its side of the country ("WESTERN CAPE", "East Sussex").
    static const QSet<QString> sides{"north", "south", "east", "west", "northern", "southern", "eastern",
        "western", "central", "greater", "upper", "lower"};
    const QString trimmed = DocumentText::trimWhitespace(line);
    if (street.match(trimmed).hasMatch() || box.match(trimmed).hasMatch())
        return true;
    // "Invoice 2026", "Order 4411": a heading with its number is no town.
    if (town.match(trimmed).hasMatch() && !isHeading(trimmed.section(u' ', 0, 0))
        && !namesTheDocument(trimmed.section(u' ', 0, 0)))
        return true;
    const QStringList words = DocumentText::lowerCase(trimmed).split(u' ', Qt::SkipEmptyParts);
    return words.size() == 2 && sides.contains(words.first()) && !organisationWords().contains(words.last())
        && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isLetter() || c == u' '; });
}

bool namesAStreet(const QString &name)
{
    static const QSet<QString> streetWords{"street", "st", "road", "rd", "avenue", "ave", "lane", "ln", "drive",
        "crescent", "cres", "court", "close", "way", "terrace", "tce", "boulevard", "blvd", "highway", "hwy",
        "parade", "marg", "esplanade"};
    QString last = DocumentText::lowerCase(name.section(u' ', -1, -1, QString::SectionSkipEmpty));
    while (!last.isEmpty() && !last.back().isLetter())
        last.chop(1);
    return name.contains(u' ') && streetWords.contains(last);
}

bool holdsContactDetails(const QString &line)
{
    static const QRegularExpression contact(
        QStringLiteral(R"(@|\bwww\.|https?://|\+?\(?\d[\d ()-]{7,}\d|\b(?:abn|acn|gst|hst|vat|uen|cin|ein|gstin|)"
                       R"(tel|phone|ph|fax|company no|reg(?:istration)?\.? no)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return contact.match(line).hasMatch();
}

bool holdsWholeBlock(const QString &line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return false;
    static const QRegularExpression whole(QStringLiteral(R"(\S.*,\s*\d|••••|\*{4}|xxxx)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return whole.match(QStringView(line).sliced(colon + 1)).hasMatch();
}

bool isFieldLabel(const QString &cell)
{
    static const QSet<QString> fieldWords{"id", "no", "number", "ref", "reference", "code", "date"};
    QString last = DocumentText::lowerCase(cell.section(u' ', -1, -1, QString::SectionSkipEmpty));
    while (!last.isEmpty() && !last.back().isLetter())
        last.chop(1);
    return cell.contains(u' ') && fieldWords.contains(last);
}

}

namespace DocumentUnderstanding {

using namespace SenderReading;
using DocumentText::codePointAt;

bool namesTheDocument(const QString &name)
{
    static const QSet<QString> documentWords{"statement", "invoice", "receipt", "bill", "payslip", "notice",
        "certificate", "confirmation", "agreement", "contract", "policy", "schedule", "report", "summary", "proof",
        "letter", "declarations", "advice", "itinerary", "ticket", "pass", "form", "quote", "estimate", "order",
        "guide", "manual", "minutes", "card", "overview", "dashboard"};
    const QString last = DocumentText::lowerCase(name.section(u' ', -1));
    // "Certificate of Insurance", "Confirmation of Coverage": the document word comes first.
    const QString first = DocumentText::lowerCase(name.section(u' ', 0, 0));
    const bool ofForm = DocumentText::lowerCase(name.section(u' ', 1, 1)) == u"of";
    return documentWords.contains(last) || (ofForm && documentWords.contains(first));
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
