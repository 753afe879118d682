#pragma once

// What understanding learned about one document: its kind and how sure that is, the
// issuer, the total, the dates and a short title. A plain value, built by understanding
// or by the model reading and read by the filing rules, the pipeline and the library.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/TextSource.h"
#include "HalvernCore/Support/Decimal.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct DocumentFacts
{
    DocKind kind = DocKind::other;
    std::optional<DocKind> runnerUp; // the second-best kind of the classification
    double confidence = 0; // 0 to 1; 1 when the person or the caller chose the kind
    std::optional<QString> sender;
    std::optional<Decimal> amount;
    std::optional<QString> currency; // ISO 4217 code of the amount
    std::optional<QDateTime> docDate;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> subject; // a short title for naming the file
    // The text these were read from: recognised text is read with more doubt.
    DocumentUnderstanding::TextSource textSource = DocumentUnderstanding::TextSource::typed;

    // Sure enough to file the document on its own: a known kind with confidence of at
    // least 0.7. A confidence that is not a number never qualifies.
    bool shouldFile() const;

    bool operator==(const DocumentFacts &) const = default;
};
