#pragma once

// Shared by the exporters' tests: a service aimed at a local fake server, settings set for
// one test, and a record with every field the exporters read.

#include "FakeHttpServer.h"
#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Models/SettingsStorage.h"
#include "HalvernCore/Platform/HttpClient.h"
#include "HalvernCore/Services/Integrations/IntegrationService.h"
#include "QtPrinters.h"
#include "TestEnvironment.h"

#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace IntegrationTestSupport {

using namespace std::chrono_literals;

inline const QString notionToken = QStringLiteral("secret_notion\"tok/en");
inline const QString linearKey = QStringLiteral("lin_api_linearKey");
inline const QString githubToken = QStringLiteral("ghp_githubToken");

inline std::shared_ptr<HttpClient> quickClient(std::chrono::milliseconds timeout = 3s)
{
    HttpClient::Options options;
    options.transferTimeout = timeout;
    options.additionalAuthorities = FakeHttpServer::testAuthority();
    return std::make_shared<HttpClient>(options);
}

inline IntegrationService::Endpoints endpointsOf(const FakeHttpServer &server)
{
    return IntegrationService::Endpoints{server.url(), server.url(QStringLiteral("/graphql")), server.url()};
}

// Settings with the three web services on and filled in, and the vault off.
inline AppSettings configuredSettings()
{
    AppSettings settings;
    settings.notionIntegration.enabled = true;
    settings.notionIntegration.apiToken = notionToken;
    settings.notionIntegration.databaseID = QStringLiteral("database-1");
    settings.linearIntegration.enabled = true;
    settings.linearIntegration.apiKey = linearKey;
    settings.linearIntegration.teamID = QStringLiteral("team-1");
    settings.githubIntegration.enabled = true;
    settings.githubIntegration.token = githubToken;
    settings.githubIntegration.owner = QStringLiteral("octo-org");
    settings.githubIntegration.repo = QStringLiteral("my.repo_1");
    return settings;
}

inline void useSettings(const AppSettings &settings)
{
    SettingsStorage::save(settings);
}

inline void changeSettings(const std::function<void(AppSettings &)> &change)
{
    AppSettings settings = AppSettings::shared();
    change(settings);
    SettingsStorage::save(settings);
}

// A record with only what every record has.
inline Screenshot minimalRecord()
{
    Screenshot record;
    record.filePath = QStringLiteral("/home/person/Pictures/Screenshot 2025-03-01.png");
    record.fileName = QStringLiteral("Screenshot 2025-03-01.png");
    record.createdAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 250), Qt::UTC);
    record.modifiedAt = record.createdAt;
    record.category = Screenshot::Category::ui;
    return record;
}

// A record with every optional field the exporters read set.
inline Screenshot fullRecord()
{
    Screenshot record = minimalRecord();
    record.customName = QStringLiteral("Login dialog");
    record.suggestedName = QStringLiteral("suggested");
    record.category = Screenshot::Category::code;
    record.project = QStringLiteral("Tallowin");
    record.sourceAppName = QStringLiteral("Xcode");
    record.sourceWindowTitle = QStringLiteral("LoginView.swift");
    record.sourceURL = QStringLiteral("https://example.com/login");
    record.gitBranch = QStringLiteral("main");
    record.gitCommit = QStringLiteral("abc1234");
    record.codeFilePath = QStringLiteral("Sources/LoginView.swift");
    record.tags = QStringList{QStringLiteral("auth"), QStringLiteral("ui")};
    record.collections = QStringList{QStringLiteral("Work")};
    record.ocrText = QStringLiteral("Sign in\nPassword");
    record.detectedErrors = QStringList{QStringLiteral("Error: bad password")};
    record.detectedTickets = QStringList{QStringLiteral("TAL-12")};
    return record;
}

// A client that hands back what no HTTP server could: a reply without a status.
class NotHttpClient : public HttpClient
{
public:
    HttpReply post(const HttpRequest &) const override { return HttpReply{std::nullopt, "{}"}; }
};

// Which of the named headers the request carried, in the order it sent them; Qt adds its
// own (Host, Content-Length, User-Agent…) around them.
inline QList<QByteArray> headersAmong(const FakeHttpServer::Request &request, const QList<QByteArray> &names)
{
    QList<QByteArray> found;
    for (const QByteArray &name : request.headerNames()) {
        if (names.contains(name))
            found.append(name);
    }
    return found;
}

// Every message Qt's logging receives while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    QStringList captured() const
    {
        QMutexLocker lock(&mutex());
        return messages();
    }

private:
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    static QMutex &mutex()
    {
        static QMutex lock;
        return lock;
    }
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        QMutexLocker lock(&mutex());
        messages().append(QString::fromUtf8(context.category ? context.category : "") + QStringLiteral(": ") + message);
    }

    QtMessageHandler m_previous = nullptr;
};

// The error a task threw, or a test failure when it threw none or another kind.
template <typename Error, typename Result>
Error failureOf(QCoro::Task<Result> &&task)
{
    try {
        runTask(std::move(task));
    } catch (const Error &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "another error: " << other.what();
        throw;
    }
    ADD_FAILURE() << "the call succeeded";
    throw std::runtime_error("no error");
}

// English (United States) and New York time while it lives, whatever the machine runs in.
class PinnedLocaleAndZone
{
public:
    PinnedLocaleAndZone()
        : m_zone(qgetenv("TZ"))
    {
        qputenv("TZ", "America/New_York");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~PinnedLocaleAndZone()
    {
        if (m_zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
        QLocale::setDefault(m_locale);
    }

private:
    QByteArray m_zone;
    QLocale m_locale;
};

// The records' creation time in the pinned locale and zone, as issues write it.
inline const QString pinnedMediumDate = QStringLiteral("Mar 1, 2025, 9:05\u202FAM");

struct ServiceFixture : ::testing::Test
{
    PinnedLocaleAndZone pinned;
    FakeHttpServer server;
    IntegrationService service{endpointsOf(server), quickClient()};

    void SetUp() override { useSettings(configuredSettings()); }
    void TearDown() override { useSettings(AppSettings{}); }

    FakeHttpServer::Request onlyRequest() const
    {
        const QList<FakeHttpServer::Request> requests = server.requests();
        EXPECT_EQ(requests.size(), 1);
        return requests.value(0);
    }
};

} // namespace IntegrationTestSupport
