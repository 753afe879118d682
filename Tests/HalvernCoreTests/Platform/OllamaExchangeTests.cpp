#include "HalvernCore/Platform/OllamaExchange.h"

#include "QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

const QList<LanguageModel::AnswerField> fields = {
    {"kind", "What kind of document this is.", {"receipt", "invoice", "other"}},
    {"sender", "Who issued it.", {}},
};

QByteArray chatReply(const QString &content, const char *doneReason = "stop")
{
    return QJsonDocument(QJsonObject{
                             {"model", "llama3.2:3b"},
                             {"message", QJsonObject{{"role", "assistant"}, {"content", content}}},
                             {"done_reason", doneReason},
                             {"done", true},
                         })
        .toJson();
}

QString refusalOf(const QByteArray &reply)
{
    try {
        OllamaExchange::answerOf(reply, fields);
    } catch (const LanguageModelError &error) {
        return error.description();
    }
    return QStringLiteral("(taken)");
}

}

TEST(OllamaExchange, asksForTheAnswerSchemaWithEveryFieldRequiredAndItsChoices)
{
    const LanguageModel::Request request{"Sort this.", "File name: a.pdf\nText:\nHello", fields,
                                         LanguageModel::Sampling::standard};

    const QJsonObject body = QJsonDocument::fromJson(OllamaExchange::chatRequest("llama3.2:3b", request)).object();

    EXPECT_EQ(body.value("model").toString(), "llama3.2:3b");
    EXPECT_EQ(body.value("stream"), QJsonValue(false));
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", "Sort this."}}));
    EXPECT_EQ(messages[1].toObject(), (QJsonObject{{"role", "user"}, {"content", "File name: a.pdf\nText:\nHello"}}));
    const QJsonObject schema{
        {"type", "object"},
        {"properties",
         QJsonObject{
             {"kind", QJsonObject{{"type", "string"},
                                  {"description", "What kind of document this is."},
                                  {"enum", QJsonArray{"receipt", "invoice", "other"}}}},
             {"sender", QJsonObject{{"type", "string"}, {"description", "Who issued it."}}},
         }},
        {"required", QJsonArray{"kind", "sender"}},
    };
    EXPECT_EQ(body.value("format").toObject(), schema);
    EXPECT_FALSE(body.value("options").toObject().contains("temperature"));
    EXPECT_EQ(body.value("options").toObject().value("num_predict").toInt(), OllamaExchange::maximumAnswerTokens);
}

TEST(OllamaExchange, greedySamplingIsTemperatureZero)
{
    LanguageModel::Request request{"Sort this.", "Prompt", {{"label", "", {"code", "bug"}}}, LanguageModel::Sampling::greedy};

    const QJsonObject body = QJsonDocument::fromJson(OllamaExchange::chatRequest("m", request)).object();

    EXPECT_EQ(body.value("options").toObject().value("temperature"), QJsonValue(0));
    EXPECT_FALSE(body.value("format").toObject().value("properties").toObject().value("label").toObject().contains(
        "description"));
}

TEST(OllamaExchange, takesAnAnswerWithEveryFieldAndIgnoresFieldsNotAskedFor)
{
    const LanguageModel::Answer answer = OllamaExchange::answerOf(
        chatReply(R"({"kind":"invoice","sender":"Müller GmbH","mood":"cheerful"})"), fields);

    EXPECT_EQ(answer, (LanguageModel::Answer{{"kind", "invoice"}, {"sender", "Müller GmbH"}}));
}

TEST(OllamaExchange, refusesRepliesThatDoNotHoldAnAnswerOfTheSchema)
{
    const struct
    {
        const char *name;
        QByteArray reply;
        QString refusal;
    } cases[] = {
        {"a missing field", chatReply(R"({"kind":"invoice"})"), "The model's answer has no sender"},
        {"a kind outside the list", chatReply(R"({"kind":"installer","sender":""})"),
         "The model's answer for kind is not one of its 3 choices"},
        {"a kind in other capitals", chatReply(R"({"kind":"Invoice","sender":""})"),
         "The model's answer for kind is not one of its 3 choices"},
        {"a number for text", chatReply(R"({"kind":"invoice","sender":42})"), "The model's answer for sender is not text"},
        {"content that is not JSON", chatReply("It is an invoice from Acme."), "The model's answer is not a JSON object"},
        {"content that is a list", chatReply(R"(["invoice","Acme"])"), "The model's answer is not a JSON object"},
        {"a reply that is not JSON", "<html>Bad gateway</html>", "The model server's reply is not a JSON object"},
        {"a reply without a message", R"({"done":true})", "The model server's reply holds no answer"},
        {"an answer cut off", chatReply(R"({"kind":"invoice","sen)", "length"),
         "The model's answer was cut off at its length limit"},
        {"a title of 10,000 characters",
         chatReply(QStringLiteral(R"({"kind":"invoice","sender":"%1"})").arg(QString(10'000, u'a'))),
         "The model's answer for sender is 10000 characters long, more than 1000"},
        {"a reply nested a hundred thousand deep", QByteArray(100'000, '['),
         "The model server's reply is nested too deeply"},
        {"content nested a hundred thousand deep", chatReply(QString(100'000, u'[')),
         "The model's answer is nested too deeply"},
        {"a reply of two mebibytes", "{\"message\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}",
         "The model server's reply is larger than 1 MiB"},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(refusalOf(testCase.reply), testCase.refusal) << testCase.name;
}

TEST(OllamaExchange, readsTheInstalledModelsAndWhetherOneCanChat)
{
    EXPECT_EQ(OllamaExchange::installedModels(
                  R"({"models":[{"name":"llama3.2:3b","size":2019393189},{"model":"nomic-embed-text:latest"},{"name":""}]})"),
              (QStringList{"llama3.2:3b", "nomic-embed-text:latest"}));
    EXPECT_EQ(OllamaExchange::installedModels(R"({"models":[]})"), QStringList{});
    EXPECT_THROW(OllamaExchange::installedModels(R"({"error":"busy"})"), LanguageModelError);

    EXPECT_EQ(OllamaExchange::canChat(R"({"capabilities":["completion","tools"]})"), std::optional<bool>(true));
    EXPECT_EQ(OllamaExchange::canChat(R"({"capabilities":["embedding"]})"), std::optional<bool>(false));
    EXPECT_EQ(OllamaExchange::canChat(R"({"modelfile":"FROM x"})"), std::nullopt);
    EXPECT_EQ(OllamaExchange::showRequest("llama3.2:3b"), QByteArray(R"({"model":"llama3.2:3b"})"));
}

TEST(OllamaExchange, keepsTheServersErrorToOneShortLine)
{
    EXPECT_EQ(OllamaExchange::errorOf(R"({"error":"model \"x\" not found,\ntry pulling it first"})"),
              "model \"x\" not found, try pulling it first");
    EXPECT_EQ(OllamaExchange::errorOf("Internal Server Error"), "");
    EXPECT_EQ(OllamaExchange::errorOf(QByteArray(R"({"error":")") + QByteArray(5000, 'e') + "\"}").size(), 201);
}
