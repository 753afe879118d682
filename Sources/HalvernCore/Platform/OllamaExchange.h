#pragma once

// What is sent to a local Ollama server and what is read back, as its HTTP API documents
// it: the chat request with the answer's JSON schema, and the readings of the chat, model
// list and model details replies. Every reply is outside input: sizes, nesting, types and
// choices are checked here, and a reply that fails a check throws LanguageModelError with a
// message that never quotes the reply (it may hold the person's text). Pure functions.

#include "HalvernCore/Platform/LanguageModel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace OllamaExchange {

// The most read of any reply; a chat answer of three short fields is a few hundred bytes.
constexpr qint64 maximumReplySize = 1024 * 1024;
// The longest answered field taken, in UTF-16 code units: far past any kind, sender or
// title, short of a field the model ran on with.
constexpr qsizetype maximumFieldLength = 1'000;
// The most tokens the model may generate for one answer: enough for the fields above and
// the JSON around them, and a bound on a model that will not stop.
constexpr int maximumAnswerTokens = 512;
// The most installed models looked at.
constexpr qsizetype maximumModels = 200;

// The JSON schema of the answer: an object with one string property per field, its
// description and its choices, every field required.
QJsonObject answerSchema(const QList<LanguageModel::AnswerField> &fields);

// POST /api/chat: the instructions as the system message, the prompt as the user message,
// no streaming, the schema as the format; greedy sampling is temperature 0.
QByteArray chatRequest(const QString &model, const LanguageModel::Request &request);
// The answer of a chat reply: every field present, text, within its length and, for a
// field with choices, one of them.
LanguageModel::Answer answerOf(const QByteArray &reply, const QList<LanguageModel::AnswerField> &fields);

// The names of the installed models in the order GET /api/tags lists them.
QStringList installedModels(const QByteArray &reply);
// POST /api/show for one model.
QByteArray showRequest(const QString &model);
// Whether the model can chat, from its capabilities; none when the server reports no
// capabilities (servers before they were reported).
std::optional<bool> canChat(const QByteArray &reply);

// The server's own error text in a failed reply, cut short and kept to one line; empty when
// it gave none.
QString errorOf(const QByteArray &reply);

}
