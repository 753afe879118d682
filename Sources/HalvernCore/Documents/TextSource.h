#pragma once

#include "HalvernCore/Support/StoredEnum.h"

namespace DocumentUnderstanding {

// Where a document's text comes from: typed (a text layer, a file of text) or read from a
// picture by text recognition, which misreads marks, digits and letters.
enum class TextSource { typed, recognised };

}

// The library keeps it with a document's facts, so that understanding the stored text again
// reads it with the same care.
template <> struct StoredEnumNames<DocumentUnderstanding::TextSource>
{
    static constexpr std::array names{ "typed", "recognised" };
};
