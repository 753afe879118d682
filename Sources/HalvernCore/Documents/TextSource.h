#pragma once

namespace DocumentUnderstanding {

// Where a document's text comes from: typed (a text layer, a file of text) or read from a
// picture by text recognition, which misreads marks, digits and letters.
enum class TextSource { typed, recognised };

}
