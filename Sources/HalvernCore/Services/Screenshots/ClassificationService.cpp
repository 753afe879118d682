/*
 * Weighs the evidence around a screenshot and settles on one label with a confidence. The address,
 * title, application, text and look-alike hint each add weight to a score table. A chain of
 * stronger sources is then asked in turn, and the table is judged only when none of them settles
 * the matter. Intent and collections are derived last, because they depend on the label that won.
 * Title and application matching expects lower-cased input, while the address helpers lower-case
 * for themselves. Nothing is kept between calls except constant tables built on first use.
 */
#include "HalvernCore/Services/Screenshots/ClassificationService.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

using Category = Screenshot::Category;

namespace {

// Evidence weights and the acceptance of the top label.
constexpr double addressWeight = 0.70;
// Equal to lowestBest, so a telling title can carry a label alone, provided nothing else competes.
constexpr double titleWeight = 0.45;
constexpr double codeFileWeight = 0.35;
constexpr double familyWeight = 0.30;
constexpr double errorWeight = 0.30;
constexpr double ticketWeight = 0.25;
// Below lowestBest on purpose of the scale: a look-alike hint alone is refused, but with a code
// editor's 0.2 it reaches 0.5 and can pass.
constexpr double hintWeight = 0.30;
// Must not exceed the 0.7 that categoryFromApp gives terminals, design tools and meeting apps, or
// those would stop counting when a screenshot has little text.
constexpr double strongAppWeight = 0.7;
constexpr qsizetype lettersForText = 12; // below this the text is too little to go by
constexpr double lowestBest = 0.45;
constexpr double lowestConfidence = 0.5;
// The lead of the best label over the second, as a share of the sum of all scores, not as an
// absolute difference.
constexpr double lowestMargin = 0.15;

// Keeps one entry per label, so evidence for the same label adds up instead of competing with
// itself in decide.
void add(ClassificationService::ScoreTable &scores, Category category, double weight)
{
    for (auto &entry : scores) {
        if (entry.first == category) {
            entry.second += weight;
            return;
        }
    }
    scores.append({category, weight});
}

// Matches a domain or its subdomains. The added dot keeps "netflix.com" from passing as "x.com",
// while "gist.github.com" still counts as "github.com". The host must already be lower-cased.
bool hostIn(const QString &host, std::initializer_list<const char *> domains)
{
    return std::any_of(domains.begin(), domains.end(), [&](const char *domain) {
        const QLatin1String name(domain);
        return host == name || host.endsWith(QLatin1Char('.') + name);
    });
}

// A family's words as whole-word patterns, compiled once.
const QList<QList<QRegularExpression>> &familyPatterns()
{
    static const QList<QList<QRegularExpression>> patterns = [] {
        QList<QList<QRegularExpression>> all;
        // The outer list follows the order of ocrFamilies, since the classifier pairs a family
        // with its patterns by index.
        for (const auto &family : ClassificationService::ocrFamilies()) {
            QList<QRegularExpression> words;
            for (const QString &word : family.words)
                words.append(QRegularExpression("\\b" + QRegularExpression::escape(word) + "\\b",
                                                QRegularExpression::UseUnicodePropertiesOption));
            all.append(words);
        }
        return all;
    }();
    return patterns;
}

}

ClassificationService &ClassificationService::shared()
{
    static ClassificationService instance;
    return instance;
}

const QList<ClassificationService::KeywordFamily> &ClassificationService::ocrFamilies()
{
    // Words must be lower-case, because they are matched case-sensitively against lower-cased
    // text.
    static const QList<KeywordFamily> families{
        {Category::bug, {"error", "exception", "traceback", "segfault", "panic", "uncaught", "fatal"}},
        {Category::code, {"func", "function", "class", "struct", "enum", "import", "return", "const", "def"}},
        {Category::ui, {"button", "modal", "sidebar", "navbar", "dropdown"}},
        {Category::design, {"wireframe", "mockup", "typography", "palette"}},
        {Category::data, {"dashboard", "analytics", "cohort", "funnel", "kpi"}},
        {Category::documentation, {"readme", "tutorial", "documentation"}},
        {Category::meeting, {"agenda", "standup", "minutes"}},
    };
    return families;
}

ClassificationService::ClassificationResult
ClassificationService::ruleBasedClassification(const Screenshot &record,
                                               const std::optional<OCRService::OCRResult> &ocrResult,
                                               CorrectionStore &corrections, const LookalikeVote::Outcome &lookalike,
                                               const std::optional<QList<LabelRule>> &rules) const
{
    const QString text = ocrResult ? ocrResult->fullText : QString();
    const QString lowered = text.toLower();
    const QString title = record.sourceWindowTitle.value_or(QString()).toLower();
    const QString application = record.sourceAppName.value_or(QString()).toLower();
    const QString applicationId = record.sourceApp.value_or(QString()).toLower();
    // Read from the text in its original case, not from the lowered copy used for the keyword
    // families.
    const ClassificationEntities entities = extractEntities(text);
    const bool enoughText = letterCount(lowered) >= lettersForText;

    ScoreTable scores;
    if (const auto label = categoryFromURL(record.sourceURL))
        add(scores, *label, addressWeight);
    if (const auto label = categoryFromTitle(title))
        add(scores, *label, titleWeight);
    // An editor's 0.2 counts only beside enough text; a 0.7 application counts even for a
    // screenshot with no text at all.
    if (const auto app = categoryFromApp(application, applicationId); app && (enoughText || app->second >= strongAppWeight))
        add(scores, app->first, app->second);
    if (enoughText) {
        if (record.codeFilePath)
            add(scores, Category::code, codeFileWeight);
        const auto &families = ocrFamilies();
        const auto &patterns = familyPatterns();
        for (qsizetype family = 0; family < families.size(); ++family) {
            // One hit is enough and further words add nothing: "button" and "modal" together still
            // give ui 0.30 once.
            const auto &words = patterns[family];
            // A pattern that hits the matching engine's limits counts as no match.
            if (std::any_of(words.begin(), words.end(), [&](const QRegularExpression &word) {
                    return word.isValid() && word.match(lowered).hasMatch();
                }))
                add(scores, families[family].category, familyWeight);
        }
        if (!entities.errors.isEmpty())
            add(scores, Category::bug, errorWeight);
        if (!entities.tickets.isEmpty())
            add(scores, Category::bug, ticketWeight);
    }
    if (lookalike.kind == LookalikeVote::Outcome::Case::hint)
        add(scores, lookalike.category, hintWeight);

    // Starts as unknown, confidence 0 and not to be organized. The branches below that set only a
    // reason rely on this to leave the screenshot unlabelled.
    ClassificationResult result;
    using Reason = LabelReason::Case;
    const auto firm = [&](Category category, double confidence, LabelReason reason) {
        result.category = category;
        result.confidence = confidence;
        result.shouldOrganize = true;
        result.reason = reason;
    };
    const auto ruled = LabelRule::decide(rules ? *rules : AppSettings::shared().labelRules, record);
    // The order of these branches is the order of authority. A person's label of unknown does not
    // count as an answer and falls through to the rules.
    if (record.isUserCorrected() && record.category != Category::unknown) {
        firm(record.category, 1.0, {Reason::personLabelled});
    } else if (ruled == Category::unknown) {
        // Here the optional holds unknown, which differs from an empty one: empty means the rules
        // gave no answer and the chain goes on, while a disagreement ends it, so no weaker source
        // can overrule the conflict.
        result.reason = {Reason::rulesDisagree};
    } else if (ruled) {
        firm(*ruled, 1.0, {Reason::rule});
    } else if (const auto remembered = corrections.category(record); remembered && *remembered != Category::unknown) {
        firm(*remembered, 1.0, {Reason::sameSourceAsCorrection});
    } else if (lookalike.kind == LookalikeVote::Outcome::Case::split) {
        result.reason = {Reason::lookalikesDisagree};
    } else if (lookalike.kind == LookalikeVote::Outcome::Case::agree) {
        firm(lookalike.category, lookalike.similarity, {Reason::lookalikes, lookalike.count});
    } else {
        const Decision decision = decide(scores);
        // A refused decision gives unknown but keeps its confidence, so a confidence above 0 does
        // not prove there is a label.
        result.category = decision.category;
        result.confidence = decision.confidence;
        result.shouldOrganize = decision.accepted;
        result.reason = {Reason::keywords};
    }

    result.project = detectProject(record);
    result.intent = inferIntent(result.category, entities, lowered);
    result.entities = entities;
    result.suggestedTags = generateTags(record, entities);
    result.suggestedCollections = suggestCollections(result.category, entities);
    return result;
}

// Accepts the top label only if it is strong enough, holds a large enough share and leads clearly.
// For a pull request address (bug 0.70) with "pull request" in the title (code 0.45), the sum is
// 1.15, the confidence about 0.61 and the margin about 0.22, so bug passes at a threshold of 0.5.
// If code words in the text add 0.30, code leads with 0.75 of 1.45, but the margin falls to about
// 0.03 and the result is unknown.
ClassificationService::Decision ClassificationService::decide(const ScoreTable &scores)
{
    if (scores.isEmpty())
        return {};
    ScoreTable sorted = scores;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    const double best = sorted.first().second;
    // Also keeps the division by the sum below away from a table of zeros.
    if (!(best > 0))
        return {};
    const double second = sorted.size() > 1 ? sorted[1].second : 0;
    double sum = 0;
    for (const auto &entry : sorted)
        sum += entry.second;
    // A lone label always gets 1.0 here, however weak its evidence, which is why the best score is
    // checked against lowestBest as well.
    const double confidence = best / sum;
    // The setting can make acceptance stricter, but a value under 0.5 has no effect.
    const double threshold = std::max(lowestConfidence, AppSettings::shared().classificationConfidenceThreshold);
    const bool accepted = best >= lowestBest && confidence >= threshold && (best - second) / sum >= lowestMargin;
    return {accepted ? sorted.first().first : Category::unknown, confidence, accepted};
}

namespace {

std::optional<QUrl> parsedAddress(const std::optional<QString> &address)
{
    if (!address || address->isEmpty())
        return std::nullopt;
    // Without a scheme, QUrl would read "github.com/a" as a relative path and report no host.
    const QString text = address->contains(QLatin1String("://")) ? *address : QStringLiteral("https://") + *address;
    const QUrl url(text);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

}

std::optional<QString> ClassificationService::urlHost(const std::optional<QString> &address)
{
    const auto url = parsedAddress(address);
    if (!url)
        return std::nullopt;
    QString host = url->host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QString ClassificationService::urlPath(const std::optional<QString> &address)
{
    const auto url = parsedAddress(address);
    return url ? url->path().toLower() : QString();
}

std::optional<Category> ClassificationService::categoryFromURL(const std::optional<QString> &address)
{
    const auto host = urlHost(address);
    if (!host || host->isEmpty())
        return std::nullopt;
    // Checked before the documentation hosts, so "docs.github.com" is taken as a subdomain of
    // github.com and gives code.
    if (hostIn(*host, {"github.com", "gitlab.com", "bitbucket.org"})) {
        const QString path = urlPath(address);
        // The slashes on both sides matter: "/o/r/pull/12" gives bug, while the list page
        // "/o/r/issues" gives code.
        const bool issue = path.contains(QLatin1String("/issues/")) || path.contains(QLatin1String("/pull/"))
            || path.contains(QLatin1String("/merge_requests/"));
        return issue ? Category::bug : Category::code;
    }
    if (hostIn(*host, {"atlassian.net", "linear.app", "youtrack.cloud"}))
        return Category::bug;
    if (hostIn(*host, {"figma.com", "dribbble.com", "behance.net"}))
        return Category::design;
    if (hostIn(*host, {"stackoverflow.com", "developer.mozilla.org", "readthedocs.io", "learn.microsoft.com"})
        || host->startsWith(QLatin1String("docs.")) || host->contains(QLatin1String(".docs.")))
        return Category::documentation;
    if (hostIn(*host, {"youtube.com", "x.com", "reddit.com", "linkedin.com"}))
        return Category::reference;
    return std::nullopt;
}

std::optional<Category> ClassificationService::categoryFromTitle(const QString &lowerCasedTitle)
{
    // The first phrase found wins, so order is priority: "analytics crash" gives bug because
    // "crash" stands before "analytics".
    static const std::pair<const char *, Category> phrases[] = {
        {"pull request", Category::code}, {"merge request", Category::code}, {"code review", Category::code},
        {"traceback", Category::bug},     {"stack trace", Category::bug},    {"crash", Category::bug},
        {"dashboard", Category::data},    {"analytics", Category::data},
    };
    for (const auto &[phrase, category] : phrases)
        if (lowerCasedTitle.contains(QLatin1String(phrase)))
            return category;
    return std::nullopt;
}

std::optional<std::pair<Category, double>> ClassificationService::categoryFromApp(const QString &lowerCasedName,
                                                                                 const QString &lowerCasedAppId)
{
    static const struct {
        std::initializer_list<const char *> words;
        Category category;
        double weight;
    } groups[] = {
        {{"xcode", "visual studio", "vscode", "cursor", "intellij", "pycharm", "webstorm", "android studio", "sublime",
          "neovim", "vim", "emacs", "windsurf"},
         Category::code,
         0.2},
        {{"iterm", "terminal", "alacritty", "wezterm"}, Category::terminal, 0.7},
        {{"figma", "sketch", "photoshop", "illustrator", "framer"}, Category::design, 0.7},
        {{"zoom", "microsoft teams", "webex"}, Category::meeting, 0.7},
    };
    // Groups are tried in order and the first word contained in the name decides both label and
    // weight. The application id is not looked at here, only in the whole-name check below.
    for (const auto &group : groups)
        for (const char *word : group.words)
            if (lowerCasedName.contains(QLatin1String(word)))
                return std::pair{group.category, group.weight};

    // Short names that sit inside ordinary words ("foot" in "football", "warp" in "warpinator",
    // "kitty" in "kittypaint"): whole names only.
    static const QStringList linuxTerminals{"konsole", "xterm", "uxterm", "tilix", "terminator",
                                            "foot",    "footclient", "warp", "kitty"};
    const QString lastIdPart = lowerCasedAppId.section(u'.', -1);
    for (const QString &terminal : linuxTerminals)
        if (lowerCasedName == terminal || lowerCasedAppId == terminal || lastIdPart == terminal)
            return std::pair{Category::terminal, 0.7};
    return std::nullopt;
}

qsizetype ClassificationService::letterCount(const QString &text)
{
    // Counting code points rather than QChars makes a letter outside the basic plane, stored as
    // two surrogates, count once.
    const QList<uint> codePoints = text.toUcs4();
    return std::count_if(codePoints.begin(), codePoints.end(),
                         [](uint codePoint) { return QChar::isLetter(codePoint) || QChar::isMark(codePoint); });
}

// Replaces the record's tags and collections instead of merging them. The entities, the reason and
// shouldOrganize are not copied, so a caller that needs them must take them from the result.
void ClassificationService::copyLabel(const ClassificationResult &result, Screenshot &record)
{
    record.category = result.category;
    record.confidence = result.confidence;
    record.intent = result.intent;
    record.project = result.project;
    record.tags = result.suggestedTags;
    record.collections = result.suggestedCollections;
}
