/*
 * Builds the JSON bodies sent to the model server and turns its replies into checked values.
 * chatRequest() embeds the schema from answerSchema(), and answerOf() checks the reply against a
 * field list again, so both need the same fields. The readings that throw parse through
 * objectOf(), which applies the size and nesting limits; errorOf() parses by itself and gives an
 * empty string instead of throwing.
 */
#include "HalvernCore/Platform/OllamaExchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace OllamaExchange {

namespace {

// Reads a reply as a JSON object. Qt's parser refuses nesting deeper than a fixed limit, so
// a reply of brackets within brackets ends as a parse error, not in a deep recursion.
QJsonObject objectOf(const QByteArray &bytes, const QString &what)
{
    // Checked before parsing, so the parser is not given more than the limit; exactly 1 MiB still
    // passes.
    if (bytes.size() > maximumReplySize)
        throw LanguageModelError(QStringLiteral("%1 is larger than 1 MiB").arg(what));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::DeepNesting)
        throw LanguageModelError(QStringLiteral("%1 is nested too deeply").arg(what));
    // Valid JSON whose top level is an array is refused here as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw LanguageModelError(QStringLiteral("%1 is not a JSON object").arg(what));
    return document.object();
}

}

QJsonObject answerSchema(const QList<LanguageModel::AnswerField> &fields)
{
    QJsonObject properties;
    QJsonArray required;
    for (const LanguageModel::AnswerField &field : fields) {
        // A field with the choices "a" and "b" and no description becomes
        // {"type":"string","enum":["a","b"]}; empty parts are left out rather than sent empty.
        QJsonObject property{{QStringLiteral("type"), QStringLiteral("string")}};
        if (!field.description.isEmpty())
            property.insert(QStringLiteral("description"), field.description);
        if (!field.choices.isEmpty())
            property.insert(QStringLiteral("enum"), QJsonArray::fromStringList(field.choices));
        properties.insert(field.name, property);
        required.append(field.name);
    }
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("required"), required},
    };
}

QByteArray chatRequest(const QString &model, const LanguageModel::Request &request)
{
    // An answer stopped by this limit comes back with the done_reason "length", which answerOf()
    // refuses.
    QJsonObject options{{QStringLiteral("num_predict"), maximumAnswerTokens}};
    // For other sampling no temperature is sent, which leaves the choice to the server.
    if (request.sampling == LanguageModel::Sampling::greedy)
        options.insert(QStringLiteral("temperature"), 0);
    const QJsonArray messages{
        QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), request.instructions}},
        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), request.prompt}},
    };
    const QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("stream"), false},
        {QStringLiteral("format"), answerSchema(request.fields)},
        {QStringLiteral("options"), options},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

LanguageModel::Answer answerOf(const QByteArray &reply, const QList<LanguageModel::AnswerField> &fields)
{
    const QJsonObject object = objectOf(reply, QStringLiteral("The model server's reply"));
    // Tested before the content is parsed, since a cut answer is usually broken JSON and would be
    // reported less precisely.
    if (object.value(QStringLiteral("done_reason")).toString() == QLatin1String("length"))
        throw LanguageModelError(QStringLiteral("The model's answer was cut off at its length limit"));
    // A missing or mistyped "message" reads as an empty object, so its content is undefined and
    // fails the string test.
    const QJsonValue content = object.value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
    if (!content.isString())
        throw LanguageModelError(QStringLiteral("The model server's reply holds no answer"));
    // The answer is JSON inside a JSON string, so it is parsed a second time under the same
    // limits.
    const QJsonObject answered = objectOf(content.toString().toUtf8(), QStringLiteral("The model's answer"));

    LanguageModel::Answer answer;
    for (const LanguageModel::AnswerField &field : fields) {
        const QJsonValue value = answered.value(field.name);
        // A JSON null is not undefined: it passes here and is refused below as not text.
        if (value.isUndefined())
            throw LanguageModelError(QStringLiteral("The model's answer has no %1").arg(field.name));
        if (!value.isString())
            throw LanguageModelError(QStringLiteral("The model's answer for %1 is not text").arg(field.name));
        const QString text = value.toString();
        if (text.size() > maximumFieldLength) {
            throw LanguageModelError(QStringLiteral("The model's answer for %1 is %2 characters long, more than %3")
                                         .arg(field.name)
                                         .arg(text.size())
                                         .arg(maximumFieldLength));
        }
        // The schema asks for one of the choices, but the reply is still compared, exactly and by
        // case: "Invoice" does not match "invoice".
        if (!field.choices.isEmpty() && !field.choices.contains(text)) {
            throw LanguageModelError(QStringLiteral("The model's answer for %1 is not one of its %2 choices")
                                         .arg(field.name)
                                         .arg(field.choices.size()));
        }
        // Only requested fields are copied; anything else the model added is ignored.
        answer.insert(field.name, text);
    }
    return answer;
}

QStringList installedModels(const QByteArray &reply)
{
    const QJsonValue models = objectOf(reply, QStringLiteral("The model server's list of models"))
                                  .value(QStringLiteral("models"));
    // A missing list is an error, while an empty one gives no names.
    if (!models.isArray())
        throw LanguageModelError(QStringLiteral("The model server's list of models holds no models"));
    QStringList names;
    for (const QJsonValue &entry : models.toArray()) {
        // The limit counts the names kept, so skipped entries do not use it up.
        if (names.size() == maximumModels)
            break;
        const QJsonObject model = entry.toObject();
        QString name = model.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            name = model.value(QStringLiteral("model")).toString();
        // An entry without a usable name, or repeating an earlier one, is passed over without
        // failing the whole list.
        if (!name.isEmpty() && name.size() <= 300 && !names.contains(name))
            names.append(name);
    }
    return names;
}

QByteArray showRequest(const QString &model)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("model"), model}}).toJson(QJsonDocument::Compact);
}

std::optional<bool> canChat(const QByteArray &reply)
{
    const QJsonValue capabilities = objectOf(reply, QStringLiteral("The model server's details of a model"))
                                        .value(QStringLiteral("capabilities"));
    // Unreported capabilities give no value, which callers must tell apart from false; an empty
    // list gives false.
    if (capabilities.isUndefined() || capabilities.isNull())
        return std::nullopt;
    return capabilities.toArray().contains(QStringLiteral("completion"));
}

QString errorOf(const QByteArray &reply)
{
    if (reply.size() > maximumReplySize)
        return {};
    // A reply that does not parse, or whose error is not a string, ends as empty text.
    QString text = QJsonDocument::fromJson(reply).object().value(QStringLiteral("error")).toString();
    for (QChar &character : text) {
        // Control characters that are not white space would survive simplified(), so they become
        // spaces first; "a", two line breaks and "b" end as "a b".
        if (character.category() == QChar::Other_Control)
            character = u' ';
    }
    text = text.simplified();
    // A text of exactly 200 stays whole; a longer one keeps 200 and gains the ellipsis.
    if (text.size() > 200)
        text = text.left(200) + QStringLiteral("…");
    return text;
}

}
