/*
 * Drives OllamaLanguageModel over HTTP against a FakeOllamaServer, checking what it sends to
 * /api/chat and how it judges what comes back. Most tests follow one path: give the server its
 * models and chat reply, build the model on the server's host, wait with looked() until the model
 * list has been examined, then ask and compare. Requests are coroutines that need the Qt event
 * loop, so ask() starts one and the tests turn the loop with qWaitFor until Asked::done is set.
 * Availability comes from a separate look at /api/tags, which is why the tests of requests wait
 * for it first.
 */
#include "HalvernCore/Platform/OllamaLanguageModel.h"

#include "CapturedLog.h"
#include "HalvernCore/Documents/DocumentModelReader.h"
#include "FakeOllamaServer.h"
#include "HalvernCore/Models/Screenshot.h"
#include "QtPrinters.h"
#include "HalvernCore/Services/Screenshots/LabelSuggester.h"
#include "TestEnvironment.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Reply = FakeOllamaServer::Reply;

namespace {

// A field with choices accepts only those, so kind gives the "one of its 3 choices" failure for
// "installer". The empty list on sender means free text: an empty sender passes, while an array or
// 10,000 characters is refused.
const QList<LanguageModel::AnswerField> kindAndSender = {
    {"kind", "What it is.", {"receipt", "invoice", "other"}},
    {"sender", "Who issued it.", {}},
};

// An empty model name means that none is named, which leaves the choice to the model itself. The 2
// s answer timeout stays well under the 10 s that askAndWait allows, so a silent server shows up
// as the model's own failure rather than as a hung test.
OllamaLanguageModel::Options optionsFor(const FakeOllamaServer &server, const QString &model = {})
{
    OllamaLanguageModel::Options options;
    options.host = server.host();
    options.model = model;
    options.answerTimeout = 2s;
    return options;
}

// Asks the model to look at its server and waits until it has.
bool looked(const OllamaLanguageModel &model)
{
    // The result is dropped because the first call answers from what is known so far, without
    // waiting for the server. The look finishes only while qWaitFor turns the event loop.
    model.isAvailable();
    return QTest::qWaitFor([&] { return model.state().looked; }, 5000);
}

// The outcome of one request. The coroutine in ask() writes through a reference to it, so it must
// stay alive until done is true. An empty failure after that means the request was answered.
struct Asked
{
    bool done = false;
    LanguageModel::Answer answer;
    QString failure;
};

// Sends a request without waiting for it; the outcome lands in asked.
void ask(LanguageModel &model, LanguageModel::Request request, Asked &asked)
{
    // The lambda captures nothing and takes everything as parameters. Captures would live in the
    // lambda object, which is gone once ask() returns, while the coroutine may still be suspended;
    // parameters are kept in the coroutine's own frame. The model and asked are still references,
    // so the caller has to keep both alive.
    auto asking = [](LanguageModel &model, LanguageModel::Request request, Asked &asked) -> QCoro::Task<> {
        try {
            auto responding = model.respond(std::move(request));
            asked.answer = co_await std::move(responding);
        } catch (const LanguageModelError &error) {
            asked.failure = error.description();
        }
        // Set last, after an answer and after a LanguageModelError alike, so whoever sees done can
        // read the other two fields.
        asked.done = true;
    };
    // A QCoro task starts running at the call and carries on when its Task object is dropped. A
    // request that is refused without suspending has therefore filled asked before ask() returns.
    asking(model, std::move(request), asked);
}

Asked askAndWait(LanguageModel &model, LanguageModel::Request request)
{
    Asked asked;
    ask(model, std::move(request), asked);
    // EXPECT rather than ASSERT, because googletest's fatal assertions need a function returning
    // void. A timeout is recorded as a failure and the test goes on with what asked holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.done; }, 10'000));
    return asked;
}

// With the default a request waits its turn behind one under way; WhenBusy::skip makes it fail
// instead of queueing.
LanguageModel::Request kindQuestion(LanguageModel::WhenBusy whenBusy = LanguageModel::WhenBusy::wait)
{
    return {"Say what it is.", "File name: a.pdf", kindAndSender, LanguageModel::Sampling::standard, whenBusy};
}

}

// Goes through DocumentModelReader instead of calling respond() directly, so the request body and
// the reading are checked together. The umlauts in the text and the answer also have to survive
// the trip through JSON both ways.
TEST(OllamaLanguageModel, asksWithTheDocumentReadersInstructionsPromptAndKindsAndReadsItsAnswer)
{
    FakeOllamaServer server;
    server.setModels({{"llama3.2:3b"}});
    server.setChatReply(Reply::answer({{"kind", "invoice"}, {"sender", "Müller Bürobedarf"}, {"title", "Büromaterial März"}}));
    auto model = std::make_shared<OllamaLanguageModel>(optionsFor(server));
    ASSERT_TRUE(looked(*model));
    ASSERT_TRUE(model->isAvailable()) << model->state().reason.toStdString();
    const QString text = QStringLiteral("Rechnung Nr. 2024-117\nMüller Bürobedarf GmbH\nGesamtbetrag 119,00 EUR");

    const std::optional<DocumentModelReader::Reading> reading
        = runTask(DocumentModelReader::read(text, "scan-0042.pdf", model));

    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->kind, DocKind::invoice);
    EXPECT_EQ(reading->sender, "Müller Bürobedarf");
    EXPECT_EQ(reading->title, "Büromaterial März");
    const QList<FakeOllamaServer::Request> chats = server.requests("/api/chat");
    ASSERT_EQ(chats.size(), 1);
    const QJsonObject body = chats.first().json();
    EXPECT_EQ(body.value("model").toString(), "llama3.2:3b");
    // Compared as a QJsonValue because toBool() would also give false for a missing key; here the
    // key must be present and false.
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), "system");
    // The expected texts come from the reader's own functions, so this checks that they arrive
    // unchanged and in the right role, not how they are worded.
    EXPECT_EQ(messages[0].toObject().value("content").toString(), DocumentModelReader::instructions());
    EXPECT_EQ(messages[1].toObject().value("role").toString(), "user");
    EXPECT_EQ(messages[1].toObject().value("content").toString(), DocumentModelReader::prompt(text, "scan-0042.pdf"));
    const QJsonObject properties = body.value("format").toObject().value("properties").toObject();
    QStringList kinds;
    for (DocKind kind : DocumentModelReader::kinds())
        kinds.append(toRaw(kind));
    // JSON arrays compare in order, so the schema must list the kinds just as
    // DocumentModelReader::kinds() does. The same holds for the required fields below.
    EXPECT_EQ(properties.value("kind").toObject().value("enum").toArray(), QJsonArray::fromStringList(kinds));
    EXPECT_EQ(properties.value("sender").toObject().value("description").toString(),
              DocumentModelReader::answerFields()[1].description);
    EXPECT_EQ(body.value("format").toObject().value("required").toArray(), (QJsonArray{"kind", "sender", "title"}));
    // This request must leave the temperature out altogether, which leaves the server's own
    // setting in force. The label request in the next test sends 0 instead.
    EXPECT_FALSE(body.value("options").toObject().contains("temperature"));
}

TEST(OllamaLanguageModel, asksForAScreenshotsLabelGreedily)
{
    FakeOllamaServer server;
    server.setModels({{"llama3.2:3b"}});
    server.setChatReply(Reply::answer({{"label", "interface"}}));
    auto model = std::make_shared<OllamaLanguageModel>(optionsFor(server));
    ASSERT_TRUE(looked(*model));
    Screenshot record;
    record.sourceAppName = "Settings";
    record.ocrText = "Display\nResolution 1920 x 1080\nNight Light";

    const std::optional<Screenshot::Category> label = runTask(LabelSuggester::suggest(record, model));

    // The answer is the label's name as the model sees it, not the enumerator's: "interface" comes
    // back as Category::ui.
    EXPECT_EQ(label, Screenshot::Category::ui);
    const QList<FakeOllamaServer::Request> chats = server.requests("/api/chat");
    ASSERT_EQ(chats.size(), 1);
    const QJsonObject body = chats.first().json();
    // A missing temperature would be an undefined value and differ from 0, so this also proves
    // that the key was sent.
    EXPECT_EQ(body.value("options").toObject().value("temperature"), QJsonValue(0));
    const QJsonArray messages = body.value("messages").toArray();
    EXPECT_TRUE(messages[0].toObject().value("content").toString().startsWith("You sort screenshots on a Mac."));
    EXPECT_EQ(messages[1].toObject().value("content").toString(), LabelSuggester::prompt(record));
    EXPECT_EQ(body.value("format").toObject().value("properties").toObject().value("label").toObject().value("enum"),
              QJsonValue(QJsonArray{"code", "bug", "documentation", "design", "data", "terminal", "meeting", "reference",
                                    "interface", "personal", "unsure"}));
}

TEST(OllamaLanguageModel, refusesEveryReplyThatIsNotAnAnswerAndSaysWhy)
{
    FakeOllamaServer server;
    server.setModels({{"llama3.2:3b"}});
    OllamaLanguageModel::Options options = optionsFor(server);
    // Short, so that the cases that never finish end quickly. It also appears in the expected
    // texts: 300 ms is reported as 0.3 s.
    options.answerTimeout = 300ms;
    OllamaLanguageModel model(options);
    ASSERT_TRUE(looked(model));

    Reply slow = Reply::answer({{"kind", "invoice"}, {"sender", ""}});
    // Ten times the answer timeout and longer than the 2500 ms limit checked below, so a model
    // that waited for this reply would fail on time as well as on text.
    slow.delay = 3000ms;
    // JSON that is never closed, 4 MiB long and without an announced length, so the 1 MiB limit
    // has to be noticed from the bytes as they arrive. The "too large" case beside it sends 2 MiB
    // with the default setting.
    Reply endless = Reply::json(200, "{\"message\":\"" + QByteArray(4 * 1024 * 1024, 'x'));
    endless.announceLength = false;
    const struct
    {
        const char *name;
        Reply reply;
        QString failure;
        bool logged; // refused as bad input, with a line of its own
    } cases[] = {
        {"a missing field", Reply::answer({{"kind", "invoice"}}), "The model's answer has no sender", true},
        {"a kind outside the list", Reply::answer({{"kind", "installer"}, {"sender", ""}}),
         "The model's answer for kind is not one of its 3 choices", true},
        {"a wrong type", Reply::answer({{"kind", "invoice"}, {"sender", QJsonArray{"Acme"}}}),
         "The model's answer for sender is not text", true},
        {"content not JSON", Reply::chat("An invoice from Acme"), "The model's answer is not a JSON object", true},
        {"a sender of 10,000 characters", Reply::answer({{"kind", "invoice"}, {"sender", QString(10'000, u'A')}}),
         "The model's answer for sender is 10000 characters long, more than 1000", true},
        {"HTTP 500", Reply::json(500, R"({"error":"llama runner process has terminated"})"),
         "The model server answered HTTP 500: llama runner process has terminated", false},
        {"HTTP 404 without a body", Reply::json(404, ""), "The model server answered HTTP 404", false},
        {"a slow reply", slow, "The model server did not answer within 0.3 s", false},
        {"a stalled reply", Reply::stalled(), "The model server did not answer within 0.3 s", false},
        {"an endless trickle", Reply::trickling(), "The model server did not answer within 0.3 s", false},
        {"a reply too large", Reply::json(200, QByteArray(2 * 1024 * 1024, ' ')),
         "The model server's reply is larger than 1 MiB", true},
        {"an endless stream", endless, "The model server's reply is larger than 1 MiB", true},
        {"a redirect", Reply::json(307, ""), "The model server answered HTTP 307, a redirection, which is not followed",
         false},
    };
    for (const auto &testCase : cases) {
        server.setChatReply(testCase.reply);
        // A failed request can leave the model unavailable, so each case waits until it is
        // available again. Otherwise a case might report the trouble of the one before it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAvailable(); }, 5000)) << testCase.name;
        CapturedLog log;
        QElapsedTimer took;
        took.start();

        const Asked asked = askAndWait(model, kindQuestion());

        EXPECT_EQ(asked.failure, testCase.failure) << testCase.name;
        EXPECT_LT(took.elapsed(), 2500) << testCase.name;
        // Answers with unusable content and oversized replies are logged as refused, exactly once.
        // HTTP errors, timeouts and the redirect reach the caller as failures without such a line.
        EXPECT_EQ(log.matching("was refused: ").size(), testCase.logged ? 1 : 0) << testCase.name;
    }

    // After all those refusals the same model object must still take a good answer, which shows
    // that no failed request keeps it occupied.
    server.setChatReply(Reply::answer({{"kind", "receipt"}, {"sender", "Corner Cafe"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAvailable(); }, 5000));
    EXPECT_EQ(askAndWait(model, kindQuestion()).answer,
              (LanguageModel::Answer{{"kind", "receipt"}, {"sender", "Corner Cafe"}}));
}

// The order of preference is the named model, then the first installed one that can chat. A name
// without a tag matches its latest tag, so "mistral" uses "mistral:latest". A named model that is
// missing or only embeds is passed over without a reason being set: "gemma2:9b" falls back to
// "llama3.2:3b". A model whose capabilities are not told (nullopt) counts as able to chat.
TEST(OllamaLanguageModel, usesTheNamedModelElseTheFirstThatCanChat)
{
    const QStringList embedding{"embedding"};
    const struct
    {
        const char *name;
        QList<FakeOllamaServer::Model> installed;
        QString named;
        QString used; // empty: no model
        QString reason;
    } cases[] = {
        {"the named model", {{"llama3.2:3b"}, {"qwen2.5:7b"}}, "qwen2.5:7b", "qwen2.5:7b", ""},
        {"the named model at its latest tag", {{"llama3.2:3b"}, {"mistral:latest"}}, "mistral", "mistral:latest", ""},
        {"a named model not installed", {{"llama3.2:3b"}}, "gemma2:9b", "llama3.2:3b", ""},
        {"a named model that cannot chat", {{"nomic-embed-text:latest", embedding}, {"llama3.2:3b"}},
         "nomic-embed-text:latest", "llama3.2:3b", ""},
        {"the first that can chat", {{"nomic-embed-text:latest", embedding}, {"phi3:mini"}, {"llama3.2:3b"}}, "",
         "phi3:mini", ""},
        {"a server too old to say", {{"llama2:7b", std::nullopt}}, "", "llama2:7b", ""},
        {"only embedding models", {{"nomic-embed-text:latest", embedding}, {"mxbai-embed-large:latest", embedding}}, "",
         "", "no installed model can chat"},
        {"no model at all", {}, "", "", "no model is installed on the model server"},
    };
    for (const auto &testCase : cases) {
        // A new server for each case, so the counts of chat requests below start at zero.
        FakeOllamaServer server;
        server.setModels(testCase.installed);
        server.setChatReply(Reply::answer({{"kind", "other"}, {"sender", ""}}));
        OllamaLanguageModel model(optionsFor(server, testCase.named));

        ASSERT_TRUE(looked(model)) << testCase.name;

        const OllamaLanguageModel::State state = model.state();
        EXPECT_EQ(state.available, !testCase.used.isEmpty()) << testCase.name;
        EXPECT_EQ(state.model, testCase.used) << testCase.name;
        EXPECT_EQ(state.reason, testCase.reason) << testCase.name;
        if (state.available) {
            askAndWait(model, kindQuestion());
            ASSERT_EQ(server.requests("/api/chat").size(), 1) << testCase.name;
            EXPECT_EQ(server.requests("/api/chat").first().json().value("model").toString(), testCase.used);
        } else {
            // Without a usable model the request has to fail before anything is sent, so the
            // server must see no chat at all.
            EXPECT_FALSE(askAndWait(model, kindQuestion()).failure.isEmpty());
            EXPECT_TRUE(server.requests("/api/chat").isEmpty()) << testCase.name;
        }
    }
}

TEST(OllamaLanguageModel, refusesAHostOffThisComputerBeforeAnyConnection)
{
    // An address with a port, a URL with a scheme and a bare address: each form has to be
    // recognised as another computer.
    for (const char *host : {"192.168.1.20:11434", "http://gpu-box.lan:11434", "10.0.0.2"}) {
        // Stands before the model so that lines logged during its construction are counted too.
        CapturedLog log;
        OllamaLanguageModel::Options options;
        options.host = host;
        OllamaLanguageModel model(options);

        EXPECT_FALSE(model.isAvailable()) << host;
        const OllamaLanguageModel::State state = model.state();
        EXPECT_FALSE(state.server) << host;
        // True with no event loop turned in between: the host alone settles the matter, so there
        // is no look to wait for.
        EXPECT_TRUE(state.looked);
        EXPECT_TRUE(state.reason.contains("which is not this computer")) << state.reason.toStdString();
        const QStringList lines = log.matching("No language model: OLLAMA_HOST names ");
        EXPECT_EQ(lines.size(), 1) << host;
        // The refusal is the only line logged, even though the model has been asked for its
        // availability since.
        EXPECT_EQ(log.lines().size(), 1) << host;
        const Asked asked = askAndWait(model, kindQuestion());
        EXPECT_TRUE(asked.failure.contains("which is not this computer")) << asked.failure.toStdString();
    }
}

TEST(OllamaLanguageModel, answersAvailabilityAtOnceAndFollowsTheServerComingAndGoing)
{
    FakeOllamaServer server;
    server.setModels({{"llama3.2:3b"}});
    // The list of models stalls at first, so the first look can end only through lookTimeout.
    server.setTagsReply(Reply::stalled());
    server.setChatReply(Reply::answer({{"kind", "invoice"}, {"sender", ""}}));
    OllamaLanguageModel::Options options = optionsFor(server);
    options.lookTimeout = 400ms;
    options.lookLifetime = 300ms;
    OllamaLanguageModel model(options);
    QObject observer;
    // Collects changes only. The model starts out unavailable and the first look fails, so nothing
    // is told until the server lists its models.
    QList<bool> told;
    model.observeAvailability(&observer, [&](bool available) { told.append(available); });

    // A server that does not list its models in time is no server; asking never waits for
    // the look, which takes 400 ms here.
    QElapsedTimer asking;
    asking.start();
    for (int question = 0; question < 100; ++question)
        EXPECT_FALSE(model.isAvailable());
    // One call that waited for the look would take 400 ms by itself, so a hundred calls in under
    // 300 ms show that none did.
    EXPECT_LT(asking.elapsed(), 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().looked; }, 3000));
    EXPECT_FALSE(model.isAvailable());
    EXPECT_TRUE(model.state().reason.contains("did not answer within 0.4 s")) << model.state().reason.toStdString();

    // Looked at again after its lifetime, the server now lists its models.
    server.setTagsReply(Reply::json(200, R"({"models":[{"name":"llama3.2:3b"}]})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isAvailable(); }, 3000));
    // Lets a notification that is still queued reach the observer before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(told, QList<bool>{true});

    // The server stops: the next request fails at once and the model is unavailable.
    server.stop();
    const Asked asked = askAndWait(model, kindQuestion());
    EXPECT_TRUE(asked.failure.contains("cannot be reached")) << asked.failure.toStdString();
    EXPECT_FALSE(model.isAvailable());
    QCoreApplication::processEvents();
    EXPECT_EQ(told, (QList<bool>{true, false}));
}

TEST(OllamaLanguageModel, answersOneRequestAtATimeAndSkipsASuggestionWhileBusy)
{
    FakeOllamaServer server;
    server.setModels({{"llama3.2:3b"}});
    Reply thinking = Reply::answer({{"kind", "invoice"}, {"sender", ""}});
    thinking.delay = 400ms;
    server.setChatReply(thinking);
    OllamaLanguageModel model(optionsFor(server));
    ASSERT_TRUE(looked(model));
    QElapsedTimer took;
    took.start();

    Asked first;
    Asked second;
    Asked suggestion;
    // The order matters: the first request occupies the model, the second queues behind it, and
    // the third finds it busy and may not wait.
    ask(model, kindQuestion(), first);
    ask(model, kindQuestion(), second);
    ask(model, kindQuestion(LanguageModel::WhenBusy::skip), suggestion);

    // Checked before the event loop turns again, so the skipped request must have failed within
    // the ask() call itself.
    EXPECT_TRUE(suggestion.done);
    EXPECT_EQ(suggestion.failure, "The model is answering another request");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.done && second.done; }, 5000));
    // Two replies of 400 ms one after the other take at least 800 ms; sent side by side they would
    // be back after about 400.
    EXPECT_GE(took.elapsed(), 800);
    EXPECT_EQ(first.answer.value("kind"), "invoice");
    EXPECT_EQ(second.answer.value("kind"), "invoice");
    // Two, not three: the skipped suggestion never reached the server.
    EXPECT_EQ(server.requests("/api/chat").size(), 2);

    // Once the model is idle, a request marked skip is answered like any other.
    Asked later;
    ask(model, kindQuestion(LanguageModel::WhenBusy::skip), later);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.done; }, 5000));
    EXPECT_EQ(later.answer.value("kind"), "invoice");
}

TEST(OllamaLanguageModel, shutdownCancelsTheRequestUnderWayAndTheWaitingOnesAtOnce)
{
    FakeOllamaServer server;
    server.setModels({{"llama3.2:3b"}});
    server.setChatReply(Reply::stalled());
    OllamaLanguageModel::Options options = optionsFor(server);
    // The reply never comes and the timeout is two minutes away, so only shutdown() can end these
    // requests within the test's limits.
    options.answerTimeout = 120s;
    OllamaLanguageModel model(options);
    ASSERT_TRUE(looked(model));
    Asked underWay;
    Asked waiting;
    ask(model, kindQuestion(), underWay);
    ask(model, kindQuestion(), waiting);
    // Makes sure the first request has really reached the server before shutdown. The count stays
    // at one because the second is still held back in the model.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("/api/chat").size() == 1; }, 5000));
    QElapsedTimer took;
    took.start();

    model.shutdown();

    EXPECT_LT(took.elapsed(), 1000);
    // The waiting coroutines may resume only once the event loop turns, so their outcome is
    // awaited separately from the return of shutdown().
    ASSERT_TRUE(QTest::qWaitFor([&] { return underWay.done && waiting.done; }, 1000));
    EXPECT_EQ(underWay.failure, "The request was cancelled as the app quits");
    EXPECT_EQ(waiting.failure, "The request was cancelled as the app quits");
    // A request made after shutdown must fail too, instead of starting or waiting.
    EXPECT_FALSE(askAndWait(model, kindQuestion()).failure.isEmpty());
}

TEST(OllamaLanguageModel, refusesAModelListTooLargeOrTooDeepAndSaysSoOnce)
{
    // Each list breaks one limit only. Three megabytes of blanks between the brackets are valid
    // JSON and fail on size; 200,000 opening brackets stay well below 1 MiB and fail on depth.
    const struct
    {
        const char *name;
        Reply tags;
        QString reason;
    } cases[] = {
        {"many megabytes", Reply::json(200, "{\"models\":[" + QByteArray(3 * 1024 * 1024, ' ') + "]}"),
         "the model server's reply is larger than 1 MiB"},
        {"nested deeply", Reply::json(200, "{\"models\":" + QByteArray(200'000, '[') + "}"),
         "the model server's list of models is nested too deeply"},
    };
    for (const auto &testCase : cases) {
        FakeOllamaServer server;
        server.setTagsReply(testCase.tags);
        OllamaLanguageModel::Options options = optionsFor(server);
        options.lookLifetime = 100ms;
        CapturedLog log;
        OllamaLanguageModel model(options);

        ASSERT_TRUE(looked(model)) << testCase.name;
        // With a lifetime of 100 ms the look is soon repeated, and nothing in this wait calls
        // isAvailable(), so the model looks again unprompted. Three requests mean that the same
        // refusal had the chance to be logged more than once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("/api/tags").size() >= 3; }, 5000)) << testCase.name;

        EXPECT_FALSE(model.isAvailable()) << testCase.name;
        EXPECT_EQ(model.state().reason, testCase.reason) << testCase.name;
        EXPECT_EQ(log.matching("No language model: " + testCase.reason).size(), 1) << testCase.name;
    }
}
