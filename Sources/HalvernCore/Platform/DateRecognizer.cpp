#include "HalvernCore/Platform/DateRecognizer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace {

enum class Form {
    dayMonthName,  // 5 May 2024, 5th of May, 11-MAR-2019, 14/Jun/19, 11MAR19, 5 de enero de 2024
    monthNameDay,  // May 5, 2024; Sept. 3
    monthNameYear, // May 2024
    yearMonthDay,  // 2024-05-12
    numeric,       // 12/05/2024, 12.05.24: day and month in the locale's order
    monthYear,     // 05/2024
    sixDigits,     // 120524
    timeOnly,      // 10:30, 3 pm
    yearOnly,      // 2024
};

struct FormPattern
{
    Form form;
    QRegularExpression pattern;
};

struct MonthName
{
    const char *name; // lower case, as written (accents included)
    int month;
};

// English month names and their usual abbreviations: these count in every form.
// clang-format off
constexpr MonthName englishMonths[] = {
    {"january", 1}, {"jan", 1}, {"february", 2}, {"feb", 2}, {"march", 3}, {"mar", 3}, {"april", 4},
    {"apr", 4}, {"may", 5}, {"june", 6}, {"jun", 6}, {"july", 7}, {"jul", 7}, {"august", 8}, {"aug", 8},
    {"september", 9}, {"sept", 9}, {"sep", 9}, {"october", 10}, {"oct", 10}, {"november", 11},
    {"nov", 11}, {"december", 12}, {"dec", 12},
};

// The same in French, German, Spanish, Italian, Portuguese and Dutch, as the platform's detector
// reads the person's languages. Several are English words too ("set", "out", "ago", "mag"), so
// these count only in a date that also writes its year.
constexpr MonthName otherMonths[] = {
    // French
    {"janvier", 1}, {"janv", 1}, {"février", 2}, {"févr", 2}, {"fév", 2}, {"mars", 3}, {"avril", 4},
    {"avr", 4}, {"mai", 5}, {"juin", 6}, {"juillet", 7}, {"juil", 7}, {"août", 8}, {"aoû", 8},
    {"septembre", 9}, {"octobre", 10}, {"novembre", 11}, {"décembre", 12}, {"déc", 12},
    // German
    {"januar", 1}, {"jänner", 1}, {"jän", 1}, {"februar", 2}, {"märz", 3}, {"mär", 3}, {"mrz", 3},
    {"juni", 6}, {"juli", 7}, {"oktober", 10}, {"okt", 10}, {"dezember", 12}, {"dez", 12},
    // Spanish
    {"enero", 1}, {"ene", 1}, {"febrero", 2}, {"marzo", 3}, {"abril", 4}, {"abr", 4}, {"mayo", 5},
    {"junio", 6}, {"julio", 7}, {"agosto", 8}, {"ago", 8}, {"septiembre", 9}, {"setiembre", 9},
    {"set", 9}, {"octubre", 10}, {"noviembre", 11}, {"diciembre", 12}, {"dic", 12},
    // Italian
    {"gennaio", 1}, {"gen", 1}, {"febbraio", 2}, {"aprile", 4}, {"maggio", 5}, {"mag", 5},
    {"giugno", 6}, {"giu", 6}, {"luglio", 7}, {"lug", 7}, {"settembre", 9}, {"ottobre", 10},
    {"ott", 10}, {"dicembre", 12},
    // Portuguese
    {"janeiro", 1}, {"fevereiro", 2}, {"fev", 2}, {"março", 3}, {"maio", 5}, {"junho", 6},
    {"julho", 7}, {"setembro", 9}, {"outubro", 10}, {"out", 10}, {"novembro", 11}, {"dezembro", 12},
    // Dutch
    {"januari", 1}, {"februari", 2}, {"maart", 3}, {"mrt", 3}, {"mei", 5}, {"augustus", 8},
};
// clang-format on

// The name without its accents, so that "fevrier" and "aout" read as they are meant.
QString withoutAccents(const QString &name)
{
    QString plain = name.normalized(QString::NormalizationForm_D);
    plain.removeIf([](QChar character) { return character.category() == QChar::Mark_NonSpacing; });
    return plain;
}

// A word of ASCII letters, lower-cased and packed five bits a letter; 0 for any other word
// or one too long to be a month name.
quint64 packedWord(QStringView word)
{
    constexpr qsizetype longest = 12;
    if (word.isEmpty() || word.size() > longest)
        return 0;
    quint64 packed = 0;
    for (QChar character : word) {
        const char16_t unit = character.unicode() | 0x20; // ASCII lower case
        if (unit < u'a' || unit > u'z')
            return 0;
        packed = packed << 5 | (unit - u'a' + 1);
    }
    return packed;
}

struct MonthNames
{
    QHash<QString, int> months;  // every spelling, lower case, accents dropped
    QSet<QString> english;       // the spellings of englishMonths, likewise
    QString alternatives;        // every spelling, accented and plain, longest first, for a pattern
    QList<quint64> asciiWords;   // the spellings written in ASCII letters alone, packed, sorted
};

const MonthNames &monthNames()
{
    static const MonthNames names = [] {
        MonthNames table;
        QStringList spellings;
        const auto add = [&](const MonthName &entry, bool isEnglish) {
            const QString written = QString::fromUtf8(entry.name);
            const QString plain = withoutAccents(written);
            table.months.insert(plain, entry.month);
            if (isEnglish)
                table.english.insert(plain);
            for (const QString &spelling : {written, plain, written.normalized(QString::NormalizationForm_D)}) {
                if (!spellings.contains(spelling))
                    spellings.append(spelling);
            }
        };
        for (const MonthName &entry : englishMonths)
            add(entry, true);
        for (const MonthName &entry : otherMonths)
            add(entry, false);
        std::stable_sort(spellings.begin(), spellings.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (QString &spelling : spellings)
            spelling = QRegularExpression::escape(spelling);
        table.alternatives = spellings.join(u'|');
        for (auto spelling = table.months.keyBegin(); spelling != table.months.keyEnd(); ++spelling) {
            if (const quint64 packed = packedWord(*spelling))
                table.asciiWords.append(packed);
        }
        std::sort(table.asciiWords.begin(), table.asciiWords.end());
        return table;
    }();
    return names;
}

const QList<FormPattern> &formPatterns()
{
    static const QList<FormPattern> table = [] {
        // A date never continues a word or a figure ("INV2024", "3.12.05.2024"). Matching
        // stays on one line: \h is horizontal space only, so a figure at the end of one line
        // and a month at the start of the next are never read as one date.
        const QString before = QStringLiteral(R"((?<![\p{L}\p{N}])(?<!\p{N}[-/.]))");
        const QString after = QStringLiteral(R"((?!\p{N})(?![-/.:]\p{N}))");
        const QString separator = QStringLiteral(R"((?:\h*[-/.,]\h*|\h+))");
        const QString monthName = QStringLiteral(R"((?<monthName>%1)(?!\p{L}))").arg(monthNames().alternatives);
        // A two-digit year after punctuation, a space or nothing ("14/Jun/17", "11 MAR 19",
        // "11MAR19"); but "5 May 12 parcels" counts parcels, so not before a lower-case word.
        const QString year = QStringLiteral(R"((?:(?:%1|\h+de\h+|)(?<year>\d{4})(?!\p{N}))"
                                            R"(|(?:\h*[-/.,]\h*|\h+|)(?<shortYear>\d{2})(?![\p{N}:])(?!\h*(?-i)\p{Ll})(?!\h*,?\h*\d{4})))")
                                 .arg(separator);
        const QString clock = QStringLiteral(R"((?:(?:[01]?\d|2[0-3]):[0-5]\d(?::[0-5]\d)?)"
                                             R"((?:\h*[ap]\.?m\.?(?!\p{L}))?)"
                                             R"(|(?:1[0-2]|0?[1-9])\h*[ap]\.?m\.?(?!\p{L}))(?!\p{N}))");
        const QString time = QStringLiteral(R"((?:(?:\h*,\h*|\h+(?:at\h+)?|T)(?<time>%1))?)").arg(clock);
        // Ordinals: "2nd", French "1er" and "1re", Spanish, Italian and Portuguese "1º".
        const QString day = QStringLiteral(
            R"((?<day>\d{1,2})(?!\p{N})(?:(?:st|nd|rd|th|er|re|ère)(?!\p{L})|\.?[ºª°](?!\p{L}))?)");
        // Separators may stand between spaces ("25 - 12 - 2018"), the same on both sides.
        const QString dayOrMonth
            = QStringLiteral(R"((?<first>\d{1,2})\h*(?<separator>[-/.])\h*(?<second>\d{1,2}))");
        const QString isoDay = QStringLiteral(R"((?<year>\d{4})\h*(?<separator>[-/.])\h*(?<month>\d{1,2}))"
                                              R"(\h*\k<separator>\h*(?<day>\d{1,2}))");

        const QList<std::pair<Form, QString>> sources{
            {Form::dayMonthName,
             before + day + R"((?:\h+(?:of|de)\h+|)" + separator + "|)" + monthName + "(?:" + year + ")?" + time},
            // A scan may glue the day to the month ("aug03,2016"); then the year must follow.
            {Form::monthNameDay, before + monthName + "(?:" + separator + R"(|(?=\d{1,2}\h*[-/.,]\h*\d{4})))" + day
                                     + "(?:" + year + ")?" + time},
            {Form::monthNameYear, before + monthName + separator + R"((?<year>\d{4})(?!\p{N}))"},
            {Form::yearMonthDay, before + isoDay + after + time},
            {Form::numeric,
             before + dayOrMonth + R"(\h*\k<separator>\h*(?:(?<year>\d{4})|(?<shortYear>\d{2})))" + after + time},
            {Form::monthYear, before + R"((?<month>\d{1,2})[-/.](?<year>\d{4}))" + after},
            {Form::sixDigits, before + R"((?<digits>\d{6})(?!\p{L}))" + after},
            {Form::timeOnly, before + "(?<time>" + clock + ")"},
            {Form::yearOnly, before + R"((?<year>(?:19|20)\d{2})(?!\p{L}))" + after},
        };

        QList<FormPattern> compiled;
        for (const auto &[form, source] : sources) {
            QRegularExpression pattern(source, QRegularExpression::CaseInsensitiveOption
                                                   | QRegularExpression::UseUnicodePropertiesOption);
            if (!pattern.isValid())
                qFatal("A date pattern does not compile: %s", qPrintable(pattern.errorString()));
            // Compiled now, while only this thread sees it; matching afterwards only reads it.
            pattern.optimize();
            compiled.append({form, pattern});
        }
        return compiled;
    }();
    return table;
}

// What one line offers the forms, read in a single pass. Only characters of ASCII and
// punctuation or symbols beyond it are read so: any other character (a letter, a mark, a digit
// or a space of another script, or one the tables do not know) might take part in a form, and
// a line holding one is handed to every form.
struct LineTraits
{
    bool plain = true;
    qsizetype digits = 0;
    qsizetype longestDigitRun = 0;
    bool separatorPair = false; // two of "-", "/" or "." alike around one or two digits
    bool separatorYear = false; // one between a digit and four digits ("5/2024")
    bool colon = false;
    bool meridiem = false;  // "a" or "p", perhaps a full stop, then "m"
    bool monthWord = false; // a whole word of letters that is a month name
};

bool isNeutral(QChar character)
{
    switch (character.category()) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

bool isAsciiLetter(char16_t unit)
{
    return (unit | 0x20) >= u'a' && (unit | 0x20) <= u'z';
}

bool isAsciiDigit(QStringView line, qsizetype index)
{
    return index >= 0 && index < line.size() && line[index] >= u'0' && line[index] <= u'9';
}

bool isSeparator(QChar character)
{
    return character == u'-' || character == u'/' || character == u'.';
}

// What the separator at the index begins: the middle of a numeric date ("12.05.24",
// "25 - 12 - 2018") and the break of a month and year ("05/2024").
void readSeparator(QStringView line, qsizetype index, LineTraits &traits)
{
    const auto skipSpaces = [&](qsizetype position) {
        while (position < line.size() && (line[position] == u' ' || line[position] == u'\t'))
            ++position;
        return position;
    };
    qsizetype position = skipSpaces(index + 1);
    const qsizetype digitsStart = position;
    while (isAsciiDigit(line, position) && position - digitsStart < 3)
        ++position;
    const qsizetype digits = position - digitsStart;
    position = skipSpaces(position);
    if (digits >= 1 && digits <= 2 && position < line.size() && line[position] == line[index])
        traits.separatorPair = true;
    if (isAsciiDigit(line, index - 1) && isAsciiDigit(line, index + 1) && isAsciiDigit(line, index + 2)
        && isAsciiDigit(line, index + 3) && isAsciiDigit(line, index + 4))
        traits.separatorYear = true;
}

LineTraits traitsOf(QStringView line)
{
    LineTraits traits;
    const QList<quint64> &monthWords = monthNames().asciiWords;
    qsizetype digitRun = 0;
    for (qsizetype index = 0; index < line.size(); ++index) {
        const char16_t unit = line[index].unicode();
        if (unit >= 0x80) {
            if (!isNeutral(line[index]))
                return {.plain = false};
            digitRun = 0;
        } else if (unit >= u'0' && unit <= u'9') {
            ++traits.digits;
            traits.longestDigitRun = std::max(traits.longestDigitRun, ++digitRun);
            continue;
        } else if (isAsciiLetter(unit)) {
            qsizetype end = index + 1;
            while (end < line.size() && isAsciiLetter(line[end].unicode()))
                ++end;
            const QStringView word = line.sliced(index, end - index);
            if (!traits.monthWord)
                traits.monthWord = std::binary_search(monthWords.begin(), monthWords.end(), packedWord(word));
            // A meridiem ends a word ("5pm", "am") or spans two ("a.m.").
            const char16_t last = word.last().unicode() | 0x20;
            if (word.size() >= 2 && last == u'm' && ((word[word.size() - 2].unicode() | 0x20) == u'a'
                                                     || (word[word.size() - 2].unicode() | 0x20) == u'p'))
                traits.meridiem = true;
            if ((last == u'a' || last == u'p') && end + 1 < line.size() && line[end] == u'.'
                && (line[end + 1].unicode() | 0x20) == u'm')
                traits.meridiem = true;
            index = end - 1;
        } else if (isSeparator(line[index])) {
            readSeparator(line, index, traits);
        } else if (unit == u':') {
            traits.colon = true;
        }
        digitRun = 0;
    }
    return traits;
}

// False only where the form plainly finds nothing in the line: the least each form must see.
bool mayMatch(Form form, const LineTraits &line)
{
    if (!line.plain)
        return true;
    switch (form) {
    case Form::dayMonthName:
    case Form::monthNameDay:
        return line.monthWord && line.digits >= 1;
    case Form::monthNameYear:
        return line.monthWord && line.longestDigitRun >= 4;
    case Form::yearMonthDay:
        return line.longestDigitRun >= 4 && line.separatorPair;
    case Form::numeric:
        return line.digits >= 4 && line.separatorPair;
    case Form::monthYear:
        return line.separatorYear;
    case Form::sixDigits:
        return line.longestDigitRun >= 6;
    case Form::timeOnly:
        return line.digits >= 1 && (line.colon || line.meridiem);
    case Form::yearOnly:
        return line.longestDigitRun >= 4;
    }
    return true;
}

// The forms that may find a date in the line, one bit each by rank.
quint32 formsFor(QStringView line)
{
    const LineTraits traits = traitsOf(line);
    const QList<FormPattern> &forms = formPatterns();
    quint32 mask = 0;
    for (qsizetype rank = 0; rank < forms.size(); ++rank) {
        if (mayMatch(forms[rank].form, traits))
            mask |= 1u << rank;
    }
    return mask;
}

// The lines of a text that one form reads, joined by line breaks, and where each stands in
// the text. A form never matches across a line break nor looks beyond one, so it finds in
// the excerpt just what it would find in those lines of the whole text.
class Excerpt
{
public:
    void add(const QString &text, qsizetype start, qsizetype length)
    {
        if (!m_starts.isEmpty())
            m_text += u'\n';
        m_starts.append(m_text.size());
        m_origins.append(start);
        m_text += QStringView(text).sliced(start, length);
    }

    bool isEmpty() const { return m_starts.isEmpty(); }
    const QString &text() const { return m_text; }

    qsizetype positionInText(qsizetype position) const
    {
        const qsizetype piece = std::upper_bound(m_starts.begin(), m_starts.end(), position) - m_starts.begin() - 1;
        return m_origins[piece] + position - m_starts[piece];
    }

private:
    QString m_text;
    QList<qsizetype> m_starts;
    QList<qsizetype> m_origins;
};

bool localeWritesMonthFirst(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (QChar character : format) {
        if (character == u'\'')
            quoted = !quoted;
        else if (!quoted && (character == u'd' || character == u'M' || character == u'y'))
            return character == u'M';
    }
    return false;
}

// A two-digit year in the century that puts it from 80 years before now to 20 after.
int fullYear(int shortYear, int currentYear)
{
    int year = currentYear - currentYear % 100 + shortYear;
    if (year >= currentYear + 20)
        year -= 100;
    else if (year < currentYear - 80)
        year += 100;
    return year;
}

std::optional<QTime> readClock(const QString &text)
{
    static const QRegularExpression parts = [] {
        QRegularExpression pattern(
            QStringLiteral(R"(^(\d{1,2})(?::(\d{2})(?::(\d{2}))?)?\h*(?:([ap])\.?m\.?)?$)"),
            QRegularExpression::CaseInsensitiveOption);
        pattern.optimize();
        return pattern;
    }();
    const QRegularExpressionMatch match = QRegularExpression(parts).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    const int second = match.captured(3).toInt();
    const QString meridiem = match.captured(4).toLower();
    if (!meridiem.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (meridiem == u"p" ? 12 : 0);
    }
    const QTime time(hour, minute, second);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

class Reader
{
public:
    Reader(const QDateTime &now, const QTimeZone &zone, bool monthFirst, bool yearDayMonth = false)
        : m_today(now.toTimeZone(zone).date())
        , m_zone(zone)
        , m_monthFirst(monthFirst)
        , m_yearDayMonth(yearDayMonth)
    {
    }

    std::optional<QDateTime> read(Form form, const QRegularExpressionMatch &match) const
    {
        const std::optional<QDate> day = readDay(form, match);
        if (!day)
            return std::nullopt;
        QTime time(12, 0);
        if (match.hasCaptured(u"time")) {
            const std::optional<QTime> clock = readClock(match.captured(u"time"));
            if (!clock)
                return std::nullopt;
            time = *clock;
        }
        const QDateTime moment(*day, time, m_zone);
        return moment.isValid() ? std::optional(moment.toUTC()) : std::nullopt;
    }

private:
    std::optional<QDate> readDay(Form form, const QRegularExpressionMatch &match) const
    {
        switch (form) {
        case Form::dayMonthName:
        case Form::monthNameDay: {
            const QString name = plainMonthName(match.captured(u"monthName"));
            const int month = monthNames().months.value(name);
            const int day = match.captured(u"day").toInt();
            if (const std::optional<int> year = writtenYear(match))
                return valid(*year, month, day);
            if (!monthNames().english.contains(name))
                return std::nullopt;
            return nearestWithoutYear(month, day);
        }
        case Form::monthNameYear:
            return valid(match.captured(u"year").toInt(),
                         monthNames().months.value(plainMonthName(match.captured(u"monthName"))), 1);
        case Form::yearMonthDay: {
            const int year = match.captured(u"year").toInt();
            const int middle = match.captured(u"month").toInt();
            const int last = match.captured(u"day").toInt();
            if (m_yearDayMonth)
                return valid(year, last, middle);
            return valid(year, middle, last);
        }
        case Form::numeric:
            return eitherOrder(match.captured(u"first").toInt(), match.captured(u"second").toInt(),
                               *writtenYear(match));
        case Form::monthYear:
            return valid(match.captured(u"year").toInt(), match.captured(u"month").toInt(), 1);
        case Form::sixDigits: {
            const QString digits = match.captured(u"digits");
            const int first = digits.sliced(0, 2).toInt();
            const int second = digits.sliced(2, 2).toInt();
            const int third = digits.sliced(4, 2).toInt();
            if (const std::optional<QDate> date = eitherOrder(first, second, fullYear(third, m_today.year())))
                return date;
            return valid(fullYear(first, m_today.year()), second, third);
        }
        case Form::timeOnly:
            return m_today;
        case Form::yearOnly:
            return valid(match.captured(u"year").toInt(), 1, 1);
        }
        return std::nullopt;
    }

    std::optional<int> writtenYear(const QRegularExpressionMatch &match) const
    {
        if (match.hasCaptured(u"year"))
            return match.captured(u"year").toInt();
        if (match.hasCaptured(u"shortYear"))
            return fullYear(match.captured(u"shortYear").toInt(), m_today.year());
        return std::nullopt;
    }

    // In the locale's order, or the other way when that order names no real day.
    std::optional<QDate> eitherOrder(int first, int second, int year) const
    {
        const auto [month, day] = m_monthFirst ? std::pair(first, second) : std::pair(second, first);
        if (const std::optional<QDate> date = valid(year, month, day))
            return date;
        return valid(year, day, month);
    }

    std::optional<QDate> nearestWithoutYear(int month, int day) const
    {
        std::optional<QDate> nearest;
        for (int year = m_today.year() - 1; year <= m_today.year() + 1; ++year) {
            const std::optional<QDate> candidate = valid(year, month, day);
            if (candidate && (!nearest || qAbs(m_today.daysTo(*candidate)) < qAbs(m_today.daysTo(*nearest))))
                nearest = candidate;
        }
        return nearest;
    }

    static std::optional<QDate> valid(int year, int month, int day)
    {
        if (!QDate::isValid(year, month, day))
            return std::nullopt;
        return QDate(year, month, day);
    }

    static QString plainMonthName(const QString &written)
    {
        return withoutAccents(written.toLower());
    }

    QDate m_today;
    QTimeZone m_zone;
    bool m_monthFirst;
    bool m_yearDayMonth;
};

// The order a text writes its numeric dates in, where one of them can only be read one way
// ("31/01/2015" is day first, "2015-30-01" year, day, month) and none says otherwise: the
// other dates of the same document follow it.
struct WrittenOrder
{
    int dayFirst = 0;
    int monthFirst = 0;
    int yearMonthDay = 0;
    int yearDayMonth = 0;

    void note(Form form, const QRegularExpressionMatch &match)
    {
        if (form == Form::numeric) {
            const int first = match.captured(u"first").toInt();
            const int second = match.captured(u"second").toInt();
            dayFirst += first > 12 && second <= 12;
            monthFirst += second > 12 && first <= 12;
        } else if (form == Form::yearMonthDay) {
            const int middle = match.captured(u"month").toInt();
            const int last = match.captured(u"day").toInt();
            yearMonthDay += last > 12 && middle <= 12;
            yearDayMonth += middle > 12 && last <= 12;
        }
    }

    bool readsMonthFirst(bool localeMonthFirst) const
    {
        if (dayFirst > 0 && monthFirst == 0)
            return false;
        if (monthFirst > 0 && dayFirst == 0)
            return true;
        return localeMonthFirst;
    }

    bool readsYearDayMonth() const { return yearDayMonth > 0 && yearMonthDay == 0; }
};

struct Candidate
{
    qsizetype start;
    qsizetype length;
    qsizetype formRank;
    QDateTime date;
    bool writesDay = false;  // a day of a month, not a time, a year or a month alone
    bool writesYear = false;
};

bool writesDay(Form form)
{
    return form == Form::dayMonthName || form == Form::monthNameDay || form == Form::yearMonthDay
        || form == Form::numeric || form == Form::sixDigits;
}

}

DateRecognizer::DateRecognizer(const QLocale &locale, const QTimeZone &zone)
    : m_zone(zone.isValid() ? zone : QTimeZone::utc())
    , m_monthFirst(localeWritesMonthFirst(locale))
{
}

DateRecognizer DateRecognizer::inOrder(bool monthFirst) const
{
    DateRecognizer ordered = *this;
    ordered.m_monthFirst = monthFirst;
    return ordered;
}

bool DateRecognizer::mayHoldDate(QStringView line)
{
    return formsFor(line) != 0;
}

bool DateRecognizer::namesMonth(QStringView text)
{
    const QHash<QString, int> &months = monthNames().months;
    for (qsizetype start = 0; start < text.size();) {
        if (!text[start].isLetter()) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < text.size() && (text[end].isLetter() || text[end].isMark()))
            ++end;
        if (months.contains(withoutAccents(text.sliced(start, end - start).toString().toLower())))
            return true;
        start = end;
    }
    return false;
}

QList<DateRecognizer::Match> DateRecognizer::matches(const QString &text, const QDateTime &now) const
{
    const QList<FormPattern> &forms = formPatterns();

    // Each form reads only the lines it may find something in: the patterns cost most where
    // they fail, at every position of a line.
    QList<Excerpt> excerpts(forms.size());
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const quint32 mask = formsFor(QStringView(text).sliced(start, end - start));
        for (qsizetype rank = 0; rank < forms.size(); ++rank) {
            if (mask & 1u << rank)
                excerpts[rank].add(text, start, end - start);
        }
        start = end + 1;
    }

    struct Found
    {
        qsizetype rank;
        qsizetype start;
        QRegularExpressionMatch match;
    };
    QList<Found> found;
    WrittenOrder order;
    for (qsizetype rank = 0; rank < forms.size(); ++rank) {
        const Excerpt &excerpt = excerpts[rank];
        if (excerpt.isEmpty())
            continue;
        const QRegularExpression pattern = forms[rank].pattern;
        QRegularExpressionMatchIterator matches = pattern.globalMatch(excerpt.text());
        while (matches.hasNext()) {
            QRegularExpressionMatch match = matches.next();
            order.note(forms[rank].form, match);
            found.append({rank, excerpt.positionInText(match.capturedStart()), std::move(match)});
        }
    }

    const Reader reader(now, m_zone, order.readsMonthFirst(m_monthFirst), order.readsYearDayMonth());
    QList<Candidate> candidates;
    for (const Found &one : found) {
        const Form form = forms[one.rank].form;
        if (const std::optional<QDateTime> date = reader.read(form, one.match)) {
            const bool yearWritten = form != Form::timeOnly
                && ((form != Form::dayMonthName && form != Form::monthNameDay) || one.match.hasCaptured(u"year")
                    || one.match.hasCaptured(u"shortYear"));
            candidates.append({one.start, one.match.capturedLength(), one.rank, *date, writesDay(form), yearWritten});
        }
    }

    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.length != b.length)
            return a.length > b.length;
        return a.formRank < b.formRank;
    });

    // A day without its year gives way to a whole date it runs into: in "4 . mar 17, 2019"
    // the date is March 17, 2019, not the fourth of March.
    const auto givesWay = [&candidates](qsizetype index) {
        const Candidate &candidate = candidates[index];
        if (candidate.writesYear || !candidate.writesDay)
            return false;
        for (qsizetype next = index + 1; next < candidates.size(); ++next) {
            const Candidate &other = candidates[next];
            if (other.start >= candidate.start + candidate.length)
                break;
            if (other.start > candidate.start && other.writesDay && other.writesYear)
                return true;
        }
        return false;
    };

    QList<Match> result;
    qsizetype end = 0;
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        const Candidate &candidate = candidates[index];
        if (candidate.start < end || givesWay(index))
            continue;
        result.append({candidate.start, candidate.length, candidate.date});
        end = candidate.start + candidate.length;
    }
    return result;
}
