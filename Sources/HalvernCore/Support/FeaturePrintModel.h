#pragma once

// The image feature print is our own descriptor, not the one of the macOS build, so prints
// carry this model name wherever the library stores or compares them; prints of another
// model are never compared with ours.

#include <QString>

namespace FeaturePrintModel {

inline const QString identifier = QStringLiteral("tallowin-print-v1");

}
