/*
 * Finds a short title for a document from its file name or from the lines at its top, and gives
 * nullopt where no candidate is convincing. plainTitle cleans a file name and meaningfulTitle
 * judges the cleaned result. subject gathers lines that pass heading into blocks, ranks them with
 * blockScore and shortens the best one. idSubject and personName share nameLine, each with its own
 * test for the words. The word lists are constant and in lower case apart from the identity
 * labels, so text is lowered before it is compared with them.
 */
#include "HalvernCore/Documents/DocumentTitles.h"

#include "HalvernCore/Documents/DocumentFiling.h"
#include "HalvernCore/Documents/DocumentText.h"

#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace DocumentUnderstanding {

namespace {

// Characters

char32_t firstCodePoint(QStringView text)
{
    // The text must not be empty, since its first unit is read without a check; callers here test
    // for that or pass a cluster.
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

char32_t lastCodePoint(QStringView text)
{
    const qsizetype last = text.size() - 1;
    if (last > 0 && text[last].isLowSurrogate() && text[last - 1].isHighSurrogate())
        return QChar::surrogateToUcs4(text[last - 1], text[last]);
    return text[last].unicode();
}

using DocumentText::characters;

// A character's properties are those of its first code point.
bool isLetter(QStringView character)
{
    return QChar::isLetter(firstCodePoint(character));
}

bool isNumber(QStringView character)
{
    return QChar::isNumber(firstCodePoint(character));
}

bool isUppercase(QStringView character)
{
    return QChar::isUpper(firstCodePoint(character));
}

// The first character starts with the word's first code point.
bool beginsWithUppercase(QStringView word)
{
    return !word.isEmpty() && isUppercase(word);
}

bool holdsLetterOrNumber(QStringView word)
{
    const auto all = characters(word);
    return std::any_of(all.begin(), all.end(), [](QStringView c) { return isLetter(c) || isNumber(c); });
}

qsizetype letterCount(QStringView text)
{
    const auto all = characters(text);
    return std::count_if(all.begin(), all.end(), isLetter);
}

QStringList words(const QString &text)
{
    // Only the plain space splits, so cells parted by a tab stay one word.
    return text.split(u' ', Qt::SkipEmptyParts);
}

bool containsAny(const QString &text, const QStringList &phrases)
{
    // Phrases are found inside words too, which lets a stem such as "acknowledg" match its longer
    // forms.
    return std::any_of(phrases.begin(), phrases.end(), [&text](const QString &phrase) { return text.contains(phrase); });
}

QRegularExpression pattern(const char *source, QRegularExpression::PatternOptions options = {})
{
    // The Unicode option widens \d, \s and \b beyond ASCII, so a pattern that must take only 0 to
    // 9 has to spell out [0-9], as isWholeNumber does.
    return QRegularExpression(QString::fromLatin1(source), options | QRegularExpression::UseUnicodePropertiesOption);
}

// Fixed lists

const QStringList scannerPrefixes = {"adobe scan", "scan",     "camscanner", "ilovepdf",    "img",
                                     "whatsapp",   "screenshot", "doc",      "pdf",         "file",
                                     "untitled",   "acfr",     "invoice inv", "document"};

// Compared with the whole title, and again after a closing number is dropped: "report" and "report
// 2" are refused, "report on soil" is not.
const QStringList genericTitles = {"invoice", "receipt",  "statement",  "report",  "form",   "bill",
                                   "ticket",  "boarding pass", "boardingpass", "code", "image", "letter",
                                   "resume",  "cv",       "notes",      "draft",   "new",    "copy",
                                   "final",   "merged",   "compressed", "download", "government of india",
                                   "gst invoice", "tax invoice", "hall ticket", "admit card"};

// Compared with the first run of letters in a line, so "Re: Lease" is refused while "Reading List"
// does not match "re".
const QStringList openers = {"dear", "hi",  "hello", "name", "to",   "from", "date", "subject",
                             "re",   "ref", "attn",  "page", "mr",   "mrs",  "ms",   "dob"};

const QStringList noisePhrases = {"journal",        "volume",       "issue",       "issn",
                                  "isbn",           "http",         "www",         "doi",
                                  "article id",     "impact factor", "available online", "pp.",
                                  QStringLiteral("\u00A9"), "copyright", "all rights", "powered by",
                                  "tap to",         "page ",        "background of the study", "submitted",
                                  "table of contents", "acknowledg", "declaration", "collected at",
                                  "processed at",   "reported at",  "chapter "};

// A lower-case word from this list still counts as title-like in heading, and one in a block of
// more than three words earns a bonus in blockScore.
const QStringList smallWords = {"of", "the", "on", "in", "for", "and", "to", "with", "a", "an", "at", "from"};

const QStringList addressWords = {"floor",   "shop no",  "block no", "flat no",
                                  "plot no", "house no", "p.o.",     "pin code"};

const QStringList codeMarkers = {"print(", "def ", "{", "}", ";", "=", "#include", "select ", "show tables", "import "};

const QStringList subjectPrefixes = {"college",   "university", "school",      "institute",    "bank",
                                     "ltd",       "limited",    "inc",         "government",   "ministry",
                                     "hospital",  "clinic",     "insurance",   "department",   "board",
                                     "council",   "academy",    "agreement",   "certificate",  "report",
                                     "study",     "policy",     "application", "registration", "form",
                                     "statement"};

const QStringList separators = {QStringLiteral("\u2013"), "-", QStringLiteral("\u2014"), ":"};

const QStringList trailingStopWords = {"for", "of", "and", "the", "to", "in", "on",
                                       "with", "by", "a", "an", "-", QStringLiteral("\u2013")};

struct IdentityMarker
{
    QString marker;
    QString label;
};

// Table order decides when a document holds several markers, whichever line each stands on. A new
// label belongs in idTypeLabels too, since identityStopWords takes the words of the labels from
// there.
const QList<IdentityMarker> identityTable = {
    {"aadhaar", "Aadhaar"},
    {"aadhar", "Aadhaar"},
    {"unique identification authority", "Aadhaar"},
    {"permanent account number", "PAN card"},
    {"income tax department", "PAN card"},
    {"passport", "Passport"},
    {"driving licence", "Driving licence"},
    {"driving license", "Driving licence"},
    {"driver license", "Driver license"},
    {"election commission", "Voter ID"},
    {"social security", "Social Security card"},
    {"residence permit", "Residence permit"},
    {"national identity", "National ID"},
};

// Words no holder's name is made of: what the cards print around it, their issuers' headings
// ("Income Tax Department", "Government of India") and the cards' own titles ("Permanent
// Account Number"), to which the words of every identity label are added.
const QStringList identityStopWords = [] {
    QStringList words = {"government", "india",      "aadhaar",   "aadhar",     "male",      "female",
                         "address",    "income",     "department", "republic",  "passport",  "licence",
                         "license",    "card",       "digilocker", "authority", "commission", "of",
                         "the",        "unique",     "identification", "permanent", "account", "number",
                         "tax",        "driving"};
    for (const QString &label : idTypeLabels()) {
        for (const QString &word : label.toLower().split(u' ', Qt::SkipEmptyParts)) {
            if (!words.contains(word))
                words.append(word);
        }
    }
    return words;
}();

const QStringList nameStartPairs = {"st", "sh", "ch", "th", "ph", "tr", "br", "kr", "pr", "gr", "dr", "bh",
                                    "kh", "gh", "dh", "sr", "sw", "sm", "sn", "sp", "sk", "sl", "bl", "cl",
                                    "fl", "gl", "pl", "fr", "cr", "wh", "jh", "sc", "wr", "kn", "ty"};

const QStringList resumeWords = {"resume",  "curriculum", "vitae",     "cv",         "profile",
                                 "contact", "summary",    "education", "experience", "skills"};

const QString vowels = QStringLiteral("aeiouy");

// Scanners and apps name files with a counter; such a name says nothing.
bool isWholeNumber(const QString &word)
{
    static const QRegularExpression digits = pattern("^[+-]?[0-9]+$");
    // A run of digits too long for 64 bits, such as 20 nines, fails the conversion and is not a
    // whole number here.
    bool fits = false;
    word.toLongLong(&fits);
    return fits && digits.match(word).hasMatch();
}

// Headings

std::optional<QStringList> heading(const QString &line)
{
    static const QRegularExpression sectionNumber = pattern("^\\d+(\\.\\d+)*\\s");
    static const QRegularExpression caption = pattern("^(table|figure|fig)\\.?\\s*\\d");
    static const QRegularExpression pinCode = pattern("\\b\\d{6}\\b");

    // Every test only rejects, so the cheap ones come first: most lines of running text
    // end at the first.
    if (line.endsWith(u'.') || line.endsWith(u','))
        return std::nullopt;
    // trimEdges keeps an opening round or square bracket, so the next test can still see it.
    const QString t = trimEdges(line);
    if (t.contains(u'@') || t.startsWith(u'(') || t.startsWith(u'[') || t.count(u',') >= 2)
        return std::nullopt;
    const QStringList lineWords = words(t);
    if (lineWords.size() < 2 || lineWords.size() > 16)
        return std::nullopt;
    const auto all = characters(t);
    const qsizetype length = all.size();
    if (length >= 111)
        return std::nullopt;
    const qsizetype letters = std::count_if(all.begin(), all.end(), isLetter);
    // Spaces count in the length: "Annual Report 2024" has 12 letters in 18 characters, about
    // 0.67, and passes; "Invoice 20240117" has 7 in 16 and fails.
    if (double(letters) / double(std::max<qsizetype>(length, 1)) <= 0.6)
        return std::nullopt;
    const qsizetype titleLike = std::count_if(lineWords.begin(), lineWords.end(), [](const QString &word) {
        return beginsWithUppercase(word) || smallWords.contains(DocumentText::lowerCase(word));
    });
    // At least two thirds must be title-like. "Please pay the balance" has 2 of 4, so 6 is below 8
    // and the line is refused.
    if (3 * titleLike < 2 * lineWords.size())
        return std::nullopt;

    QString firstLetters;
    for (const QStringView character : all) {
        if (isLetter(character))
            firstLetters += character;
        else if (!firstLetters.isEmpty())
            break;
    }
    if (openers.contains(DocumentText::lowerCase(firstLetters)))
        return std::nullopt;
    const QString lower = DocumentText::lowerCase(t);
    if (containsAny(lower, noisePhrases) || containsAny(lower, addressWords) || containsAny(lower, codeMarkers))
        return std::nullopt;
    if (sectionNumber.match(t).hasMatch() || caption.match(lower).hasMatch() || pinCode.match(t).hasMatch())
        return std::nullopt;
    // "Sub Total Incl. Tax 12.40": a line that prints a sum is a row of the document's
    // figures, not its heading.
    static const QRegularExpression sum = pattern("\\d[.,]\\d{2}(?!\\d)");
    // The sum pattern needs exactly two digits after the mark: "12.40" and "1,250.00" match,
    // "1,250" does not.
    if (DocumentText::isColumnHeadings(lineWords) || sum.match(t).hasMatch())
        return std::nullopt;
    return lineWords;
}

// Every letter is a capital (true when there is no letter at all).
bool isCaps(const QStringList &blockWords)
{
    for (const QString &word : blockWords) {
        for (const QStringView character : characters(word)) {
            if (isLetter(character) && !isUppercase(character))
                return false;
        }
    }
    return true;
}

double blockScore(const QStringList &block, qsizetype start)
{
    double score = 0.5 * double(std::min<qsizetype>(block.size(), 12)) - 0.12 * double(start);
    const bool hasSmallWord = std::any_of(block.begin(), block.end(),
                                          [](const QString &word) { return smallWords.contains(word.toLower()); });
    if (block.size() > 3 && hasSmallWord)
        score += 2.5;
    const bool hasPrefix = std::any_of(block.begin(), block.end(), [](const QString &word) {
        const QString lower = word.toLower();
        return std::any_of(subjectPrefixes.begin(), subjectPrefixes.end(),
                           [&lower](const QString &prefix) { return lower.startsWith(prefix); });
    });
    if (hasPrefix)
        score += 2.0;
    else if (block.size() < 4 && !hasSmallWord)
        score -= 1.5;
    return score;
}

// Holder names

// A line of 2 to 4 capitalised words of letters (and full stops) that passes the test.
std::optional<QStringList> nameLine(const QString &line, const std::function<bool(const QString &lower)> &wordFits)
{
    const QString t = trimEdges(line);
    const QStringList lineWords = words(t);
    if (lineWords.size() < 2 || lineWords.size() > 4)
        return std::nullopt;
    for (const QStringView character : characters(t)) {
        if (!isLetter(character) && character != u" " && character != u".")
            return std::nullopt;
    }
    for (const QString &word : lineWords) {
        // "J." has two characters and passes the length test, a bare "J" does not. wordFits gets
        // the word in lower case, full stop included.
        if (DocumentText::characterCount(word) < 2 || !beginsWithUppercase(word) || !wordFits(word.toLower()))
            return std::nullopt;
    }
    return lineWords;
}

QString capitalizedWords(const QStringList &lineWords)
{
    QStringList result;
    for (const QString &word : lineWords)
        result.append(DocumentText::capitalized(word));
    return result.join(u' ');
}

// Wants three characters, a vowel somewhere, and either a vowel among the first two characters or
// a start from nameStartPairs. "bhatt" passes by "bh"; "xqzar" has a vowel but neither start, so
// it fails. An initial such as "j." is too short, so idSubject refuses a line with one, while
// personName does not use this test.
bool looksLikeNameWord(const QString &lower)
{
    const auto all = characters(lower);
    if (all.size() < 3)
        return false;
    const auto isVowel = [](QStringView character) { return vowels.contains(character); };
    if (!std::any_of(all.begin(), all.end(), isVowel))
        return false;
    return isVowel(all[0]) || isVowel(all[1]) || nameStartPairs.contains(all[0].toString() + all[1].toString());
}

}

// For "Lease-Agreement (2).pdf" the extension goes first, because the copy number is matched only
// at the end; then "(2)" goes and the hyphen becomes a space, giving "Lease Agreement". Results
// under three characters and bare camera names give nullopt.
std::optional<QString> plainTitle(const QString &fileName)
{
    static const QRegularExpression copyNumber = pattern("\\s*\\(\\d+\\)$");
    // Applied after "_" has become a space, so "IMG_2031.jpg" is caught as "IMG 2031". One run of
    // digits is allowed, so "IMG 20240101 120000" passes here and is stopped by the prefix test in
    // meaningfulTitle. The word is optional, which also catches names of digits alone.
    static const QRegularExpression cameraName =
        pattern("^(img|dsc|pxl|scan|document|download|file|untitled|image|photo|vid|rec)?\\s*\\d*$",
                QRegularExpression::CaseInsensitiveOption);

    QString title = fileName;
    const qsizetype dot = title.lastIndexOf(u'.');
    // A dot at position 0 starts the name rather than an extension, so it stays.
    if (dot > 0)
        title.truncate(dot);
    title.remove(copyNumber);
    title.replace(u'_', u' ').replace(u'-', u' ');
    title = DocumentText::trimWhitespace(title);
    if (DocumentText::characterCount(title) < 3 || cameraName.match(title).hasMatch())
        return std::nullopt;
    return title;
}

std::optional<QString> meaningfulTitle(const QString &fileName)
{
    const std::optional<QString> title = plainTitle(fileName);
    if (!title)
        return std::nullopt;
    const QString lower = title->toLower();
    // Only the start is compared, so "scanned lease" is refused along with "scan 12".
    if (std::any_of(scannerPrefixes.begin(), scannerPrefixes.end(),
                    [&lower](const QString &prefix) { return lower.startsWith(prefix); }))
        return std::nullopt;
    if (genericTitles.contains(lower))
        return std::nullopt;

    // "invoice 12" splits into "invoice" and a whole number, and what is left is in genericTitles.
    const QStringList titleWords = words(lower);
    if (!titleWords.isEmpty() && isWholeNumber(titleWords.last())
        && genericTitles.contains(titleWords.first(titleWords.size() - 1).join(u' ')))
        return std::nullopt;
    if (std::any_of(titleWords.begin(), titleWords.end(),
                    [](const QString &word) { return DocumentText::characterCount(word) >= 23; }))
        return std::nullopt;

    qsizetype letters = 0;
    qsizetype numbers = 0;
    for (const QStringView character : characters(*title)) {
        if (isLetter(character))
            ++letters;
        else if (isNumber(character))
            ++numbers;
    }
    // Spaces and signs stay out of the share. "Lease 2024" has 5 letters and 4 digits, 50 against
    // 54, and is refused; "Lease Flat 2024" has 9 and 4, 90 against 78, and is kept.
    if (letters > 3 && letters * 10 >= (letters + numbers) * 6)
        return title;
    return std::nullopt;
}

// Strips punctuation from both ends but keeps an opening round or square bracket in front and the
// closing marks listed below behind: "- Lease (copy)." becomes "Lease (copy)". Each side stops at
// the first character that is not punctuation, a space included, so "- * Lease" keeps its star.
QString trimEdges(const QString &text)
{
    static const QList<char32_t> closingMarks = {u')', u']', u'}', u'"', u'\'', 0x2019};

    QString trimmed = DocumentText::trimWhitespace(text);
    while (!trimmed.isEmpty()) {
        const char32_t first = firstCodePoint(trimmed);
        if (!QChar::isPunct(first) || first == u'(' || first == u'[')
            break;
        trimmed.remove(0, characters(trimmed).first().size());
    }
    while (!trimmed.isEmpty()) {
        const char32_t last = lastCodePoint(trimmed);
        if (!QChar::isPunct(last) || closingMarks.contains(last))
            break;
        trimmed.chop(characters(trimmed).last().size());
    }
    // Removing a leading dash uncovers the space after it, so the ends are trimmed again.
    return DocumentText::trimWhitespace(trimmed);
}

// Scans the first 25 lines, joins headings in capitals, keeps the block with the best score and
// shortens it. A choice left with fewer than two words gives nullopt.
std::optional<QString> subject(const QStringList &lines, const QString &fileName)
{
    Q_UNUSED(fileName);
    const qsizetype considered = std::min<qsizetype>(lines.size(), 25);

    std::optional<QStringList> best;
    double bestScore = 0;
    qsizetype index = 0;
    while (index < considered) {
        const std::optional<QStringList> first = heading(lines[index]);
        if (!first) {
            ++index;
            continue;
        }
        QStringList block = *first;
        const qsizetype start = index;
        qsizetype next = index + 1;
        // A heading set in capitals often runs over several lines.
        if (isCaps(block)) {
            // At most four lines and 22 words go into one block, and each added line must pass
            // heading by itself.
            while (next < start + 4 && next < considered) {
                const std::optional<QStringList> more = heading(lines[next]);
                if (!more || !isCaps(*more) || block.size() + more->size() > 22)
                    break;
                block += *more;
                ++next;
            }
        }
        const qsizetype realWords = std::count_if(block.begin(), block.end(),
                                                  [](const QString &word) { return letterCount(word) >= 3; });
        // Two words of three letters or more are needed, so "A4 B5 PLAN" is no candidate.
        if (realWords >= 2) {
            const double score = blockScore(block, start);
            // The first block is taken even with a score below zero; after that a tie keeps the
            // earlier one.
            if (!best || score > bestScore) {
                best = block;
                bestScore = score;
            }
        }
        // Lines already joined into the block are skipped, so its tail does not compete as a
        // heading of its own.
        index = next;
    }
    if (!best)
        return std::nullopt;

    QStringList chosen = *best;
    const auto separator = std::find_if(chosen.begin(), chosen.end(),
                                        [](const QString &word) { return separators.contains(word); });
    // "Annual Report 2024 - Final Version" becomes "Annual Report 2024". With fewer than three
    // words before the first separator nothing is cut, even if a second one follows.
    if (separator != chosen.end() && separator - chosen.begin() >= 3)
        chosen.erase(separator, chosen.end());
    if (chosen.size() > 12)
        chosen.resize(12);
    // Runs after the cuts, since either can leave a word such as "of" or a lone sign at the end.
    while (!chosen.isEmpty()
           && (trailingStopWords.contains(chosen.last().toLower()) || !holdsLetterOrNumber(chosen.last())))
        chosen.removeLast();
    if (chosen.size() < 2)
        return std::nullopt;
    // The cuts can part a pair of brackets, so the joined words go through balanceBrackets last.
    return DocumentFiling::balanceBrackets(chosen.join(u' '));
}

// Looks for a marker in the first 8 lines and a holder's name in the first 15, and joins label and
// name, as in "Passport Maria Santos". Without both the result is nullopt; a label alone is not
// returned.
std::optional<QString> idSubject(const QStringList &lines)
{
    // Takes both "14/08/1990" and "1990-08-14"; a day or month of one digit does not match.
    static const QRegularExpression birthDate = pattern("\\d{2,4}[-/.]\\d{2}[-/.]\\d{2,4}");

    QStringList head;
    for (const QString &line : lines.first(std::min<qsizetype>(lines.size(), 8)))
        head.append(line.toLower());
    const auto row = std::find_if(identityTable.begin(), identityTable.end(), [&head](const IdentityMarker &entry) {
        return std::any_of(head.begin(), head.end(), [&entry](const QString &line) { return line.contains(entry.marker); });
    });
    if (row == identityTable.end())
        return std::nullopt;
    const QString &label = row->label;
    // These cards print the holder's name just above the date of birth.
    const bool needsBirthDateBelow = label == u"Aadhaar" || label == u"PAN card";

    const qsizetype considered = std::min<qsizetype>(lines.size(), 15);
    for (qsizetype index = 0; index < considered; ++index) {
        const std::optional<QStringList> holder = nameLine(lines[index], [](const QString &lower) {
            return !identityStopWords.contains(lower) && looksLikeNameWord(lower);
        });
        if (!holder)
            continue;
        if (needsBirthDateBelow) {
            const qsizetype from = index + 1;
            // Up to three lines below the name are joined and searched. For a name on the last
            // considered line the range is empty, so the line is passed over and the search goes
            // on.
            const qsizetype to = std::min(index + 4, considered);
            const QString below = from < to ? lines.mid(from, to - from).join(u' ').toLower() : QString();
            if (!birthDate.match(below).hasMatch() && !below.contains(u"dob") && !below.contains(u"birth"))
                continue;
        }
        return label + u' ' + capitalizedWords(*holder);
    }
    return std::nullopt;
}

// Takes the first of the top five lines that has the shape of a name, passing over those such as
// "Curriculum Vitae" with a word in resumeWords. The stricter word test of idSubject is not
// applied, so short words and initials with a full stop are accepted.
std::optional<QString> personName(const QStringList &lines)
{
    for (const QString &line : lines.first(std::min<qsizetype>(lines.size(), 5))) {
        const std::optional<QStringList> name =
            nameLine(line, [](const QString &lower) { return !resumeWords.contains(lower); });
        if (name)
            return capitalizedWords(*name);
    }
    return std::nullopt;
}

// The list lives inside the function because identityStopWords calls it while the namespace's
// constants are still being built. It is constructed on that first call, whereas a namespace
// constant defined down here would not exist yet.
const QStringList &idTypeLabels()
{
    static const QStringList labels = {"Aadhaar",  "PAN card",     "Passport",         "Driving licence", "Driver license",
                                       "Voter ID", "Social Security card", "Residence permit", "National ID"};
    return labels;
}

}
