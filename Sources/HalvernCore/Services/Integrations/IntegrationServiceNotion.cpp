/*
 * Creates a page in a Notion database from a record. The same record is laid out twice in one
 * request: as properties, which fill the database's columns, and as blocks, which form the page's
 * content. The settings are copied and checked on the calling side; building, sending and reading
 * happen in the queued work. The page id is taken from the accepted reply, and an unusual reply
 * without one still counts as a success.
 */
#include "HalvernCore/Services/Integrations/IntegrationService.h"

#include "HalvernCore/Models/AppSettings.h"
#include "HalvernCore/Platform/HttpClient.h"
#include "HalvernCore/Services/Integrations/IntegrationServiceWeb.h"
#include "HalvernCore/Support/TextCut.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace IntegrationWeb;

namespace {

const QString serviceName = QStringLiteral("Notion");
// The recognised text is sent in two places, and each cuts the full text to its own limit: the
// property to 2000, the block to 1500.
constexpr qsizetype propertyTextLimit = 2000;
constexpr qsizetype paragraphTextLimit = 1500;

// Notion takes text as an array of pieces; here the whole string is one piece. The wholeCharacters
// step sits here, so callers pass their text as it is.
QJsonArray richText(const QString &content)
{
    return QJsonArray{QJsonObject{{"text", QJsonObject{{"content", wholeCharacters(content)}}}}};
}

// The title is the callout's own text, and the content hangs below it as a child paragraph.
QJsonObject callout(const QString &title, const QString &content)
{
    const QJsonObject paragraph{{"object", "block"}, {"type", "paragraph"}, {"paragraph", QJsonObject{{"rich_text", richText(content)}}}};
    return QJsonObject{{"object", "block"},
                       {"type", "callout"},
                       {"callout", QJsonObject{{"rich_text", richText(title)}, {"children", QJsonArray{paragraph}}}}};
}

}

QCoro::Task<IntegrationService::SyncResult> IntegrationService::syncToNotion(Screenshot screenshot)
{
    const NotionConfig config = AppSettings::shared().notionIntegration;
    if (!config.isUsable() || !isSendableToken(config.apiToken))
        throw IntegrationError::notConfigured(serviceName);
    // The settings copy goes into the closure, so a change made while the work waits in the queue
    // does not reach this request.
    auto work = [this, screenshot = std::move(screenshot), config] { return createNotionPage(screenshot, config); };
    auto task = runOnQueue(std::move(work));
    co_return co_await std::move(task);
}

IntegrationService::SyncResult IntegrationService::createNotionPage(const Screenshot &screenshot,
                                                                    const NotionConfig &config) const
{
    const QJsonObject body{{"parent", QJsonObject{{"database_id", config.databaseID}}},
                           {"properties", buildNotionProperties(screenshot)},
                           {"children", buildNotionBlocks(screenshot)}};
    const HttpRequest request{withPath(m_endpoints.notion, QStringLiteral("/v1/pages")),
                              {{"Authorization", "Bearer " + config.apiToken.toUtf8()},
                               {"Notion-Version", "2022-06-28"},
                               {"Content-Type", "application/json"}},
                              jsonBody(body)};

    const QJsonDocument json = readAcceptedReply(send(*m_client, request, config.apiToken), serviceName, config.apiToken);
    std::optional<QString> pageID;
    // An id that is missing or not a string leaves pageID unset rather than giving an empty one.
    if (json.isObject() && json.object().value("id").isString())
        pageID = json.object().value("id").toString();
    return SyncResult{true, pageID, serviceName, QDateTime::currentDateTimeUtc(), std::nullopt};
}

QJsonObject IntegrationService::buildNotionProperties(const Screenshot &screenshot)
{
    QJsonArray tags;
    for (const QString &tag : screenshot.tags)
        tags.append(QJsonObject{{"name", wholeCharacters(tag)}});

    // The keys are column names and must match the target database's properties in name and type,
    // since Notion checks a page against them. A record without an app still fills its column,
    // with "Unknown".
    QJsonObject properties{
        {"Name", QJsonObject{{"title", richText(screenshot.displayName())}}},
        {"Category", QJsonObject{{"select", QJsonObject{{"name", capitalizedCategory(screenshot.category)}}}}},
        {"Date", QJsonObject{{"date", QJsonObject{{"start", internetDate(screenshot.createdAt)}}}}},
        {"Tags", QJsonObject{{"multi_select", tags}}},
        {"Source App", QJsonObject{{"rich_text", richText(screenshot.sourceAppName.value_or(QStringLiteral("Unknown")))}}},
    };
    // Without a project the key is left out altogether, so no select option with an empty name is
    // sent.
    if (screenshot.project)
        properties.insert("Project", QJsonObject{{"select", QJsonObject{{"name", wholeCharacters(*screenshot.project)}}}});
    if (screenshot.sourceURL)
        properties.insert("Source URL", QJsonObject{{"url", wholeCharacters(*screenshot.sourceURL)}});
    if (screenshot.ocrText && !screenshot.ocrText->isEmpty()) {
        const QString text = TextCut::firstCharacters(*screenshot.ocrText, propertyTextLimit, propertyTextLimit);
        properties.insert("OCR Text", QJsonObject{{"rich_text", richText(text)}});
    }
    return properties;
}

QJsonArray IntegrationService::buildNotionBlocks(const Screenshot &screenshot)
{
    // Holds at most two callouts, the text and then the context; a record with neither gives an
    // empty array and a page without content.
    QJsonArray blocks;
    if (screenshot.ocrText && !screenshot.ocrText->isEmpty()) {
        const QString text = TextCut::firstCharacters(*screenshot.ocrText, paragraphTextLimit, paragraphTextLimit);
        blocks.append(callout(QStringLiteral("\U0001F4DD Extracted Text"), text));
    }

    QString context;
    // The pairs refer to the record's fields without copying them, so the table must not outlive
    // the record. Its order is the order of the lines on the page.
    const std::pair<const char *, const std::optional<QString> &> lines[] = {
        {"Window: ", screenshot.sourceWindowTitle},
        {"URL: ", screenshot.sourceURL},
        {"File: ", screenshot.codeFilePath},
        {"Branch: ", screenshot.gitBranch},
    };
    // A record with only a window "Editor" and a branch "main" gives "Window: Editor\nBranch:
    // main\n"; with none of the four the string stays empty and no context block is added.
    for (const auto &[label, value] : lines) {
        if (value)
            context += QLatin1String(label) + *value + QLatin1Char('\n');
    }
    if (!context.isEmpty())
        blocks.append(callout(QStringLiteral("\u2139\uFE0F Context"), context));
    return blocks;
}
