/*
 * Prepares what goes out to web services and interprets what comes back, with care that a secret
 * does not show up in error text. On the way out, tokens are checked, addresses joined, and text,
 * dates and objects brought into the form to be sent. The send step passes the client's reply
 * through untouched and rewrites only transport errors; replies are then read as text or as JSON.
 * No state is kept between calls.
 */
#include "IntegrationServiceWeb.h"

#include "Services/IntegrationService.h"
#include "Support/StoredEnum.h"

#include <QJsonArray>
#include <QJsonParseError>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace {

QString hexEscapedNonAscii(const QString &text, bool upperCase)
{
    QString result;
    for (const QChar character : text) {
        if (character.unicode() < 0x7f) {
            result += character;
            continue;
        }
        QString hex = QString::number(character.unicode(), 16).rightJustified(4, QLatin1Char('0'));
        result += QStringLiteral("\\u") + (upperCase ? hex.toUpper() : hex);
    }
    return result;
}

// The forms a server may echo a secret in: as sent, inside a JSON string (with or without
// "\/" and \u escapes) and percent-encoded in either case of hex digit.
QStringList secretForms(const QString &secret)
{
    // The secret goes into a one-element array because a JSON document here needs an array or
    // object at its root. Cutting two characters from each end removes the bracket and the quote:
    // ["ab"] leaves ab.
    QString json = QString::fromUtf8(QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact));
    json = json.mid(2, json.size() - 4);
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    QStringList forms{secret,
                      json,
                      QString(json).replace(QLatin1Char('/'), QStringLiteral("\\/")),
                      hexEscapedNonAscii(json, false),
                      hexEscapedNonAscii(json, true),
                      percent,
                      percent.toLower(),
                      QString(percent).replace(QStringLiteral("%20"), QStringLiteral("+"))};
    forms.removeAll(QString());
    // For a secret of plain lower-case letters and digits all the forms are equal, and one
    // replacement pass remains.
    forms.removeDuplicates();
    // Longer forms first, so a form holding a shorter one is replaced whole.
    std::sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return forms;
}

}

namespace IntegrationWeb {

// A space is allowed, a tab is not. An empty token passes.
bool isSendableToken(const QString &token)
{
    return std::none_of(token.begin(), token.end(), [](QChar character) {
        const char16_t unit = character.unicode();
        return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f) || unit == 0x2028 || unit == 0x2029;
    });
}

QString scrubbed(QString text, const QString &secret)
{
    // An empty search string would match at every position and fill the text with asterisks.
    if (secret.isEmpty())
        return text;
    for (const QString &form : secretForms(secret))
        text.replace(form, QStringLiteral("***"));
    return text;
}

// Trailing slashes of the base are dropped, so the path must bring its own leading one: a base
// path of "/api/" with "/v1" gives "/api/v1".
QUrl withPath(QUrl base, const QString &path)
{
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    base.setPath(basePath + path);
    return base;
}

HttpReply send(const HttpClient &client, const HttpRequest &request, const QString &secret)
{
    try {
        return client.post(request);
    } catch (const IntegrationTransportError &error) {
        // The error code is kept, so callers can still tell failures apart. Other exception types
        // pass through unscrubbed by this handler.
        throw IntegrationTransportError(error.code(), scrubbed(error.text(), secret));
    }
}

QString replyText(const QByteArray &body)
{
    // Stateless makes a sequence cut off at the end of the body count as an error instead of being
    // held for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    return text;
}

// An empty body is a parse error too, so it throws.
QJsonDocument readJson(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw IntegrationJsonError(error.errorString());
    return document;
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The copy is made only at the first lone surrogate; text without one is returned as it came.
// Tests read the original, and one unit replaces one, so indexes agree. In high, high, low only
// the first unit is replaced.
QString wholeCharacters(const QString &text)
{
    const auto isLone = [&](qsizetype index) {
        const QChar unit = text[index];
        if (unit.isHighSurrogate())
            return index + 1 == text.size() || !text[index + 1].isLowSurrogate();
        if (unit.isLowSurrogate())
            return index == 0 || !text[index - 1].isHighSurrogate();
        return false;
    };
    QString result;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (!isLone(index))
            continue;
        if (result.isNull())
            result = text;
        result[index] = QChar::ReplacementCharacter;
    }
    return result.isNull() ? text : result;
}

QString capitalizedCategory(Screenshot::Category category)
{
    const QString name = toRaw(category);
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString internetDate(const QDateTime &date)
{
    // The Z is a literal, so the conversion to UTC must come first. Fractions of a second are
    // dropped.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

}
