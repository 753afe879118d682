#pragma once

// Preparing a picture for text recognition: a grey copy in which all text is dark on a light
// ground, as the recogniser reads best. Transparent parts become white. Text lighter than its
// ground is found by local contrast, not by a fixed grey level: the ground of each
// neighbourhood is told by its flat, even cells, and where what stands out from it is mostly
// lighter (a dark-mode window, a terminal panel, white on a grey side bar) the neighbourhood
// is turned over. Pure functions, safe on any thread.

#include <QImage>

namespace RecognitionImage {

// A Format_Grayscale8 copy of the picture, dark text on light ground throughout.
QImage prepared(const QImage &image);

}
