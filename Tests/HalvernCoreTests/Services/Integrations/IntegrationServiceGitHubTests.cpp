/*
 * Checks what syncToGitHub sends over HTTP and how it turns the reply into a result or an error.
 * The tests run the fixture's service against a fake server: sentIssue performs one sync and hands
 * back the JSON body of the newest request, while the tests of replies prepare an answer first and
 * then look at the outcome. Settings changed through changeSettings apply to the syncs that follow
 * in the same test, and the server's list of requests grows with each sync that reaches it, so the
 * order of the steps matters.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "IntegrationTestSupport.h"

#include <QJsonArray>

using namespace IntegrationTestSupport;
using IntegrationError = IntegrationService::IntegrationError;

namespace {

class GitHubIssues : public ServiceFixture
{
protected:
    // Reads the newest request rather than a single expected one, so a test may call it
    // repeatedly. constLast() needs a non-empty list: a sync that is refused before sending can't
    // be examined through this helper.
    QJsonObject sentIssue(const Screenshot &record, std::optional<QString> title = std::nullopt,
                          std::optional<QString> body = std::nullopt)
    {
        runTask(service.syncToGitHub(record, std::move(title), std::move(body)));
        return server.requests().constLast().json().object();
    }
};

}

TEST_F(GitHubIssues, postsTheIssueToTheRepositoryWithTheServicesHeadersInOrder)
{
    const QJsonObject issue = sentIssue(fullRecord());

    const FakeHttpServer::Request request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/repos/octo-org/my.repo_1/issues");
    // The list serves as both the filter and the expected order, so a header that is missing or
    // sent out of order fails the comparison.
    const QList<QByteArray> serviceHeaders{"Authorization", "Accept", "X-GitHub-Api-Version", "Content-Type"};
    EXPECT_EQ(headersAmong(request, serviceHeaders), serviceHeaders);
    EXPECT_EQ(request.header("Authorization"), "Bearer " + githubToken.toUtf8());
    EXPECT_EQ(request.header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(request.header("X-GitHub-Api-Version"), "2022-11-28");
    // QJsonObject returns its keys sorted, so this shows that exactly these three fields are
    // present and says nothing about the order in which the service added them.
    EXPECT_EQ(issue.keys(), (QStringList{"body", "labels", "title"}));
    EXPECT_EQ(issue["title"], "Screenshot: Login dialog");
    EXPECT_EQ(issue["labels"].toArray(), QJsonArray{"screenshot"});
}

TEST_F(GitHubIssues, sendsTheConfiguredLabelsAndTheTitleAsked)
{
    changeSettings([](AppSettings &s) { s.githubIntegration.defaultLabels = {}; });
    EXPECT_EQ(sentIssue(minimalRecord(), QString(""))["labels"].toArray(), QJsonArray());
    // An empty title that was passed in is sent as it is. Only an absent one falls back to
    // "Screenshot: " plus a name, which for the minimal record is its file name, as the end of
    // this test shows.
    EXPECT_EQ(sentIssue(minimalRecord(), QString(""))["title"], "");

    changeSettings([](AppSettings &s) { s.githubIntegration.defaultLabels = {"bug", "from-screen"}; });
    EXPECT_EQ(sentIssue(minimalRecord())["labels"].toArray(), (QJsonArray{"bug", "from-screen"}));
    EXPECT_EQ(sentIssue(minimalRecord())["title"], "Screenshot: Screenshot 2025-03-01.png");
}

TEST_F(GitHubIssues, writesTheBodyWithHeadingsAndNoTickets)
{
    // The passed body comes first, followed by a blank line and the details. "File" appears twice
    // on purpose: first the screenshot's file name, then the source file. The full record also
    // carries the ticket TAL-12, which the Linear description lists and this body must not.
    const QString expected = QStringLiteral("Seen while testing\n"
                                            "\n"
                                            "## Screenshot Details\n"
                                            "- **File:** Screenshot 2025-03-01.png\n"
                                            "- **Category:** Code\n"
                                            "- **Date:** ")
        + pinnedMediumDate
        + QStringLiteral("\n"
                         "- **App:** Xcode\n"
                         "- **Window:** LoginView.swift\n"
                         "- **URL:** https://example.com/login\n"
                         "- **Project:** Tallowin\n"
                         "- **Branch:** main\n"
                         "- **Commit:** abc1234\n"
                         "- **File:** Sources/LoginView.swift\n"
                         "\n"
                         "## OCR Text\n"
                         "```\n"
                         "Sign in\n"
                         "Password\n"
                         "```\n"
                         "\n"
                         "## Detected Errors\n"
                         "- Error: bad password\n"
                         "\n"
                         "*Created via Tallowin*");

    EXPECT_EQ(sentIssue(fullRecord(), std::nullopt, QString("Seen while testing"))["body"], expected);

    Screenshot record = minimalRecord();
    // 2500 characters go in and 2000 are expected back, with no mark where the text was cut.
    record.ocrText = QString(2500, 'b');
    // Set so that its absence from the expected text proves something: a ticket on the record adds
    // no section here.
    record.detectedTickets = {QStringLiteral("TAL-1")};
    // Without a body argument the text starts directly at the heading, with no blank lines before
    // it.
    const QString expectedMinimal = QStringLiteral("## Screenshot Details\n"
                                                   "- **File:** Screenshot 2025-03-01.png\n"
                                                   "- **Category:** Ui\n"
                                                   "- **Date:** ")
        + pinnedMediumDate + QStringLiteral("\n\n## OCR Text\n```\n") + QString(2000, 'b')
        + QStringLiteral("\n```\n\n*Created via Tallowin*");
    EXPECT_EQ(sentIssue(record)["body"], expectedMinimal);
}

TEST_F(GitHubIssues, readsTheReply)
{
    // A success status is enough for the sync to succeed; the number only decides whether there is
    // an external ID. 42 becomes "#42", while a missing number, 4.5 or the text "42" gives no ID,
    // and the separate "id" field is never used in its place.
    const struct {
        const char *name;
        FakeHttpServer::Reply reply;
        std::optional<QString> externalID;
    } successes[] = {
        {"201 with a number", FakeHttpServer::Reply::json(201, R"({"number":42,"id":99})"), "#42"},
        {"201 without a number", FakeHttpServer::Reply::json(201, R"({"id":99})"), std::nullopt},
        {"a number that is not whole", FakeHttpServer::Reply::json(201, R"({"number":4.5})"), std::nullopt},
        {"a number as text", FakeHttpServer::Reply::json(201, R"({"number":"42"})"), std::nullopt},
        {"299, the last success status", FakeHttpServer::Reply::json(299, R"({"number":7})"), "#7"},
    };
    for (const auto &testCase : successes) {
        server.enqueue(testCase.reply);
        const IntegrationService::SyncResult result = runTask(service.syncToGitHub(minimalRecord()));
        EXPECT_EQ(result.externalID, testCase.externalID) << testCase.name;
        EXPECT_EQ(result.service, "GitHub") << testCase.name;
    }

    // The reply's body is quoted unchanged after the status, so the expected text is built from
    // the same bytes.
    const QByteArray invalid = R"({"message":"Validation Failed","errors":[{"resource":"Issue","code":"missing_field"}]})";
    server.enqueue(FakeHttpServer::Reply::json(422, invalid));
    EXPECT_EQ(failureOf<IntegrationError>(service.syncToGitHub(minimalRecord())).errorDescription(),
              "API error: GitHub: 422 - " + QString::fromUtf8(invalid));

    // A responder is needed because the reply depends on the request: it echoes the Authorization
    // header, which puts the real token in the error body. The expected text keeps the word Bearer
    // and has *** where the token was.
    server.setResponder([](const FakeHttpServer::Request &request) {
        return FakeHttpServer::Reply::json(401, R"({"message":"Bad credentials: )" + request.header("Authorization") + R"("})");
    });
    EXPECT_EQ(failureOf<IntegrationError>(service.syncToGitHub(minimalRecord())).errorDescription(),
              R"(API error: GitHub: 401 - {"message":"Bad credentials: Bearer ***"})");

    // With this client the failure is invalidResponse, not an API error carrying a status. The
    // Linear sync words the same situation as "HTTP error".
    IntegrationService seamed(endpointsOf(server), std::make_shared<NotHttpClient>());
    EXPECT_EQ(failureOf<IntegrationError>(seamed.syncToGitHub(minimalRecord())).errorCase(),
              IntegrationError::Case::invalidResponse);
}

TEST_F(GitHubIssues, refusesNamesThatAreNotAnAccountAndARepository)
{
    // Each pair has one part that breaks a rule. Both names become segments of the request path,
    // where a slash, "?", "#", "%" or a segment of dots could lead to another address. The long
    // rows sit at 40 characters for an owner and 101 for a repository.
    const struct {
        QString owner;
        QString repo;
    } refused[] = {
        {"a", "b/c"}, {"a/b", "c"}, {"octo", ".."}, {"octo", "."}, {"..", "repo"}, {"x?y", "repo"},
        {"octo", "a#b"}, {"-x", "repo"}, {QString(40, 'o'), "repo"}, {"\u00f6", "repo"}, {"octo", "r%2Fs"},
        {"octo", QString(101, 'r')},
    };
    for (const auto &names : refused) {
        changeSettings([&](AppSettings &s) {
            s.githubIntegration.owner = names.owner;
            s.githubIntegration.repo = names.repo;
        });
        const IntegrationError error = failureOf<IntegrationError>(service.syncToGitHub(minimalRecord()));
        EXPECT_EQ(error.errorDescription(), "GitHub integration not configured")
            << names.owner.toStdString() << " / " << names.repo.toStdString();
    }
    // Must stay ahead of the accepted sync below, which adds a request. It shows that the names
    // are checked before anything is sent.
    EXPECT_TRUE(server.requests().isEmpty());

    // The accepted side of the limits: an owner of 39 characters is one short of the refused 40,
    // and "..a" shows that "." and ".." are refused as whole names, not as beginnings.
    changeSettings([](AppSettings &s) {
        s.githubIntegration.owner = QString(39, 'o');
        s.githubIntegration.repo = "..a";
    });
    runTask(service.syncToGitHub(minimalRecord()));
    EXPECT_EQ(onlyRequest().path, "/repos/" + QByteArray(39, 'o') + "/..a/issues");
}
