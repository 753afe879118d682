/*
 * Checks rules that suggest a label for a screenshot when one of their words occurs in a chosen
 * field. A rule's comma-separated words are split by wordList, matches tests them against one
 * record, and decide combines the matching rules into one answer. The helpers build a rule and a
 * record for the same field, so most tests vary just the words, the text and the label. The last
 * tests cover stored names and JSON, where a bad value must throw DecodingError.
 */
#include "HalvernCore/Models/LabelRule.h"

#include "HalvernCore/Support/Errors.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Category = Screenshot::Category;
using Field = LabelRule::Field;

// Fills LabelRule by position, so the order here must follow the order of its members. Every call
// makes a new id, which is why the round-trip test keeps its original rule to compare with.
LabelRule rule(Field field, const QString &words, Category category = Category::code, bool isEnabled = true)
{
    return LabelRule{ QUuid::createUuid(), field, words, category, isEnabled };
}

Screenshot recordWith(Field field, const QString &text)
{
    Screenshot record;
    // Gives every record a neutral file name, which the fileName case below replaces with the text
    // under test.
    record.fileName = "Screenshot.png";
    switch (field) {
    case Field::text:
        record.ocrText = text;
        break;
    case Field::link:
        record.sourceURL = text;
        break;
    case Field::app:
        record.sourceAppName = text;
        break;
    case Field::window:
        record.sourceWindowTitle = text;
        break;
    case Field::fileName:
        record.fileName = text;
        break;
    }
    return record;
}

} // namespace

TEST(LabelRule, wordListTrimsLowerCasesAndDropsEmptyPieces)
{
    // Splitting at commas gives "  Invoice ", " ", "PAY ", "" and " ". After trimming, the blank
    // pieces drop out and two lower-cased words remain.
    EXPECT_EQ(rule(Field::text, "  Invoice , ,PAY ,, ").wordList(), (QStringList{ "invoice", "pay" }));
    EXPECT_EQ(rule(Field::text, "\tRechnung\n,ÜBER").wordList(), (QStringList{ "rechnung", "über" }));
    // Repeated words are kept, so callers must not take the list for a set.
    EXPECT_EQ(rule(Field::text, "pay,pay").wordList(), (QStringList{ "pay", "pay" }));
    EXPECT_TRUE(rule(Field::text, " , ,, ").wordList().isEmpty());
}

TEST(LabelRule, ruleWithoutWordsNeverMatches)
{
    // The record contains the rule's raw text in full, so comparing the unsplit string would
    // match. With no words left after splitting, nothing may match.
    EXPECT_FALSE(rule(Field::text, " , ,, ").matches(recordWith(Field::text, " , ,, anything")));
    // An empty string is found inside any text, so a rule without words has to be turned down
    // before searching.
    EXPECT_FALSE(rule(Field::link, "").matches(recordWith(Field::link, "https://example.com")));
}

// App and link accept a word anywhere, so "code" is found in "Xcode". Window title, file name and
// text need it at a word start, meaning that no letter or digit stands directly before it. An
// underscore counts as a break, unlike with the usual \b of regular expressions, so
// "2024_invoice.pdf" matches while "2pay" does not. Nothing is asked of the end of the word: "pay"
// matches "payment".
TEST(LabelRule, matchesByFieldKind)
{
    const struct
    {
        const char *name;
        Field field;
        const char *words;
        const char *text;
        bool matches;
    } cases[] = {
        { "app is a substring test", Field::app, "code", "Xcode", true },
        { "link is a substring test", Field::link, "github", "https://GitHub.com/org/repo", true },
        { "window needs a word start", Field::window, "code", "Xcode", false },
        { "window at the start", Field::window, "code", "Code review", true },
        { "window after punctuation", Field::window, "code", "re: code", true },
        { "file name at the start", Field::fileName, "invoice", "Invoice_2024.pdf", true },
        { "file name after a dash", Field::fileName, "invoice", "scan-invoice.pdf", true },
        { "file name after an underscore", Field::fileName, "invoice", "2024_invoice.pdf", true },
        { "a longer word still starts with it", Field::fileName, "invoice", "invoices.pdf", true },
        { "file name inside a word", Field::fileName, "invoice", "myinvoice.pdf", false },
        { "text after a bracket", Field::text, "pay", "(pay) now", true },
        { "text inside a word", Field::text, "pay", "please repay", false },
        { "text after a digit", Field::text, "pay", "2pay", false },
        { "any later word counts", Field::text, "refund, pay", "payment due", true },
        { "a letter of another script is a letter", Field::text, "über", "drüber", false },
        { "upper-case text matches", Field::text, "über", "Über uns", true },
        { "plus signs are literal", Field::text, "c++", "learning c++ today", true },
        { "a dot is literal", Field::text, "a.b", "axb", false },
        { "a dot matches a dot", Field::text, "a.b", "see a.b", true },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(rule(testCase.field, testCase.words).matches(recordWith(testCase.field, testCase.text)),
            testCase.matches);
    }
}

TEST(LabelRule, canonicallyEquivalentFormsMatch)
{
    // A plain u followed by the combining U+0308 looks the same as the single character U+00FC.
    // Both spellings must match, in the word-start search as well as in the substring search.
    const QString decomposed = QStringLiteral("Schu\u0308tzen");
    EXPECT_TRUE(
        rule(Field::text, QStringLiteral("sch\u00fctzen")).matches(recordWith(Field::text, decomposed)));
    EXPECT_TRUE(rule(Field::app, QStringLiteral("\u00fc")).matches(recordWith(Field::app, decomposed)));
    // A word never ends inside a character: "e" is not found in "e" plus a combining mark.
    EXPECT_FALSE(rule(Field::app, "e").matches(recordWith(Field::app, QStringLiteral("x\u0065\u0353"))));
}

TEST(LabelRule, absentOrEmptyFieldsNeverMatch)
{
    Screenshot record;
    // The word occurs in the file name alone, which shows that a rule on another field does not
    // fall back to it.
    record.fileName = "code.png";
    EXPECT_FALSE(rule(Field::text, "code").matches(record));
    EXPECT_FALSE(rule(Field::link, "code").matches(record));
    EXPECT_FALSE(rule(Field::app, "code").matches(record));
    EXPECT_FALSE(rule(Field::window, "code").matches(record));
    EXPECT_TRUE(rule(Field::fileName, "code").matches(record));
    // A field that is present but empty behaves like one that was not set.
    record.ocrText = "";
    EXPECT_FALSE(rule(Field::text, "code").matches(record));
}

TEST(LabelRule, disabledRulesAndUnknownLabelsNeverMatch)
{
    const Screenshot record = recordWith(Field::text, "a crash in main");
    EXPECT_FALSE(rule(Field::text, "crash", Category::bug, false).matches(record));
    // The word does occur in the text, as the last check proves with another label. A rule
    // pointing at the unknown label is ruled out by that label alone.
    EXPECT_FALSE(rule(Field::text, "crash", Category::unknown).matches(record));
    EXPECT_TRUE(rule(Field::text, "crash", Category::bug).matches(record));
}

// Two outcomes must be kept apart: std::nullopt means that no rule had a say, while
// Category::unknown means that matching rules named different labels.
TEST(LabelRule, decideAgreesDisagreesOrAbstains)
{
    // Contains the words of every rule below except "invoice", so the other rules can be held back
    // only by being disabled or by their label.
    const Screenshot record = recordWith(Field::text, "stack trace of a crash in the code");
    const LabelRule codeOne = rule(Field::text, "code", Category::code);
    const LabelRule codeTwo = rule(Field::text, "stack", Category::code);
    const LabelRule bug = rule(Field::text, "crash", Category::bug);
    const LabelRule disabledBug = rule(Field::text, "crash", Category::bug, false);
    const LabelRule unknownLabel = rule(Field::text, "trace", Category::unknown);
    const LabelRule notMatching = rule(Field::text, "invoice", Category::finance);

    // For { bug, notMatching, codeOne }, the first votes bug, the second does not match and the
    // third votes code, so two labels clash and the answer is unknown. With { unknownLabel,
    // codeTwo } the first is left out rather than seen as a clash, so code wins.
    const struct
    {
        const char *name;
        QList<LabelRule> rules;
        std::optional<Category> answer;
    } cases[] = {
        { "no rules", {}, std::nullopt },
        { "no rule matches", { notMatching }, std::nullopt },
        { "two rules agree", { codeOne, codeTwo }, Category::code },
        { "two labels disagree", { codeOne, bug }, Category::unknown },
        { "the order does not matter", { bug, notMatching, codeOne }, Category::unknown },
        { "a disabled rule changes nothing", { codeOne, disabledBug }, Category::code },
        { "an unknown label never counts", { unknownLabel, codeTwo }, Category::code },
        { "an unknown label alone abstains", { unknownLabel }, std::nullopt },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(LabelRule::decide(testCase.rules, record), testCase.answer);
    }
}

TEST(LabelRule, fieldsKeepTheirStoredNamesAndTitles)
{
    const auto fields = allCases<Field>();
    // Guards the indexing of names and titles below, which hold five entries each.
    ASSERT_EQ(fields.size(), 5u);
    const QStringList names{ "text", "link", "app", "window", "fileName" };
    const QStringList titles{ "Text in the screenshot", "Link", "App", "Window title", "File name" };
    for (std::size_t index = 0; index < fields.size(); ++index) {
        EXPECT_EQ(toRaw(fields[index]), names[index]);
        EXPECT_EQ(title(fields[index]), titles[index]);
    }
    // Stored names are case-sensitive.
    EXPECT_EQ(fromRaw<Field>(QStringLiteral("FileName")), std::nullopt);
}

TEST(LabelRule, jsonRoundTripsUnderTheFieldNames)
{
    // The spaces and capitals in the words must survive storage, since trimming and lower-casing
    // are left to wordList.
    const LabelRule original{ QUuid::createUuid(), Field::window, " Xcode, Terminal ", Category::terminal,
        false };

    const QJsonObject object = original.toJson();

    // QJsonObject returns its keys sorted, so this order says nothing about the order of writing.
    EXPECT_EQ(object.keys(), (QStringList{ "category", "field", "id", "isEnabled", "words" }));
    EXPECT_EQ(object["id"].toString(), original.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(object["field"].toString(), "window");
    EXPECT_EQ(object["category"].toString(), "terminal");
    EXPECT_EQ(object["words"].toString(), " Xcode, Terminal ");
    EXPECT_EQ(LabelRule::fromJson(object), original);
    // Equal rules must hash alike, or lookups in a QSet or QHash would miss them.
    EXPECT_EQ(qHash(LabelRule::fromJson(object)), qHash(original));
}

TEST(LabelRule, decodingFailsOnAnyBadKey)
{
    const QJsonObject good = rule(Field::text, "pay").toJson();
    const struct
    {
        const char *name;
        const char *key;
        // Undefined marks a key to be taken out, whereas Null leaves the key in place with a value
        // that is no string.
        QJsonValue value;
    } cases[] = {
        { "missing words", "words", QJsonValue::Undefined },
        { "unknown field", "field", "title" },
        { "unknown label", "category", "Code" },
        { "a number for a flag", "isEnabled", 1 },
        { "null words", "words", QJsonValue::Null },
        { "not a UUID", "id", "rule-1" },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Starting from the good object each time leaves exactly one bad key per case.
        QJsonObject object = good;
        if (testCase.value.isUndefined())
            object.remove(testCase.key);
        else
            object[testCase.key] = testCase.value;
        EXPECT_THROW(LabelRule::fromJson(object), DecodingError);
    }
}
