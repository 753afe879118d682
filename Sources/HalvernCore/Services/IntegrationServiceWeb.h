#pragma once

// What the three web senders share beyond the call flow: which tokens may go into a header,
// keeping a token out of every error text, sending through the client, and reading replies.
// Pure functions, called on the service's pool.

#include "Models/Screenshot.h"
#include "Platform/HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace IntegrationWeb {

// No control character (C0, DEL, C1) and no line or paragraph separator: such a token
// could end the header it goes into and add one of its own.
bool isSendableToken(const QString &token);

// The text with every occurrence of the secret, as stored, JSON-escaped and
// percent-encoded, replaced by "***".
QString scrubbed(QString text, const QString &secret);

// The base address with the path appended.
QUrl withPath(QUrl base, const QString &path);

// Sends through the client; a transport failure comes back with the secret scrubbed from
// its text.
HttpReply send(const HttpClient &client, const HttpRequest &request, const QString &secret);

// The body as UTF-8 text; "Unknown error" when it is not valid UTF-8.
QString replyText(const QByteArray &body);

// A success reply read as JSON; throws IntegrationJsonError with the reader's text.
QJsonDocument readJson(const QByteArray &body);

// The object written compactly.
QByteArray jsonBody(const QJsonObject &object);

// The text with every unpaired surrogate replaced by U+FFFD, so the JSON sent holds only
// whole characters.
QString wholeCharacters(const QString &text);

// The label's stored name with its first letter upper case and the rest lower case.
QString capitalizedCategory(Screenshot::Category category);

// The date in UTC as "2025-03-01T14:05:09Z".
QString internetDate(const QDateTime &date);

}
