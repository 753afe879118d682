/*
 * Parses a typed search line into filters and free words, then tests records against the filters.
 * parse splits the line with tokenize, hands each "key:value" word to applyFilter, and keeps
 * whatever is not understood as free text, so no word is rejected with an error. Label names go
 * through category and dates through date, both of which return none for text they can't read.
 * matches then needs every set filter to pass, while one hit is enough within a list of labels,
 * apps or sites.
 */
#include "HalvernCore/Models/LibraryQuery.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

using Category = Screenshot::Category;

// A second name for a label, in lower case because category lower-cases its input before
// comparing.
struct Alias
{
    const char *name;
    Category category;
};

constexpr Alias labelAliases[] = {
    {"docs", Category::documentation},
    {"doc", Category::documentation},
    {"interface", Category::ui},
    {"unsure", Category::unknown},
    {"review", Category::unknown},
    {"notsure", Category::unknown},
};

enum class Flag { needsReview, labelledByYou, favorites };

struct FlagWord
{
    const char *word;
    Flag flag;
};

// The values of the key "is", in lower case.
constexpr FlagWord flagWords[] = {
    {"review", Flag::needsReview},      {"unsorted", Flag::needsReview},   {"unlabelled", Flag::needsReview},
    {"unlabeled", Flag::needsReview},   {"inbox", Flag::needsReview},      {"labelled", Flag::labelledByYou},
    {"labeled", Flag::labelledByYou},   {"mine", Flag::labelledByYou},     {"confirmed", Flag::labelledByYou},
    {"favorite", Flag::favorites},      {"favourite", Flag::favorites},    {"starred", Flag::favorites},
    {"star", Flag::favorites},
};

// Compares exactly, so the key must already be in lower case, as parse makes it.
bool isOneOf(const QString &key, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *name) { return key == QLatin1StringView(name); });
}

// Strips every double quote at both ends, paired or not, and leaves inner ones. A value of quotes
// alone becomes empty, which parse then treats as free text.
QString withoutOuterQuotes(QString value)
{
    while (value.startsWith('"'))
        value.remove(0, 1);
    while (value.endsWith('"'))
        value.chop(1);
    return value;
}

// Converts to local time before taking the date: late evening in UTC may already be tomorrow here.
QDateTime startOfToday(const QDateTime &now)
{
    return now.toLocalTime().date().startOfDay();
}

// Applies one "key:value" word; false when the word is free text after all.
bool applyFilter(LibraryQuery &query, const QString &key, const QString &value, bool negated, const QDateTime &now)
{
    if (isOneOf(key, {"label", "category", "l"})) {
        const auto label = LibraryQuery::category(value);
        // An unknown label makes the whole word free text, so "label:xyz" is searched for as
        // typed.
        if (!label)
            return false;
        (negated ? query.excludedLabels : query.labels).append(*label);
        return true;
    }
    if (key == QLatin1StringView("is")) {
        const QString word = value.toLower();
        for (const auto &flagWord : flagWords) {
            if (word != QLatin1StringView(flagWord.word))
                continue;
            switch (flagWord.flag) {
            case Flag::needsReview:
                query.needsReview = true;
                break;
            case Flag::labelledByYou:
                query.labelledByYou = true;
                break;
            case Flag::favorites:
                query.favorites = true;
                break;
            }
            return true;
        }
        // An unknown flag, as in "is:blue", also falls back to free text.
        return false;
    }
    if (key == QLatin1StringView("app")) {
        // Lower-cased here because containsAny lowers only the record's side.
        query.apps.append(value.toLower());
        return true;
    }
    if (isOneOf(key, {"site", "host", "url"})) {
        query.sites.append(value.toLower());
        return true;
    }
    // A date that does not read clears the bound rather than keeping an older one.
    if (isOneOf(key, {"after", "since"})) {
        query.after = LibraryQuery::date(value, now);
        return true;
    }
    if (isOneOf(key, {"before", "until"})) {
        query.before = LibraryQuery::date(value, now);
        return true;
    }
    return false;
}

// A record without the field is searched as empty text, which contains no needle, so it fails the
// filter. Needles from parse are never empty; an empty one would match everything.
bool containsAny(const std::optional<QString> &field, const QStringList &needles)
{
    const QString haystack = field.value_or(QString()).toLower();
    return std::any_of(needles.begin(), needles.end(), [&](const QString &needle) { return haystack.contains(needle); });
}

}

LibraryQuery LibraryQuery::parse(const QString &line, const QDateTime &now)
{
    LibraryQuery query;
    QStringList freeWords;
    for (const QString &word : tokenize(line)) {
        const bool negated = word.startsWith('-');
        const QString body = negated ? word.mid(1) : word;
        const qsizetype colon = body.indexOf(':');
        // A colon in first place leaves no key, so ":word" is free text. For "-label:docs" the
        // minus is cut first, the key is "label", and documentation goes to the excluded labels.
        if (colon > 0) {
            const QString key = body.left(colon).toLower();
            const QString value = withoutOuterQuotes(body.mid(colon + 1));
            if (value.isEmpty() || !applyFilter(query, key, value, negated, now))
                freeWords.append(word);
            continue;
        }
        const QString lowered = word.toLower();
        if (lowered == QLatin1StringView("today")) {
            query.after = date(QStringLiteral("today"), now);
        } else if (lowered == QLatin1StringView("yesterday")) {
            // Both bounds are needed to cover one day: from the start of yesterday up to, but not
            // including, the start of today. A later date word replaces the bounds it sets.
            query.after = date(QStringLiteral("yesterday"), now);
            query.before = date(QStringLiteral("today"), now);
        } else {
            freeWords.append(word);
        }
    }
    query.text = freeWords.join(' ');
    return query;
}

// A quote flips insideQuotes wherever it stands, so app:"Visual Studio" stays one word. An
// unclosed quote keeps the rest of the line, spaces included, in the last word.
QStringList LibraryQuery::tokenize(const QString &line)
{
    QStringList words;
    QString current;
    bool insideQuotes = false;
    for (const QChar character : line) {
        if (character == '"') {
            current.append(character);
            insideQuotes = !insideQuotes;
        } else if (character.isSpace() && !insideQuotes) {
            if (!current.isEmpty())
                words.append(current);
            current.clear();
        } else {
            current.append(character);
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

std::optional<QDateTime> LibraryQuery::date(const QString &text, const QDateTime &now)
{
    const QDateTime today = startOfToday(now);
    const QString lowered = text.toLower();
    if (lowered == QLatin1StringView("today"))
        return today;
    if (lowered == QLatin1StringView("yesterday"))
        return today.addDays(-1);

    // Matches the text as typed, so "7d" is read but "7D" is not. A sign is allowed: "-1d"
    // subtracts minus one day and gives tomorrow.
    static const QRegularExpression dayCount(QStringLiteral("^([+-]?[0-9]+)d$"));
    if (const auto match = dayCount.match(text); match.hasMatch()) {
        bool fits = false;
        const qint64 days = match.captured(1).toLongLong(&fits);
        // The smallest qint64 has no positive counterpart, so negating it below would overflow.
        if (!fits || days == std::numeric_limits<qint64>::min())
            return std::nullopt;
        // Counts in calendar days, not in blocks of 24 hours, so a clock change in between doesn't
        // shift the result off the start of a day.
        const QDate day = today.date().addDays(-days);
        if (!day.isValid())
            return std::nullopt;
        const QDateTime start = day.startOfDay();
        return start.isValid() ? std::optional(start) : std::nullopt;
    }

    static const QRegularExpression dayText(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    static const QRegularExpression monthText(QStringLiteral("^([0-9]{4})-([0-9]{1,2})$"));
    QDate day;
    if (const auto match = dayText.match(text); match.hasMatch())
        day = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    else if (const auto month = monthText.match(text); month.hasMatch())
        day = QDate(month.captured(1).toInt(), month.captured(2).toInt(), 1);
    // Catches both text of no known form, which left day unset, and impossible dates such as
    // 2024-02-30. A month such as "2024-2" has become 2024-02-01.
    if (!day.isValid())
        return std::nullopt;
    return day.startOfDay();
}

// Aliases are tried before the stored names, so an alias spelled like a stored name would hide it.
std::optional<Screenshot::Category> LibraryQuery::category(const QString &name)
{
    const QString lowered = name.toLower();
    for (const auto &alias : labelAliases) {
        if (lowered == QLatin1StringView(alias.name))
            return alias.category;
    }
    return fromRaw<Screenshot::Category>(lowered);
}

// A date that could not be read counts as no filter: "after:soon" alone gives false here and
// leaves the free text empty too.
bool LibraryQuery::hasFilters() const
{
    return !labels.isEmpty() || !excludedLabels.isEmpty() || needsReview || labelledByYou || favorites
        || !apps.isEmpty() || !sites.isEmpty() || after || before;
}

bool LibraryQuery::matches(const Screenshot &record) const
{
    if (!labels.isEmpty() && !labels.contains(record.category))
        return false;
    // Exclusion wins when a label is in both lists.
    if (excludedLabels.contains(record.category))
        return false;
    if (needsReview && record.category != Category::unknown)
        return false;
    if (labelledByYou && !record.tags.contains(Screenshot::userCorrectedTag))
        return false;
    if (favorites && !record.isFavorite)
        return false;
    if (!apps.isEmpty() && !containsAny(record.sourceAppName, apps))
        return false;
    if (!sites.isEmpty() && !containsAny(record.sourceURL, sites))
        return false;
    if (after && record.createdAt < *after)
        return false;
    // The upper bound is exclusive and the lower one inclusive, so adjoining ranges share no
    // record.
    if (before && !(record.createdAt < *before))
        return false;
    return true;
}
