#pragma once

// Preparing a picture for text recognition: a grey copy in which all text is dark on a white
// ground, as the recogniser reads best. Transparent parts become white. The picture's grounds
// (a window, a panel, a page) are found as areas of even cells; each is judged whole by
// whether what stands out from it is mostly lighter (a dark-mode window, a terminal panel,
// white on a grey side bar) or darker, and becomes white with its text dark by how far it
// stood out. Pure functions, safe on any thread.

#include <QImage>

namespace RecognitionImage {

// A Format_Grayscale8 copy of the picture, dark text on light ground throughout.
QImage prepared(const QImage &image);

// The most common width, in pixels, of the dark runs of a prepared picture, along its rows
// or down its columns, whichever is thinner: about the width of its letters' strokes. Text a
// screen draws at two device pixels a point has strokes of three pixels and more both ways;
// bold text at one device pixel has thick stems but thin bars.
int commonStrokeWidth(const QImage &prepared);

// A grey picture at another size, with the very pixels Qt's smooth scaling gives it. Qt scales
// a grey picture of a megapixel or more by way of 32-bit colour, four times the memory and
// work; this scales it in grey.
QImage scaled(const QImage &grey, const QSize &size);

}
