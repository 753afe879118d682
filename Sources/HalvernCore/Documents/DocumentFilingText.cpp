/*
 * Turns raw text, amounts and dates into the pieces of file and folder names. One group of
 * functions cleans wording: letter case, forbidden characters, company suffixes and stray space.
 * Another formats money and days, and the last splits off extensions and shortens stems to a byte
 * budget. Lengths are measured in two ways that must not be mixed: user-perceived characters for
 * wording, and UTF-8 bytes for the limit on a whole name.
 */
#include "HalvernCore/Documents/DocumentFiling.h"

#include "HalvernCore/Documents/DocumentText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace DocumentFiling {

namespace {

// Joins a surrogate pair, so that letters outside the basic plane are classified correctly. Empty
// text gives 0, which is not a letter.
char32_t firstCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// A user-perceived character counts as a letter, or a capital, by its base code point.
bool isLetter(QStringView character)
{
    return QChar::isLetter(firstCodePoint(character));
}

bool isCapitalLetter(QStringView character)
{
    const char32_t codePoint = firstCodePoint(character);
    return QChar::isLetter(codePoint) && QChar::isUpper(codePoint);
}

qsizetype letterCount(QStringView text)
{
    const QList<QStringView> characters = DocumentText::characters(text);
    return std::count_if(characters.cbegin(), characters.cend(), isLetter);
}

// White space as names trim it: spaces, tabs and the other space separators, never a line
// break.
bool isTrimmedSpace(QChar character)
{
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

// Strips both ends only; inner space stays. Text made up wholly of trimmed characters comes back
// empty, as start then meets end.
QString trimmed(const QString &text, QStringView alsoTrimmed = {})
{
    const auto trims = [&](QChar character) { return isTrimmedSpace(character) || alsoTrimmed.contains(character); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && trims(text[start]))
        ++start;
    while (end > start && trims(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

// Matches two or more in a row, so a single white space character is left as it is.
const QRegularExpression &whiteSpaceRun()
{
    static const QRegularExpression expression(QStringLiteral("\\s{2,}"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Expects lower case, and knows only the five plain vowels: "y" and accented letters do not count.
bool hasVowel(const QString &lowerCased)
{
    return std::any_of(lowerCased.cbegin(), lowerCased.cend(),
                       [](QChar character) { return QStringView(u"aeiou").contains(character); });
}

// Decides one word of a text in capitals. Small words go to lower case except in first place;
// words of more than four letters and the listed short ones are capitalized. What remains is
// short: under four characters or without a vowel it is taken for an acronym and kept, otherwise
// capitalized.
QString tidyWord(const QString &word, qsizetype position)
{
    static const QStringList smallWords{"a",  "an", "and", "of", "on",   "in",   "the",
                                        "to", "for", "at", "by", "with", "from", "or"};
    static const QStringList shortCommonWords{"tax",  "fee",  "pay",  "due",  "new",  "age",  "bill",
                                              "card", "form", "bank", "city", "road", "date", "name",
                                              "copy", "note", "list", "plan", "report"};
    const QString lowerCased = word.toLower();
    if (position > 0 && smallWords.contains(lowerCased))
        return lowerCased;
    if (letterCount(word) > 4 || shortCommonWords.contains(lowerCased))
        return DocumentText::capitalized(word);
    // Acronyms: IBM, HSBC, UK.
    if (DocumentText::characterCount(word) < 4 || !hasVowel(lowerCased))
        return word;
    return DocumentText::capitalized(word);
}

}

QString tidyCase(const QString &text)
{
    const QList<QStringView> characters = DocumentText::characters(text);
    const qsizetype letters = std::count_if(characters.cbegin(), characters.cend(), isLetter);
    // With fewer than five letters, text in capitals may well be an acronym, so it is left alone.
    if (letters < 5)
        return text;
    const qsizetype capitals = std::count_if(characters.cbegin(), characters.cend(), isCapitalLetter);
    // Whole-number form of "under 80% capitals": of 10 letters, 7 capitals give 70 < 80 and the
    // text stays, while 8 let the rewriting go on.
    if (capitals * 10 < letters * 8)
        return text;

    // Splitting on single spaces keeps the empty parts, so runs of spaces survive the join
    // unchanged.
    QStringList words = text.split(u' ');
    for (qsizetype position = 0; position < words.size(); ++position)
        words[position] = tidyWord(words[position], position);
    return words.join(u' ');
}

// Slashes and colons become hyphens, the other forbidden characters spaces: "Bill: 3/4?" ends as
// "Bill- 3-4". Text made up only of spaces, dots and characters that turn into spaces comes back
// empty.
QString sanitize(const QString &text)
{
    static const struct {
        char16_t character;
        char16_t replacement;
    } replacements[] = {
        {u'/', u'-'}, {u':', u'-'}, {u'\\', u' '}, {u'*', u' '},  {u'?', u' '},  {u'"', u' '},
        {u'<', u' '}, {u'>', u' '}, {u'|', u' '},  {u'\n', u' '}, {u'\r', u' '}, {u'\t', u' '},
    };
    QString name = balanceBrackets(text);
    for (const auto &replacement : replacements)
        name.replace(QChar(replacement.character), QChar(replacement.replacement));
    // No other control character or line break belongs in a file name either.
    for (QChar &character : name) {
        const QChar::Category category = character.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            character = u' ';
    }
    // Has to follow the replacements, which can leave several spaces side by side, as for "\r\n".
    name.replace(whiteSpaceRun(), QStringLiteral(" "));
    // Dots go from both ends too, so the name neither starts as a hidden file nor ends in a dot.
    name = trimmed(name, u".");
    // Counts characters, not bytes; the byte limit is the business of fittingStem and stemWithin.
    return DocumentText::firstCharacters(name, 150);
}

// Removes legal forms wherever they stand as whole words after a space or comma: "Acme Pvt. Ltd."
// gives "Acme", and "Smith Ltd London" gives "Smith London". The look-ahead leaves the space after
// a match in place, so that the next suffix can match as well.
QString plainCompany(const QString &text)
{
    static const QRegularExpression legalSuffix(
        QStringLiteral("[\\s,]+(inc|inc\\.|ltd|ltd\\.|limited|llp|llc|pvt|pvt\\.|private|plc|gmbh|co\\.|corp|corp\\.|"
                       "corporation)\\.?(?=\\s|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString company = text;
    company.remove(legalSuffix);
    company.replace(whiteSpaceRun(), QStringLiteral(" "));
    company = trimmed(company, u",.");
    // A remainder of under two characters says too little, so "X Ltd" is returned whole.
    return DocumentText::characterCount(company) >= 2 ? company : text;
}

// Compares beginnings, ignoring case: "Scan 12" counts, "My scan" does not.
bool weakIDName(const QString &title)
{
    static const QStringList wordings{"government", "election commission", "form",     "scan",
                                      "card",       "id card",             "identity", "unique identification"};
    const QString lowerCased = title.toLower();
    return std::any_of(wordings.cbegin(), wordings.cend(),
                       [&](const QString &wording) { return lowerCased.startsWith(wording); });
}

const QHash<QString, QString> &symbols()
{
    static const QHash<QString, QString> table{
        {"USD", "$"}, {"EUR", "€"}, {"GBP", "£"},  {"INR", "₹"},
        {"JPY", "¥"}, {"AUD", "A$"}, {"CAD", "C$"}, {"SGD", "S$"},
    };
    return table;
}

QString moneyString(const Decimal &amount, const std::optional<QString> &currency)
{
    // Yen and won are written without decimals; other amounts, and those with no currency, get
    // two.
    const bool wholeUnits = currency == QLatin1StringView("JPY") || currency == QLatin1StringView("KRW");
    QString number = amount.toString(wholeUnits ? 0 : 2, Decimal::Rounding::halfToEven);
    const qsizetype digitsStart = number.startsWith(u'-') ? 1 : 0;
    const qsizetype point = number.indexOf(u'.');
    // Walks left from the decimal point, or from the end if there is none: "1234567.89" becomes
    // "1234,567.89", then "1,234,567.89". Stopping at digitsStart keeps a comma from following the
    // minus sign in "-123,456.00".
    for (qsizetype position = (point < 0 ? number.size() : point) - 3; position > digitsStart; position -= 3)
        number.insert(position, u',');

    if (!currency)
        return number;
    if (const auto symbol = symbols().constFind(*currency); symbol != symbols().cend())
        return *symbol + number;
    // A code without a symbol in the table is written out, as in "KRW 1,500".
    return *currency + u' ' + number;
}

// The day is taken in local time, so a moment near midnight may fall on another day, or year, than
// it does in UTC. An invalid date gives an empty string, which the folder rules test for.
QString dateString(const QDateTime &date)
{
    return date.isValid() ? date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString pathExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A leading dot marks a hidden file and a final dot has nothing after it, so ".profile" and
    // "name." have no extension. Only the last part counts: "a.tar.gz" gives "gz".
    if (dot <= 0 || dot == fileName.size() - 1)
        return QString();
    return fileName.sliced(dot + 1);
}

QString deletingPathExtension(const QString &fileName)
{
    const QString extension = pathExtension(fileName);
    return extension.isEmpty() ? fileName : fileName.first(fileName.size() - extension.size() - 1);
}

// Leaves room for the extension with its dot and for a copy number of up to two digits: "pdf"
// takes 4 bytes and the number 3, so the stem gets the limit less 7.
QString fittingStem(const QString &stem, const QString &extension)
{
    constexpr qsizetype copyNumberBytes = 3; // " 99"
    const qsizetype extensionBytes = extension.isEmpty() ? 0 : 1 + extension.toUtf8().size();
    return stemWithin(stem, nameByteLimit - copyNumberBytes - extensionBytes);
}

QString stemWithin(const QString &stem, qsizetype budget)
{
    if (stem.toUtf8().size() <= budget)
        return stem;
    qsizetype bytes = 0;
    qsizetype length = 0;
    // Adds whole characters until one no longer fits, so no accent or surrogate pair is split:
    // "abcé" is 5 bytes, and a budget of 4 leaves "abc". A budget of zero or less gives an empty
    // stem.
    for (const QStringView character : DocumentText::characters(stem)) {
        bytes += character.toUtf8().size();
        if (bytes > budget)
            break;
        length += character.size();
    }
    return stem.first(length);
}

}
