/*
 * Creates a Linear issue from a record with one GraphQL mutation. The settings are copied and
 * checked on the calling side, and the pool then builds the input, posts it and judges the reply.
 * That judgement has three stages in a fixed order: the HTTP status, the JSON itself, and a
 * refusal that GraphQL may report inside a successful reply. Only after all three is the issue id
 * read, so a returned result means that no stage found a failure.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/HttpClient.h"
#include "HalvernCore/Services/Integrations/IntegrationServiceWeb.h"
#include "HalvernCore/Support/MarkdownText.h"
#include "HalvernCore/Support/TextCut.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace IntegrationWeb;

namespace {

const QString serviceName = QStringLiteral("Linear");
// Counts the service's own text only; the "Linear: " in front is added after the cut.
constexpr qsizetype errorMessageLimit = 300;

// The service's wire format: six lines, 142 characters, asking for the new issue.
const QString createIssueDocument = QStringLiteral("mutation CreateIssue($input: IssueCreateInput!) {\n"
                                                   "    issueCreate(input: $input) {\n"
                                                   "        issue { id identifier url }\n"
                                                   "        success\n"
                                                   "    }\n"
                                                   "}");

// Linear takes a personal API key as it is and refuses it after "Bearer "; OAuth access
// tokens go after "Bearer ".
QByteArray authorization(const QString &apiKey)
{
    if (apiKey.startsWith(QLatin1String("lin_api_")))
        return apiKey.toUtf8();
    return "Bearer " + apiKey.toUtf8();
}

// GraphQL reports a refusal inside a 200 reply: in "errors", or as issueCreate.success false.
std::optional<QString> refusal(const QJsonObject &reply, const QString &apiKey)
{
    const QJsonArray errors = reply.value("errors").toArray();
    const QJsonValue success = reply.value("data")["issueCreate"]["success"];
    // Either sign is enough: a non-empty "errors" refuses even beside success true, and success
    // false refuses without any errors. A missing or non-boolean success is no refusal by itself.
    if (errors.isEmpty() && !(success.isBool() && !success.toBool()))
        return std::nullopt;
    // Only the first error is reported. With success false and no errors the message stays empty,
    // which leads to the general text below.
    const QString message = errors.isEmpty() ? QString() : errors.first()["message"].toString();
    if (message.isEmpty())
        return serviceName + QStringLiteral(": request refused");
    // The key is scrubbed before the text is cut. The other way round, a key lying across the
    // limit would be cut to a fragment that no longer equals the key being looked for.
    const QString line = TextCut::firstCharacters(MarkdownText::oneLine(scrubbed(message, apiKey)), errorMessageLimit);
    return serviceName + QStringLiteral(": ") + line;
}

}

QCoro::Task<IntegrationService::SyncResult> IntegrationService::syncToLinear(Screenshot screenshot,
                                                                             std::optional<QString> title,
                                                                             std::optional<QString> description)
{
    const LinearConfig config = AppSettings::shared().linearIntegration;
    if (!config.isUsable() || !isSendableToken(config.apiKey))
        throw IntegrationError::notConfigured(serviceName);
    // The work outlives this stretch of the coroutine, so the record, settings and texts travel
    // inside the closure by value.
    auto work = [this, screenshot = std::move(screenshot), config, title = std::move(title),
                 description = std::move(description)] {
        return createLinearIssue(screenshot, config, title, description);
    };
    auto task = runOnQueue(std::move(work));
    co_return co_await std::move(task);
}

IntegrationService::SyncResult IntegrationService::createLinearIssue(const Screenshot &screenshot,
                                                                     const LinearConfig &config,
                                                                     const std::optional<QString> &title,
                                                                     const std::optional<QString> &description) const
{
    QJsonObject input{
        {"title", wholeCharacters(issueTitle(title, screenshot))},
        {"description", wholeCharacters(buildLinearDescription(screenshot, description))},
        {"teamId", config.teamID},
        {"labelIds", QJsonArray()},
    };
    // Linear checks the project id; an empty one would refuse every issue of the default settings.
    if (!config.defaultProjectID.isEmpty())
        input.insert("projectId", config.defaultProjectID);
    // The record's text travels as a variable, apart from the query document, so quotes or braces
    // in a title cannot change the mutation.
    const QJsonObject body{{"query", createIssueDocument}, {"variables", QJsonObject{{"input", input}}}};
    const HttpRequest request{m_endpoints.linear,
                              {{"Authorization", authorization(config.apiKey)}, {"Content-Type", "application/json"}},
                              jsonBody(body)};

    const HttpReply reply = send(*m_client, request, config.apiKey);
    // Checked before the body is parsed, so an HTML error page ends as apiError and not as a JSON
    // error. Any status but 200 is refused, 201 included.
    if (reply.statusCode != 200)
        throw IntegrationError::apiError(serviceName + QStringLiteral(": HTTP error"));
    const QJsonObject json = readJson(reply.body).object();
    if (const std::optional<QString> refused = refusal(json, config.apiKey))
        throw IntegrationError::apiError(*refused);
    // Indexing a missing key yields an undefined value and does not fail, so a reply without this
    // path simply leaves the external id unset. The value taken is "id", not the "identifier" that
    // the mutation also asks for.
    const QJsonValue issueID = json.value("data")["issueCreate"]["issue"]["id"];
    std::optional<QString> externalID;
    if (issueID.isString())
        externalID = issueID.toString();
    return SyncResult{true, externalID, serviceName, QDateTime::currentDateTimeUtc(), std::nullopt};
}

QString IntegrationService::buildLinearDescription(const Screenshot &screenshot,
                                                   const std::optional<QString> &customDescription)
{
    // Bold lines rather than headings, as Linear shows them.
    return issueDescription(screenshot, customDescription,
                            IssueHeadings{QStringLiteral("**Screenshot Details**"), QStringLiteral("**OCR Text**"),
                                          QStringLiteral("**Detected Errors**"), QStringLiteral("**Referenced Tickets**")});
}
