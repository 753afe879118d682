#pragma once

// Our stand-in for the platform's image feature print: a global descriptor of a picture,
// a fixed-length float vector compared by cosine similarity. It is built from three parts
// of the picture decoded at a small size: the layout of light and dark (a mean-centred,
// contrast-normalised grey thumbnail), the direction of edges on a grid of cells, and the
// spread of colours. Each part is normalised on its own and weighted, and the whole vector
// has unit length. Deterministic and stateless; safe on any thread.

#include <QImage>
#include <QList>

namespace ImageDescriptor {

// Floats in every descriptor.
int dimension();

// The descriptor of a decoded picture; a blank picture gives a vector whose parts that
// hold nothing stay zero.
QList<float> describe(const QImage &image);

// The side, in pixels, that pictures are decoded at before they are described.
inline constexpr int decodeSide = 256;

}
