/*
 * Tests ClassificationService first along its whole path, from a screenshot record and its
 * recognised text to a label, then through its static methods one at a time. Records come from
 * withSource() and go through Classifier, which pairs the shared service with a corrections store
 * of its own. Many tests walk a table of named cases and print the name when a check fails. Two
 * tests save application settings, which would otherwise carry over into later tests, so each puts
 * values back in its last statement. Their checks are EXPECT, not ASSERT, so a failed check
 * doesn't stop the test before that statement.
 */
#include "HalvernCore/Services/Screenshots/ClassificationService.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/UserDefaults.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using Category = Screenshot::Category;
using Reason = ClassificationService::LabelReason;
using Outcome = LookalikeVote::Outcome;
using PIIType = Screenshot::PIIEntity::PIIType;

namespace {

// The order of the members matters. They are built from top to bottom, so the folder exists before
// the defaults file is opened in it, and the defaults exist before the store refers to them. They
// are destroyed in reverse, so the store goes first and the folder last.
struct Classifier
{
    TestFolder folder;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::atPath(folder.filePath("corrections.conf"));
    CorrectionStore corrections{*defaults, CorrectionStore::storageKey};

    // The defaults stand for a quiet run: no text, no vote from similar screenshots and an empty
    // list of rules. A test then passes just the evidence it is about.
    ClassificationService::ClassificationResult classify(const Screenshot &record, const QString &text = {},
                                                         const Outcome &vote = Outcome::none(),
                                                         const QList<LabelRule> &rules = {})
    {
        std::optional<OCRService::OCRResult> ocr;
        // A null string and an empty one are different inputs. The default {} is null, so the
        // service gets no OCR result at all, while "" is not null and gives it a result whose text
        // is empty.
        if (!text.isNull())
            ocr = OCRService::OCRResult{text, {}, "en", {}};
        return ClassificationService::shared().ruleBasedClassification(record, ocr, corrections, vote, rules);
    }
};

// An argument left as nullptr leaves its field as a new Screenshot has it, so a test can tell a
// missing source from an empty one. The file name is the same for each record and so can't explain
// a difference between two cases.
Screenshot withSource(const char *app = nullptr, const char *title = nullptr, const char *url = nullptr)
{
    Screenshot record;
    record.fileName = "Screenshot.png";
    if (app)
        record.sourceAppName = QString::fromUtf8(app);
    if (title)
        record.sourceWindowTitle = QString::fromUtf8(title);
    if (url)
        record.sourceURL = QString::fromUtf8(url);
    return record;
}

LabelRule rule(LabelRule::Field field, const char *words, Category category)
{
    LabelRule made;
    made.field = field;
    made.words = QString::fromUtf8(words);
    made.category = category;
    return made;
}

void setThreshold(double threshold)
{
    AppSettings settings = AppSettings::shared();
    settings.classificationConfidenceThreshold = threshold;
    SettingsStorage::save(settings);
}

}

// Evidence and decision

TEST(ClassificationService, weighsTheSourceAndTheText)
{
    // There are 20 letters here but 23 characters. The case names in the table count letters
    // without the spaces.
    const QString twentyLetters = "abcde fghij klmno pqrst";
    // Confidence is the top label's share of all the scores, not its strength. In "one family
    // counts once" the bug label holds 0.75 of 1.05, about 0.714, though three error words occur
    // in the text. A single weak label still holds the whole share, which is why an editor with 12
    // letters gives 1.0 and yet stays unknown. With 11 letters the editor adds nothing and the
    // share is 0.0.
    const struct {
        const char *name;
        Screenshot record;
        QString text;
        Category category;
        double confidence;
        bool organise;
    } cases[] = {
        {"pull request page", withSource(nullptr, nullptr, "https://github.com/org/repo/pull/12"), {}, Category::bug, 1.0, true},
        {"repository page", withSource(nullptr, nullptr, "github.com/org/repo"), {}, Category::code, 1.0, true},
        {"pull request title", withSource(nullptr, "Fix login · Pull Request #4"), {}, Category::code, 1.0, true},
        {"editor and 20 letters", withSource("Visual Studio Code"), twentyLetters, Category::unknown, 1.0, false},
        {"terminal and 5 letters", withSource("GNOME Terminal"), "ab cde", Category::terminal, 1.0, true},
        {"konsole", withSource("Konsole"), {}, Category::terminal, 1.0, true},
        {"editor and 11 letters", withSource("vim"), "abcdefghijk", Category::unknown, 0.0, false},
        {"editor and 12 letters", withSource("vim"), "abcdefghijkl", Category::unknown, 1.0, false},
        {"stack trace and code words", withSource(nullptr, "Stack Trace viewer"), "we return the value from here",
         Category::unknown, 0.6, false},
        {"one family counts once", withSource(nullptr, "crash report"), "error then panic then fatal, return",
         Category::bug, 0.75 / 1.05, true},
        {"enumerate is no enum", withSource(nullptr, "Analytics"), "we enumerate everything here", Category::data, 1.0, true},
        {"class beside punctuation", withSource(nullptr, "Analytics"), "see (class) for everything", Category::unknown,
         0.6, false},
        {"nothing scores", withSource("Files"), "", Category::unknown, 0.0, false},
        {"figma", withSource("Figma"), {}, Category::design, 1.0, true},
    };
    // Each case gets a new Classifier and nothing is remembered in its store, so the result rests
    // on the record and the text alone.
    for (const auto &test : cases) {
        Classifier classifier;
        const auto result = classifier.classify(test.record, test.text);
        EXPECT_EQ(result.category, test.category) << test.name;
        // Shares come from dividing sums of weights such as 0.75 / 1.05, so they are compared
        // within a small tolerance and not for equality.
        EXPECT_NEAR(result.confidence, test.confidence, 1e-9) << test.name;
        EXPECT_EQ(result.shouldOrganize, test.organise) << test.name;
        // The reason tells which stage decided, not whether a label was found, so the unknown
        // cases report keywords too.
        EXPECT_EQ(result.reason, Reason{Reason::Case::keywords}) << test.name;
        EXPECT_EQ(result.subcategory, std::nullopt) << test.name;
    }
}

// Digits, spaces, punctuation and emoji don't count. A combining mark does: the second string is
// e, a separate acute accent, t and a ready-made é, which makes 4, although a reader sees three
// letters.
TEST(ClassificationService, countsLettersAndMarksAsLetters)
{
    EXPECT_EQ(ClassificationService::letterCount("abc 123 ..."), 3);
    EXPECT_EQ(ClassificationService::letterCount(QString::fromUtf8("e\u0301té")), 4);
    EXPECT_EQ(ClassificationService::letterCount(QString::fromUtf8("日本語")), 3);
    EXPECT_EQ(ClassificationService::letterCount(QString::fromUtf8("😀😀")), 0);
}

// decide() is given just the scores and takes the threshold from the saved settings, so each case
// has to save its threshold before the call.
TEST(ClassificationService, acceptsTheTopLabelOnlyWhenItIsFirmEnough)
{
    using Table = ClassificationService::ScoreTable;
    // A label has to pass three tests: a score of at least 0.45, a share that reaches the
    // threshold but never less than one half, and a clear lead over the second label. With 0.55,
    // 0.3 and 0.1 the share is 0.55 / 0.95, about 0.58, which passes at 0.4 and fails at 0.65.
    // With 0.45, 0.3 and 0.2 it is about 0.47 and fails even at 0.4. With 0.6 against 0.45 the
    // share of 0.57 passes at 0.5, but the lead of 0.15 is too small.
    const struct {
        const char *name;
        double threshold;
        Table scores;
        Category category;
    } cases[] = {
        {"empty", 0.65, {}, Category::unknown},
        {"tie at the top", 0.65, {{Category::code, 0.5}, {Category::bug, 0.5}}, Category::unknown},
        {"below the floor", 0.65, {{Category::code, 0.44}}, Category::unknown},
        {"at the floor", 0.65, {{Category::code, 0.45}}, Category::code},
        {"a low threshold keeps the floor of one half", 0.4,
         {{Category::code, 0.45}, {Category::ui, 0.3}, {Category::bug, 0.2}}, Category::unknown},
        {"above one half with a low threshold", 0.4,
         {{Category::code, 0.55}, {Category::ui, 0.3}, {Category::bug, 0.1}}, Category::code},
        {"the same below the default", 0.65, {{Category::code, 0.55}, {Category::ui, 0.3}, {Category::bug, 0.1}},
         Category::unknown},
        {"a high threshold", 0.9, {{Category::code, 0.85}, {Category::ui, 0.15}}, Category::unknown},
        {"reaching a high threshold", 0.9, {{Category::code, 0.9}, {Category::ui, 0.1}}, Category::code},
        {"too small a margin", 0.5, {{Category::code, 0.6}, {Category::ui, 0.45}}, Category::unknown},
    };
    for (const auto &test : cases) {
        setThreshold(test.threshold);
        const auto decision = ClassificationService::decide(test.scores);
        EXPECT_EQ(decision.category, test.category) << test.name;
        // A refused decision comes back as unknown, so the flag and the category must always
        // agree.
        EXPECT_EQ(decision.accepted, test.category != Category::unknown) << test.name;
    }
    // Without this the last threshold in the table would stay in the settings and move the limit
    // for tests that run later and expect 0.65.
    setThreshold(0.65);
}

// The order fixed here is the person's own label, then the rules, then the vote of similar
// screenshots, then the keywords. A stage that finds a conflict ends the search with unknown and
// does not pass the question on to the next one.
TEST(ClassificationService, followsTheOrderOfAuthority)
{
    const Screenshot pullRequest = withSource(nullptr, nullptr, "https://github.com/org/repo/pull/12");
    Screenshot corrected = pullRequest;
    corrected.tags = {"user-corrected"};
    corrected.category = Category::design;
    // Copied after the tag was set, so it is still marked as corrected and differs only in its
    // category. The mark alone is not enough: without a known label the record is classified
    // again, here as bug from its address.
    Screenshot correctedUnknown = corrected;
    correctedUnknown.category = Category::unknown;
    // Both rules match the pull request address, one through its host and one through its path,
    // and they name different labels. That is what makes them disagree.
    const QList<LabelRule> disagreeing{rule(LabelRule::Field::link, "github", Category::code),
                                       rule(LabelRule::Field::link, "pull", Category::ui)};
    // The rule says data, the vote says meeting and the address alone gives bug. As the three
    // differ, the label in the result shows which stage won.
    const QList<LabelRule> agreeing{rule(LabelRule::Field::link, "github", Category::data)};
    const auto agree = Outcome::agree(Category::meeting, 0.981, 3);

    // Stronger and weaker evidence are given together, so a case fails if the order changes. The
    // vote's confidence and its count of 3 must come through unchanged. The lone hint shows the
    // other side: it joins the scores, where it holds the whole share of 1.0, but it is too weak
    // to be accepted.
    const struct {
        const char *name;
        Screenshot record;
        Outcome vote;
        QList<LabelRule> rules;
        Category category;
        double confidence;
        Reason reason;
    } cases[] = {
        {"the person's label", corrected, agree, disagreeing, Category::design, 1.0, {Reason::Case::personLabelled}},
        {"an unknown personal label is labelled afresh", correctedUnknown, Outcome::none(), {}, Category::bug, 1.0,
         {Reason::Case::keywords}},
        {"disagreeing rules beat an agreeing vote", pullRequest, agree, disagreeing, Category::unknown, 0.0,
         {Reason::Case::rulesDisagree}},
        {"one rule", pullRequest, agree, agreeing, Category::data, 1.0, {Reason::Case::rule}},
        {"a split beats strong keywords", pullRequest, Outcome::split(), {}, Category::unknown, 0.0,
         {Reason::Case::lookalikesDisagree}},
        {"an agreeing vote", pullRequest, agree, {}, Category::meeting, 0.981, {Reason::Case::lookalikes, 3}},
        {"a lone hint", withSource(), Outcome::hint(Category::ui), {}, Category::unknown, 1.0, {Reason::Case::keywords}},
    };
    for (const auto &test : cases) {
        Classifier classifier;
        const auto result = classifier.classify(test.record, "", test.vote, test.rules);
        EXPECT_EQ(result.category, test.category) << test.name;
        EXPECT_DOUBLE_EQ(result.confidence, test.confidence) << test.name;
        EXPECT_EQ(result.reason, test.reason) << test.name;
        EXPECT_EQ(result.shouldOrganize, test.category != Category::unknown) << test.name;
    }
}

// The vote names another label with 0.99, so the result can only be personal if the remembered
// correction is asked first. The correction counts as certain and gives exactly 1.0.
TEST(ClassificationService, takesARememberedCorrectionBeforeTheVote)
{
    Classifier classifier;
    Screenshot record = withSource(nullptr, nullptr, "https://example.com/blog/post");
    classifier.corrections.remember(record, Category::personal);

    const auto result = classifier.classify(record, "", Outcome::agree(Category::code, 0.99, 1));

    EXPECT_EQ(result.category, Category::personal);
    EXPECT_EQ(result.confidence, 1.0);
    EXPECT_EQ(result.reason, Reason{Reason::Case::sameSourceAsCorrection});
}

// The rule has to be saved before the call, because the service looks it up in the settings while
// it classifies. The rule's word is in small letters and the application's name in capitals, so
// the match ignores case.
TEST(ClassificationService, usesThePersonsRulesFromTheSettingsWhenGivenNone)
{
    AppSettings settings = AppSettings::shared();
    settings.labelRules = {rule(LabelRule::Field::app, "gimp", Category::design)};
    SettingsStorage::save(settings);
    Classifier classifier;

    // Calls the service directly because classify() always passes a list of rules, even if it is
    // empty, and this case needs that argument left out.
    const auto result = ClassificationService::shared().ruleBasedClassification(withSource("GIMP"), std::nullopt,
                                                                                classifier.corrections, Outcome::none());

    EXPECT_EQ(result.category, Category::design);
    EXPECT_EQ(result.reason, Reason{Reason::Case::rule});
    // Saves default settings so that the rule for this application doesn't label records in later
    // tests.
    SettingsStorage::save(AppSettings());
}

// Follows one record through the steps after the label is decided. The record has both an error
// and tickets, and the error decides the intent, so it is debug and not report.
TEST(ClassificationService, completesTheResultWithTheDecidedLabel)
{
    Classifier classifier;
    Screenshot record = withSource("Firefox", nullptr, "https://www.GitHub.com/org/repo/issues/3");
    record.gitRepo = "/home/anna/src/tallowin";
    record.codeLanguage = "Swift";
    const QString text = "TypeError: x is undefined\nsee ABC-12 and DEF-3 and GHI-4 and JKL-5, mail anna@example.com";

    const auto result = classifier.classify(record, text);

    EXPECT_EQ(result.category, Category::bug);
    EXPECT_EQ(result.project, "tallowin");
    EXPECT_EQ(result.intent, Screenshot::Intent::debug);
    EXPECT_EQ(result.entities, ClassificationService::extractEntities(text));
    EXPECT_EQ(result.suggestedTags, QStringList({"firefox", "github.com", "ABC-12", "DEF-3", "GHI-4", "swift", "pii"}));
    EXPECT_EQ(result.suggestedCollections, QStringList({"bugs", "pii-detected"}));
}

// Addresses

TEST(ClassificationService, readsHostsAndPathsOfAddresses)
{
    // Host and path come back in small letters, and an address without a scheme is read as if it
    // had one. An address that can't be parsed, such as one with a space in its host, gives no
    // host and an empty path, just like an empty or absent address.
    const struct {
        std::optional<QString> address;
        std::optional<QString> host;
        QString path;
    } cases[] = {
        {QStringLiteral("https://WWW.Example.com/A/b"), QStringLiteral("example.com"), "/a/b"},
        {QStringLiteral("example.com/blog/post"), QStringLiteral("example.com"), "/blog/post"},
        {QStringLiteral("http://www.x.com"), QStringLiteral("x.com"), ""},
        {QStringLiteral("file:///tmp/a.txt"), std::nullopt, "/tmp/a.txt"},
        {QStringLiteral(""), std::nullopt, ""},
        {std::nullopt, std::nullopt, ""},
        {QStringLiteral("http://exa mple.com/%zz"), std::nullopt, ""},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(ClassificationService::urlHost(test.address), test.host) << test.address.value_or("(none)").toStdString();
        EXPECT_EQ(ClassificationService::urlPath(test.address), test.path) << test.address.value_or("(none)").toStdString();
    }
}

TEST(ClassificationService, labelsAddressesTitlesAndApplications)
{
    // Hosts are compared by whole parts between dots. That is why "docs" counts in
    // api.docs.example.com, while notgithub.com is not taken for github.com.
    const struct {
        const char *address;
        std::optional<Category> category;
    } addresses[] = {
        {"https://gitlab.com/org/repo/-/merge_requests/7", Category::bug},
        {"https://bitbucket.org/org/repo/src", Category::code},
        {"https://team.atlassian.net/browse/ABC-1", Category::bug},
        {"https://linear.app/team/issue/ABC-1", Category::bug},
        {"https://www.figma.com/file/x", Category::design},
        {"https://docs.python.org/3/", Category::documentation},
        {"https://api.docs.example.com/", Category::documentation},
        {"https://stackoverflow.com/questions/1", Category::documentation},
        {"https://youtube.com/watch?v=1", Category::reference},
        {"https://notgithub.com/org/repo", std::nullopt},
        {"https://example.com", std::nullopt},
    };
    for (const auto &test : addresses)
        EXPECT_EQ(ClassificationService::categoryFromURL(QString::fromUtf8(test.address)), test.category) << test.address;

    EXPECT_EQ(ClassificationService::categoryFromTitle("code review: login"), Category::code);
    EXPECT_EQ(ClassificationService::categoryFromTitle("app crash log"), Category::bug);
    EXPECT_EQ(ClassificationService::categoryFromTitle(""), std::nullopt);
    // The second value is the weight the application adds. A terminal's 0.7 is above the 0.45 a
    // label needs and can decide alone, but an editor's 0.2 needs support from a title, an address
    // or the text.
    EXPECT_EQ(ClassificationService::categoryFromApp("xterm"), std::pair(Category::terminal, 0.7));
    EXPECT_EQ(ClassificationService::categoryFromApp("jetbrains pycharm"), std::pair(Category::code, 0.2));
    EXPECT_EQ(ClassificationService::categoryFromApp("zoom workplace"), std::pair(Category::meeting, 0.7));
    EXPECT_EQ(ClassificationService::categoryFromApp("files"), std::nullopt);
}

TEST(ClassificationService, linuxTerminalsAreKnownByTheirWholeNameOrIdNeverAsPartOfAnotherName)
{
    // A name counts when it contains a terminal's name as a whole word, and an id counts by its
    // last part, so org.codeberg.dnkl.foot matches and org.example.footballmanager does not.
    // Either one is enough, as the rows with an empty name or an empty id show.
    const struct {
        const char *name;
        const char *appId;
        std::optional<Category> category;
    } cases[] = {
        {"football manager", "", std::nullopt},
        {"footage editor", "", std::nullopt},
        {"bigfoot", "", std::nullopt},
        {"bigfoot", "bigfoot", std::nullopt},
        {"kontakt", "", std::nullopt},
        {"xtermination", "", std::nullopt},
        {"the terminator game", "", std::nullopt},
        {"foot", "", Category::terminal},
        {"xterm", "", Category::terminal},
        {"konsole", "org.kde.konsole", Category::terminal},
        {"terminal emulator", "org.kde.konsole", Category::terminal},
        {"a terminal", "", Category::terminal},
        {"", "org.codeberg.dnkl.foot", Category::terminal},
        {"", "tilix", Category::terminal},
        {"", "org.example.footballmanager", std::nullopt},
        {"warpinator", "org.x.warpinator", std::nullopt},
        {"kittypaint", "", std::nullopt},
        {"steam: warpath", "steam", std::nullopt},
        {"warp", "", Category::terminal},
        {"", "dev.warp.warp", Category::terminal},
        {"warp-terminal", "", Category::terminal},
        {"kitty", "kitty", Category::terminal},
    };
    for (const auto &test : cases) {
        // Name and id are both printed because the name is empty in some rows and wouldn't
        // identify the case.
        SCOPED_TRACE(std::string(test.name) + " / " + test.appId);
        const auto found = ClassificationService::categoryFromApp(QString::fromUtf8(test.name), QString::fromUtf8(test.appId));
        // Compares the label alone and drops the weight, since this table is about which names are
        // recognised.
        EXPECT_EQ(found ? std::optional(found->first) : std::nullopt, test.category);
    }

    // Through the whole classifier: a game's screenshot with a short caption is no terminal.
    Classifier classifier;
    Screenshot game = withSource("Football Manager");
    game.sourceApp = "football-manager";
    EXPECT_NE(classifier.classify(game, "Match day").category, Category::terminal);
    Screenshot foot = withSource("Foot");
    foot.sourceApp = "org.codeberg.dnkl.foot";
    EXPECT_EQ(classifier.classify(foot, "ls").category, Category::terminal);
}

// Text rules

TEST(ClassificationService, findsLinksErrorsCodeAndTickets)
{
    // The expected strings fix where each match begins and ends. A link keeps a closing comma or
    // bracket, an error can start inside a longer word, and indented code includes the line break
    // before it. Four spaces make a code line, a tab does not. A ticket needs two or more capitals
    // and can have too many: AB-1 passes, A-1 and ABCDEFGHIJK-1 don't. Repeats are kept here and
    // are dropped later by generateTags().
    const struct {
        const char *name;
        QString text;
        QStringList urls, errors, code, tickets;
    } cases[] = {
        {"a link runs to the next space", "see https://a.example/x, (http://b.example/y) ok",
         {"https://a.example/x,", "http://b.example/y)"}, {}, {}, {}},
        {"error words in any case", "Build FAILED: 3 tests\nterror: boo\nfailure: none",
         {}, {"FAILED: 3 tests", "error: boo"}, {}, {}},
        {"a colon at the line end runs on", "Exception:\nat main", {}, {"Exception:\nat main"}, {}, {}},
        {"indented lines", "text    here\n    let x = 1\n\tnot four", {}, {}, {"\n    let x = 1"}, {}},
        {"an indented first line", "    first", {}, {}, {"    first"}, {}},
        {"inline and fenced code", "run `make` then ```\nall\n``` done", {}, {}, {"`make`", "```\nall\n```"}, {}},
        {"an unclosed fence", "```\nnever closed", {}, {}, {}, {}},
        {"tickets and the stop list", "ABC-123 UTF-8 SHA-256 CVE-2024 AB-1 abc-12 A-1 ABCDEFGHIJK-1 AB-1234567 ABC-123",
         {}, {}, {}, {"ABC-123", "AB-1", "ABC-123"}},
    };
    for (const auto &test : cases) {
        const auto entities = ClassificationService::extractEntities(test.text);
        EXPECT_EQ(entities.urls, test.urls) << test.name;
        EXPECT_EQ(entities.errors, test.errors) << test.name;
        EXPECT_EQ(entities.codeBlocks, test.code) << test.name;
        EXPECT_EQ(entities.tickets, test.tickets) << test.name;
    }
}

TEST(ClassificationService, takesTenDigitsForATelephoneNumberOnlyInATelephoneNumbersShape)
{
    // Ten digits in a row count only after a word such as "Tel" or "Phone". Without one they must
    // be split 3-3-4 by spaces, dots, hyphens or brackets. So 415 555 0132 is a telephone number,
    // while the groups of 3, 7 and 7 digits in an order number are not.
    const struct
    {
        const char *text;
        bool phone;
    } cases[] = {
        {"call +1-415-555-0132 today", true},
        {"call +1 415 555 0132 today", true},
        {"office (415) 555-0132", true},
        {"office 415-555-0132", true},
        {"office 415.555.0132", true},
        {"office 415 555 0132", true},
        {"Tel: 4155550132", true},
        {"Phone 4155550132", true},
        {"Order #4155550132 confirmed", false},
        {"Order 114-4155550-1234567", false},
        {"Invoice number 20240311 0042", false},
        {"tracking 1Z999AA10123456784", false},
    };
    for (const auto &test : cases) {
        bool phone = false;
        // The same text may give findings of other types, so only those of type phone are looked
        // at.
        for (const auto &entity : ClassificationService::detectPII(QString::fromUtf8(test.text)))
            phone = phone || entity.type == PIIType::phone;
        EXPECT_EQ(phone, test.phone) << test.text;
    }
}

TEST(ClassificationService, takesNoLoopbackOrHomeNetworkAddressForPrivateText)
{
    const struct
    {
        const char *text;
        bool found;
    } cases[] = {
        {"serving on http://127.0.0.1:8000/orders", false},
        {"router at 192.168.1.1", false},
        {"db 10.0.0.12 up", false},
        {"vpn 172.20.4.1 up", false},
        {"link-local 169.254.10.3", false},
        {"listening on 0.0.0.0", false},
        {"server 203.0.113.77 refused", true},
        {"vpn 172.32.4.1 up", true},
    };
    for (const auto &test : cases) {
        bool address = false;
        for (const auto &entity : ClassificationService::detectPII(QString::fromUtf8(test.text)))
            address = address || entity.type == PIIType::ipAddress;
        EXPECT_EQ(address, test.found) << test.text;
    }
}

TEST(ClassificationService, findsPrivateTextPatternByPattern)
{
    // Returns every finding in order, so the comparisons below also fail on an extra one, for
    // example a card number that is reported as a telephone number too.
    const auto types = [](const QString &text) {
        QList<std::pair<PIIType, QString>> found;
        for (const auto &entity : ClassificationService::detectPII(text))
            found.append({entity.type, entity.value});
        return found;
    };
    using Found = QList<std::pair<PIIType, QString>>;
    // Exactly 20 characters, the shortest key that is recognised, and the underscore counts as one
    // of them. The same key cut to 19 finds nothing.
    const QString key20 = "abcdefghijklmnopqrs_";

    EXPECT_EQ(types("mail anna@example.com now"), Found({{PIIType::email, "anna@example.com"}}));
    // The value is the matched text as it stands, so it includes the space before the number. Keys
    // and passwords likewise include their label.
    EXPECT_EQ(types("call 555-123-4567"), Found({{PIIType::phone, " 555-123-4567"}}));
    EXPECT_EQ(types("card 4111 1111 1111 1111"), Found({{PIIType::creditCard, "4111 1111 1111 1111"}}));
    EXPECT_EQ(types("card 4111111111111111"), Found({{PIIType::creditCard, "4111111111111111"}}));
    EXPECT_EQ(types("api_key=" + key20), Found({{PIIType::apiKey, "api_key=" + key20}}));
    EXPECT_EQ(types("api_key=" + key20.left(19)), Found());
    EXPECT_EQ(types("Password: 'hunter2'"), Found({{PIIType::password, "Password: 'hunter2'"}}));
    // The parts of an address are not checked against 255; four groups of digits are enough.
    EXPECT_EQ(types("host 999.10.0.1 up"), Found({{PIIType::ipAddress, "999.10.0.1"}}));

    const auto entities = ClassificationService::detectPII(QString::fromUtf8("ü anna@example.com"));
    // ASSERT stops the test here if the list is empty, because the lines below read its first
    // element.
    ASSERT_EQ(entities.size(), 1);
    // The range is a start and a length, counted in QString's UTF-16 units. The ü takes one unit
    // and the space another, so the address starts at 2 and is 16 long. Counted in UTF-8 bytes it
    // would start at 3.
    EXPECT_EQ(entities[0].range, (Screenshot::PIIEntity::Range{2, 16}));
    EXPECT_EQ(entities[0].confidence, 0.85);
    EXPECT_FALSE(entities[0].isRedacted);
}

// The text is built to make patterns try many ways to match: long runs around an @ without a dot,
// then 2,000 backticks and 20,000 spaces. It ends with a null character, a change of writing
// direction, an emoji and half of a surrogate pair. A pattern that backtracks too much would show
// as a very slow run.
TEST(ClassificationService, staysSafeOnAnyRecognisedText)
{
    QString hostile = QString(5'000, QLatin1Char('a')) + "@" + QString(5'000, QLatin1Char('b'));
    hostile += "\n" + QString(2'000, QLatin1Char('`')) + QString(20'000, QLatin1Char(' '));
    hostile += QChar(0) + QString::fromUtf8("\u202e\xF0\x9F\x98\x80") + QChar(0xD800);

    const auto entities = ClassificationService::extractEntities(hostile);

    EXPECT_TRUE(entities.urls.isEmpty());
    // For a ui record, reference is what remains when no error, ticket or action word is found, so
    // this also shows that none was read out of the noise.
    EXPECT_EQ(ClassificationService::inferIntent(Category::ui, entities, hostile.toLower()), Screenshot::Intent::reference);
}

TEST(ClassificationService, infersIntentProjectTagsAndCollections)
{
    ClassificationService::ClassificationEntities none;
    ClassificationService::ClassificationEntities withError;
    withError.errors = {"error: x"};
    ClassificationService::ClassificationEntities withTicket;
    withTicket.tickets = {"ABC-1"};
    ClassificationService::ClassificationEntities withPrivateText;
    withPrivateText.pii = ClassificationService::detectPII("anna@example.com");
    using Intent = Screenshot::Intent;

    // An unknown label gives an unknown intent even when there is an error. Otherwise an error
    // comes first, then a ticket, then an action word in the text, and only then the usual intent
    // of the label.
    EXPECT_EQ(ClassificationService::inferIntent(Category::unknown, withError, ""), Intent::unknown);
    EXPECT_EQ(ClassificationService::inferIntent(Category::ui, withError, ""), Intent::debug);
    EXPECT_EQ(ClassificationService::inferIntent(Category::design, withTicket, ""), Intent::report);
    // The text is passed in small letters, as it is in the other call with a long text above.
    EXPECT_EQ(ClassificationService::inferIntent(Category::code, none, QString("TODO: later").toLower()), Intent::action);
    EXPECT_EQ(ClassificationService::inferIntent(Category::terminal, none, "ls"), Intent::reference);
    EXPECT_EQ(ClassificationService::inferIntent(Category::documentation, none, ""), Intent::document);
    EXPECT_EQ(ClassificationService::inferIntent(Category::meeting, none, ""), Intent::learn);
    EXPECT_EQ(ClassificationService::inferIntent(Category::personal, none, ""), Intent::reference);

    Screenshot record;
    EXPECT_EQ(ClassificationService::detectProject(record), std::nullopt);
    record.gitRepo = "";
    EXPECT_EQ(ClassificationService::detectProject(record), std::nullopt);
    record.gitRepo = "/src/halvern/";
    // The project is whatever follows the last slash, so a path that ends in one leaves nothing
    // and gives no project.
    EXPECT_EQ(ClassificationService::detectProject(record), std::nullopt);
    record.gitRepo = "/src/halvern";
    EXPECT_EQ(ClassificationService::detectProject(record), "halvern");

    ClassificationService::ClassificationEntities tickets;
    tickets.tickets = {"A-1x", "AB-1", "AB-1", "CD-2", "EF-3"};
    // The first three tickets are taken before repeats are removed. A-1x, AB-1 and AB-1 become two
    // tags, and CD-2 doesn't move up into the free place. The form of a ticket isn't checked
    // again, so A-1x stays.
    EXPECT_EQ(ClassificationService::generateTags(record, tickets), QStringList({"A-1x", "AB-1"}));

    EXPECT_EQ(ClassificationService::suggestCollections(Category::ui, none), QStringList());
    // Private text adds its collection even when the label has none of its own, as with ui.
    EXPECT_EQ(ClassificationService::suggestCollections(Category::ui, withPrivateText), QStringList({"pii-detected"}));
    EXPECT_EQ(ClassificationService::suggestCollections(Category::data, none), QStringList({"data-viz"}));
    EXPECT_EQ(ClassificationService::suggestCollections(Category::reference, none), QStringList({"references"}));
}

TEST(ClassificationService, masksSecretsForStorage)
{
    Screenshot::PIIEntity password;
    password.type = PIIType::password;
    password.value = "hunter2hunte";
    password.range = {4, 12};
    Screenshot::PIIEntity email = password;
    email.type = PIIType::email;

    const auto masked = ClassificationService::maskedForStorage(password);

    // Only the first two characters and the length are stored: 12 characters beginning with "hu"
    // become "hu…12". The range stays the same and so still points to the place in the original
    // text.
    EXPECT_EQ(masked.value, QString::fromUtf8("hu…12"));
    EXPECT_EQ(masked.range, password.range);
    EXPECT_EQ(masked.type, PIIType::password);
    // An e-mail address is returned as it is; of the types tried here, passwords, keys and card
    // numbers are masked.
    EXPECT_EQ(ClassificationService::maskedForStorage(email), email);
    int secrets = 0;
    for (const auto &entity : ClassificationService::detectPII("token: abcdefghij0123456789xyz card 4111 1111 1111 1111")) {
        if (entity.type != PIIType::apiKey && entity.type != PIIType::creditCard)
            continue;
        ++secrets;
        const auto stored = ClassificationService::maskedForStorage(entity);
        // The length is that of the whole match, including spaces and any label. The card number
        // with its three spaces has 19 characters and is stored as "41…19".
        EXPECT_EQ(stored.value, entity.value.left(2) + QString::fromUtf8("…") + QString::number(entity.value.size()));
    }
    // Without this count the loop would also pass if nothing had been found. It makes sure that
    // the key and the card were both checked.
    EXPECT_EQ(secrets, 2);
}
