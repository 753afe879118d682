/*
 * Checks what syncs to the web services have in common: which settings stop a call before a
 * request goes out, how overlapping calls stay apart, how secrets are kept out of error text, and
 * how redirects, stalls and failed TLS handshakes become typed errors. Most tests prepare a reply
 * on the fake server, run a sync and compare its outcome with the requests recorded. Where several
 * services must behave alike, the sync is held as a function in a table and goes through the same
 * checks. A call reads its settings when it starts, so the order of changing settings and calling
 * matters.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "../../Database/LibraryTestSupport.h"
#include "IntegrationTestSupport.h"
#include "HalvernCore/Services/Integrations/IntegrationServiceWeb.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <QUrl>

using namespace IntegrationTestSupport;
using IntegrationError = IntegrationService::IntegrationError;

namespace {

using Call = std::function<QCoro::Task<IntegrationService::SyncResult>(IntegrationService &)>;

// One change to otherwise complete settings that must make the service refuse.
struct GateCase
{
    const char *name;
    std::function<void(AppSettings &)> change;
};

// The service name is more than a label for failures: it is also the detail and the start of the
// message expected in the error.
struct ServiceGates
{
    const char *service;
    Call call;
    std::vector<GateCase> cases;
};

class IntegrationServiceTest : public ServiceFixture
{
};

}

TEST_F(IntegrationServiceTest, refusesAServiceThatIsOffOrIncompleteWithoutSendingAnything)
{
    // A case spoils a single field, so a refusal can be traced to it. Besides empty fields there
    // are tokens with line breaks, Unicode separators and control characters: a token travels in a
    // header line, where a raw line break would end the line early.
    const ServiceGates gates[] = {
        {"Notion",
         [](IntegrationService &service) { return service.syncToNotion(fullRecord()); },
         {
             {"off with every field filled", [](AppSettings &s) { s.notionIntegration.enabled = false; }},
             {"no token", [](AppSettings &s) { s.notionIntegration.apiToken.clear(); }},
             {"no database", [](AppSettings &s) { s.notionIntegration.databaseID.clear(); }},
             {"a token with a line break", [](AppSettings &s) { s.notionIntegration.apiToken = "secret\r\nX-Evil: 1"; }},
             {"a token with a line separator", [](AppSettings &s) { s.notionIntegration.apiToken = "secret\u2028x"; }},
             {"a token with a C1 control", [](AppSettings &s) { s.notionIntegration.apiToken = "secret\u0085x"; }},
             {"a token with DEL", [](AppSettings &s) { s.notionIntegration.apiToken = "secret\u007fx"; }},
         }},
        {"Linear",
         [](IntegrationService &service) { return service.syncToLinear(fullRecord()); },
         {
             {"off with every field filled", [](AppSettings &s) { s.linearIntegration.enabled = false; }},
             {"no key", [](AppSettings &s) { s.linearIntegration.apiKey.clear(); }},
             {"no team", [](AppSettings &s) { s.linearIntegration.teamID.clear(); }},
             {"a key with a line feed", [](AppSettings &s) { s.linearIntegration.apiKey = "lin_api_x\nX-Evil: 1"; }},
             {"a key with a paragraph separator", [](AppSettings &s) { s.linearIntegration.apiKey = "x\u2029y"; }},
         }},
        {"GitHub",
         [](IntegrationService &service) { return service.syncToGitHub(fullRecord()); },
         {
             {"off with every field filled", [](AppSettings &s) { s.githubIntegration.enabled = false; }},
             {"no token", [](AppSettings &s) { s.githubIntegration.token.clear(); }},
             {"no owner", [](AppSettings &s) { s.githubIntegration.owner.clear(); }},
             {"no repository", [](AppSettings &s) { s.githubIntegration.repo.clear(); }},
             {"a token with a line break", [](AppSettings &s) { s.githubIntegration.token = "ghp\r\nX: 1"; }},
         }},
    };
    for (const ServiceGates &gate : gates) {
        for (const GateCase &testCase : gate.cases) {
            // Complete settings are restored before each change; otherwise the damage of the
            // previous case would remain and could cause the refusal by itself.
            useSettings(configuredSettings());
            changeSettings(testCase.change);
            const IntegrationError error = failureOf<IntegrationError>(gate.call(service));
            EXPECT_EQ(error.errorCase(), IntegrationError::Case::notConfigured) << gate.service << ": " << testCase.name;
            EXPECT_EQ(error.detail(), gate.service) << testCase.name;
            EXPECT_EQ(error.errorDescription(), QString(gate.service) + " integration not configured") << testCase.name;
        }
    }
    // The server keeps its requests for the whole test, so one check after the loops covers all
    // the cases.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(IntegrationServiceTest, letsATokenOfSpacesThroughTheGate)
{
    // The gate turns away an empty token but doesn't trim, so three spaces count as filled in.
    changeSettings([](AppSettings &s) { s.notionIntegration.apiToken = "   "; });

    EXPECT_TRUE(runTask(service.syncToNotion(minimalRecord())).success);

    // HTTP drops white space at the end of a header value.
    EXPECT_EQ(onlyRequest().header("Authorization"), "Bearer");
}

TEST(IntegrationError, describesEachCase)
{
    using Case = IntegrationError::Case;
    // The first two cases carry a detail that goes into the text, while the others have fixed
    // wording.
    const struct {
        IntegrationError error;
        const char *description;
    } cases[] = {
        {IntegrationError::notConfigured("Notion"), "Notion integration not configured"},
        {IntegrationError::apiError("Linear: HTTP error"), "API error: Linear: HTTP error"},
        {IntegrationError(Case::serviceUnavailable), "Integration service unavailable"},
        {IntegrationError(Case::invalidResponse), "Invalid response from service"},
        {IntegrationError(Case::authenticationFailed), "Authentication failed"},
        {IntegrationError(Case::rateLimited), "Rate limited by service"},
        {IntegrationError(Case::fileError), "File operation failed"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(testCase.error.errorDescription(), testCase.description);
        // what() must give the same text, for callers that handle the error as a standard
        // exception.
        EXPECT_STREQ(testCase.error.what(), testCase.description);
    }
}

TEST_F(IntegrationServiceTest, keepsTheSettingsItStartedWith)
{
    server.enqueue(FakeHttpServer::Reply::json(200, R"({"id":"first"})"));
    server.enqueue(FakeHttpServer::Reply::json(200, R"({"id":"second"})"));

    // The task runs at once up to its first suspension, so it has read its settings before they
    // change below, although runTask finishes it later. The first request must therefore carry the
    // old token and database.
    auto call = service.syncToNotion(minimalRecord());
    changeSettings([](AppSettings &s) {
        s.notionIntegration.apiToken = "changed";
        s.notionIntegration.databaseID = "database-2";
    });
    runTask(std::move(call));
    // The second call must pick up the new values, which shows that the service doesn't hold on to
    // the settings it first used.
    runTask(service.syncToNotion(minimalRecord()));

    const QList<FakeHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + notionToken.toUtf8());
    EXPECT_EQ(requests[0].json()["parent"]["database_id"], "database-1");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer changed");
    EXPECT_EQ(requests[1].json()["parent"]["database_id"], "database-2");
}

TEST_F(IntegrationServiceTest, givesConcurrentCallsTheirOwnResults)
{
    // Each reply waits until both requests are in, so calls that waited on each other
    // would time out instead.
    server.setResponder([](const FakeHttpServer::Request &request) {
        // The record's name comes back as the page id, so a result reveals which request it was
        // made from.
        const QString name = request.json()["properties"]["Name"]["title"][0]["text"]["content"].toString();
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(200, QJsonDocument(QJsonObject{{"id", name}}).toJson());
        reply.afterRequests = 2;
        return reply;
    });
    Screenshot first = minimalRecord();
    first.customName = QStringLiteral("first");
    Screenshot second = minimalRecord();
    second.customName = QStringLiteral("second");

    // The records are taken by value, so the coroutine holds its own copies while it is suspended.
    auto both = [](IntegrationService &service, Screenshot a, Screenshot b)
        -> QCoro::Task<std::pair<IntegrationService::SyncResult, IntegrationService::SyncResult>> {
        auto firstCall = service.syncToNotion(std::move(a));
        auto secondCall = service.syncToNotion(std::move(b));
        // Awaiting in the reverse order of starting would expose results that are handed out by
        // order instead of by call.
        auto secondResult = co_await std::move(secondCall);
        auto firstResult = co_await std::move(firstCall);
        co_return std::make_pair(firstResult, secondResult);
    };
    const auto [firstResult, secondResult] = runTask(both(service, first, second));

    EXPECT_EQ(firstResult.externalID, "first");
    EXPECT_EQ(secondResult.externalID, "second");
}

TEST_F(IntegrationServiceTest, leavesTheLibraryAndTheRecordAloneAndLogsNothing)
{
    LibraryTestSupport::TestLibrary library;
    Screenshot stored = fullRecord();
    // The old page id differs from the one in the reply, so writing the new id back to the record
    // or the library would show.
    stored.notionPageID = QStringLiteral("older-page");
    library->insert(stored);
    // Read back from the library so that the later comparison is between two loaded copies,
    // unaffected by what storing may change.
    const Screenshot before = *library->screenshot(stored.uuid);
    server.enqueue(FakeHttpServer::Reply::json(200, R"({"id":"new-page"})"));

    // Capture starts after the library has been set up, which leaves its messages out of the
    // check.
    LogCapture log;
    const Screenshot sent = before;
    const IntegrationService::SyncResult result = runTask(service.syncToNotion(sent));

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.externalID, "new-page");
    EXPECT_EQ(result.service, "Notion");
    EXPECT_FALSE(result.error.has_value());
    EXPECT_TRUE(result.syncedAt.isValid());
    EXPECT_EQ(sent, before);
    EXPECT_EQ(*library->screenshot(stored.uuid), before);
    EXPECT_TRUE(log.captured().isEmpty()) << log.captured().join('\n').toStdString();
}

TEST_F(IntegrationServiceTest, keepsTheTokenOutOfErrorsMadeFromAReply)
{
    server.setResponder([](const FakeHttpServer::Request &request) {
        const QString header = QString::fromUtf8(request.header("Authorization"));
        const QJsonObject echo{{"message", "invalid " + header}};
        QByteArray body = QJsonDocument(echo).toJson(QJsonDocument::Compact);
        // The header comes back three times: inside the JSON message, raw and percent-encoded. The
        // error quotes the reply's body, so the token has to be removed in all three places.
        body += " raw " + request.header("Authorization") + " encoded " + QUrl::toPercentEncoding(header);
        return FakeHttpServer::Reply::json(401, body);
    });

    const IntegrationError error = failureOf<IntegrationError>(service.syncToNotion(minimalRecord()));

    EXPECT_EQ(error.errorCase(), IntegrationError::Case::apiError);
    EXPECT_TRUE(error.detail().startsWith("Notion: 401 - ")) << error.detail().toStdString();
    // The scheme name stays readable and the token alone is replaced.
    EXPECT_TRUE(error.detail().contains("Bearer ***")) << error.detail().toStdString();
    // Looks for pieces instead of the whole token, so that a token replaced only in part fails as
    // well.
    EXPECT_FALSE(error.detail().contains("secret_notion")) << error.detail().toStdString();
    EXPECT_FALSE(error.detail().contains("tok")) << error.detail().toStdString();
}

TEST(IntegrationWeb, scrubsEveryFormOfTheSecret)
{
    const QString secret = QStringLiteral("a\"b/c é+d");
    // In the form-encoded row the space becomes "+" and the real plus becomes "%2B", so a search
    // for the percent-encoded form alone would miss it. Hex digits appear in both cases because
    // either is valid.
    const struct {
        const char *form;
        QString text;
    } cases[] = {
        {"as stored", "x a\"b/c é+d y"},
        {"JSON-escaped", "x a\\\"b/c é+d y"},
        {"JSON with escaped slash", "x a\\\"b\\/c é+d y"},
        {"JSON in ASCII", "x a\\\"b/c \\u00e9+d y"},
        {"JSON in ASCII, upper case", "x a\\\"b/c \\u00E9+d y"},
        {"percent-encoded", "x a%22b%2Fc%20%C3%A9%2Bd y"},
        {"percent-encoded, lower case", "x a%22b%2fc%20%c3%a9%2bd y"},
        {"form-encoded", "x a%22b%2Fc+%C3%A9%2Bd y"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(IntegrationWeb::scrubbed(testCase.text, secret), "x *** y") << testCase.form;
    // The secret is replaced wherever it occurs, not just the first time.
    EXPECT_EQ(IntegrationWeb::scrubbed("twice: s3 and s3", "s3"), "twice: *** and ***");
}

TEST_F(IntegrationServiceTest, doesNotFollowARedirectToAnotherServer)
{
    // A 307 asks for the same request to be sent again, body included. Followed to another origin,
    // it would hand the record to a server that was not configured, so the call must fail instead.
    FakeHttpServer elsewhere;
    server.enqueue(FakeHttpServer::Reply::redirect(307, elsewhere.url("/v1/pages")));

    const IntegrationTransportError error = failureOf<IntegrationTransportError>(service.syncToNotion(minimalRecord()));

    EXPECT_EQ(error.code(), QNetworkReply::InsecureRedirectError);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

// Notion and GitHub take any status below 400 as made; a redirection never made anything.
TEST_F(IntegrationServiceTest, failsOnARedirectionItDoesNotFollowRatherThanCallingItMade)
{
    const std::pair<const char *, Call> calls[] = {
        {"Notion", [](IntegrationService &s) { return s.syncToNotion(minimalRecord()); }},
        {"GitHub", [](IntegrationService &s) { return s.syncToGitHub(minimalRecord()); }},
    };
    for (const auto &[name, call] : calls) {
        // A 304 reply names no new location, so there is nothing to follow, and its status must
        // turn up in the error's text.
        server.enqueue(FakeHttpServer::Reply::json(304, QByteArray()));

        const IntegrationTransportError error = failureOf<IntegrationTransportError>(call(service));

        EXPECT_TRUE(error.text().contains("304")) << name << ": " << error.text().toStdString();
    }
}

TEST_F(IntegrationServiceTest, followsASameOriginTemporaryRedirectWithTheSameBody)
{
    // The replies are used in the order queued: the redirect answers the first request and the
    // page id answers the repeated one.
    server.enqueue(FakeHttpServer::Reply::redirect(307, server.url("/v1/pages/retry")));
    server.enqueue(FakeHttpServer::Reply::json(200, R"({"id":"after-redirect"})"));

    const IntegrationService::SyncResult result = runTask(service.syncToNotion(fullRecord()));

    EXPECT_EQ(result.externalID, "after-redirect");
    const QList<FakeHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].path, "/v1/pages/retry");
    // A 307 keeps the method and body, unlike redirects that may turn a POST into a GET, so the
    // raw bytes must match.
    EXPECT_EQ(requests[1].body, requests[0].body);
}

TEST_F(IntegrationServiceTest, failsWhenTheServerStallsOrAnswersTooMuch)
{
    // The short limit keeps the stalled reply from holding up the test.
    IntegrationService impatient(endpointsOf(server), quickClient(300ms));
    server.enqueue(FakeHttpServer::Reply::stalled());
    // This is 9 MiB of spaces, or 9,437,184 bytes. The call must fail on the size, with a
    // transport error, before the blank body could be reported as bad JSON.
    server.enqueue(FakeHttpServer::Reply::json(200, QByteArray(9 * 1024 * 1024, ' ')));

    EXPECT_EQ(failureOf<IntegrationTransportError>(impatient.syncToNotion(minimalRecord())).code(),
              QNetworkReply::OperationCanceledError);
    EXPECT_EQ(failureOf<IntegrationTransportError>(impatient.syncToNotion(minimalRecord())).code(),
              QNetworkReply::UnknownContentError);
    // One request for each call shows that neither failure is retried.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(IntegrationServiceTest, reachesAnHttpsServerOnlyWithTheTestAuthority)
{
    FakeHttpServer secure(FakeHttpServer::Mode::https);
    secure.enqueue(FakeHttpServer::Reply::json(200, R"({"id":"secure-page"})"));
    // Both services point at the same server and differ in their client: quickClient gets through,
    // while a default HttpClient must reject the certificate.
    IntegrationService trusting(endpointsOf(secure), quickClient());
    IntegrationService production(endpointsOf(secure), std::make_shared<HttpClient>());

    EXPECT_EQ(runTask(trusting.syncToNotion(minimalRecord())).externalID, "secure-page");
    EXPECT_EQ(failureOf<IntegrationTransportError>(production.syncToNotion(minimalRecord())).code(),
              QNetworkReply::SslHandshakeFailedError);
    // The handshake fails before any HTTP is exchanged, so the second call leaves no request
    // behind.
    EXPECT_EQ(secure.requests().size(), 1);
}
