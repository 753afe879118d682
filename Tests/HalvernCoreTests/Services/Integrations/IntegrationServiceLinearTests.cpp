/*
 * Checks the GraphQL request that syncToLinear posts, the Markdown description inside it, and how
 * replies become an issue ID or an error. sentInput runs one sync and digs the mutation's input
 * out of the newest request, and sentDescription narrows that to the description text. Replies are
 * queued on the fake server before the sync that consumes them. Unlike the GitHub sync, this one
 * has to look inside a 200 reply, because GraphQL reports refusals there.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "IntegrationTestSupport.h"

#include <QJsonArray>

using namespace IntegrationTestSupport;
using IntegrationError = IntegrationService::IntegrationError;

namespace {

class LinearIssues : public ServiceFixture
{
protected:
    // Returns variables.input from the newest request's body. Qt gives an empty object when a
    // level is missing, so a wrongly shaped request shows up as failed comparisons in the calling
    // test, not as a crash. The sync must have sent something, since constLast() needs a non-empty
    // list.
    QJsonObject sentInput(const Screenshot &record, std::optional<QString> title = std::nullopt,
                          std::optional<QString> description = std::nullopt)
    {
        runTask(service.syncToLinear(record, std::move(title), std::move(description)));
        return server.requests().constLast().json()["variables"]["input"].toObject();
    }
    QString sentDescription(const Screenshot &record, std::optional<QString> description = std::nullopt)
    {
        return sentInput(record, std::nullopt, std::move(description))["description"].toString();
    }
};

}

TEST_F(LinearIssues, sendsTheMutationWithItsInput)
{
    const QJsonObject input = sentInput(fullRecord());

    const FakeHttpServer::Request request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/graphql");
    const QString query = request.json()["query"].toString();
    EXPECT_EQ(query, "mutation CreateIssue($input: IssueCreateInput!) {\n"
                     "    issueCreate(input: $input) {\n"
                     "        issue { id identifier url }\n"
                     "        success\n"
                     "    }\n"
                     "}");
    // The length covers the indentation and the five line breaks; nothing follows the last brace.
    EXPECT_EQ(query.size(), 142);
    // Keys come back sorted. projectId is absent because no default project is set at this point;
    // the next test sets one and finds it.
    EXPECT_EQ(input.keys(), (QStringList{"description", "labelIds", "teamId", "title"}));
    EXPECT_EQ(input["title"], "Screenshot: Login dialog");
    EXPECT_EQ(input["teamId"], "team-1");
    // toArray() would also give an empty array for a missing field, so it is the key check above
    // that proves labelIds is really sent.
    EXPECT_EQ(input["labelIds"].toArray(), QJsonArray());
}

TEST_F(LinearIssues, sendsTheDefaultProjectOnlyWhenOneIsSet)
{
    changeSettings([](AppSettings &s) { s.linearIntegration.defaultProjectID = "project-9"; });

    EXPECT_EQ(sentInput(minimalRecord())["projectId"], "project-9");
}

TEST_F(LinearIssues, sendsATitleArgumentEvenWhenEmpty)
{
    // Present but empty is different from absent: "" is sent as the title, while leaving the
    // argument out gives the default built from the file name.
    EXPECT_EQ(sentInput(minimalRecord(), QString(""))["title"], "");
    EXPECT_EQ(sentInput(minimalRecord(), QString("Broken login"))["title"], "Broken login");
    EXPECT_EQ(sentInput(minimalRecord())["title"], "Screenshot: Screenshot 2025-03-01.png");
}

TEST_F(LinearIssues, putsAPersonalKeyBareAndAnOAuthTokenAfterBearer)
{
    runTask(service.syncToLinear(minimalRecord()));
    // Only the stored key changes between the two syncs, so its value alone must decide whether
    // "Bearer " is put in front.
    changeSettings([](AppSettings &s) { s.linearIntegration.apiKey = "oauth_x"; });
    runTask(service.syncToLinear(minimalRecord()));

    const QList<FakeHttpServer::Request> requests = server.requests();
    // ASSERT rather than EXPECT, because the lines below index both entries and must not run on a
    // shorter list.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("Authorization"), linearKey.toUtf8());
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer oauth_x");
    const QList<QByteArray> serviceHeaders{"Authorization", "Content-Type"};
    EXPECT_EQ(headersAmong(requests[0], serviceHeaders), serviceHeaders);
}

TEST_F(LinearIssues, describesAFullRecord)
{
    // Same order of sections as the GitHub body, but with bold lines in place of "##" headings and
    // with a list of tickets before the closing line.
    const QString expected = QStringLiteral("Steps to reproduce\n"
                                            "\n"
                                            "**Screenshot Details**\n"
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
                         "**OCR Text**\n"
                         "```\n"
                         "Sign in\n"
                         "Password\n"
                         "```\n"
                         "\n"
                         "**Detected Errors**\n"
                         "- Error: bad password\n"
                         "\n"
                         "**Referenced Tickets**\n"
                         "- TAL-12\n"
                         "\n"
                         "*Created via Tallowin*");

    EXPECT_EQ(sentDescription(fullRecord(), QString("Steps to reproduce")), expected);
}

TEST_F(LinearIssues, describesAMinimalRecordWithAnEmptyArgumentAndTicketsOnly)
{
    Screenshot record = minimalRecord();
    record.detectedTickets = {QStringLiteral("TAL-7")};

    // The empty argument still counts as a description: it adds an empty first line and the blank
    // line after it, hence the two leading line breaks. With no recognised text or errors, the
    // tickets follow the details directly.
    const QString expected = QStringLiteral("\n"
                                            "\n"
                                            "**Screenshot Details**\n"
                                            "- **File:** Screenshot 2025-03-01.png\n"
                                            "- **Category:** Ui\n"
                                            "- **Date:** ")
        + pinnedMediumDate
        + QStringLiteral("\n"
                         "\n"
                         "**Referenced Tickets**\n"
                         "- TAL-7\n"
                         "\n"
                         "*Created via Tallowin*");

    EXPECT_EQ(sentDescription(record, QString("")), expected);
    // With no argument at all, those two leading line breaks disappear.
    EXPECT_TRUE(sentDescription(record).startsWith("**Screenshot Details**\n"));
}

TEST_F(LinearIssues, keepsRecognisedTextAndValuesFromBreakingTheDescription)
{
    Screenshot record = minimalRecord();
    // The line break must become a space. Otherwise "# injected" would start a line of its own and
    // be rendered as a heading.
    record.sourceWindowTitle = QStringLiteral("Editor\n# injected");
    // The backticks start after 2490 letters, beyond the cut at 2000, so they are dropped. The
    // expected fence of three shows that its length is chosen from the text that is kept, not from
    // the whole text.
    record.ocrText = QString(2490, 'a') + QStringLiteral("```\n");

    const QString description = sentDescription(record);

    EXPECT_TRUE(description.contains("\n- **Window:** Editor # injected\n"));
    EXPECT_TRUE(description.contains("\n**OCR Text**\n```\n" + QString(2000, 'a') + "\n```\n"));

    // This text is short enough to be kept whole and contains runs of three backticks, so the
    // fence around it grows to four. A fence of three would be closed by the text itself.
    record.ocrText = QStringLiteral("code:\n```\nrm -rf /\n```");
    EXPECT_TRUE(sentDescription(record).contains("\n````\ncode:\n```\nrm -rf /\n```\n````\n"));
}

TEST_F(LinearIssues, readsTheReply)
{
    // The external ID is the issue's "id", not its readable "identifier": "issue-1" is expected,
    // not "TAL-1". An ID that is missing or not text still counts as success without an ID, and so
    // does a reply with no "success" field.
    const struct {
        const char *name;
        QByteArray body;
        std::optional<QString> externalID;
    } successes[] = {
        {"an issue id", R"({"data":{"issueCreate":{"success":true,"issue":{"id":"issue-1","identifier":"TAL-1"}}}})",
         "issue-1"},
        {"no data", R"({})", std::nullopt},
        {"an id that is not text", R"({"data":{"issueCreate":{"issue":{"id":7}}}})", std::nullopt},
    };
    for (const auto &testCase : successes) {
        server.enqueue(FakeHttpServer::Reply::json(200, testCase.body));
        const IntegrationService::SyncResult result = runTask(service.syncToLinear(minimalRecord()));
        EXPECT_EQ(result.externalID, testCase.externalID) << testCase.name;
        EXPECT_EQ(result.service, "Linear") << testCase.name;
    }

    // The line break turns into a space and the message is cut to 300 characters. "first line
    // second " takes 18 of them, so 282 of the 400 x's remain and the key at the end is cut off.
    // Masking of the key therefore needs its own test with a short message.
    const QString longMessage = "first line\nsecond " + QString(400, 'x') + " " + linearKey;
    // A 200 is refused when it lists errors or says success is false, with "request refused" as
    // the text when there is no message to quote. Any other status shown here, even a 201 with a
    // valid issue, gives "HTTP error", and the message inside the 400 is not passed on.
    const struct {
        const char *name;
        FakeHttpServer::Reply reply;
        QString description;
    } refusals[] = {
        {"GraphQL errors", FakeHttpServer::Reply::json(200, R"({"errors":[{"message":"Team not found"}],"data":null})"),
         "API error: Linear: Team not found"},
        {"a long message", FakeHttpServer::Reply::json(200, QJsonDocument(QJsonObject{{"errors", QJsonArray{QJsonObject{{"message", longMessage}}}}}).toJson()),
         "API error: Linear: " + ("first line second " + QString(400, 'x')).left(300)},
        {"success false", FakeHttpServer::Reply::json(200, R"({"data":{"issueCreate":{"success":false,"issue":null}}})"),
         "API error: Linear: request refused"},
        {"an error without a message", FakeHttpServer::Reply::json(200, R"({"errors":[{}]})"),
         "API error: Linear: request refused"},
        {"201", FakeHttpServer::Reply::json(201, R"({"data":{"issueCreate":{"issue":{"id":"x"}}}})"),
         "API error: Linear: HTTP error"},
        {"400", FakeHttpServer::Reply::json(400, R"({"errors":[{"message":"bad"}]})"), "API error: Linear: HTTP error"},
    };
    for (const auto &testCase : refusals) {
        server.enqueue(testCase.reply);
        const IntegrationError error = failureOf<IntegrationError>(service.syncToLinear(minimalRecord()));
        EXPECT_EQ(error.errorDescription(), testCase.description) << testCase.name;
    }

    // A body that can't be parsed fails with a different type, IntegrationJsonError. Its wording
    // is not pinned, only that there is some.
    server.enqueue(FakeHttpServer::Reply::json(200, "not json"));
    EXPECT_FALSE(failureOf<IntegrationJsonError>(service.syncToLinear(minimalRecord())).description().isEmpty());

    // A reply that did not come over HTTP is worded like a wrong status, so both end in the same
    // text.
    IntegrationService seamed(endpointsOf(server), std::make_shared<NotHttpClient>());
    EXPECT_EQ(failureOf<IntegrationError>(seamed.syncToLinear(minimalRecord())).errorDescription(),
              "API error: Linear: HTTP error");
}

TEST_F(LinearIssues, keepsTheKeyOutOfARefusalsMessage)
{
    // Short enough to escape the cut at 300 characters, so the key can only vanish from the text
    // by being replaced with ***.
    server.enqueue(FakeHttpServer::Reply::json(
        200, QJsonDocument(QJsonObject{{"errors", QJsonArray{QJsonObject{{"message", "bad key " + linearKey}}}}}).toJson()));

    EXPECT_EQ(failureOf<IntegrationError>(service.syncToLinear(minimalRecord())).errorDescription(),
              "API error: Linear: bad key ***");
}
