#pragma once

// The issuer of a document among the organisations it names: the one whose document it is.
// Every organisation name the text prints is a candidate (a name before a legal form such as
// "Ltd" or "GmbH", a name made of organisation words such as "Bank" or "Council", the value
// of an issuer's label such as "Employer" or "Payable to", a name that spells the document's
// own web or mail address); each is weighed by where it stands (the letterhead, the footer,
// beside the addresses) and never taken from the addressee's block ("Bill to", "Customer",
// "Employee", "Policyholder"), an item line or the payment details. Pure; any thread.

#include "HalvernCore/Documents/TextSource.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace DocumentUnderstanding {

// The issuer, from the document's lines (trimmed, none empty, in reading order, a row's
// cells parted by tabs); none when no organisation named stands out as the document's own.
std::optional<QString> issuer(const QStringList &lines, TextSource source = TextSource::typed);

// What stands for a sender name found elsewhere when the document prints it as another
// party's (in the addressee's block, or as a firm that only serves the issuer: a payroll
// bureau, "Powered by …"): replaced, and the issuer instead, or none where the issuer is such
// a party too. Not replaced otherwise.
struct SenderMend
{
    bool replaced = false;
    std::optional<QString> issuer;
};
SenderMend mendAnotherParty(const QStringList &lines, const QString &name);

}
