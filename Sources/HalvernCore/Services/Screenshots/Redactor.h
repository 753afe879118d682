#pragma once

// Private text: e-mail addresses, card and phone numbers, service keys, labelled secrets
// and long tokens, told by a fixed list of patterns. The screenshot organiser scrubs them
// out of the names it builds; the capture preview copies a screenshot with the lines that
// hold them pixellated. Stateless apart from the patterns, which are built once and then
// read from any thread.

#include "HalvernCore/Platform/TextRecognizer.h"

#include <QImage>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace Redactor {

// The seven patterns in their fixed order: e-mail address, payment-card number,
// international phone number, North-American phone number, service key or token,
// labelled secret, long token.
const QList<QRegularExpression> &patterns();

// The text with every match of every pattern, in order, replaced by one space.
QString scrub(const QString &text);
// True when any pattern matches somewhere in the text.
bool isPrivate(const QString &text);

struct Redaction
{
    QImage image; // the copy, same size as the image file's picture
    int hidden = 0; // lines pixellated
};

// A copy of the picture in the image file with every recognised line that holds private
// text pixellated; none when the file is no image. A recognition failure hides nothing.
// Recognises on the calling thread: call it off the main thread.
std::optional<Redaction> redactedImage(const QString &filePath);
std::optional<Redaction> redactedImage(const QString &filePath, TextRecognizer &recognizer);

} // namespace Redactor
