// What the classifier reads out of recognised text: links, error lines, code, tickets,
// private text, and the project, intent, tags and collections that follow from them.

#include "HalvernCore/Services/Screenshots/ClassificationService.h"

#include "HalvernCore/Models/CollectionType.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using Category = Screenshot::Category;
using PIIType = Screenshot::PIIEntity::PIIType;

namespace {

// Compiled once; Unicode properties on, so that \s, \d and \b read text as the system's
// other text rules do. A search that hits the engine's limits ends as no (further) match.
QRegularExpression pattern(const char *source, QRegularExpression::PatternOptions options = {})
{
    return QRegularExpression(QString::fromUtf8(source), options | QRegularExpression::UseUnicodePropertiesOption);
}

// Gives whole matches in text order. Matches of one expression do not overlap, and repeated ones
// stay in the list.
QStringList allMatches(const QRegularExpression &expression, const QString &text)
{
    QStringList found;
    // An expression that failed to compile finds nothing, so extraction goes on with the other
    // patterns.
    if (!expression.isValid())
        return found;
    auto matches = expression.globalMatch(text);
    while (matches.hasNext())
        found << matches.next().captured(0);
    return found;
}

// The scheme must be in lower case, and a match runs to the next white space, so punctuation right
// after a link stays part of it.
const QRegularExpression &linkPattern()
{
    static const QRegularExpression expression = pattern(R"(https?://[^\s]+)");
    return expression;
}

const QRegularExpression &errorPattern()
{
    // The colon must follow the word directly. A match starts at the word, not at the start of the
    // line: "TypeError: x is undefined" gives "Error: x is undefined".
    static const QRegularExpression expression = pattern(R"((?i)(error|exception|failed|crash):\s*[^\n]+)");
    return expression;
}

const QRegularExpression &codePattern()
{
    // Three shapes count as code: a fenced block up to its nearest closing fence, a run between
    // single backticks, and a line indented by four white-space characters. Each indented line is
    // a match of its own and can begin with the line break before it.
    static const QRegularExpression expression =
        pattern(R"((```[\s\S]*?```|`[^`]+`|(?:^|\n)\s{4}[^\n]+))", QRegularExpression::MultilineOption);
    return expression;
}

const QRegularExpression &ticketPattern()
{
    // Two to ten capitals, a hyphen and one to six digits. The closing word boundary rejects
    // longer numbers: "AB-1234567" gives no match, rather than one cut to six digits.
    static const QRegularExpression expression = pattern(R"(\b([A-Z]{2,10}-\d{1,6})\b)");
    return expression;
}

// Prefixes of standards, formats and the like, which look like tickets and are not.
const QSet<QString> &ticketStopWords()
{
    // Compared with the whole prefix before the hyphen and with case, so entries must be in
    // capitals. "UTF-8" and "SHA-256" are dropped here, while "SHAX-256" would stay a ticket.
    static const QSet<QString> words{"UTF",  "ISO",  "SHA", "RFC", "IEEE", "HDMI", "USB", "PNG", "JPG", "JPEG",
                                     "GIF",  "CSS",  "HTML", "HTTP", "HTTPS", "RGB", "AES", "RSA", "SSH", "GPL",
                                     "PDF",  "XML",  "JSON", "YAML", "ASCII", "ANSI", "MD",  "CVE"};
    return words;
}

// Each pattern searches the whole text by itself, so one passage may be reported under two types.
// The order of this table is also the order of the findings in detectPII(). The patterns check
// shape only; phone numbers and IP addresses get a second look in isPrivateFinding().
const QList<std::pair<PIIType, QRegularExpression>> &privateTextPatterns()
{
    static const QList<std::pair<PIIType, QRegularExpression>> patterns{
        {PIIType::email, pattern(R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})")},
        {PIIType::phone, pattern(R"(\+?1?[-.\s]?\(?\d{3}\)?[-.\s]?\d{3}[-.\s]?\d{4})")},
        {PIIType::creditCard, pattern(R"(\b\d{4}[-\s]?\d{4}[-\s]?\d{4}[-\s]?\d{4}\b)")},
        {PIIType::apiKey, pattern(R"((?i)(api[_-]?key|secret|token)['"\s:=]+[a-zA-Z0-9_\-]{20,})")},
        {PIIType::password, pattern(R"((?i)(password|passwd|pwd)['"\s:=]+\S+)")},
        {PIIType::ipAddress, pattern(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)")},
    };
    return patterns;
}

// Ten digits are a telephone number only in a telephone number's shape: a country code
// ("+1 415 555 0132"), an area code set apart ("(415) 555-0132", "415-555-0132"), or a
// "Tel" or "Phone" label just before. An order or invoice number is ten digits too.
bool looksLikePhone(const QString &text, const QRegularExpressionMatch &match)
{
    // Tested on the matched characters alone. The phone pattern may take a leading white-space
    // separator into its match, hence the optional space at the start. Ten digits in a row fail
    // all three alternatives and are left to the label test.
    static const QRegularExpression grouped = pattern(R"(^\s*(?:\+|\(\d{3}\)|1?[-.\s]?\d{3}[-.\s]\d{3}[-.\s]\d{4}))");
    // The end anchor makes the label stand directly before the number, with at most a full stop, a
    // colon and white space between them.
    static const QRegularExpression label = pattern(R"((?i)\b(?:tel|phone|telephone)\b\.?:?\s*$)");
    if (grouped.match(match.captured(0)).hasMatch())
        return true;
    constexpr qsizetype labelReach = 16;
    // Near the start of the text the window shrinks instead of going negative: for a match at 5,
    // from is 0 and the five characters before it are searched.
    const qsizetype from = std::max<qsizetype>(0, match.capturedStart(0) - labelReach);
    return label.match(text.mid(from, match.capturedStart(0) - from)).hasMatch();
}

// Loopback, private-network and link-local addresses name a machine at home or the
// person's own, never the person: "127.0.0.1" on a page under development is no secret.
bool isLocalAddress(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    // A missing or non-numeric part reads as 0, and a first part of 0 counts as local.
    const int first = parts.value(0).toInt();
    const int second = parts.value(1).toInt();
    // In the 172 block only second parts from 16 to 31 are private: 172.20 is local, 172.32 is
    // not.
    return first == 127 || first == 10 || first == 0 || (first == 192 && second == 168)
        || (first == 172 && second >= 16 && second <= 31) || (first == 169 && second == 254);
}

// Phone numbers and IP addresses look like ordinary figures, so they must pass a further test. For
// the other types the pattern alone decides.
bool isPrivateFinding(PIIType type, const QString &text, const QRegularExpressionMatch &match)
{
    if (type == PIIType::phone)
        return looksLikePhone(text, match);
    if (type == PIIType::ipAddress)
        return !isLocalAddress(match.captured(0));
    return true;
}

}

ClassificationService::ClassificationEntities ClassificationService::extractEntities(const QString &text)
{
    ClassificationEntities entities;
    entities.urls = allMatches(linkPattern(), text);
    entities.errors = allMatches(errorPattern(), text);
    entities.codeBlocks = allMatches(codePattern(), text);
    // The part before the first hyphen is looked up, "SHA" for "SHA-256". A ticket named twice in
    // the text is listed twice.
    for (const QString &ticket : allMatches(ticketPattern(), text))
        if (!ticketStopWords().contains(ticket.section(QLatin1Char('-'), 0, 0)))
            entities.tickets << ticket;
    entities.pii = detectPII(text);
    return entities;
}

// Findings come grouped by type, in the order of the pattern table, and in text order only within
// a type. Values are the full matched text; maskedForStorage() is the step that shortens the
// secret ones.
QList<Screenshot::PIIEntity> ClassificationService::detectPII(const QString &text)
{
    QList<Screenshot::PIIEntity> found;
    for (const auto &[type, expression] : privateTextPatterns()) {
        if (!expression.isValid())
            continue;
        auto matches = expression.globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            if (!isPrivateFinding(type, text, match))
                continue;
            Screenshot::PIIEntity entity;
            entity.type = type;
            entity.value = match.captured(0);
            // Start and length count UTF-16 units of this very string, so the range no longer fits
            // once the text is trimmed or changed.
            entity.range = {match.capturedStart(0), match.capturedLength(0)};
            entity.confidence = 0.85;
            found.append(entity);
        }
    }
    return found;
}

std::optional<QString> ClassificationService::detectProject(const Screenshot &record)
{
    if (!record.gitRepo || record.gitRepo->isEmpty())
        return std::nullopt;
    // The last path component is the project: "/work/app" gives "app". A path that ends in a slash
    // has an empty file name and so gives no project.
    const QString name = QFileInfo(*record.gitRepo).fileName();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

Screenshot::Intent ClassificationService::inferIntent(Category category, const ClassificationEntities &entities,
                                                      const QString &lowerCasedText)
{
    using Intent = Screenshot::Intent;
    if (category == Category::unknown)
        return Intent::unknown;
    if (category == Category::bug || !entities.errors.isEmpty())
        return Intent::debug;
    if (!entities.tickets.isEmpty())
        return Intent::report;
    if (category == Category::code || category == Category::terminal) {
        const bool toDo = lowerCasedText.contains(QLatin1String("todo")) || lowerCasedText.contains(QLatin1String("fixme"));
        return toDo ? Intent::action : Intent::reference;
    }
    if (category == Category::documentation)
        return Intent::document;
    if (category == Category::meeting)
        return Intent::learn;
    return Intent::reference;
}

QStringList ClassificationService::generateTags(const Screenshot &record, const ClassificationEntities &entities)
{
    QStringList tags;
    if (record.sourceAppName && !record.sourceAppName->isEmpty())
        tags << record.sourceAppName->toLower();
    if (const auto host = urlHost(record.sourceURL))
        tags << *host;
    // The limit of three applies before duplicates go: AB-1, AB-1, AB-2, AB-3 leaves the tags AB-1
    // and AB-2.
    tags << entities.tickets.mid(0, 3);
    if (record.codeLanguage && !record.codeLanguage->isEmpty())
        tags << record.codeLanguage->toLower();
    if (!entities.pii.isEmpty())
        tags << QStringLiteral("pii");
    // The first of equal tags stays in place. Application name and language are in lower case by
    // now, so the two merge when they differ only in case.
    tags.removeDuplicates();
    return tags;
}

QStringList ClassificationService::suggestCollections(Category category, const ClassificationEntities &entities)
{
    // Categories without a row, such as terminal, ui and unknown, bring no collection of their
    // own. The collection for private findings is added independently of the category.
    static const std::pair<Category, CollectionType> byLabel[] = {
        {Category::code, CollectionType::codeSnippets},     {Category::bug, CollectionType::bugs},
        {Category::design, CollectionType::designInspiration}, {Category::documentation, CollectionType::documentation},
        {Category::data, CollectionType::dataViz},          {Category::meeting, CollectionType::meetings},
        {Category::reference, CollectionType::references},
    };
    QStringList collections;
    for (const auto &[label, collection] : byLabel)
        if (label == category)
            collections << toRaw(collection);
    if (!entities.pii.isEmpty())
        collections << toRaw(CollectionType::piiDetected);
    return collections;
}

// Only passwords, API keys and card numbers are shortened; other types come back unchanged. Type,
// range and confidence are kept in both cases.
Screenshot::PIIEntity ClassificationService::maskedForStorage(const Screenshot::PIIEntity &entity)
{
    if (entity.type != PIIType::password && entity.type != PIIType::apiKey && entity.type != PIIType::creditCard)
        return entity;
    Screenshot::PIIEntity masked = entity;
    // Two code points, never half of a surrogate pair.
    qsizetype head = 0;
    // Stops at the end of a shorter value, and a high surrogate in last place counts as one unit,
    // so head never passes the size.
    for (int kept = 0; kept < 2 && head < entity.value.size(); ++kept)
        head += entity.value[head].isHighSurrogate() && head + 1 < entity.value.size() ? 2 : 1;
    // The number is the full length in UTF-16 units. The value is the whole match with its
    // keyword: "password=abc" becomes "pa…12".
    masked.value = entity.value.left(head) + QStringLiteral("…") + QString::number(entity.value.size());
    return masked;
}
