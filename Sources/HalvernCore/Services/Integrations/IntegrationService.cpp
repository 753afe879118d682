/*
 * Runs the integrations' blocking web work on a thread pool of its own and turns failures into
 * errors with readable text. Work is handed over as a function, wrapped in a check for shutdown,
 * and awaited by the caller. The closing flag and the pool are shared between that path and the
 * destructor, which sets the flag before it waits.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "HalvernCore/Platform/HttpClient.h"
#include "HalvernCore/Support/Background.h"

namespace {

// The detail shows up only for notConfigured, as the service's name, and for apiError, as the
// message; the other cases have fixed text.
QString describe(IntegrationService::IntegrationError::Case errorCase, const QString &detail)
{
    using Case = IntegrationService::IntegrationError::Case;
    switch (errorCase) {
    case Case::notConfigured:
        return detail + QStringLiteral(" integration not configured");
    case Case::apiError:
        return QStringLiteral("API error: ") + detail;
    case Case::serviceUnavailable:
        return QStringLiteral("Integration service unavailable");
    case Case::invalidResponse:
        return QStringLiteral("Invalid response from service");
    case Case::authenticationFailed:
        return QStringLiteral("Authentication failed");
    case Case::rateLimited:
        return QStringLiteral("Rate limited by service");
    case Case::fileError:
        return QStringLiteral("File operation failed");
    }
    return {};
}

}

// The base is built before the members, so describe reads the detail before it is moved into
// m_detail.
IntegrationService::IntegrationError::IntegrationError(Case errorCase, QString detail)
    : HalvernError(describe(errorCase, detail))
    , m_case(errorCase)
    , m_detail(std::move(detail))
{
}

IntegrationService::IntegrationError::IntegrationError(Case errorCase)
    : IntegrationError(errorCase, QString())
{
}

IntegrationService::IntegrationError IntegrationService::IntegrationError::notConfigured(const QString &service)
{
    return IntegrationError(Case::notConfigured, service);
}

IntegrationService::IntegrationError IntegrationService::IntegrationError::apiError(const QString &message)
{
    return IntegrationError(Case::apiError, message);
}

// The values follow the field order of Endpoints. The second address already includes its path,
// the other two are bare hosts.
IntegrationService::Endpoints IntegrationService::Endpoints::production()
{
    return Endpoints{QUrl(QStringLiteral("https://api.notion.com")), QUrl(QStringLiteral("https://api.linear.app/graphql")),
                     QUrl(QStringLiteral("https://api.github.com"))};
}

IntegrationService &IntegrationService::shared()
{
    // Built at the first call, once even if several threads arrive together.
    static IntegrationService instance(Endpoints::production(), std::make_shared<HttpClient>());
    return instance;
}

IntegrationService::IntegrationService(Endpoints endpoints, std::shared_ptr<const HttpClient> client)
    : m_endpoints(std::move(endpoints))
    , m_client(std::move(client))
{
    m_queue.setObjectName(QStringLiteral("com.halvern.integrations"));
    // Each web call holds its thread until the reply is read; calls must not wait on each other.
    m_queue.setMaxThreadCount(std::max(16, QThread::idealThreadCount() * 2));
}

IntegrationService::~IntegrationService()
{
    // Set before the wait, so work still queued fails quickly instead of starting a web call. Work
    // already running is waited for while the pool and the client still exist.
    m_closing = true;
    m_queue.waitForDone();
}

QCoro::Task<IntegrationService::SyncResult> IntegrationService::runOnQueue(std::function<SyncResult()> work)
{
    auto guarded = [this, work = std::move(work)] {
        // Checked when a pool thread picks the work up, not when it is queued, so work overtaken
        // by shutdown ends here.
        if (m_closing)
            throw IntegrationError(IntegrationError::Case::serviceUnavailable);
        return work();
    };
    auto task = runInBackground(std::move(guarded), &m_queue);
    co_return co_await std::move(task);
}
