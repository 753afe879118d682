#pragma once

// Understanding one document: its kind and how sure that is, the sender, the total and its
// currency, the document, due and expiry dates and a subject, from its text and its file
// name. This is the one entry point the pipelines call; it is a pure function of its
// arguments (apart from the word list and the date recogniser, both built once per
// process) and may run on any thread.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/DocumentFacts.h"
#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Documents/TextSource.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace DocumentUnderstanding {

// fileName is the name with its extension, not a path; now anchors every date window.
// forcing fixes the kind (with confidence 1) instead of classifying; it plays no part for
// audio, video, installer and archive files, whose kind comes from the file.
DocumentFacts understand(const QString &text, const QString &fileName, FileKind fileKind, const QDateTime &now,
                         std::optional<DocKind> forcing = std::nullopt);
// The same, told where the text came from: a scanned PDF's text is recognised, like an
// image's, and is read with the care misread marks and letters call for. The call above
// takes an image's text as recognised and every other file's as typed.
DocumentFacts understand(const QString &text, const QString &fileName, FileKind fileKind, TextSource source,
                         const QDateTime &now, std::optional<DocKind> forcing = std::nullopt);

}
