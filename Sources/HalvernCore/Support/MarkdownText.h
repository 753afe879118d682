#pragma once

// Putting outside text into Markdown without letting it change the document's shape: a
// fence the text cannot close, values that stay on their line, link parts that cannot end
// the link. Ordinary values come out unchanged. Pure functions, any thread.

#include <QString>
#include <QStringList>

namespace MarkdownText {

// A run of backticks one longer than the longest run in the text, and at least three.
QString fence(const QString &text);

// The three lines of a fenced block: the opening fence with the language, the text, the
// closing fence.
QStringList fencedBlock(const QString &text, const QString &language = QString());

// One "- " line per entry, each entry on one line.
QStringList bulletList(const QStringList &entries);

// The value with each line break ("\r\n", "\r", "\n", U+0085, U+2028, U+2029, vertical
// tab, form feed) replaced by one space.
QString oneLine(const QString &value);

// A code block's language for its opening fence: on one line and without backticks.
QString fenceLanguage(const QString &language);

// Link text on one line with "[", "]" and "\" escaped.
QString linkText(const QString &text);

// A link destination on one line: as it is, or, when it holds a space, a parenthesis, "<"
// or ">", written as <…> with "<", ">" and "\" escaped.
QString linkDestination(const QString &destination);

}
