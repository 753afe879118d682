/*
 * Checks the settings of the four integrations: their defaults, when they count as usable, and how
 * strictly their JSON is read. The two templates work for any configuration type that offers
 * visitFields, toJson and fromJson, so a key reported by visitFields is covered without being
 * listed here. The remaining tests use single configurations to show rules about sets, lists and
 * required text.
 */
#include "HalvernCore/Models/GitHubConfig.h"
#include "HalvernCore/Models/LinearConfig.h"
#include "HalvernCore/Models/NotionConfig.h"
#include "HalvernCore/Models/ObsidianConfig.h"

#include "HalvernCore/Support/Errors.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Collects the JSON keys by letting visitFields call the lambda once per field. The value
// parameter is generic because fields differ in type, and it is ignored because just the key
// matters here.
template <typename Config> QStringList keysOf()
{
    QStringList keys;
    Config config;
    Config::visitFields(
        config, [&](const char *key, const auto &) { keys.append(QString::fromLatin1(key)); });
    return keys;
}

// Every key of a default configuration, one at a time, must be present for it to read.
template <typename Config> void expectEveryKeyRequired()
{
    const QJsonObject complete = Config{}.toJson();
    for (const QString &key : keysOf<Config>()) {
        SCOPED_TRACE(key.toStdString());
        // Each round starts from a fresh copy of the complete object, so the removed key is the
        // sole reason reading can fail.
        QJsonObject object = complete;
        object.remove(key);
        EXPECT_THROW(Config::fromJson(object), DecodingError);
    }
}

} // namespace

TEST(IntegrationConfig, defaultsAreTheSettingsDefaults)
{
    const NotionConfig notion;
    EXPECT_FALSE(notion.enabled);
    EXPECT_TRUE(notion.apiToken.isEmpty() && notion.databaseID.isEmpty() && notion.defaultPageID.isEmpty());
    EXPECT_TRUE(notion.syncCollections.isEmpty());

    const LinearConfig linear;
    EXPECT_FALSE(linear.enabled);
    EXPECT_TRUE(linear.apiKey.isEmpty() && linear.teamID.isEmpty() && linear.defaultProjectID.isEmpty());
    EXPECT_TRUE(linear.syncCollections.isEmpty());

    const GitHubConfig github;
    EXPECT_FALSE(github.enabled);
    EXPECT_TRUE(github.token.isEmpty() && github.owner.isEmpty() && github.repo.isEmpty());
    EXPECT_EQ(github.defaultLabels, QStringList{ "screenshot" });
    EXPECT_TRUE(github.syncCollections.isEmpty());

    const ObsidianConfig obsidian;
    EXPECT_FALSE(obsidian.enabled);
    EXPECT_TRUE(obsidian.vaultPath.isEmpty() && obsidian.templatePath.isEmpty());
    EXPECT_EQ(obsidian.screenshotsFolder, "Attachments/Tallowin");
    EXPECT_EQ(obsidian.dailyNoteFolder, "Daily Notes");
    EXPECT_TRUE(obsidian.syncCollections.isEmpty());
}

TEST(IntegrationConfig, usableOnlyWhenOnWithEveryRequiredText)
{
    NotionConfig notion;
    notion.apiToken = "secret_x";
    notion.databaseID = "db";
    // Both texts are filled in, but the integration is still switched off.
    EXPECT_FALSE(notion.isUsable());
    notion.enabled = true;
    EXPECT_TRUE(notion.isUsable());
    notion.databaseID.clear();
    EXPECT_FALSE(notion.isUsable());

    LinearConfig linear;
    linear.enabled = true;
    linear.apiKey = "lin_api";
    EXPECT_FALSE(linear.isUsable());
    // A single space is enough: the check asks for non-empty text and does not trim it.
    linear.teamID = " ";
    EXPECT_TRUE(linear.isUsable());

    GitHubConfig github;
    github.enabled = true;
    github.token = "ghp";
    github.owner = "ada";
    EXPECT_FALSE(github.isUsable());
    github.repo = "notes";
    EXPECT_TRUE(github.isUsable());

    ObsidianConfig obsidian;
    obsidian.enabled = true;
    // Switching on is not enough without a vault path. The template path stays empty to the end,
    // so it is not required.
    EXPECT_FALSE(obsidian.isUsable());
    obsidian.vaultPath = "~/Vault";
    EXPECT_TRUE(obsidian.isUsable());
}

TEST(IntegrationConfig, everyKeyIsRequired)
{
    expectEveryKeyRequired<NotionConfig>();
    expectEveryKeyRequired<LinearConfig>();
    expectEveryKeyRequired<GitHubConfig>();
    expectEveryKeyRequired<ObsidianConfig>();

    // An empty default does not make a key optional: templatePath is empty here, yet leaving it
    // out of the JSON still fails.
    QJsonObject obsidian = ObsidianConfig{}.toJson();
    obsidian.remove("templatePath");
    EXPECT_THROW(ObsidianConfig::fromJson(obsidian), DecodingError);
}

TEST(IntegrationConfig, jsonRoundTripsEveryField)
{
    GitHubConfig github;
    github.enabled = true;
    github.token = "ghp_1";
    github.owner = "ada";
    github.repo = "notes";
    github.defaultLabels = { "bug", "from-tallowin" };
    github.syncCollections = { CollectionType::bugs, CollectionType::codeSnippets };

    const QJsonObject object = github.toJson();
    const GitHubConfig read = GitHubConfig::fromJson(object);

    EXPECT_EQ(object.keys().size(), 6);
    // Labels are a list, so their order is kept, unlike the synced collections, which are compared
    // as a set.
    EXPECT_EQ(object["defaultLabels"].toArray(), (QJsonArray{ "bug", "from-tallowin" }));
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.token, github.token);
    EXPECT_EQ(read.owner, github.owner);
    EXPECT_EQ(read.repo, github.repo);
    EXPECT_EQ(read.defaultLabels, github.defaultLabels);
    EXPECT_EQ(read.syncCollections, github.syncCollections);
}

TEST(IntegrationConfig, syncCollectionsReadAsASet)
{
    QJsonObject object = NotionConfig{}.toJson();
    // The repeated "bugs" collapses, so three entries give a set of two.
    object["syncCollections"] = QJsonArray{ "bugs", "recent", "bugs" };
    EXPECT_EQ(NotionConfig::fromJson(object).syncCollections,
        (QSet<CollectionType>{ CollectionType::bugs, CollectionType::recent }));

    // One unknown name, here only wrong in its capital letter, fails the whole read instead of
    // being skipped.
    object["syncCollections"] = QJsonArray{ "bugs", "Bugs" };
    EXPECT_THROW(NotionConfig::fromJson(object), DecodingError);
    // A lone string is not taken as a list of one.
    object["syncCollections"] = "bugs";
    EXPECT_THROW(NotionConfig::fromJson(object), DecodingError);
}
