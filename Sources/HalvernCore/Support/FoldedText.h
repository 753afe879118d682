#pragma once

// The one form in which the library keeps and searches text: compatibility characters folded
// to what they stand for (Unicode NFKC). PDFs from word processors and typesetters print "ﬁ",
// "ﬂ", "ﬀ", "ﬃ" and "ﬄ" as single characters, so "Oﬃce" in a document's text would never
// be found by a person typing "office". Every text the library stores and indexes is folded,
// and so is every query; brenwick folds its queries the same way with utf8proc.

#include <QString>

#include <optional>

namespace FoldedText {

QString folded(const QString &text);
std::optional<QString> folded(const std::optional<QString> &text);

}
