#pragma once

// What the three web senders share beyond the call flow: which tokens may go into a header,
// keeping a token out of every error text, sending through the client, and reading replies.
// Pure functions, called on the service's pool.

#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Platform/HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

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

// The JSON of a reply a REST service accepted (status below 400). A reply without a status
// is invalidResponse; a refused one is apiError("<service>: <status> - <body>"), its body
// read as UTF-8 ("Unknown error" when it is not) and scrubbed of the secret.
QJsonDocument readAcceptedReply(const HttpReply &reply, const QString &service, const QString &secret);

// The object written compactly.
QByteArray jsonBody(const QJsonObject &object);

// The text with every unpaired surrogate replaced by U+FFFD, so the JSON sent holds only
// whole characters.
QString wholeCharacters(const QString &text);

// The label's stored name with its first letter upper case and the rest lower case.
QString capitalizedCategory(Screenshot::Category category);

// The date in UTC as "2025-03-01T14:05:09Z".
QString internetDate(const QDateTime &date);

// An issue's title: the one asked for, even empty, else "Screenshot: " and the record's name.
QString issueTitle(const std::optional<QString> &title, const Screenshot &screenshot);

// The headings of an issue's sections; an empty one leaves its section out.
struct IssueHeadings
{
    QString details;
    QString text;
    QString errors;
    QString tickets;
};

// An issue's description of a record: the text asked for (even empty) and an empty line;
// the details with a "- **Label:** value" line each (file, label, the date in the person's
// medium date and short time, each source and code field present); the recognised text,
// its first 2000 characters fenced; the errors; the tickets; "*Created via Tallowin*".
QString issueDescription(const Screenshot &screenshot, const std::optional<QString> &intro,
                         const IssueHeadings &headings);

}
