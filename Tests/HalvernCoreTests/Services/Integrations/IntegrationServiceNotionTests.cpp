/*
 * Sends screenshot records to Notion through a fake HTTP server and checks the page request that
 * arrives, then how the reply becomes a result or an error. The fixture's helpers run one sync and
 * hand back the JSON the server received last, and the free functions build or unpack the nested
 * text blocks it is compared with. Settings are changed and replies queued before the sync they
 * are meant for, since the call reads the former and consumes the latter.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "IntegrationTestSupport.h"

#include <QJsonArray>
#include <QTimeZone>

using namespace IntegrationTestSupport;
using IntegrationError = IntegrationService::IntegrationError;

namespace {

class NotionPages : public ServiceFixture
{
protected:
    // The sync runs to its end before the server is asked, so the request is already recorded.
    // Taking the last one lets a test call this repeatedly, as the loop over text lengths does.
    // constLast needs a non-empty list, so the sync must have sent something.
    const QJsonObject sentBody(const Screenshot &record)
    {
        runTask(service.syncToNotion(record));
        return server.requests().constLast().json().object();
    }
    const QJsonObject sentProperties(const Screenshot &record) { return sentBody(record)["properties"].toObject(); }
};

QJsonObject textOf(const QString &content)
{
    return QJsonObject{{"text", QJsonObject{{"content", content}}}};
}

QJsonObject calloutOf(const QString &title, const QString &content)
{
    // The content sits one level deeper than the title: the title is the callout's own rich text,
    // while the content is a paragraph block among the callout's children.
    const QJsonObject paragraph{
        {"object", "block"}, {"type", "paragraph"}, {"paragraph", QJsonObject{{"rich_text", QJsonArray{textOf(content)}}}}};
    return QJsonObject{{"object", "block"},
                       {"type", "callout"},
                       {"callout", QJsonObject{{"rich_text", QJsonArray{textOf(title)}}, {"children", QJsonArray{paragraph}}}}};
}

QString paragraphOf(const QJsonValue &callout)
{
    // A missing key or index gives an undefined value, not a crash, and toString turns that into
    // an empty string, so a wrongly shaped callout shows up as a failed comparison.
    return callout["callout"]["children"][0]["paragraph"]["rich_text"][0]["text"]["content"].toString();
}

}

TEST_F(NotionPages, postsOnePageWithTheServicesHeadersInOrder)
{
    runTask(service.syncToNotion(fullRecord()));

    const FakeHttpServer::Request request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/pages");
    // The same list picks the headers and states the expected order, so one comparison covers both
    // presence and order.
    const QList<QByteArray> serviceHeaders{"Authorization", "Notion-Version", "Content-Type"};
    EXPECT_EQ(headersAmong(request, serviceHeaders), serviceHeaders);
    EXPECT_EQ(request.header("Authorization"), "Bearer " + notionToken.toUtf8());
    EXPECT_EQ(request.header("Notion-Version"), "2022-06-28");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
}

TEST_F(NotionPages, writesEveryPropertyAndBothCalloutsOfAFullRecord)
{
    // Comparing whole objects fails on an extra key as well as on a missing or wrong one; the
    // order of object keys plays no part. The category goes out as "Code", although the Obsidian
    // note of the same record writes "code". In the two arrays order does matter, with the
    // extracted text before the context.
    const QJsonObject expected{
        {"parent", QJsonObject{{"database_id", "database-1"}}},
        {"properties",
         QJsonObject{
             {"Name", QJsonObject{{"title", QJsonArray{textOf("Login dialog")}}}},
             {"Category", QJsonObject{{"select", QJsonObject{{"name", "Code"}}}}},
             {"Date", QJsonObject{{"date", QJsonObject{{"start", "2025-03-01T14:05:09Z"}}}}},
             {"Tags", QJsonObject{{"multi_select", QJsonArray{QJsonObject{{"name", "auth"}}, QJsonObject{{"name", "ui"}}}}}},
             {"Source App", QJsonObject{{"rich_text", QJsonArray{textOf("Xcode")}}}},
             {"Project", QJsonObject{{"select", QJsonObject{{"name", "Tallowin"}}}}},
             {"Source URL", QJsonObject{{"url", "https://example.com/login"}}},
             {"OCR Text", QJsonObject{{"rich_text", QJsonArray{textOf("Sign in\nPassword")}}}},
         }},
        {"children",
         QJsonArray{calloutOf(QStringLiteral("\U0001F4DD Extracted Text"), "Sign in\nPassword"),
                    calloutOf(QStringLiteral("\u2139\uFE0F Context"),
                              "Window: LoginView.swift\nURL: https://example.com/login\n"
                              "File: Sources/LoginView.swift\nBranch: main\n")}},
    };

    EXPECT_EQ(sentBody(fullRecord()), expected);
}

TEST_F(NotionPages, sendsAMinimalRecordWithTheFiveFixedPropertiesAndNoBlocks)
{
    Screenshot record = minimalRecord();
    // The title comes from the suggested name here, whereas tests that set customName find that
    // name in the title.
    record.suggestedName = QStringLiteral("Suggested name");

    const QJsonObject body = sentBody(record);

    EXPECT_EQ(body["children"].toArray(), QJsonArray());
    const QJsonObject properties = body["properties"].toObject();
    // QJsonObject::keys returns sorted names, so the expected list is in alphabetical order, not
    // in the order of writing. It also shows that Project, Source URL and OCR Text are absent, not
    // sent as null.
    EXPECT_EQ(properties.keys(), (QStringList{"Category", "Date", "Name", "Source App", "Tags"}));
    EXPECT_EQ(properties["Name"]["title"][0]["text"]["content"], "Suggested name");
    EXPECT_EQ(properties["Category"]["select"]["name"], "Ui");
    EXPECT_EQ(properties["Source App"]["rich_text"][0]["text"]["content"], "Unknown");
    // toArray also gives an empty array for a missing value; the key list above has ruled that out
    // for Tags.
    EXPECT_EQ(properties["Tags"]["multi_select"].toArray(), QJsonArray());
}

TEST_F(NotionPages, writesPresentOptionalFieldsEvenWhenEmpty)
{
    Screenshot record = minimalRecord();
    // QString("") is empty but not null, and assigning it to the optional field makes the field
    // present. Presence decides for these two fields, unlike the recognised text, which is left
    // out when empty.
    record.project = QString("");
    record.sourceURL = QString("");

    const QJsonObject properties = sentProperties(record);

    EXPECT_EQ(properties["Project"], QJsonObject({{"select", QJsonObject{{"name", ""}}}}));
    EXPECT_EQ(properties["Source URL"], QJsonObject({{"url", ""}}));
}

TEST_F(NotionPages, givesABranchAloneOneContextCallout)
{
    Screenshot record = minimalRecord();
    record.gitBranch = QStringLiteral("main");

    const QJsonArray children = sentBody(record)["children"].toArray();

    ASSERT_EQ(children.size(), 1);
    // The context has one line for a field that is present, ended by a line feed even when it is
    // the last, so a branch alone gives exactly "Branch: main\n".
    EXPECT_EQ(children[0], calloutOf(QStringLiteral("\u2139\uFE0F Context"), "Branch: main\n"));
}

TEST_F(NotionPages, cutsRecognisedTextToWholeCharactersWithinTheLimits)
{
    const QString emoji = QStringLiteral("\U0001F600");
    // The limits count UTF-16 units: 2000 for the property and 1500 for the callout's paragraph.
    // An emoji outside the basic plane takes two units, so 1200 of them are 2400 units and are cut
    // to 1000 (2000 units) and 750 (1500 units). An e with a combining accent also takes two units
    // and gives the same numbers.
    const struct {
        const char *name;
        QString text;
        QString property;
        QString paragraph;
    } cases[] = {
        {"plain text", QString(3000, 'a'), QString(2000, 'a'), QString(1500, 'a')},
        {"emoji", emoji.repeated(1200), emoji.repeated(1000), emoji.repeated(750)},
        {"combining marks", QStringLiteral("e\u0301").repeated(1200), QStringLiteral("e\u0301").repeated(1000),
         QStringLiteral("e\u0301").repeated(750)},
        {"short text", QStringLiteral("short"), QStringLiteral("short"), QStringLiteral("short")},
    };
    for (const auto &testCase : cases) {
        Screenshot record = minimalRecord();
        record.ocrText = testCase.text;

        const QJsonObject body = sentBody(record);

        EXPECT_EQ(body["properties"]["OCR Text"]["rich_text"][0]["text"]["content"].toString(), testCase.property)
            << testCase.name;
        // The record has no other content that makes a block ahead of the text, so the first child
        // is the extracted text callout.
        EXPECT_EQ(paragraphOf(body["children"][0]), testCase.paragraph) << testCase.name;
    }
}

TEST_F(NotionPages, leavesOutTheTextPropertyAndCalloutForEmptyText)
{
    Screenshot record = minimalRecord();
    // Empty text counts as no text: neither the property nor a callout is made for it.
    record.ocrText = QString("");

    const QJsonObject body = sentBody(record);

    EXPECT_FALSE(body["properties"].toObject().contains("OCR Text"));
    EXPECT_EQ(body["children"].toArray(), QJsonArray());
}

TEST_F(NotionPages, writesTheDateInUtcWhateverZoneTheRecordCarries)
{
    Screenshot record = minimalRecord();
    // toTimeZone keeps the instant and changes only how it is shown, here 19:35:09 at UTC+5:30.
    // The sent value must go back to 14:05:09Z, not carry the local clock time.
    record.createdAt = record.createdAt.toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Kolkata")));

    EXPECT_EQ(sentProperties(record)["Date"]["date"]["start"], "2025-03-01T14:05:09Z");
}

TEST_F(NotionPages, sendsOutsideTextAsValidJsonAndTheDatabaseUnchanged)
{
    // The quotes need escaping in JSON. The test compares the id after parsing, so it must come
    // back exactly as set.
    changeSettings([](AppSettings &s) { s.notionIntegration.databaseID = "db \"quoted\" id"; });
    Screenshot record = minimalRecord();
    QString name = QStringLiteral("lone ");
    // A high surrogate followed by a space is half of a pair and has no UTF-8 form, so U+FFFD is
    // expected in its place. The NUL character further on is valid in a JSON string when escaped
    // and must survive. Both are added as QChar because a lone surrogate can't be written in a
    // string literal.
    name += QChar(0xD800);
    name += QStringLiteral(" nul ");
    name += QChar(0);
    record.customName = name;
    record.ocrText = QString(10'000'000, 'z');

    runTask(service.syncToNotion(record));

    QJsonParseError error;
    // Parsing the raw bytes here keeps the parser's error at hand, so a malformed body stops the
    // test before its fields are read.
    const QJsonDocument body = QJsonDocument::fromJson(onlyRequest().body, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(body["parent"]["database_id"], "db \"quoted\" id");
    EXPECT_EQ(body["properties"]["Name"]["title"][0]["text"]["content"],
              QStringLiteral("lone \uFFFD nul ") + QChar(0));
    EXPECT_EQ(body["properties"]["OCR Text"]["rich_text"][0]["text"]["content"].toString().size(), 2000);
}

TEST_F(NotionPages, readsTheReply)
{
    // The status decides success, and the id is optional: a reply whose id is missing or is a
    // number still succeeds, with no external ID.
    const struct {
        const char *name;
        FakeHttpServer::Reply reply;
        std::optional<QString> externalID;
    } successes[] = {
        {"200 with an id", FakeHttpServer::Reply::json(200, R"({"id":"page-1","object":"page"})"), "page-1"},
        {"200 without an id", FakeHttpServer::Reply::json(200, R"({"object":"page"})"), std::nullopt},
        {"an id that is not text", FakeHttpServer::Reply::json(200, R"({"id":42})"), std::nullopt},
        {"299, the last success status", FakeHttpServer::Reply::json(299, R"({"id":"page-299"})"), "page-299"},
    };
    for (const auto &testCase : successes) {
        // The reply is queued just before the call that uses it, which keeps replies and cases
        // paired.
        server.enqueue(testCase.reply);
        const IntegrationService::SyncResult result = runTask(service.syncToNotion(minimalRecord()));
        EXPECT_TRUE(result.success) << testCase.name;
        EXPECT_EQ(result.externalID, testCase.externalID) << testCase.name;
        EXPECT_EQ(result.service, "Notion") << testCase.name;
    }

    const QByteArray refusal = R"({"object":"error","status":400,"code":"validation_error","message":"bad"})";
    // The text is built as service, status and body. A body that can't be decoded as UTF-8 is
    // replaced by "Unknown error", while an empty one decodes well and leaves nothing after the
    // dash.
    const struct {
        const char *name;
        FakeHttpServer::Reply reply;
        QString description;
    } refusals[] = {
        {"400 with a JSON body", FakeHttpServer::Reply::json(400, refusal),
         "API error: Notion: 400 - " + QString::fromUtf8(refusal)},
        {"a body that is not UTF-8", FakeHttpServer::Reply::json(502, "\xff\xfe bad"), "API error: Notion: 502 - Unknown error"},
        {"an empty body", FakeHttpServer::Reply::json(404, ""), "API error: Notion: 404 - "},
    };
    for (const auto &testCase : refusals) {
        server.enqueue(testCase.reply);
        const IntegrationError error = failureOf<IntegrationError>(service.syncToNotion(minimalRecord()));
        EXPECT_EQ(error.errorCase(), IntegrationError::Case::apiError) << testCase.name;
        EXPECT_EQ(error.errorDescription(), testCase.description) << testCase.name;
    }

    // A success status with a body that isn't JSON fails with a different error type, in contrast
    // to valid JSON that merely lacks an id.
    server.enqueue(FakeHttpServer::Reply::json(200, "<html>not json</html>"));
    EXPECT_FALSE(failureOf<IntegrationJsonError>(service.syncToNotion(minimalRecord())).description().isEmpty());
}

TEST_F(NotionPages, callsAReplyWithoutAStatusInvalid)
{
    // The client is handed over at construction, so this case needs a service of its own instead
    // of the fixture's.
    IntegrationService seamed(endpointsOf(server), std::make_shared<NotHttpClient>());

    EXPECT_EQ(failureOf<IntegrationError>(seamed.syncToNotion(minimalRecord())).errorCase(),
              IntegrationError::Case::invalidResponse);
}
