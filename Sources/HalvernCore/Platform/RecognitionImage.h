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

// How large a prepared picture's text is drawn, told from its dark runs.
struct PrintSize
{
    // The most common width of the dark runs along its rows or down its columns, whichever is
    // thinner: about the width of its letters' strokes.
    int strokeWidth = 0;
    // The length of its letters' upright strokes that nine in ten do not exceed: about the
    // height of its capitals and tall letters.
    int letterHeight = 0;
};

PrintSize printSize(const QImage &prepared);

// Whether a prepared picture's text is drawn as a screen draws it at two device pixels a point
// or more: strokes of two pixels and more and tall letters twice the height one device pixel
// gives them. Strokes alone do not tell it: bold text at one device pixel has stems as thick,
// and regular text at two can have as many bars two pixels thick as three.
bool isLargePrint(const QImage &prepared);

// A grey picture at another size, with the very pixels Qt's smooth scaling gives it. Qt scales
// a grey picture of a megapixel or more by way of 32-bit colour, four times the memory and
// work; this scales it in grey.
QImage scaled(const QImage &grey, const QSize &size);

}
