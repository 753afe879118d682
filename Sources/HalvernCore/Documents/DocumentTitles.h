#pragma once

// Short human titles for files: from the file name (unless it is a camera or scanner
// counter), and from the text (the line block that reads most like a heading, an identity
// paper's type and holder, a résumé holder's name). Pure functions over fixed lists,
// callable from any thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace DocumentUnderstanding {

// The file name without its extension and copy number, "_" and "-" read as spaces; none
// for camera and scanner counters ("IMG_2041.jpg") and names under 3 characters.
std::optional<QString> plainTitle(const QString &fileName);

// The plain title only when it says something about the content: not a scanner app's
// name, not a generic word ("Invoice 2"), not a hash, mostly letters.
std::optional<QString> meaningfulTitle(const QString &fileName);

// The heading of a document from its lines (trimmed, non-empty, in reading order). The
// file name is not used.
std::optional<QString> subject(const QStringList &lines, const QString &fileName);

// An identity paper's type and holder ("PAN card Tomas Bellweather").
std::optional<QString> idSubject(const QStringList &lines);

// The holder's name at the top of a résumé.
std::optional<QString> personName(const QStringList &lines);

// The text without stray punctuation and spaces at its ends; opening brackets in front
// and closing brackets and quotes at the back stay.
QString trimEdges(const QString &text);

// Every document type idSubject can name, in its table's order.
const QStringList &idTypeLabels();

}
