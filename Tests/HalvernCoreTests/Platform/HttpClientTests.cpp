/*
 * Drives HttpClient against local fake servers that hand out queued replies and record the
 * requests they receive. Each test queues its replies first, posts, then checks both what came
 * back and what the server saw. Error statuses such as 404 or 503 are ordinary replies, while
 * redirections that are not followed, broken or oversized replies and failed connections throw
 * IntegrationTransportError. The recorded request counts show whether a redirect was followed and
 * that nothing was sent twice.
 */
#include "HalvernCore/Platform/HttpClient.h"

#include "FakeHttpServer.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The short timeout bounds how long a test can hang when a reply does not come.
HttpClient::Options quickOptions()
{
    HttpClient::Options options;
    options.transferTimeout = 2s;
    return options;
}

// The order of these headers matters: the first test expects them on the wire in just this order,
// with the custom one between two standard ones.
HttpRequest jsonPost(const QUrl &url, const QByteArray &body = R"({"a":1})")
{
    return HttpRequest{url,
                       {{"Authorization", "Bearer secret"}, {"X-Second", "2"}, {"Content-Type", "application/json"}},
                       body};
}

}

TEST(HttpClient, postsTheBodyWithItsHeadersInOrderAndReturnsTheReply)
{
    FakeHttpServer server;
    server.enqueue(FakeHttpServer::Reply::json(201, R"({"id":"x"})"));

    const HttpReply reply = HttpClient(quickOptions()).post(jsonPost(server.url("/v1/pages")));

    EXPECT_EQ(reply.statusCode, 201);
    EXPECT_EQ(reply.body, R"({"id":"x"})");
    const QList<FakeHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/pages");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
    // The network library may add headers of its own, such as Host, so only the three set by the
    // request are kept, in the order in which they arrived.
    QList<QByteArray> ours;
    for (const QByteArray &name : requests[0].headerNames()) {
        if (name == "Authorization" || name == "X-Second" || name == "Content-Type")
            ours.append(name);
    }
    EXPECT_EQ(ours, (QList<QByteArray>{"Authorization", "X-Second", "Content-Type"}));
    EXPECT_EQ(requests[0].header("Cookie"), QByteArray());
}

TEST(HttpClient, givesRefusedStatusesAsRepliesWithTheirBodies)
{
    FakeHttpServer server;
    for (const int status : {400, 401, 404, 422, 500, 503}) {
        server.enqueue(FakeHttpServer::Reply::json(status, "refused " + QByteArray::number(status)));
        const HttpReply reply = HttpClient(quickOptions()).post(jsonPost(server.url("/x")));
        EXPECT_EQ(reply.statusCode, status);
        EXPECT_EQ(reply.body, "refused " + QByteArray::number(status));
    }
    // This 401 also names an authentication challenge, which an HTTP library may try to answer
    // itself. It must still come back as a plain reply with its body.
    FakeHttpServer::Reply challenge = FakeHttpServer::Reply::json(401, R"({"message":"Bad credentials"})");
    challenge.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray(R"(Bearer realm="api")")));
    server.enqueue(challenge);
    const HttpReply reply = HttpClient(quickOptions()).post(jsonPost(server.url("/x")));
    EXPECT_EQ(reply.statusCode, 401);
    EXPECT_EQ(reply.body, R"({"message":"Bad credentials"})");
    // Six from the loop and one for the challenge: a retry of any of them would raise the count.
    EXPECT_EQ(server.requests().size(), 7);
}

TEST(HttpClient, followsASameOriginRedirectWithTheSameBodyAndNoCookie)
{
    FakeHttpServer server;
    FakeHttpServer::Reply redirect = FakeHttpServer::Reply::redirect(307, server.url("/moved"));
    // The path covers /moved on the same server, so a client that kept cookies would send this one
    // with the second request.
    redirect.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")));
    server.enqueue(redirect);
    server.enqueue(FakeHttpServer::Reply::json(200, R"({"ok":true})"));

    const HttpReply reply = HttpClient(quickOptions()).post(jsonPost(server.url("/first")));

    EXPECT_EQ(reply.statusCode, 200);
    const QList<FakeHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/moved");
    // A 307 keeps method and body, unlike the 303 in the next test.
    EXPECT_EQ(requests[1].body, requests[0].body);
    EXPECT_EQ(requests[1].header("Cookie"), QByteArray());
}

TEST(HttpClient, asksForTheOtherPageAfterASeeOther)
{
    FakeHttpServer server;
    // The Location has no host, so the client has to resolve it against the address it posted to.
    server.enqueue(FakeHttpServer::Reply::redirect(303, QUrl("/result")));
    server.enqueue(FakeHttpServer::Reply::json(200, R"({"id":"made"})"));

    EXPECT_EQ(HttpClient(quickOptions()).post(jsonPost(server.url("/first"))).body, R"({"id":"made"})");

    const QList<FakeHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // A 303 points to a result to be fetched, so the POST turns into a GET without a body. The
    // authorization stays, because the origin is the same.
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/result");
    EXPECT_TRUE(requests[1].body.isEmpty());
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer secret");
}

TEST(HttpClient, failsARedirectToAnotherOriginWithoutReachingIt)
{
    FakeHttpServer server;
    // Both servers listen at the same time, so their addresses differ and a redirect from one to
    // the other leaves the origin.
    FakeHttpServer elsewhere;
    for (const int status : {301, 302, 307, 308}) {
        server.enqueue(FakeHttpServer::Reply::redirect(status, elsewhere.url("/steal")));
        EXPECT_THROW(HttpClient(quickOptions()).post(jsonPost(server.url("/first"))), IntegrationTransportError)
            << status;
    }
    // Checked besides the exception: a client that followed first and failed afterwards would
    // already have handed the Authorization header to the other server.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(HttpClient, failsARedirectionItDoesNotFollowNamingItsStatus)
{
    struct Case
    {
        const char *name;
        int status;
        bool withLocation;
    };
    // Two kinds of case: statuses that are followed elsewhere in these tests or refused for their
    // origin, here without a Location to go to, and statuses that are not followed even when a
    // Location is given.
    const Case cases[] = {
        {"multiple choices", 300, true},
        {"moved, no Location", 301, false},
        {"found, no Location", 302, false},
        {"see other, no Location", 303, false},
        {"not modified", 304, false},
        {"not modified, with a Location", 304, true},
        {"use proxy", 305, true},
        {"unused 306", 306, true},
        {"temporary, no Location", 307, false},
        {"permanent, no Location", 308, false},
        {"unknown 399", 399, true},
    };
    for (const Case &testCase : cases) {
        FakeHttpServer server;
        FakeHttpServer::Reply reply = testCase.withLocation
            ? FakeHttpServer::Reply::redirect(testCase.status, server.url("/elsewhere"))
            : FakeHttpServer::Reply::json(testCase.status, QByteArray());
        server.enqueue(reply);
        // Answers a second request, should the client make one. Following would then end in a 200
        // and reach the failure below, instead of throwing for some other reason.
        server.setDefaultReply(FakeHttpServer::Reply::json(200, R"({"id":"never"})"));
        try {
            const HttpReply got = HttpClient(quickOptions()).post(jsonPost(server.url("/first")));
            ADD_FAILURE() << testCase.name << ": came back as a reply with status " << got.statusCode.value_or(-1);
        } catch (const IntegrationTransportError &error) {
            // The status must be in the text, since no reply is returned from which the caller
            // could read it.
            EXPECT_TRUE(error.text().contains(QString::number(testCase.status)))
                << testCase.name << ": " << error.text().toStdString();
        }
        EXPECT_EQ(server.requests().size(), 1) << testCase.name << ": not followed";
    }
}

TEST(HttpClient, failsWhenNoWholeReplyComesBack)
{
    struct Case
    {
        const char *name;
        FakeHttpServer::Reply reply;
    };
    // 9 × 1024 × 1024 is 9,437,184 bytes, over the client's limit; the next test shows that 2 MiB
    // is still below it.
    FakeHttpServer::Reply announcedLarge = FakeHttpServer::Reply::json(200, QByteArray(9 * 1024 * 1024, 'x'));
    FakeHttpServer::Reply unannouncedLarge = announcedLarge;
    // Without a length the client cannot refuse from the headers and has to notice the excess
    // while the body arrives.
    unannouncedLarge.announceLength = false;
    const Case cases[] = {
        {"stalled", FakeHttpServer::Reply::stalled()},
        {"closed", FakeHttpServer::Reply::closed()},
        {"9 MiB with its length", announcedLarge},
        {"9 MiB to the end of the connection", unannouncedLarge},
    };
    HttpClient::Options options;
    // The stalled reply ends only by this timeout, so it is kept shorter than in the other tests.
    options.transferTimeout = 300ms;
    for (const Case &testCase : cases) {
        FakeHttpServer server;
        server.enqueue(testCase.reply);
        EXPECT_THROW(HttpClient(options).post(jsonPost(server.url("/x"))), IntegrationTransportError)
            << testCase.name;
        // A failed post is not repeated: the server may already have acted on the first.
        EXPECT_EQ(server.requests().size(), 1) << testCase.name;
    }
}

TEST(HttpClient, readsALargeReplyBelowTheLimitWhole)
{
    FakeHttpServer server;
    FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(200, QByteArray(2 * 1024 * 1024, 'y'));
    // Only the end of the connection marks the end of this body, so a reply cut off early would
    // show as a smaller size.
    reply.announceLength = false;
    server.enqueue(reply);

    EXPECT_EQ(HttpClient(quickOptions()).post(jsonPost(server.url("/x"))).body.size(), 2 * 1024 * 1024);
}

TEST(HttpClient, failsWithNothingListening)
{
    QUrl address;
    {
        // The server lives only in this block. Its address outlives it, and by the time of the
        // post nothing accepts connections there.
        FakeHttpServer server;
        address = server.url("/x");
    }
    try {
        HttpClient(quickOptions()).post(jsonPost(address));
        FAIL() << "expected a transport failure";
    } catch (const IntegrationTransportError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::ConnectionRefusedError);
        EXPECT_FALSE(error.text().isEmpty());
    }
}

TEST(HttpClient, verifiesTheServersCertificate)
{
    FakeHttpServer server(FakeHttpServer::Mode::https);
    HttpClient::Options trusting = quickOptions();
    // The authority is added for this one client, which shows that the handshake can succeed and
    // that the failure below comes from trust alone.
    trusting.additionalAuthorities = FakeHttpServer::testAuthority();

    EXPECT_EQ(HttpClient(trusting).post(jsonPost(server.url("/secure"))).statusCode, 200);
    EXPECT_EQ(server.requests().size(), 1);

    try {
        HttpClient(quickOptions()).post(jsonPost(server.url("/secure")));
        FAIL() << "the production client trusted a test certificate";
    } catch (const IntegrationTransportError &error) {
        EXPECT_EQ(error.code(), QNetworkReply::SslHandshakeFailedError);
    }
    // Still the one request of the trusting client: the handshake failed before the second post
    // and its headers were sent.
    EXPECT_EQ(server.requests().size(), 1);
}
