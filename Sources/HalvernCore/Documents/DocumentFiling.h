#pragma once

// The filing rules for documents: names and folders. Everything here is a pure function
// of its arguments, safe on any thread.

#include <QString>

namespace DocumentFiling {

// The text with every bracket pair balanced: a closing bracket without its opening one is
// dropped, an opening one left open is closed when little follows it and cut off with
// what follows otherwise, empty pairs go, and runs of white space become one space. Round
// brackets are treated first, then square ones. Never fails.
QString balanceBrackets(const QString &text);

}
