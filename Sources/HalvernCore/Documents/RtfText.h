#pragma once

// The plain text of a rich-text (RTF) document, read by a small extractor of our own:
// control words and groups are interpreted only as far as the text needs (paragraph and
// line breaks, tabs, special characters, \uN escapes, \'hh bytes in the document's or the
// font's code page), and destinations that hold no body text (font and colour tables,
// pictures, headers, field instructions, any \* group) are skipped.

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace RtfText {

// The text of the document; empty when the bytes do not begin an RTF document. A document
// cut short gives the text up to where it ends.
std::optional<QString> plainText(QByteArrayView rtf);

}
