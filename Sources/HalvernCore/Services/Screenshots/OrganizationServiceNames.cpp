// The organiser's naming rules: the folder a labelled screenshot goes to, its file name,
// and the short subject those names carry.

#include "HalvernCore/Services/Screenshots/OrganizationService.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Services/Screenshots/Redactor.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

using Category = Screenshot::Category;

namespace {

constexpr qsizetype slugLength = 48;
constexpr qsizetype baseNameLength = 200;
constexpr qsizetype projectLength = 100;
// Linux's limit on one name, in bytes; the organiser may add "-999" before the extension.
constexpr qsizetype nameBytes = 255;
const QString longestSuffix = QStringLiteral("-999");

// A user-perceived character is judged by its base, its first code point.
char32_t baseOf(QStringView character)
{
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character.isEmpty() ? 0 : character[0].unicode();
}

bool isLetterOrNumber(QStringView character)
{
    return QChar::isLetterOrNumber(baseOf(character));
}

bool isNumber(QStringView character)
{
    return QChar::isNumber(baseOf(character));
}

QString capitalised(const QString &word)
{
    return word.left(1).toUpper() + word.mid(1).toLower();
}

// Spaces, tabs and line breaks off both ends.
QString trimmed(const QString &text)
{
    return text.trimmed();
}

// The project as one folder name, or none when nothing safe is left of it.
std::optional<QString> projectLevel(const std::optional<QString> &project)
{
    if (!project)
        return std::nullopt;
    QString level = trimmed(QString(*project).replace(QLatin1Char('/'), QLatin1Char('-')));
    const bool control = std::any_of(level.begin(), level.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (level.isEmpty() || level == QLatin1String(".") || level == QLatin1String("..") || control)
        return std::nullopt;
    return DocumentText::firstCharacters(level, projectLength);
}

QString joined(QString path, const QString &level)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + level;
}

// The first characters of text whose UTF-8 form fits in the byte budget.
QString fittingBytes(const QString &text, qsizetype budget)
{
    if (text.toUtf8().size() <= budget)
        return text;
    QString kept;
    qsizetype used = 0;
    for (const QStringView character : DocumentText::characters(text)) {
        const qsizetype size = character.toUtf8().size();
        if (used + size > budget)
            break;
        used += size;
        kept += character;
    }
    return kept;
}

QStringList splitAt(const QStringList &parts, const QString &separator)
{
    QStringList pieces;
    for (const QString &part : parts)
        pieces << part.split(separator);
    return pieces;
}

// A word written twice back to back ("ready-ready", two windows showing the same word) is
// written once; pieces without a letter (the parts of a date) stay as they are.
QString withoutRepeatedWords(const QString &name)
{
    const QStringList pieces = name.split(QLatin1Char('-'));
    QStringList kept;
    for (const QString &piece : pieces) {
        const bool hasLetter = std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetter(); });
        if (hasLetter && !kept.isEmpty() && kept.last().compare(piece, Qt::CaseInsensitive) == 0)
            continue;
        kept.append(piece);
    }
    return kept.join(QLatin1Char('-'));
}

// The words (runs of letters and numbers, lower-cased) of a text.
QSet<QString> wordsOf(const QString &text)
{
    QSet<QString> words;
    QString word;
    const QString lowered = text.toLower(); // the characters are views into it
    for (const QStringView character : DocumentText::characters(lowered)) {
        if (isLetterOrNumber(character)) {
            word += character;
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.insert(word);
    return words;
}

// Lines of recognised text that are the screenshot's own: its first few non-empty ones.
constexpr qsizetype ownLines = 5;

// A subject from recognised text names the screenshot only when one of its words stands in
// the window's title, the application's name or the first lines: a line further down is as
// likely a window behind.
bool namesTheScreenshot(const QString &subject, const Screenshot &record)
{
    QSet<QString> own = wordsOf(record.sourceWindowTitle.value_or(QString()));
    own.unite(wordsOf(record.sourceAppName.value_or(QString())));
    static const QRegularExpression lineBreak(QStringLiteral("\\R"));
    qsizetype lines = 0;
    for (const QString &line : Redactor::scrub(record.ocrText.value_or(QString())).split(lineBreak)) {
        if (line.trimmed().isEmpty())
            continue;
        own.unite(wordsOf(line));
        if (++lines == ownLines)
            break;
    }
    const QStringList words = subject.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return std::any_of(words.begin(), words.end(), [&](const QString &word) { return own.contains(word); });
}

// The path extension of a file name: the text after its last dot, none for a leading dot.
qsizetype extensionDot(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

}

const QSet<QString> &OrganizationService::chromeWords()
{
    static const QSet<QString> words{"file",   "edit",     "view",     "history", "bookmark", "bookmarks",
                                     "window", "help",     "tab",      "tabs",    "tools",    "format",
                                     "navigate", "source", "refactor", "chrome",  "safari",   "firefox",
                                     "arc",    "finder",   "inbox",    "search",  "settings", "general"};
    return words;
}

QString OrganizationService::generateFolderPath(const QString &root, AppSettings::FolderStructure structure,
                                                Category category, const std::optional<QString> &project,
                                                const QDateTime &date)
{
    using Structure = AppSettings::FolderStructure;
    const QString month = date.toLocalTime().toString(QStringLiteral("yyyy-MM"));
    const QString label = capitalised(toRaw(category));
    const std::optional<QString> projectFolder = projectLevel(project);

    QList<std::optional<QString>> levels;
    switch (structure) {
    case Structure::flat:
        break;
    case Structure::categoryDate:
        levels = {label, month};
        break;
    case Structure::categoryProjectDate:
    case Structure::custom:
        levels = {label, projectFolder, month};
        break;
    case Structure::projectCategoryDate:
        levels = {projectFolder, label, month};
        break;
    case Structure::dateCategory:
        levels = {month, label};
        break;
    }
    QString path = root;
    for (const auto &level : levels)
        if (level)
            path = joined(path, *level);
    return path;
}

QString OrganizationService::generateFileName(const Screenshot &record,
                                              const ClassificationService::ClassificationResult &classification,
                                              AppSettings::NamingPattern pattern, const QString &customTemplate)
{
    using Pattern = AppSettings::NamingPattern;
    const QDateTime local = record.createdAt.toLocalTime();
    const QString date = local.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = local.toString(QStringLiteral("HH-mm-ss"));
    const qsizetype dot = extensionDot(record.fileName);
    const QString extension = dot < 0 ? QString() : record.fileName.mid(dot + 1);
    const QString label = toRaw(classification.category);
    const std::optional<QString> &project = classification.project;
    const bool hasProject = project && !project->isEmpty();
    const QString description = generateDescription(record, classification);

    QString base;
    switch (pattern) {
    case Pattern::original:
        base = dot < 0 ? record.fileName : record.fileName.left(dot);
        break;
    case Pattern::timestamp:
        base = date + QLatin1Char('T') + time;
        break;
    case Pattern::smart:
        base = label + (hasProject ? QLatin1Char('-') + *project : QString()) + QLatin1Char('-') + description
            + QLatin1Char('-') + date;
        break;
    case Pattern::descriptive:
        base = description + (hasProject ? QStringLiteral(" - ") + *project : QString()) + QStringLiteral(" - ") + date;
        break;
    case Pattern::custom:
        base = customTemplate;
        base.replace(QLatin1String("{category}"), label);
        base.replace(QLatin1String("{project}"), project.value_or(QStringLiteral("general")));
        base.replace(QLatin1String("{description}"), description);
        base.replace(QLatin1String("{date}"), date);
        base.replace(QLatin1String("{time}"), time);
        base.replace(QLatin1String("{uuid}"), record.uuid.toString(QUuid::WithoutBraces).toUpper().left(8));
        break;
    }
    if (pattern == Pattern::smart || pattern == Pattern::custom)
        base = withoutRepeatedWords(base);

    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    base.replace(QLatin1Char(':'), QLatin1Char('-'));
    // NUL cannot stand in a Linux file name; the other characters trouble other systems.
    for (const QChar removed : {QChar(u'*'), QChar(u'?'), QChar(u'"'), QChar(u'<'), QChar(u'>'), QChar(u'|'), QChar(0)})
        base.remove(removed);
    base = DocumentText::firstCharacters(trimmed(base), baseNameLength);
    const qsizetype budget = nameBytes - longestSuffix.size() - 1 - extension.toUtf8().size();
    base = fittingBytes(base, std::max<qsizetype>(0, budget));
    return base + QLatin1Char('.') + extension;
}

QString OrganizationService::generateDescription(const Screenshot &record,
                                                 const ClassificationService::ClassificationResult &classification)
{
    if (classification.category == Category::bug && !classification.entities.tickets.isEmpty())
        return slug(classification.entities.tickets.first());
    if (auto subject = subjectFromWindowTitle(record.sourceWindowTitle, record.sourceAppName))
        return *subject;
    if (auto subject = subjectFromURL(record.sourceURL))
        return *subject;
    if (auto subject = subjectFromOCR(record.ocrText); subject && namesTheScreenshot(*subject, record))
        return *subject;
    return toRaw(classification.category);
}

QString OrganizationService::slug(const QString &text)
{
    const QString lowered = Redactor::scrub(text).toLower();
    QString dashed;
    for (const QStringView character : DocumentText::characters(lowered)) {
        if (isLetterOrNumber(character))
            dashed += character;
        else
            dashed += QLatin1Char('-');
    }
    const QString joinedPieces = dashed.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    return DocumentText::firstCharacters(joinedPieces, slugLength);
}

namespace {

const QStringList &titleSeparators()
{
    static const QStringList separators{QStringLiteral(" \u2014 "), QStringLiteral(" \u2013 "), QStringLiteral(" | "),
                                        QStringLiteral(" - ")};
    return separators;
}

// The names browsers and editors end their window's title with, after the front tab's or
// document's own title (lower case).
const QSet<QString> &browserTitles()
{
    static const QSet<QString> names{"mozilla firefox", "firefox", "firefox developer edition", "firefox nightly",
                                     "librewolf", "waterfox", "chromium", "google chrome", "brave", "microsoft edge",
                                     "vivaldi", "opera", "epiphany"};
    return names;
}

const QSet<QString> &editorTitles()
{
    static const QSet<QString> names{"visual studio code", "vscodium", "gedit", "text editor", "kate", "kwrite",
                                     "mousepad", "pluma", "xed", "sublime text", "gnu emacs", "emacs", "geany", "zed",
                                     "libreoffice writer"};
    return names;
}

// The front part of a title that ends with the application's own name.
struct FrontTitle
{
    QString text;
    bool browser = false; // its parts may name the site the page is on
};

// "std::vector - cppreference.com — Mozilla Firefox" shows the tab
// "std::vector - cppreference.com". None when the title does not end with the
// application's name.
std::optional<FrontTitle> frontTitle(const QString &title, const QString &application)
{
    qsizetype cut = -1;
    qsizetype cutLength = 0;
    for (const QString &separator : titleSeparators()) {
        const qsizetype at = title.lastIndexOf(separator);
        if (at > cut) {
            cut = at;
            cutLength = separator.size();
        }
    }
    if (cut <= 0)
        return std::nullopt;
    const QString last = title.mid(cut + cutLength).trimmed().toLower();
    const bool browser = browserTitles().contains(last);
    const bool named = browser || editorTitles().contains(last)
        || (!application.isEmpty() && (last == application || last.endsWith(u' ' + application)));
    if (!named)
        return std::nullopt;
    return FrontTitle{title.left(cut), browser};
}

// A site's name in a tab's title ("cppreference.com", "www.example.org"): it says where the
// page is, not what it shows.
bool isSiteName(const QString &part)
{
    static const QRegularExpression host(QStringLiteral("^(?:[a-z0-9-]+\\.)+[a-z]{2,}$"));
    return host.match(part).hasMatch();
}

}

std::optional<QString> OrganizationService::subjectFromWindowTitle(const std::optional<QString> &title,
                                                                   const std::optional<QString> &appName)
{
    if (!title || title->isEmpty())
        return std::nullopt;
    static const QRegularExpression pictureSize(QStringLiteral("^\\d+x\\d+$"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    const QString application = appName.value_or(QString()).toLower();
    // A browser's or an editor's title names the front tab or document first and then the
    // application; other tabs and documents are no part of it. Its first usable part is its
    // subject; a title of another kind gives its longest part.
    const std::optional<FrontTitle> front = frontTitle(*title, application);
    QStringList parts{front ? front->text : *title};
    for (const QString &separator : titleSeparators())
        parts = splitAt(parts, separator);

    std::optional<QString> chosen;
    qsizetype chosenLength = 0;
    for (const QString &part : parts) {
        const QString kept = trimmed(part);
        const QString lowered = kept.toLower();
        const qsizetype length = DocumentText::characterCount(kept);
        if (lowered.isEmpty() || lowered == application || chromeWords().contains(lowered)
            || pictureSize.match(lowered).hasMatch() || length <= 2)
            continue;
        if (front) {
            if (front->browser && isSiteName(lowered))
                continue;
            chosen = kept;
            break;
        }
        if (!chosen || length > chosenLength) {
            chosen = kept;
            chosenLength = length;
        }
    }
    if (!chosen)
        return std::nullopt;
    return slug(*chosen);
}

std::optional<QString> OrganizationService::subjectFromURL(const std::optional<QString> &address)
{
    if (!address || address->isEmpty())
        return std::nullopt;
    const QString text = address->contains(QLatin1String("://")) ? *address : QStringLiteral("https://") + *address;
    const QUrl url(text);
    if (!url.isValid())
        return std::nullopt;
    static const QSet<QString> skipped{"/", "index.html", "index.htm", "blob", "tree", "issues", "pull", "wiki"};
    QStringList components = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (auto component = components.crbegin(); component != components.crend(); ++component) {
        const QList<QStringView> characters = DocumentText::characters(*component);
        if (skipped.contains(component->toLower()) || characters.size() < 3
            || std::all_of(characters.begin(), characters.end(), isNumber))
            continue;
        // Percent-decoded, unless the bytes it decodes to are no UTF-8 text.
        QString decoded = *component;
        const QByteArray bytes = QByteArray::fromPercentEncoding(component->toUtf8());
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString candidate = utf8.decode(bytes);
        if (!utf8.hasError())
            decoded = candidate;
        return slug(decoded);
    }
    return std::nullopt;
}

std::optional<QString> OrganizationService::subjectFromOCR(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    static const QRegularExpression lineBreak(QStringLiteral("\\R"));
    const QString scrubbed = Redactor::scrub(*text);
    for (const QString &line : scrubbed.split(lineBreak)) {
        QStringList kept;
        QString word;
        const auto endWord = [&] {
            const QString lowered = word.toLower();
            if (DocumentText::characterCount(lowered) >= 3 && !chromeWords().contains(lowered)
                && (kept.isEmpty() || kept.last() != lowered))
                kept << lowered;
            word.clear();
        };
        for (const QStringView character : DocumentText::characters(line)) {
            if (isLetterOrNumber(character))
                word += character;
            else if (!word.isEmpty())
                endWord();
        }
        if (!word.isEmpty())
            endWord();
        if (kept.size() >= 2)
            return kept.mid(0, 6).join(QLatin1Char('-'));
    }
    return std::nullopt;
}
