/*
 * Checks that text put into Markdown cannot break out of the construct around it: a code fence, a
 * single line or a link. Each case gives raw text and the exact Markdown expected. The cases are
 * independent, and where nothing needs guarding the text comes back as it was.
 */
#include "HalvernCore/Support/MarkdownText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(MarkdownText, makesAFenceTheTextCannotClose)
{
    // The fence is one backtick longer than the longest run in the text, and at least three: a run
    // of five gives six, a run of two still gives three.
    const struct {
        const char *text;
        const char *fence;
    } cases[] = {
        {"plain", "```"},
        {"one ` tick", "```"},
        {"inline ``code``", "```"},
        {"```\nclosed?\n```", "````"},
        {"a ````` run", "``````"},
        {"", "```"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(MarkdownText::fence(testCase.text), testCase.fence) << testCase.text;
}

TEST(MarkdownText, keepsAValueOnOneLine)
{
    // Each break becomes one space, and \r\n counts as one break; two newlines therefore leave two
    // spaces.
    const struct {
        QString value;
        QString line;
    } cases[] = {
        {"plain value", "plain value"},
        {"title\n# heading", "title # heading"},
        {"windows\r\nline", "windows line"},
        {"old\rmac", "old mac"},
        {QStringLiteral("a\u2028b\u2029c\u0085d"), "a b c d"},
        {"two\n\nbreaks", "two  breaks"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(MarkdownText::oneLine(testCase.value), testCase.line);
    EXPECT_EQ(MarkdownText::fenceLanguage("sw`ift\nx"), "swift x");
}

TEST(MarkdownText, writesLinkPartsThatCannotEndTheLink)
{
    EXPECT_EQ(MarkdownText::linkDestination("https://example.com/a?b=c"), "https://example.com/a?b=c");
    EXPECT_EQ(MarkdownText::linkDestination("/Users/me/My shot.png"), "</Users/me/My shot.png>");
    EXPECT_EQ(MarkdownText::linkDestination("/tmp/a(1).png"), "</tmp/a(1).png>");
    EXPECT_EQ(MarkdownText::linkDestination("x<y>z"), "<x\\<y\\>z>");
    // Unescaped, the final backslash would escape the closing angle bracket and leave the
    // destination open.
    EXPECT_EQ(MarkdownText::linkDestination("a b\\"), "<a b\\\\>");
    EXPECT_EQ(MarkdownText::linkText("https://example.com/a"), "https://example.com/a");
    EXPECT_EQ(MarkdownText::linkText("a]b[c\\d"), "a\\]b\\[c\\\\d");
    EXPECT_EQ(MarkdownText::linkText("one\nline"), "one line");
}
