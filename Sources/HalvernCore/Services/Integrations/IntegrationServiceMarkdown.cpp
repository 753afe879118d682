/*
 * Writes a record as one Markdown text: a title, a block of facts, an optional image link, then
 * the recognised text, errors and code blocks, and a closing line. The text is gathered as a list
 * of lines and joined at the end, so an empty entry in the list becomes a blank line. Values from
 * the record pass through the Markdown helpers, which suit them to the place they stand in.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "HalvernCore/Services/Integrations/IntegrationServiceWeb.h"
#include "HalvernCore/Support/LocalizedDate.h"
#include "HalvernCore/Support/MarkdownText.h"

#include <QLocale>
#include <QStringList>

namespace {

// Two spaces at the end of a line are Markdown's hard line break; without them the facts would run
// together into one paragraph.
const QString lineBreak = QStringLiteral("  ");

QString oneLineList(const QStringList &values)
{
    QStringList lines;
    lines.reserve(values.size());
    for (const QString &value : values)
        lines.append(MarkdownText::oneLine(value));
    return lines.join(QStringLiteral(", "));
}

}

QString IntegrationService::exportToMarkdown(const Screenshot &screenshot, bool includeImage) const
{
    using MarkdownText::oneLine;
    QStringList lines;
    lines.append(QStringLiteral("# ") + oneLine(screenshot.displayName()));
    lines.append(QString());
    lines.append(QStringLiteral("**Category:** ") + IntegrationWeb::capitalizedCategory(screenshot.category) + lineBreak);
    lines.append(QStringLiteral("**Date:** ") + LocalizedDate::fullDateShortTime(screenshot.createdAt, QLocale())
                 + lineBreak);

    // Only an absent value is skipped; one that is present but empty still writes its label.
    const auto appendFact = [&](const char *label, const std::optional<QString> &value) {
        if (value)
            lines.append(QLatin1String(label) + oneLine(*value) + lineBreak);
    };
    appendFact("**Project:** ", screenshot.project);
    appendFact("**App:** ", screenshot.sourceAppName);
    appendFact("**Window:** ", screenshot.sourceWindowTitle);
    if (screenshot.sourceURL) {
        lines.append(QStringLiteral("**URL:** [") + MarkdownText::linkText(*screenshot.sourceURL) + QStringLiteral("](")
                     + MarkdownText::linkDestination(*screenshot.sourceURL) + QStringLiteral(")") + lineBreak);
    }
    appendFact("**Branch:** ", screenshot.gitBranch);
    appendFact("**Commit:** ", screenshot.gitCommit);
    appendFact("**File:** ", screenshot.codeFilePath);
    lines.append(QString());
    // Tags and collections are written even when empty, leaving the bare label.
    lines.append(QStringLiteral("**Tags:** ") + oneLineList(screenshot.tags) + lineBreak);
    lines.append(QStringLiteral("**Collections:** ") + oneLineList(screenshot.collections) + lineBreak);

    if (includeImage) {
        lines.append(QString());
        // The link names the record's own file path; the image is neither copied nor looked up.
        lines.append(QStringLiteral("![Screenshot](") + MarkdownText::linkDestination(screenshot.filePath)
                     + QStringLiteral(")"));
    }
    if (screenshot.ocrText && !screenshot.ocrText->isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("## OCR Text"));
        lines.append(MarkdownText::fencedBlock(*screenshot.ocrText));
    }
    if (!screenshot.detectedErrors.isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("## Detected Errors"));
        lines.append(MarkdownText::bulletList(screenshot.detectedErrors));
    }
    if (!screenshot.detectedCodeBlocks.isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("## Code Blocks"));
        qsizetype number = 0;
        for (const Screenshot::CodeBlock &block : screenshot.detectedCodeBlocks) {
            // The counter rises before it is used, so the first block of Swift code is headed "###
            // Block 1 (swift)" if that is how its language is stored.
            lines.append(QStringLiteral("### Block ") + QString::number(++number) + QStringLiteral(" (")
                         + oneLine(block.language) + QStringLiteral(")"));
            lines.append(MarkdownText::fencedBlock(block.code, block.language));
        }
    }
    // The blank line is needed: directly under a line of text, "---" would turn that text into a
    // heading instead of drawing a rule.
    lines.append(QString());
    lines.append(QStringLiteral("---"));
    lines.append(QStringLiteral("*Exported via Tallowin*"));
    return lines.join(QLatin1Char('\n'));
}
