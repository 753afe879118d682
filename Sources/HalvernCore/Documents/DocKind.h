#pragma once

// The kinds of document the system knows. The kind decides which facts understanding
// looks for, how a file is named and filed, which library label its record gets and
// whether it counts as spending. Its case names are stored in the library and read by the
// MCP server, so they never change.

#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QString>

// Declaration order is the order of allCases and of the classification tables.
enum class DocKind {
    receipt,
    invoice,
    bill,
    bankStatement,
    payslip,
    taxForm,
    ticket,
    booking,
    identity,
    insurance,
    warranty,
    contract,
    medical,
    resume,
    letter,
    manual,
    study, // the last kind classification can tell
    installer, // from the kind of file
    archive,
    photo, // a picture that is not a document
    audio,
    video,
    other, // not sure what the document is
};

template <>
struct StoredEnumNames<DocKind>
{
    static constexpr std::array names{"receipt",  "invoice",   "bill",     "bankStatement", "payslip",  "taxForm",
                                      "ticket",   "booking",   "identity", "insurance",     "warranty", "contract",
                                      "medical",  "resume",    "letter",   "manual",        "study",    "installer",
                                      "archive",  "photo",     "audio",    "video",         "other"};
};

// The kind's folder below its label's folder when a document is filed.
QString folderName(DocKind kind);
// The kind's word inside a proposed file name.
QString nameWord(DocKind kind);
// The library label a confidently classified document of this kind gets.
Screenshot::Category category(DocKind kind);
// Understanding looks for an issuer (other has one too, so unsure documents keep a sender).
bool hasSender(DocKind kind);
// Understanding looks for a total and its currency.
bool hasAmount(DocKind kind);
// The kind is named after its sender; the person's name pattern applies to it.
bool namedBySender(DocKind kind);
// A folder for the document's year goes below the kind's folder.
bool filesByYear(DocKind kind);
// The document records money spent (a payslip has an amount but is no spending).
bool isSpending(DocKind kind);
