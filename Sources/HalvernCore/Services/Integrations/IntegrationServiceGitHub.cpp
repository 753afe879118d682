/*
 * Creates a GitHub issue from a record through the REST API. The calling side copies the settings,
 * refuses unusable ones before any work is queued, and hands the pool a closure that owns its
 * data. There the title, body and labels become one JSON object, which is posted to the
 * repository's issues address. A result is built only once the reply has been accepted, so a
 * failure leaves as an exception and not as a result with success false.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/HttpClient.h"
#include "HalvernCore/Services/Integrations/IntegrationServiceWeb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

using namespace IntegrationWeb;

namespace {

const QString serviceName = QStringLiteral("GitHub");

// GitHub's own rules for account and repository names. Anything else ("/", "?", "#", "..")
// could aim the token at another path of the API.
bool isRepositoryName(const QString &owner, const QString &repo)
{
    static const QRegularExpression ownerPattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9-]{0,38}$"));
    static const QRegularExpression repoPattern(QStringLiteral("^[A-Za-z0-9._-]{1,100}$"));
    // The repository pattern admits dots, so "." and ".." match it and have to be refused by name;
    // in a path they would mean a folder step and not a repository.
    return ownerPattern.match(owner).hasMatch() && repoPattern.match(repo).hasMatch() && repo != QLatin1String(".")
        && repo != QLatin1String("..");
}

// Gives 42 as "#42". A missing number, a string such as "42" or a fraction such as 42.5 gives
// nothing, and the send still counts as a success without an external id.
std::optional<QString> issueNumber(const QJsonDocument &reply)
{
    const QJsonValue number = reply.object().value("number");
    if (!number.isDouble())
        return std::nullopt;
    // JSON numbers arrive as doubles, which hold whole numbers exactly up to 2^53; the bound also
    // keeps the cast to qint64 in range.
    const double value = number.toDouble();
    if (value != std::floor(value) || std::abs(value) > 9007199254740992.0)
        return std::nullopt;
    return QStringLiteral("#") + QString::number(qint64(value));
}

}

QCoro::Task<IntegrationService::SyncResult> IntegrationService::syncToGitHub(Screenshot screenshot,
                                                                             std::optional<QString> title,
                                                                             std::optional<QString> body)
{
    const GitHubConfig config = AppSettings::shared().githubIntegration;
    if (!config.isUsable() || !isSendableToken(config.token) || !isRepositoryName(config.owner, config.repo))
        throw IntegrationError::notConfigured(serviceName);
    // The closure owns copies of the record, settings and texts, because it runs on another thread
    // while this coroutine is suspended.
    auto work = [this, screenshot = std::move(screenshot), config, title = std::move(title), body = std::move(body)] {
        return createGitHubIssue(screenshot, config, title, body);
    };
    auto task = runOnQueue(std::move(work));
    co_return co_await std::move(task);
}

IntegrationService::SyncResult IntegrationService::createGitHubIssue(const Screenshot &screenshot,
                                                                     const GitHubConfig &config,
                                                                     const std::optional<QString> &title,
                                                                     const std::optional<QString> &body) const
{
    const QJsonObject issue{
        {"title", wholeCharacters(issueTitle(title, screenshot))},
        {"body", wholeCharacters(buildGitHubBody(screenshot, body))},
        {"labels", QJsonArray::fromStringList(config.defaultLabels)},
    };
    // The names are checked at the gate; the address percent-encodes whatever they hold.
    const QUrl address = withPath(m_endpoints.github, QStringLiteral("/repos/%1/%2/issues").arg(config.owner, config.repo));
    // Owner "octo" and repository "demo" give the path "/repos/octo/demo/issues".
    const HttpRequest request{address,
                              {{"Authorization", "Bearer " + config.token.toUtf8()},
                               {"Accept", "application/vnd.github+json"},
                               {"X-GitHub-Api-Version", "2022-11-28"},
                               {"Content-Type", "application/json"}},
                              jsonBody(issue)};

    const QJsonDocument reply = readAcceptedReply(send(*m_client, request, config.token), serviceName, config.token);
    return SyncResult{true, issueNumber(reply), serviceName, QDateTime::currentDateTimeUtc(), std::nullopt};
}

QString IntegrationService::buildGitHubBody(const Screenshot &screenshot, const std::optional<QString> &customBody)
{
    // The fourth heading, which Linear fills with its tickets title, is empty for GitHub.
    return issueDescription(screenshot, customBody,
                            IssueHeadings{QStringLiteral("## Screenshot Details"), QStringLiteral("## OCR Text"),
                                          QStringLiteral("## Detected Errors"), QString()});
}
