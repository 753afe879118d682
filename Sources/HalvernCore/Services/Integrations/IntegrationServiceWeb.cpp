/*
 * Builds request addresses, JSON bodies and issue texts, sends requests, and turns replies into
 * JSON or errors. The secret is passed along with a request and its reply so that send and
 * readAcceptedReply can run their error texts through scrubbed before throwing. scrubbed depends
 * on secretForms, which lists the spellings to look for. The functions keep no state between
 * calls.
 */
#include "HalvernCore/Services/Integrations/IntegrationServiceWeb.h"

#include "HalvernCore/Services/Integrations/IntegrationService.h"
#include "HalvernCore/Support/LocalizedDate.h"
#include "HalvernCore/Support/MarkdownText.h"
#include "HalvernCore/Support/StoredEnum.h"
#include "HalvernCore/Support/TextCut.h"

#include <QJsonArray>
#include <QJsonParseError>
#include <QLocale>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace {

constexpr qsizetype issueTextLimit = 2000;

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
    // The secret is wrapped in an array because a JSON document needs an array or object at its
    // root. For ab the text is ["ab"], and dropping two characters at each end leaves the escaped
    // ab.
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
    // An empty form must not reach the replacement in scrubbed, where it would match between all
    // characters. Many secrets have several equal forms, and one of each is enough.
    forms.removeAll(QString());
    forms.removeDuplicates();
    // Longer forms first, so a form holding a shorter one is replaced whole.
    std::sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return forms;
}

}

namespace IntegrationWeb {

// An empty token passes, since there is no character to refuse.
bool isSendableToken(const QString &token)
{
    return std::none_of(token.begin(), token.end(), [](QChar character) {
        const char16_t unit = character.unicode();
        return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f) || unit == 0x2028 || unit == 0x2029;
    });
}

QString scrubbed(QString text, const QString &secret)
{
    if (secret.isEmpty())
        return text;
    for (const QString &form : secretForms(secret))
        text.replace(form, QStringLiteral("***"));
    return text;
}

// Trailing slashes of the base are dropped, so /api/ with /v1 gives /api/v1. The path must bring
// its own leading slash: none is added between the two.
QUrl withPath(QUrl base, const QString &path)
{
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    base.setPath(basePath + path);
    return base;
}

// The error's code is kept and only its text changes. Exceptions of other types pass through as
// they are.
HttpReply send(const HttpClient &client, const HttpRequest &request, const QString &secret)
{
    try {
        return client.post(request);
    } catch (const IntegrationTransportError &error) {
        throw IntegrationTransportError(error.code(), scrubbed(error.text(), secret));
    }
}

QString replyText(const QByteArray &body)
{
    // Stateless makes a character cut off at the end of the body an error, where a stateful
    // decoder would wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    // Asked only after the text is assigned, because the decoding happens in that assignment.
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    return text;
}

// An empty body is not valid JSON either, so it throws as well.
QJsonDocument readJson(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw IntegrationJsonError(error.errorString());
    return document;
}

QJsonDocument readAcceptedReply(const HttpReply &reply, const QString &service, const QString &secret)
{
    using IntegrationError = IntegrationService::IntegrationError;
    if (!reply.statusCode)
        throw IntegrationError(IntegrationError::Case::invalidResponse);
    // Statuses below 400 go on to the JSON reader, redirects included: a 302 with an HTML body
    // ends as an IntegrationJsonError.
    if (*reply.statusCode >= 400) {
        const QString message = service + QStringLiteral(": ") + QString::number(*reply.statusCode)
            + QStringLiteral(" - ") + replyText(reply.body);
        // The whole message is scrubbed after it is put together, so a token echoed in the body
        // does not reach the error.
        throw IntegrationError::apiError(scrubbed(message, secret));
    }
    return readJson(reply.body);
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Looks at neighbours in the original text, not in the result, so one replacement cannot affect
// the next decision. For high, high, low the first unit is replaced and the pair after it stays.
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
        // The text is copied at the first lone surrogate only; a null result at the end means
        // nothing had to change.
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
    // Converted to UTC first, because the quoted Z is a literal and would otherwise label a local
    // time: 15:05:09 at +01:00 becomes 14:05:09Z. Fractions of a second are dropped.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString issueTitle(const std::optional<QString> &title, const Screenshot &screenshot)
{
    return title ? *title : QStringLiteral("Screenshot: ") + screenshot.displayName();
}

// Collects the lines and joins them at the end, so an empty string in the list becomes a blank
// line, which sets Markdown blocks apart. Values in the details go through oneLine, as a line
// break would end their list item.
QString issueDescription(const Screenshot &screenshot, const std::optional<QString> &intro,
                         const IssueHeadings &headings)
{
    using MarkdownText::oneLine;
    QStringList lines;
    if (intro) {
        lines.append(*intro);
        lines.append(QString());
    }
    lines.append(headings.details);
    lines.append(QStringLiteral("- **File:** ") + oneLine(screenshot.fileName));
    lines.append(QStringLiteral("- **Category:** ") + capitalizedCategory(screenshot.category));
    lines.append(QStringLiteral("- **Date:** ") + LocalizedDate::mediumDateShortTime(screenshot.createdAt, QLocale()));
    // The pairs hold references to the record's own fields, so nothing is copied and the record
    // must outlive the table. The order here is the order in the text.
    const std::pair<const char *, const std::optional<QString> &> optionalLines[] = {
        {"- **App:** ", screenshot.sourceAppName},
        {"- **Window:** ", screenshot.sourceWindowTitle},
        {"- **URL:** ", screenshot.sourceURL},
        {"- **Project:** ", screenshot.project},
        {"- **Branch:** ", screenshot.gitBranch},
        {"- **Commit:** ", screenshot.gitCommit},
        {"- **File:** ", screenshot.codeFilePath},
    };
    for (const auto &[label, value] : optionalLines) {
        // Only an absent value is skipped; one that is present but empty still gets its label.
        if (value)
            lines.append(QLatin1String(label) + oneLine(*value));
    }
    if (screenshot.ocrText && !screenshot.ocrText->isEmpty()) {
        lines.append(QString());
        lines.append(headings.text);
        // Cut before fencing, so a long text cannot lose its closing fence.
        lines.append(MarkdownText::fencedBlock(TextCut::firstCharacters(*screenshot.ocrText, issueTextLimit)));
    }
    const std::pair<const QString &, const QStringList &> lists[] = {
        {headings.errors, screenshot.detectedErrors},
        {headings.tickets, screenshot.detectedTickets},
    };
    for (const auto &[heading, entries] : lists) {
        // Skipping on either one avoids a heading with nothing below it and a list without a
        // heading.
        if (heading.isEmpty() || entries.isEmpty())
            continue;
        lines.append(QString());
        lines.append(heading);
        lines.append(MarkdownText::bulletList(entries));
    }
    lines.append(QString());
    lines.append(QStringLiteral("*Created via Tallowin*"));
    return lines.join(QLatin1Char('\n'));
}

}
