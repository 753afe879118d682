#pragma once

// Sends one library record to a service outside the computer (a page in a Notion database,
// an issue in Linear or GitHub, a note in an Obsidian vault) and writes a record as
// Markdown. A call starts on the main thread, which takes one copy of the settings and
// checks the service's gate; the request is built, sent and read, or the note written, on
// the concurrent pool "com.halvern.integrations", and the caller resumes on the main thread.
// The service keeps nothing between calls and writes nothing to the library, the record or
// the log: every outcome reaches the caller as the result or the thrown error.

#include "HalvernCore/Models/GitHubConfig.h"
#include "HalvernCore/Models/LinearConfig.h"
#include "HalvernCore/Models/NotionConfig.h"
#include "HalvernCore/Models/ObsidianConfig.h"
#include "HalvernCore/Models/Screenshot.h"
#include "HalvernCore/Support/Errors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// A success reply whose body is not JSON; carries the JSON reader's text.
class IntegrationJsonError : public HalvernError
{
public:
    using HalvernError::HalvernError;
};

// A file of the Obsidian vault could not be read, made or written.
class IntegrationFileError : public HalvernError
{
public:
    IntegrationFileError(QString path, QString reason)
        : HalvernError(path + QStringLiteral(": ") + reason)
        , m_path(std::move(path))
        , m_reason(std::move(reason))
    {
    }

    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

class IntegrationService
{
public:
    class IntegrationError : public HalvernError
    {
    public:
        enum class Case {
            notConfigured,        // carries the service name
            apiError,             // carries the service's message
            serviceUnavailable,   // the service was going away before the work ran
            invalidResponse,      // what came back was not an HTTP reply
            authenticationFailed, // never made: a refused token arrives as apiError
            rateLimited,          // never made: a rate limit arrives as apiError
            fileError,            // an Obsidian name that cannot be a file of the vault
        };

        static IntegrationError notConfigured(const QString &service);
        static IntegrationError apiError(const QString &message);
        // The cases that carry nothing.
        explicit IntegrationError(Case errorCase);

        Case errorCase() const { return m_case; }
        // The service name of notConfigured, the message of apiError; empty for the others.
        const QString &detail() const { return m_detail; }
        QString errorDescription() const { return description(); }

    private:
        IntegrationError(Case errorCase, QString detail);

        Case m_case;
        QString m_detail;
    };

    struct SyncResult
    {
        bool success = true;
        std::optional<QString> externalID; // the page id, issue id, "#" and number, or note path
        QString service;                   // "Notion", "Linear", "GitHub" or "Obsidian"
        QDateTime syncedAt;                // when the reply was read or the note written
        std::optional<IntegrationError> error;
    };

    // Where the web services are reached. Fixed when the service is made; only tests name
    // other addresses.
    struct Endpoints
    {
        QUrl notion; // the API's base address
        QUrl linear; // the GraphQL endpoint itself
        QUrl github; // the REST API's base address

        static Endpoints production();
    };

    // The process-wide service: production addresses, the system's certificate authorities.
    static IntegrationService &shared();

    IntegrationService(Endpoints endpoints, std::shared_ptr<const HttpClient> client);
    // Work queued and not yet started ends with serviceUnavailable; running work finishes.
    ~IntegrationService();
    IntegrationService(const IntegrationService &) = delete;
    IntegrationService &operator=(const IntegrationService &) = delete;

    // Sending, entered on the main thread and resumed there. Each throws
    // IntegrationError, IntegrationTransportError, IntegrationJsonError or
    // IntegrationFileError; a returned result is always a success.
    QCoro::Task<SyncResult> syncToNotion(Screenshot screenshot);
    QCoro::Task<SyncResult> syncToLinear(Screenshot screenshot, std::optional<QString> title = std::nullopt,
                                         std::optional<QString> description = std::nullopt);
    QCoro::Task<SyncResult> syncToGitHub(Screenshot screenshot, std::optional<QString> title = std::nullopt,
                                         std::optional<QString> body = std::nullopt);
    QCoro::Task<SyncResult> syncToObsidian(Screenshot screenshot);

    // The record as a Markdown text; reads no settings and cannot fail. Any thread.
    QString exportToMarkdown(const Screenshot &screenshot, bool includeImage) const;

private:
    QCoro::Task<SyncResult> runOnQueue(std::function<SyncResult()> work);

    // Notion
    SyncResult createNotionPage(const Screenshot &screenshot, const NotionConfig &config) const;
    static QJsonObject buildNotionProperties(const Screenshot &screenshot);
    static QJsonArray buildNotionBlocks(const Screenshot &screenshot);

    // Linear
    SyncResult createLinearIssue(const Screenshot &screenshot, const LinearConfig &config,
                                 const std::optional<QString> &title, const std::optional<QString> &description) const;
    static QString buildLinearDescription(const Screenshot &screenshot, const std::optional<QString> &customDescription);

    // GitHub
    SyncResult createGitHubIssue(const Screenshot &screenshot, const GitHubConfig &config,
                                 const std::optional<QString> &title, const std::optional<QString> &body) const;
    static QString buildGitHubBody(const Screenshot &screenshot, const std::optional<QString> &customBody);

    // Obsidian
    SyncResult writeObsidianNote(const Screenshot &screenshot, const ObsidianConfig &config) const;
    static QString buildObsidianNote(const Screenshot &screenshot, const QString &imageLink);
    static void appendToDailyNote(const Screenshot &screenshot, const ObsidianConfig &config, const QString &vaultPath,
                                  const QString &imageLink);

    Endpoints m_endpoints;
    std::shared_ptr<const HttpClient> m_client;
    std::atomic<bool> m_closing = false;
    QThreadPool m_queue; // last: its threads are gone before the members they use
};
