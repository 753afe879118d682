#pragma once

// The text styles of the documents window, in the design's logical pixels: body 13, callout
// 12, caption 10, headline 13 semibold, the list header's title 26 bold. UI thread.

#include <QFont>

namespace DocumentsFonts {

QFont body(QFont::Weight weight = QFont::Normal);
QFont callout(QFont::Weight weight = QFont::Normal);
QFont caption();
QFont headline();
QFont sectionTitle();
QFont placeTitle();

}
