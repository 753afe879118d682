/*
 * Follows a screenshot record on its way to a language model and back: the text is filtered and
 * cut into a prompt, the model picks one word from a fixed list, and that word is mapped to a
 * category. A fake model returns a preset answer or throws, and records the requests it gets, so
 * the tests can look at both ends. A suggestion is optional throughout: an unknown word, a failing
 * model, a setting that is off or an unavailable model each give nullopt. The setting is stored
 * outside the tests, so the one that turns it off turns it on again.
 */
#include "HalvernCore/Services/Screenshots/LabelSuggester.h"

#include "FakeLanguageModel.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using Category = Screenshot::Category;

namespace {

// Without a label the fake's answer stays as constructed, which the mapping table below uses for a
// model that fails.
std::shared_ptr<FakeLanguageModel> answering(std::optional<QString> label)
{
    auto model = std::make_shared<FakeLanguageModel>();
    if (label)
        model->answer = LanguageModel::Answer{{"label", *label}};
    return model;
}

Screenshot withText(const QString &text)
{
    Screenshot record;
    record.ocrText = text;
    return record;
}

// Takes everything after the marker line, so it relies on the prompt containing that line.
QString textOf(const QString &prompt)
{
    const QString marker = "Text in the screenshot:\n";
    return prompt.mid(prompt.indexOf(marker) + marker.size());
}

// Changes one field in a copy of the current settings, so that saving leaves the others as they
// were.
void setSuggesting(bool on)
{
    AppSettings settings = AppSettings::shared();
    settings.suggestWithAppleIntelligence = on;
    SettingsStorage::save(settings);
}

}

TEST(LabelSuggester, asksAboutTheSourceAndTheTextThatIsNotMenuWords)
{
    Screenshot bare;
    // A missing app name is written as unknown, while a missing title or link leaves its label
    // with nothing behind it.
    EXPECT_EQ(LabelSuggester::prompt(bare), "App: unknown\nWindow title: \nLink: \nText in the screenshot:\n");

    // A line is dropped when all its words are menu words, as the first line and "Go" are. "File
    // report.pdf" stays because of its second word, and loses the spaces and tab around it. Empty
    // lines go as well.
    Screenshot full = withText("File Edit View History Bookmarks Window Help\n  File report.pdf\t\nGo\r\n\nTotal: 12");
    full.sourceAppName = "Firefox";
    full.sourceWindowTitle = "Invoice — Mozilla Firefox";
    full.sourceURL = "https://example.com/invoice";
    EXPECT_EQ(LabelSuggester::prompt(full), "App: Firefox\nWindow title: Invoice — Mozilla Firefox\n"
                                            "Link: https://example.com/invoice\nText in the screenshot:\n"
                                            "File report.pdf\nTotal: 12");

    // Menu words match in any case, and a text made of nothing else leaves an empty section.
    EXPECT_EQ(textOf(LabelSuggester::prompt(withText("FILE EDIT view\ntab tools profiles"))), "");
}

TEST(LabelSuggester, cutsTheTextAfterFilteringAndKeepsAnyScriptSafe)
{
    // The menu lines alone are 100 times 15 characters, or 1,500, which is over the limit of
    // 1,200. Cutting before filtering would therefore leave none of the real text.
    QString menus;
    for (int i = 0; i < 100; ++i)
        menus += "File Edit View\n";
    const QString text = menus + QString(5'000, QLatin1Char('x'));
    EXPECT_EQ(textOf(LabelSuggester::prompt(withText(text))), QString(1'200, QLatin1Char('x')));

    // Each accented letter is two UTF-16 units, a base letter and a combining mark. The result
    // holds 1,200 pairs, or 2,400 units, so the limit counts visible characters and never parts a
    // letter from its accent.
    const QString accents = QString::fromUtf8("e\u0301").repeated(1'300);
    EXPECT_EQ(textOf(LabelSuggester::prompt(withText(accents))), QString::fromUtf8("e\u0301").repeated(1'200));

    // The Unicode line separator counts as a line break and comes out as a newline, while the two
    // control characters pass through untouched.
    const QString odd = QString::fromUtf8("日本語のテキスト\u2028مرحبا\x01\x7f");
    EXPECT_EQ(textOf(LabelSuggester::prompt(withText(odd))), QString::fromUtf8("日本語のテキスト\nمرحبا\x01\x7f"));
}

TEST(LabelSuggester, asksOneGreedyQuestionHeldToElevenWords)
{
    auto model = answering("code");

    const auto label = runTask(LabelSuggester::suggest(withText("let x = 1"), model));

    EXPECT_EQ(label, Category::code);
    // An ASSERT, because first() below must not be called on an empty list.
    ASSERT_EQ(model->requests.size(), 1);
    const auto &request = model->requests.first();
    // Length, line count, beginning and end pin the instructions without repeating them, so an
    // edit to the text has to be made here too.
    EXPECT_EQ(request.instructions.size(), 929);
    EXPECT_EQ(request.instructions.split('\n').size(), 14);
    EXPECT_TRUE(request.instructions.startsWith("You sort screenshots on a Mac."));
    EXPECT_TRUE(request.instructions.endsWith("answer unsure."));
    EXPECT_EQ(request.prompt, LabelSuggester::prompt(withText("let x = 1")));
    EXPECT_EQ(request.sampling, LanguageModel::Sampling::greedy);
    ASSERT_EQ(request.fields.size(), 1);
    EXPECT_EQ(request.fields[0].name, "label");
    EXPECT_EQ(request.fields[0].description, "The one label that best describes what the screenshot is about");
    EXPECT_EQ(request.fields[0].choices,
              QStringList({"code", "bug", "documentation", "design", "data", "terminal", "meeting", "reference",
                           "interface", "personal", "unsure"}));
}

TEST(LabelSuggester, mapsTheAnswerToALabel)
{
    // Only the exact words offered count. A capital letter or a leading space is enough to refuse
    // an answer, and "ui" is refused because the word offered for that category is "interface".
    // "unsure" is on offer but stands for no label.
    const struct {
        std::optional<QString> answer;
        std::optional<Category> label;
    } cases[] = {
        {QStringLiteral("interface"), Category::ui},
        {QStringLiteral("unsure"), std::nullopt},
        {QStringLiteral("personal"), Category::personal},
        {QStringLiteral("meeting"), Category::meeting},
        {QStringLiteral("banana"), std::nullopt},
        {QStringLiteral("Code"), std::nullopt},
        {QStringLiteral(" code"), std::nullopt},
        {QStringLiteral("ui"), std::nullopt},
        {std::nullopt, std::nullopt}, // the model fails
    };
    for (const auto &test : cases)
        EXPECT_EQ(runTask(LabelSuggester::suggest(withText("x"), answering(test.answer))), test.label)
            << test.answer.value_or("(failure)").toStdString();
}

TEST(LabelSuggester, anyFailureOfTheModelIsNoSuggestion)
{
    // An exception_ptr can hold any thrown value. The 42 is not a std::exception, so a handler for
    // that type alone would let it through to the caller.
    const struct {
        const char *what;
        std::exception_ptr thrown;
    } cases[] = {
        {"a runtime error", std::make_exception_ptr(std::runtime_error("context exceeded"))},
        {"out of memory", std::make_exception_ptr(std::bad_alloc())},
        {"a value that is no exception", std::make_exception_ptr(42)},
    };
    for (const auto &test : cases) {
        // A usable answer is set as well, so that nullopt can only come from the exception.
        auto model = answering("code");
        model->thrown = test.thrown;
        EXPECT_EQ(runTask(LabelSuggester::suggest(withText("x"), model)), std::nullopt) << test.what;
        // Exactly one request means the model was reached and was not asked again after failing.
        EXPECT_EQ(model->requests.size(), 1) << test.what;
    }
}

TEST(LabelSuggester, neverAsksWhenTheSettingIsOffOrNoModelAnswers)
{
    auto model = answering("code");
    setSuggesting(false);
    EXPECT_EQ(runTask(LabelSuggester::suggest(withText("x"), model)), std::nullopt);
    // Turned on again so that the next check depends on the model's availability alone, and so
    // that later tests find the setting on.
    setSuggesting(true);

    model->available = false;
    EXPECT_EQ(runTask(LabelSuggester::suggest(withText("x"), model)), std::nullopt);
    // Covers both attempts above, since they share this model.
    EXPECT_TRUE(model->requests.isEmpty());

    // The platform's model: Linux has none.
    EXPECT_FALSE(LabelSuggester::isAvailable());
    EXPECT_EQ(runTask(LabelSuggester::suggest(withText("x"))), std::nullopt);
}
