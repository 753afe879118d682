#pragma once

// The plain text of an HTML page, read by a small single-pass extractor of our own. Nothing
// the page names is ever fetched or opened (no stylesheet, image, frame or link), and the
// work is linear in the page's length whatever its nesting, because no tree is built: the
// extractor keeps only a few counters. Block elements (paragraphs, headings, list items,
// table cells and the like) end lines, <br> breaks one, white space collapses as a browser
// shows it except inside <pre>, character references are decoded, and the contents of
// script, style and the page's title are left out.

#include <QString>
#include <QStringView>

namespace HtmlText {

// The text of the page; empty when it holds none.
QString plainText(QStringView html);

} // namespace HtmlText
