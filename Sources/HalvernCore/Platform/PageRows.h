#pragma once

// A page's words laid out as it is printed: the words that stand on one row become one line,
// left to right, and a wide gap between two of them (a table's columns, a label and its value
// set apart) becomes a tab. A PDF's reading order puts a column of labels before its column
// of values, which parts every label from its value; rows keep them together, as a person
// reads the page. Pure; callable from any thread.

#include <QList>
#include <QRectF>
#include <QString>

namespace PageRows {

// One word of a page's text layer, with its box in page coordinates (y grows downwards).
struct Word
{
    QString text;
    QRectF box;
};

// The page's text, one row a line, in order from the top.
QString text(QList<Word> words);

}
