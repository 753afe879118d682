#pragma once

// The sender of a document: the business or person that issued it, a known brand such as
// "Amazon" or "HDFC Bank" or a cleaned name read from the document. It is looked for in the
// file name, the brands at the head of the text, a labelled line ("Sold by: …"), a legal
// name at the top ("… Sdn Bhd", "… Ltd"), a web or mail address and the letterhead, then the
// organisation the whole document speaks for (DocumentIssuer), which also mends a name those
// places give that belongs to the addressee or to a firm serving the issuer. The lines a
// browser or a mail program prints around a document are left out first (DocumentWrapper), and
// so is an addressee's block printed above the letterhead.
// The order of those steps is DocumentSender.cpp; each place has its file (SenderSources.h),
// and the one ranking that weighs organisations against each other is DocumentIssuer.cpp.
// Pure functions over fixed tables built once per process; callable from any thread.

#include "HalvernCore/Documents/TextSource.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace DocumentUnderstanding {

// Brands spelled the way they are returned. Where two could both be found, the earlier wins.
const QStringList &knownSenders();
// Mail providers whose names never count as a sender ("gmail", "outlook", …), lower case.
const QSet<QString> &freeMailDomains();

// The sender, from the document's lines (trimmed, none empty, in reading order), its whole
// text and the name of its file; none when nothing names one. Never a name of the block
// under "Bill to", "Facturé à" or "Client", nor a brand in an item or bank line. On
// recognised text a brand counts only near the top, a company's name is also found above
// its registration number, and a name made of recognition noise ("TR QX MWOLe") is none.
std::optional<QString> sender(const QStringList &lines, const QString &text, const QString &fileName,
                              TextSource source = TextSource::typed);

// The candidate without a company ending ("Ltd", "Inc.", "GmbH", …) and without white space
// and punctuation at its ends; none unless 2 to 40 characters with a letter remain.
std::optional<QString> cleanName(const QString &name);

// The cleaned name reads like the name at the head of a letter: one to four capitalised
// words, no digits, not a single word in capitals, not a generic heading like "Invoice".
bool looksLikeLetterhead(const QString &name);

// A heading that says what the document is ("Current Account Statement", "Certificate of
// Insurance") names no issuer, however it is capitalised.
bool namesTheDocument(const QString &name);

}
