#pragma once

// The settings record: every setting of the app, 101 stored fields with fixed defaults.
// Core code reads a copy through AppSettings::shared() at the moment of use; the interface
// changes it through SettingsStore. More than half of the fields are read by nothing: they
// are kept all the same, so a stored record loses nothing on its way through the app.
// A plain value, copied where it is passed.

#include "HalvernCore/Models/CollectionType.h"
#include "HalvernCore/Models/CustomCollection.h"
#include "HalvernCore/Models/GitHubConfig.h"
#include "HalvernCore/Models/LabelRule.h"
#include "HalvernCore/Models/LinearConfig.h"
#include "HalvernCore/Models/NotionConfig.h"
#include "HalvernCore/Models/ObsidianConfig.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

struct AppSettings
{
    // How the organiser lays screenshots into folders under organizedRootPath. Stored as
    // the path of folder levels, not the case name.
    enum class FolderStructure {
        flat,
        categoryDate,
        categoryProjectDate,
        projectCategoryDate,
        dateCategory,
        custom
    };
    // How the organiser names screenshots.
    enum class NamingPattern { original, timestamp, smart, descriptive, custom };
    enum class LogLevel { debug, info, warning, error };

    // The process-wide settings as they stand now: a copy, to be read at the moment of use
    // and kept for one operation (SettingsStorage::current).
    static AppSettings shared();

    // A leading "~" alone or before "/" as the home folder; every other path as it is.
    static QString expandingTilde(const QString &path);
    // The folders watched until the person changes them: the desktop, the folder the
    // desktop's own screenshot tools save into (Screenshots in the person's pictures folder,
    // `xdg-user-dir PICTURES`, where GNOME and KDE put them), a documents folder for
    // screenshots and the app's own inbox. Paths below the home keep a leading "~".
    static QStringList defaultWatchedFolders();

    // Application
    bool launchAtLogin = true;
    bool showInMenuBar = true;
    bool showDockIcon = false;
    bool checkForUpdates = true;
    bool startMinimized = true;
    bool animateTransitions = true;
    QString defaultWindow = QStringLiteral("main");
    QString theme = QStringLiteral("system"); // "light", "dark"; anything else follows the desktop
    QString accentColor = QStringLiteral("blue");

    // Watching and capture; paths keep a leading "~" as written
    QStringList watchedFolders = defaultWatchedFolders();
    QString screenshotLocation = QStringLiteral("~/Pictures/Tallowin/Inbox");
    QStringList ignorePatterns{ QStringLiteral("*.tmp"), QStringLiteral("*.partial"), QStringLiteral(".*"),
        QStringLiteral("Screen Recording*") };
    bool processExistingScreenshots = true;
    qint64 maxConcurrentProcessing = 3;
    bool captureRichContext = true;
    bool includeCursor = false;
    bool playCaptureSound = true;
    QString defaultCaptureMode = QStringLiteral("selection");

    // Organising screenshots
    bool organizeEnabled = true;
    QString organizedRootPath = QStringLiteral("~/Pictures/Tallowin");
    FolderStructure folderStructure = FolderStructure::categoryDate;
    NamingPattern namingPattern = NamingPattern::smart;
    QString customNamingTemplate = QStringLiteral("{category}-{project}-{description}-{date}");
    bool createRedactedCopies = true;
    bool keepOriginals = true;
    qint64 originalsRetentionDays = 30;
    bool detectDuplicates = true;
    QString duplicateAction = QStringLiteral("rename");

    // Reading and labelling screenshots
    bool enableOCR = true;
    bool enableClassification = true;
    bool enableEmbeddings = true;
    bool enablePIIRedaction = true;
    bool enableDuplicateDetection = true;
    double similarityThreshold = 0.92;
    double classificationConfidenceThreshold = 0.65;
    QList<LabelRule> labelRules;
    bool writeFinderTags = true;
    bool suggestWithAppleIntelligence = true; // model label suggestions
    bool showCapturePreview = true;
    QString preferredOCRLanguage = QStringLiteral("en");
    bool useMLXAcceleration = true;

    // Older recognition and search settings, kept but read by nothing
    bool ocrEnabled = true;
    QString ocrLanguage = QStringLiteral("auto");
    QString ocrAccuracy = QStringLiteral("balanced");
    bool detectCodeBlocks = true;
    bool detectURLs = true;
    bool detectErrors = true;
    bool detectTickets = true;
    bool redactPII = true;
    bool aiClassificationEnabled = true;
    bool autoCategorize = true;
    bool extractEntities = true;
    double classificationThreshold = 0.7;
    bool generateEmbeddings = true;
    bool visualSearchEnabled = true;
    QString clipModel = QStringLiteral("vit-b32");
    qint64 embeddingDimension = 512;
    bool enableVisualSearch = true;
    qint64 searchResultsLimit = 50;
    bool enableSemanticSearch = true;

    // Collections
    QSet<CollectionType> enabledCollections = allCollectionTypes();
    QList<CustomCollection> customCollections;

    // Exporters; their credentials live in the keychain, never in the stored record
    NotionConfig notionIntegration;
    LinearConfig linearIntegration;
    GitHubConfig githubIntegration;
    ObsidianConfig obsidianIntegration;

    // Older flat exporter settings, kept but read by nothing; three are credentials
    bool notionEnabled = false;
    QString notionToken;
    QString notionDatabaseID;
    bool linearEnabled = false;
    QString linearAPIKey;
    QString linearTeamID;
    bool githubEnabled = false;
    QString githubToken;
    QString githubRepo;
    bool obsidianEnabled = false;
    QString obsidianVaultPath;
    QString obsidianFolder = QStringLiteral("Tallowin");

    // Privacy and housekeeping, read by nothing
    bool analyticsEnabled = false;
    bool crashReportingEnabled = true;
    bool localOnlyMode = true;
    LogLevel logLevel = LogLevel::info;
    qint64 maxDatabaseSizeMB = 500;
    qint64 embeddingBatchSize = 16;
    bool backgroundProcessing = true;
    qint64 maxConcurrentJobs = 3;
    qint64 thumbnailCacheSize = 200;
    bool debugLogging = false;
    bool showDebugMenu = false;

    // Documents
    bool documentsEnabled = true;
    QStringList documentFolders{ QStringLiteral("~/Downloads"), QStringLiteral("~/Desktop") };
    QStringList syncedFolders; // full paths of cloud-drive folders
    QString documentsRootPath = QStringLiteral("~/Documents/Filed");
    bool autoFileNewDocuments = true;
    bool dateInName = false;
    QString namePattern;
    bool learnFromMyFolders = true;
    QStringList learnFromFolders{ QStringLiteral("~/Documents"), QStringLiteral("~/Desktop") };
    bool useLearnedNameStyle = false;
    bool remindForBills = true;
    qint64 remindBeforeExpiryDays = 30;

    // The one list of the 101 stored fields in declaration order, under their keys. The
    // JSON form both ways and the tests go through it.
    template <typename Record, typename Visitor> static void visitFields(Record &record, Visitor &&visit);

    // The six credential fields under their keychain item names.
    template <typename Record, typename Visitor>
    static void visitCredentials(Record &record, Visitor &&visit);

    // The folders whose direct contents are read as documents, as full paths: none when
    // documents are off, else documentFolders then syncedFolders with "~" expanded, each
    // path once at the place of its first occurrence.
    QStringList allDocumentFolders() const;

    // All 101 keys. Throws EncodingError for a number JSON cannot hold (not finite).
    QJsonObject toJson() const;
    // Every one of the 101 keys is required and read strictly in declaration order; keys
    // that are no field are ignored. Throws DecodingError at the first failure.
    static AppSettings fromJson(const QJsonObject &object);

private:
    static QSet<CollectionType> allCollectionTypes();
};

Q_DECLARE_METATYPE(AppSettings)

QString description(AppSettings::FolderStructure structure);
QString description(AppSettings::NamingPattern pattern);

// The stored texts are in every saved settings record; they never change.
template <> struct StoredEnumNames<AppSettings::FolderStructure>
{
    static constexpr std::array names{ "flat", "category/date", "category/project/date",
        "project/category/date", "date/category", "custom" };
};

template <> struct StoredEnumNames<AppSettings::NamingPattern>
{
    static constexpr std::array names{ "original", "timestamp", "smart", "descriptive", "custom" };
};

template <> struct StoredEnumNames<AppSettings::LogLevel>
{
    static constexpr std::array names{ "debug", "info", "warning", "error" };
};

// clang-format off
template <typename Record, typename Visitor>
void AppSettings::visitFields(Record &record, Visitor &&visit)
{
    visit("launchAtLogin",                     record.launchAtLogin);
    visit("showInMenuBar",                     record.showInMenuBar);
    visit("showDockIcon",                      record.showDockIcon);
    visit("checkForUpdates",                   record.checkForUpdates);
    visit("startMinimized",                    record.startMinimized);
    visit("animateTransitions",                record.animateTransitions);
    visit("defaultWindow",                     record.defaultWindow);
    visit("theme",                             record.theme);
    visit("accentColor",                       record.accentColor);
    visit("watchedFolders",                    record.watchedFolders);
    visit("screenshotLocation",                record.screenshotLocation);
    visit("ignorePatterns",                    record.ignorePatterns);
    visit("processExistingScreenshots",        record.processExistingScreenshots);
    visit("maxConcurrentProcessing",           record.maxConcurrentProcessing);
    visit("captureRichContext",                record.captureRichContext);
    visit("includeCursor",                     record.includeCursor);
    visit("playCaptureSound",                  record.playCaptureSound);
    visit("defaultCaptureMode",                record.defaultCaptureMode);
    visit("organizeEnabled",                   record.organizeEnabled);
    visit("organizedRootPath",                 record.organizedRootPath);
    visit("folderStructure",                   record.folderStructure);
    visit("namingPattern",                     record.namingPattern);
    visit("customNamingTemplate",              record.customNamingTemplate);
    visit("createRedactedCopies",              record.createRedactedCopies);
    visit("keepOriginals",                     record.keepOriginals);
    visit("originalsRetentionDays",            record.originalsRetentionDays);
    visit("detectDuplicates",                  record.detectDuplicates);
    visit("duplicateAction",                   record.duplicateAction);
    visit("enableOCR",                         record.enableOCR);
    visit("enableClassification",              record.enableClassification);
    visit("enableEmbeddings",                  record.enableEmbeddings);
    visit("enablePIIRedaction",                record.enablePIIRedaction);
    visit("enableDuplicateDetection",          record.enableDuplicateDetection);
    visit("similarityThreshold",               record.similarityThreshold);
    visit("classificationConfidenceThreshold", record.classificationConfidenceThreshold);
    visit("labelRules",                        record.labelRules);
    visit("writeFinderTags",                   record.writeFinderTags);
    visit("suggestWithAppleIntelligence",      record.suggestWithAppleIntelligence);
    visit("showCapturePreview",                record.showCapturePreview);
    visit("preferredOCRLanguage",              record.preferredOCRLanguage);
    visit("useMLXAcceleration",                record.useMLXAcceleration);
    visit("ocrEnabled",                        record.ocrEnabled);
    visit("ocrLanguage",                       record.ocrLanguage);
    visit("ocrAccuracy",                       record.ocrAccuracy);
    visit("detectCodeBlocks",                  record.detectCodeBlocks);
    visit("detectURLs",                        record.detectURLs);
    visit("detectErrors",                      record.detectErrors);
    visit("detectTickets",                     record.detectTickets);
    visit("redactPII",                         record.redactPII);
    visit("aiClassificationEnabled",           record.aiClassificationEnabled);
    visit("autoCategorize",                    record.autoCategorize);
    visit("extractEntities",                   record.extractEntities);
    visit("classificationThreshold",           record.classificationThreshold);
    visit("generateEmbeddings",                record.generateEmbeddings);
    visit("visualSearchEnabled",               record.visualSearchEnabled);
    visit("clipModel",                         record.clipModel);
    visit("embeddingDimension",                record.embeddingDimension);
    visit("enableVisualSearch",                record.enableVisualSearch);
    visit("searchResultsLimit",                record.searchResultsLimit);
    visit("enableSemanticSearch",              record.enableSemanticSearch);
    visit("enabledCollections",                record.enabledCollections);
    visit("customCollections",                 record.customCollections);
    visit("notionIntegration",                 record.notionIntegration);
    visit("linearIntegration",                 record.linearIntegration);
    visit("githubIntegration",                 record.githubIntegration);
    visit("obsidianIntegration",               record.obsidianIntegration);
    visit("notionEnabled",                     record.notionEnabled);
    visit("notionToken",                       record.notionToken);
    visit("notionDatabaseID",                  record.notionDatabaseID);
    visit("linearEnabled",                     record.linearEnabled);
    visit("linearAPIKey",                      record.linearAPIKey);
    visit("linearTeamID",                      record.linearTeamID);
    visit("githubEnabled",                     record.githubEnabled);
    visit("githubToken",                       record.githubToken);
    visit("githubRepo",                        record.githubRepo);
    visit("obsidianEnabled",                   record.obsidianEnabled);
    visit("obsidianVaultPath",                 record.obsidianVaultPath);
    visit("obsidianFolder",                    record.obsidianFolder);
    visit("analyticsEnabled",                  record.analyticsEnabled);
    visit("crashReportingEnabled",             record.crashReportingEnabled);
    visit("localOnlyMode",                     record.localOnlyMode);
    visit("logLevel",                          record.logLevel);
    visit("maxDatabaseSizeMB",                 record.maxDatabaseSizeMB);
    visit("embeddingBatchSize",                record.embeddingBatchSize);
    visit("backgroundProcessing",              record.backgroundProcessing);
    visit("maxConcurrentJobs",                 record.maxConcurrentJobs);
    visit("thumbnailCacheSize",                record.thumbnailCacheSize);
    visit("debugLogging",                      record.debugLogging);
    visit("showDebugMenu",                     record.showDebugMenu);
    visit("documentsEnabled",                  record.documentsEnabled);
    visit("documentFolders",                   record.documentFolders);
    visit("syncedFolders",                     record.syncedFolders);
    visit("documentsRootPath",                 record.documentsRootPath);
    visit("autoFileNewDocuments",              record.autoFileNewDocuments);
    visit("dateInName",                        record.dateInName);
    visit("namePattern",                       record.namePattern);
    visit("learnFromMyFolders",                record.learnFromMyFolders);
    visit("learnFromFolders",                  record.learnFromFolders);
    visit("useLearnedNameStyle",               record.useLearnedNameStyle);
    visit("remindForBills",                    record.remindForBills);
    visit("remindBeforeExpiryDays",            record.remindBeforeExpiryDays);
}

// The item names are the keychain's; they never change.
template <typename Record, typename Visitor>
void AppSettings::visitCredentials(Record &record, Visitor &&visit)
{
    visit("notionIntegration.apiToken", record.notionIntegration.apiToken);
    visit("linearIntegration.apiKey",   record.linearIntegration.apiKey);
    visit("githubIntegration.token",    record.githubIntegration.token);
    visit("notionToken",                record.notionToken);
    visit("linearAPIKey",               record.linearAPIKey);
    visit("githubToken",                record.githubToken);
}
// clang-format on
