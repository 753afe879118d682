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

}
