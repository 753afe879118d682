#pragma once

// Deciding a document's kind from its file name and the words of its text: a weighted
// phrase count per kind (the telling phrases, the broader wording of DocumentKindWording.h,
// more for what the heading says, and what the layout shows), read without a browser's or
// a mail program's print wrapper; the heaviest kind wins only when it wins clearly. The
// tables are built once per process and read-only afterwards, so every function here is
// safe on any thread.

#include "HalvernCore/Documents/DocKind.h"

#include <QList>
#include <QString>

#include <optional>

namespace DocumentUnderstanding {

struct SignalPhrase
{
    QString phrase; // lower case, matched as a whole word
    double weight = 0;
};

struct KindSignals
{
    DocKind kind = DocKind::other;
    QList<SignalPhrase> phrases;
};

struct Classification
{
    DocKind kind = DocKind::other;
    std::optional<DocKind> runnerUp;
    double confidence = 0;

    bool operator==(const Classification &) const = default;
};

// The telling phrases of the kinds receipt to study, in the kinds' declaration order.
// (Qt reserves the word "signals", hence the name.)
const QList<KindSignals> &signalPhrases();

Classification classify(const QString &text, const QString &fileName);

// Likely kinds, best first, at most limit of them: every kind scoring at least 0.8.
QList<DocKind> guesses(const QString &text, const QString &fileName, qsizetype limit);

}
