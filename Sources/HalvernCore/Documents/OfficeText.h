#pragma once

// The text of word-processor documents that are zip archives of XML: Office Open XML
// (.docx) and OpenDocument text (.odt). Each paragraph becomes one line. The archive is
// never trusted: the XML is streamed out of it in small pieces, reading stops once enough
// text is gathered, and an entry that inflates past a fixed cap counts as damaged.

#include <QString>

#include <optional>

namespace OfficeText {

// Most bytes of XML read from one archive entry before it is given up as a zip bomb.
inline constexpr qint64 entryByteLimit = 16 * 1024 * 1024;

// The text of a .docx document, stopping once it holds more than characterLimit
// characters; empty when the file is not such a document or is damaged.
std::optional<QString> docxText(const QString &path, qsizetype characterLimit);
// The same for an .odt document.
std::optional<QString> odtText(const QString &path, qsizetype characterLimit);

}
