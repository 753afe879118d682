#pragma once

// The interface's text formats, written once: counts of files, detail lines, dates, byte
// sizes and relative dates, all in the person's locale (QLocale's default). Every
// function that depends on the time takes the current moment as an argument.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace DisplayFormat {

// Joins the parts of one detail line: space, U+00B7, space.
inline const QString separator = QStringLiteral(" \u00B7 ");

// "1 file", else the number in the locale's format with " files" ("1,204 files").
QString fileCount(qint64 count);
// The non-empty parts joined with the separator.
QString joined(const QStringList &parts);
// The local date in the locale's abbreviated style without time: "Mar 5, 2025" in US
// English, "5 Mar 2025" in British English.
QString abbreviatedDate(const QDateTime &date);
// The abbreviated date and the locale's short time: "Mar 5, 2025, 9:41 AM".
QString dateWithShortTime(const QDateTime &date);
// Decimal units as file sizes are shown: "1.2 MB", "340 kB", "12 bytes".
QString byteSize(qint64 bytes);
// Folders as a sentence names them, each once by its last name: "Downloads and Desktop",
// "Downloads, Desktop and Dropbox".
QString folderNames(const QStringList &paths);
// A stored amount as money ("€1,234.50"): the double's shortest text is the exact amount.
QString money(double amount, const std::optional<QString> &currency);
// A relative date in words, by its largest unit: "now", "5 minutes ago", "yesterday",
// "in 3 days", "last month".
QString namedRelative(const QDateTime &date, const QDateTime &now);

}
