#pragma once

// The places a document names its sender, one file each: the brands in its file name and its
// head (SenderBrands.cpp), a labelled line and the addressee's blocks that name nobody
// (SenderLabelledLines.cpp), a legal name or a name above a registration number
// (SenderLegalNames.cpp), a web or mail address (SenderAddresses.cpp), the letterhead and a
// receipt's closing thanks (SenderLetterhead.cpp). DocumentSender.cpp asks them in turn; pure.

#include "HalvernCore/Documents/TextSource.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace DocumentUnderstanding::SenderReading {

inline constexpr qsizetype labelledLineCount = 60;
// Stray marks a scan reads above its letterhead (a logo, a fold) that may be stepped over.
inline constexpr qsizetype letterheadLineCount = 5;
// The lines of a recipient block after its label: a name and its address.
inline constexpr qsizetype recipientBlockLines = 5;

// Lines where a firm that only serves the issuer names itself: the till's or the shop's
// software, a payment processor.
inline constexpr std::array serviceLineWords{"powered by", "processed by", "software", "platform", " pos ",
    " pos·", "e-receipt sent by", "receipt sent by"};

// Known brands
// A known brand with the forms it is looked for in.
struct Brand
{
    QString name;     // as spelled and returned
    QString lower;    // lower case
    QString squashed; // lower case without spaces, as in a web address
    bool anyCase;     // a name with a space or a dot is found in any case
};
const QList<Brand> &brands();
std::optional<QString> senderFromFileName(const QString &fileName);
std::optional<QString> senderFromHead(const QStringList &lines, TextSource source);

// Labelled lines
std::optional<QString> senderFromLabelledLine(const QStringList &lines);
// A line that opens a block naming the recipient, under which a name is not the issuer's.
bool opensRecipientBlock(const QString &line);
// The lines of the blocks that name the recipient: each label and the lines under it.
QSet<QString> recipientBlockLinesOf(const QStringList &lines);
// How many of the first lines are an addressee's block printed above the letterhead, as a
// window envelope shows it: a name (under "Attn:" or with a person's title) over its postal
// address, with the sender's name and its contact details after it; 0 where there is none.
qsizetype topAddresseeLineCount(const QStringList &lines);

// Legal names and registrations
// A company's legal name printed at the top, as till receipts carry it under the shop's
// trade name.
std::optional<QString> senderFromLegalName(const QStringList &lines);
// The name of a company printed just above its registration or tax number.
std::optional<QString> senderFromRegisteredName(const QStringList &lines);

// Web and mail addresses
const QRegularExpression &webAddressPattern();
// The address may be a mail's sender's alone, under any country's domain (mailSender).
std::optional<QString> senderFromWebAddress(const QString &text, const QStringList &lines, TextSource source,
                                            bool mailSender = false);
// The name a mail's "From" field gives, unless it is the mail provider's or a desk's.
std::optional<QString> senderFromMail(const std::optional<QString> &mailFrom);

// The letterhead
std::optional<QString> senderFromLetterhead(const QStringList &lines);
// The page opens with a heading of a part of the organisation ("Private Patients Unit"), under
// which a letterhead's name may be only the part's site.
bool opensWithAPartsHeading(const QStringList &lines);
// The shop a receipt thanks its customer for visiting at its foot.
std::optional<QString> senderFromClosingThanks(const QStringList &lines);

}
