#pragma once

// How document kinds are offered to the person when they change a document's kind: the
// kinds a person may pick by hand and the label each is offered under.

#include "HalvernCore/Documents/DocKind.h"

#include <QList>
#include <QString>

// "Bank statement", "Tax paper", "ID", "CV", "Study notes"; else the case name with its
// first character upper-cased ("Receipt", "Installer").
QString choiceLabel(DocKind kind);
// Every kind in declaration order except installer, archive, photo, audio, video and
// other: seventeen kinds, receipt to study.
const QList<DocKind> &choosableKinds();
