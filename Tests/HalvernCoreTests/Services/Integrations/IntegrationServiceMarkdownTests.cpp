/*
 * Checks the Markdown text that exportToMarkdown builds from a screenshot record. The export
 * returns a string directly, so there is no fake server, only a service and a pinned locale and
 * time zone that keep the long date the same on every machine. Two tests compare whole documents,
 * and the other two look for single lines that show how empty values and awkward text are written.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "IntegrationTestSupport.h"

#include <QLocale>

using namespace IntegrationTestSupport;

namespace {

class MarkdownExport : public ::testing::Test
{
protected:
    QString exported(const Screenshot &record, bool includeImage) const
    {
        return m_service.exportToMarkdown(record, includeImage);
    }

    // 14:05:09 UTC on 1 March 2025 in New York.
    static inline const QString date = QStringLiteral("Saturday, March 1, 2025 at 9:05\u202FAM");

private:
    // Declared before m_service, so it is constructed first and destroyed last. The expected date
    // needs English wording and New York time, whatever the machine running the tests is set to.
    PinnedLocaleAndZone m_pinned;
    IntegrationService m_service{IntegrationService::Endpoints::production(), std::make_shared<HttpClient>()};
};

}

TEST_F(MarkdownExport, writesEverySectionOfAFullRecord)
{
    Screenshot record = fullRecord();
    // Blocks are numbered from 1. The second has no language, which leaves empty brackets in its
    // heading and a fence without a language; line numbers and confidence values do not appear in
    // the output.
    record.detectedCodeBlocks = {Screenshot::CodeBlock{"swift", "let a = 1", 3, 3, 0.9},
                                 Screenshot::CodeBlock{"", "plain", std::nullopt, std::nullopt, 0.5}};

    // The two spaces at the end of the field lines are Markdown's hard line break; without them
    // the fields would run together into one paragraph. The image path stands in angle brackets
    // because it contains a space.
    const QString expected = QStringLiteral("# Login dialog\n"
                                            "\n"
                                            "**Category:** Code  \n"
                                            "**Date:** ")
        + date
        + QStringLiteral("  \n"
                         "**Project:** Tallowin  \n"
                         "**App:** Xcode  \n"
                         "**Window:** LoginView.swift  \n"
                         "**URL:** [https://example.com/login](https://example.com/login)  \n"
                         "**Branch:** main  \n"
                         "**Commit:** abc1234  \n"
                         "**File:** Sources/LoginView.swift  \n"
                         "\n"
                         "**Tags:** auth, ui  \n"
                         "**Collections:** Work  \n"
                         "\n"
                         "![Screenshot](</home/person/Pictures/Screenshot 2025-03-01.png>)\n"
                         "\n"
                         "## OCR Text\n"
                         "```\n"
                         "Sign in\n"
                         "Password\n"
                         "```\n"
                         "\n"
                         "## Detected Errors\n"
                         "- Error: bad password\n"
                         "\n"
                         "## Code Blocks\n"
                         "### Block 1 (swift)\n"
                         "```swift\n"
                         "let a = 1\n"
                         "```\n"
                         "### Block 2 ()\n"
                         "```\n"
                         "plain\n"
                         "```\n"
                         "\n"
                         "---\n"
                         "*Exported via Tallowin*");

    EXPECT_EQ(exported(record, true), expected);
}

TEST_F(MarkdownExport, writesAMinimalRecordWithoutTheImage)
{
    Screenshot record = minimalRecord();
    // A path without spaces, so the image link at the end of this test is expected without angle
    // brackets.
    record.filePath = QStringLiteral("/home/person/shot.png");

    // Optional fields that are not set leave no line, but Tags and Collections stay even when
    // empty: one space after the label plus the two of the line break make three.
    const QString expected = QStringLiteral("# Screenshot 2025-03-01.png\n"
                                            "\n"
                                            "**Category:** Ui  \n"
                                            "**Date:** ")
        + date
        + QStringLiteral("  \n"
                         "\n"
                         "**Tags:**   \n"
                         "**Collections:**   \n"
                         "\n"
                         "---\n"
                         "*Exported via Tallowin*");

    EXPECT_EQ(exported(record, false), expected);
    EXPECT_TRUE(exported(record, true).contains("\n\n![Screenshot](/home/person/shot.png)\n\n---\n"));
}

TEST_F(MarkdownExport, writesPresentEmptyFieldsWithNothingAfterTheLabel)
{
    Screenshot record = minimalRecord();
    // Set but empty, unlike the unset fields of the minimal record. Project and URL still get
    // their line, the URL as an empty link, whereas empty recognised text drops its whole section.
    record.project = QString("");
    record.sourceURL = QString("");
    record.ocrText = QString("");

    const QString markdown = exported(record, false);

    EXPECT_TRUE(markdown.contains("\n**Project:**   \n"));
    EXPECT_TRUE(markdown.contains("\n**URL:** []()  \n"));
    EXPECT_FALSE(markdown.contains("## OCR Text"));
}

TEST_F(MarkdownExport, keepsOutsideTextFromChangingTheDocumentsShape)
{
    Screenshot record = minimalRecord();
    record.sourceWindowTitle = QStringLiteral("Editor\n# x");
    // The text has a run of three backticks, so a fence of four is expected; with three, "# not a
    // heading" would end up outside the block.
    record.ocrText = QStringLiteral("before\n```\n# not a heading\n```");
    record.detectedErrors = {QStringLiteral("first\nsecond")};
    record.tags = {QStringLiteral("a\nb"), QStringLiteral("c")};
    // The space and the bracket would end a plain link target early, so the target is put in angle
    // brackets while the visible text stays as it is.
    record.sourceURL = QStringLiteral("https://example.com/a b)");
    // Four backticks in the code call for a fence of five. The language loses its line break in
    // both places, but its backtick only on the fence line, where Markdown does not allow one: the
    // heading reads "sh` ell" and the fence "sh ell".
    record.detectedCodeBlocks = {Screenshot::CodeBlock{"sh`\nell", "echo ````", {}, {}, 0}};

    const QString markdown = exported(record, false);

    EXPECT_TRUE(markdown.contains("\n**Window:** Editor # x  \n"));
    EXPECT_TRUE(markdown.contains("\n## OCR Text\n````\nbefore\n```\n# not a heading\n```\n````\n"));
    EXPECT_TRUE(markdown.contains("\n- first second\n"));
    EXPECT_TRUE(markdown.contains("\n**Tags:** a b, c  \n"));
    EXPECT_TRUE(markdown.contains("\n**URL:** [https://example.com/a b)](<https://example.com/a b)>)  \n"));
    EXPECT_TRUE(markdown.contains("\n### Block 1 (sh` ell)\n`````sh ell\necho ````\n`````\n"));
    // Covers the entire document: the window title's second line must not start a line anywhere.
    EXPECT_FALSE(markdown.contains("\n# x"));
}
