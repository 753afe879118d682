/*
 * Pins the stored JSON form of AppSettings, its defaults and the folder lists derived from it.
 * AppSettings::visitFields drives much of this: it hands over each field with its name, which is
 * also its JSON key, so the tests can list keys, change values and remove entries without naming
 * fields one by one. Reading is strict, since a missing key or a value of the wrong kind throws
 * DecodingError, while unknown keys are skipped. The default watched folders depend on the
 * desktop's configuration, so the last test, which writes such a configuration, removes it again
 * before it ends.
 */
#include "HalvernCore/Models/AppSettings.h"

#include "HalvernCore/Support/JsonCodec.h"
#include "HalvernCore/Support/Errors.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Collects the names in visiting order. The visitor's second parameter is generic because the
// fields have many different types, and its value is ignored.
QStringList fieldNames()
{
    QStringList names;
    AppSettings settings;
    AppSettings::visitFields(
        settings, [&](const char *name, const auto &) { names.append(QString::fromLatin1(name)); });
    return names;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so fit
// only void functions. After a syntax error the document is null and an empty object comes back,
// so the caller's comparison fails too.
QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// The defaults in their stored form, field by field.
constexpr const char *defaultsJson = R"({
    "launchAtLogin": true, "showInMenuBar": true, "showDockIcon": false, "checkForUpdates": true,
    "startMinimized": true, "animateTransitions": true, "defaultWindow": "main", "theme": "system",
    "accentColor": "blue",
    "watchedFolders": ["~/Desktop", "~/Pictures/Screenshots", "~/Documents/Screenshots", "~/Pictures/Tallowin/Inbox"],
    "screenshotLocation": "~/Pictures/Tallowin/Inbox",
    "ignorePatterns": ["*.tmp", "*.partial", ".*", "Screen Recording*"],
    "processExistingScreenshots": true, "maxConcurrentProcessing": 3, "captureRichContext": true,
    "includeCursor": false, "playCaptureSound": true, "defaultCaptureMode": "selection",
    "organizeEnabled": true, "organizedRootPath": "~/Pictures/Tallowin", "folderStructure": "category/date",
    "namingPattern": "smart", "customNamingTemplate": "{category}-{project}-{description}-{date}",
    "createRedactedCopies": true, "keepOriginals": true, "originalsRetentionDays": 30, "detectDuplicates": true,
    "duplicateAction": "rename", "enableOCR": true, "enableClassification": true, "enableEmbeddings": true,
    "enablePIIRedaction": true, "enableDuplicateDetection": true, "similarityThreshold": 0.92,
    "classificationConfidenceThreshold": 0.65, "labelRules": [], "writeFinderTags": true,
    "suggestWithAppleIntelligence": true, "showCapturePreview": true, "preferredOCRLanguage": "en",
    "useMLXAcceleration": true, "ocrEnabled": true, "ocrLanguage": "auto", "ocrAccuracy": "balanced",
    "detectCodeBlocks": true, "detectURLs": true, "detectErrors": true, "detectTickets": true, "redactPII": true,
    "aiClassificationEnabled": true, "autoCategorize": true, "extractEntities": true,
    "classificationThreshold": 0.7, "generateEmbeddings": true, "visualSearchEnabled": true,
    "clipModel": "vit-b32", "embeddingDimension": 512, "enableVisualSearch": true, "searchResultsLimit": 50,
    "enableSemanticSearch": true,
    "enabledCollections": ["bugs", "design-inspiration", "documentation", "code-snippets", "data-viz",
                           "meetings", "references", "pii-detected", "duplicates", "favorites", "recent"],
    "customCollections": [],
    "notionIntegration": {"enabled": false, "apiToken": "", "databaseID": "", "defaultPageID": "",
                          "syncCollections": []},
    "linearIntegration": {"enabled": false, "apiKey": "", "teamID": "", "defaultProjectID": "",
                          "syncCollections": []},
    "githubIntegration": {"enabled": false, "token": "", "owner": "", "repo": "",
                          "defaultLabels": ["screenshot"], "syncCollections": []},
    "obsidianIntegration": {"enabled": false, "vaultPath": "", "screenshotsFolder": "Attachments/Tallowin",
                            "dailyNoteFolder": "Daily Notes", "templatePath": "", "syncCollections": []},
    "notionEnabled": false, "notionToken": "", "notionDatabaseID": "", "linearEnabled": false,
    "linearAPIKey": "", "linearTeamID": "", "githubEnabled": false, "githubToken": "", "githubRepo": "",
    "obsidianEnabled": false, "obsidianVaultPath": "", "obsidianFolder": "Tallowin",
    "analyticsEnabled": false, "crashReportingEnabled": true, "localOnlyMode": true, "logLevel": "info",
    "maxDatabaseSizeMB": 500, "embeddingBatchSize": 16, "backgroundProcessing": true, "maxConcurrentJobs": 3,
    "thumbnailCacheSize": 200, "debugLogging": false, "showDebugMenu": false,
    "documentsEnabled": true, "documentFolders": ["~/Downloads", "~/Desktop"], "syncedFolders": [],
    "documentsRootPath": "~/Documents/Filed", "autoFileNewDocuments": true, "dateInName": false,
    "namePattern": "", "learnFromMyFolders": true, "learnFromFolders": ["~/Documents", "~/Desktop"],
    "useLearnedNameStyle": false, "remindForBills": true, "remindBeforeExpiryDays": 30
})";

// Gives each stored type a value different from its default.
struct Changer
{
    // These overloads take non-const references, which allow no conversion: an int field would
    // bind neither to bool nor to qint64. A field type that has no overload here and no
    // visitFields of its own therefore stops the build instead of passing through unchanged.
    static void change(QString &text) { text += "-changed"; }
    static void change(bool &flag) { flag = !flag; }
    static void change(double &number) { number += 0.125; }
    // No whole number maps to itself here, as n = 3n + 7 would need n = -3.5. Zero becomes 7 and a
    // default of 30 becomes 97.
    static void change(qint64 &number) { number = number * 3 + 7; }
    // Prepending makes an empty default such as syncedFolders differ as well, and keeps the old
    // entries behind the new one, so that a lost or reordered entry shows.
    static void change(QStringList &list) { list = QStringList{ "~/Elsewhere" } + list; }
    static void change(AppSettings::FolderStructure &value)
    {
        // Must stay different from the default, category/date. The same holds for the naming
        // pattern and log level below, whose defaults are smart and info; if a default moves to
        // one of these values, the round-trip test fails on that key.
        value = AppSettings::FolderStructure::dateCategory;
    }
    static void change(AppSettings::NamingPattern &value) { value = AppSettings::NamingPattern::descriptive; }
    static void change(AppSettings::LogLevel &value) { value = AppSettings::LogLevel::error; }
    static void change(QSet<CollectionType> &set) { set = { CollectionType::favorites }; }
    static void change(QList<LabelRule> &rules)
    {
        // The id is new in each run, so results can be compared with the changed object but not
        // with a fixed text.
        rules.append(LabelRule{
            QUuid::createUuid(), LabelRule::Field::app, "Xcode", Screenshot::Category::code, true });
    }
    static void change(QList<CustomCollection> &collections)
    {
        CustomCollection collection;
        collection.name = "Receipts";
        // A fixed UTC time, 07:08:09.010, with no part left at zero, so the stored text does not
        // depend on the machine's time zone.
        collection.createdAt = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::UTC);
        collections.append(collection);
    }
    // Accepts just those types that offer a static visitFields, such as the nested integration
    // settings. Their fields go back through the same overload set, so a nested object has its
    // inner values changed rather than being replaced.
    template <typename Config>
    requires requires(Config &config)
    {
        Config::visitFields(config, [](const char *, auto &) {});
    }
    static void change(Config &config)
    {
        Config::visitFields(config, [](const char *, auto &field) { change(field); });
    }

    // The entry point visitFields calls for each field. It drops the name and lets the field's
    // type choose the overload.
    template <typename T> void operator()(const char *, T &field) const { change(field); }
};

} // namespace

// The list and the set built from it both have 101 entries, which rules out a name used twice. A
// new setting needs the count raised here and an entry in defaultsJson; one added at either end
// also changes the first or last name.
TEST(AppSettings, fieldListHoldsTheHundredAndOneFieldsOnce)
{
    const QStringList names = fieldNames();
    EXPECT_EQ(names.size(), 101);
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()).size(), 101);
    EXPECT_EQ(names.first(), "launchAtLogin");
    EXPECT_EQ(names.last(), "remindBeforeExpiryDays");
}

TEST(AppSettings, defaultsAreExact)
{
    const AppSettings settings;

    // QJsonObject compares by key, so the order of keys in defaultsJson is free, but arrays
    // compare by position. The enabled collections are held as a set, so toJson has to write them
    // in a fixed order for this to match.
    EXPECT_EQ(settings.toJson(), parse(defaultsJson));
    EXPECT_EQ(settings.watchedFolders.size(), 4);
    // The folder new screenshots are saved to is itself watched, so the two defaults have to
    // change together.
    EXPECT_EQ(settings.watchedFolders.last(), settings.screenshotLocation);
    EXPECT_EQ(settings.enabledCollections.size(), 11);
}

TEST(AppSettings, jsonRoundTripKeepsEveryFieldTheUnreadOnesIncluded)
{
    AppSettings changed;
    // Changes all fields through the same visitor the names come from, so a newly listed field
    // joins this test without further code.
    AppSettings::visitFields(changed, Changer{});
    const QJsonObject changedJson = changed.toJson();

    // Through bytes, as the storage does.
    const QByteArray bytes = QJsonDocument(changedJson).toJson(QJsonDocument::Compact);
    const AppSettings read = AppSettings::fromJson(QJsonDocument::fromJson(bytes).object());

    const QJsonObject defaults = AppSettings{}.toJson();
    for (const QString &key : fieldNames()) {
        SCOPED_TRACE(key.toStdString());
        // Guards the test itself: a field still at its default would survive the round trip even
        // if fromJson never read it.
        EXPECT_NE(changedJson[key], defaults[key]);
    }
    // Comparing JSON covers all fields at once. The two lists of structures are then compared as
    // objects too, which does not rely on toJson showing a difference.
    EXPECT_EQ(read.toJson(), changedJson);
    EXPECT_EQ(read.labelRules, changed.labelRules);
    EXPECT_EQ(read.customCollections, changed.customCollections);
}

// Removes one key at a time from an otherwise complete object. A missing key is not filled with
// its default, so a setting added to the field list makes objects stored without it unreadable.
TEST(AppSettings, readingNeedsEveryKey)
{
    const QJsonObject complete = AppSettings{}.toJson();
    for (const QString &key : fieldNames()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject object = complete;
        object.remove(key);
        EXPECT_THROW(AppSettings::fromJson(object), DecodingError);
    }
}

TEST(AppSettings, readingIgnoresKeysThatAreNoField)
{
    QJsonObject object = AppSettings{}.toJson();
    // The value is an array, a kind that many fields would reject, and still does no harm because
    // its key is never looked up. The known key changed beside it must take effect.
    object["someFutureSetting"] = QJsonArray{ 1, 2 };
    object["theme"] = "dark";

    EXPECT_EQ(AppSettings::fromJson(object).theme, "dark");
}

TEST(AppSettings, readingIsStrictAboutEachValue)
{
    const QJsonObject complete = AppSettings{}.toJson();
    // A copy of the nested object with one key missing, to show that the rule of complete keys
    // also holds one level down.
    QJsonObject githubWithoutOwner = complete["githubIntegration"].toObject();
    githubWithoutOwner.remove("owner");

    const struct
    {
        const char *name;
        const char *key;
        // Held as a QJsonValue so that each row can bring its own JSON type. Numbers are judged by
        // value, so 4.0 reads as an integer and 1 as a double, but 3.5 does not fit an integer and
        // 1e19 lies above the 64-bit limit of about 9.22e18. Kinds are not converted: the text "3"
        // is no number and 1 is no flag.
        QJsonValue value;
        bool reads;
    } cases[] = {
        { "the stored folder structure", "folderStructure", "category/project/date", true },
        { "a case name is not a stored value", "folderStructure", "categoryDate", false },
        { "a known log level", "logLevel", "warning", true },
        { "log levels are case-sensitive", "logLevel", "Warning", false },
        { "an unknown log level", "logLevel", "verbose", false },
        { "a whole number written with a point", "maxConcurrentProcessing", 4.0, true },
        { "a fraction in an integer field", "maxConcurrentProcessing", 3.5, false },
        { "a text in an integer field", "maxConcurrentProcessing", "3", false },
        { "a number beyond 64 bits", "maxDatabaseSizeMB", 1e19, false },
        { "a number for a flag", "launchAtLogin", 1, false },
        { "a text for a flag", "launchAtLogin", "true", false },
        { "null for a flag", "launchAtLogin", QJsonValue::Null, false },
        { "null for a text", "theme", QJsonValue::Null, false },
        { "a whole number for a double", "similarityThreshold", 1, true },
        { "a text for a double", "similarityThreshold", "0.9", false },
        { "a text for a list", "watchedFolders", "~/Desktop", false },
        { "a number inside a list of texts", "watchedFolders", QJsonArray{ "~/Desktop", 3 }, false },
        { "an unknown collection", "enabledCollections", QJsonArray{ "bugs", "inbox" }, false },
        { "a nested object without a key", "githubIntegration", githubWithoutOwner, false },
        { "an array for a nested object", "githubIntegration", QJsonArray{}, false },
        { "a label rule without a key", "labelRules", QJsonArray{ QJsonObject{ { "id", "X" } } }, false },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QJsonObject object = complete;
        // Replaces one value in a fresh copy of the complete object, so a failure can come from
        // this value alone and rows do not affect each other.
        object[testCase.key] = testCase.value;
        if (testCase.reads)
            EXPECT_NO_THROW(AppSettings::fromJson(object));
        else
            EXPECT_THROW(AppSettings::fromJson(object), DecodingError);
    }
}

TEST(AppSettings, storedValuesReadIntoTheirCases)
{
    QJsonObject object = AppSettings{}.toJson();
    object["folderStructure"] = "category/date";
    object["namingPattern"] = "timestamp";
    object["logLevel"] = "debug";
    // This is 2^53 + 1, the first whole number a double cannot hold. Read by way of a double it
    // would come back as 9007199254740992, so the check below proves that integers keep their full
    // 64 bits.
    object["maxConcurrentProcessing"] = 9007199254740993LL;

    const AppSettings settings = AppSettings::fromJson(object);

    EXPECT_EQ(settings.folderStructure, AppSettings::FolderStructure::categoryDate);
    EXPECT_EQ(settings.namingPattern, AppSettings::NamingPattern::timestamp);
    EXPECT_EQ(settings.logLevel, AppSettings::LogLevel::debug);
    EXPECT_EQ(settings.maxConcurrentProcessing, 9007199254740993LL);
}

// JSON has no notation for NaN or infinity. The failure is raised while writing, so no object with
// a substitute value is produced.
TEST(AppSettings, numbersJsonCannotHoldDoNotEncode)
{
    for (const double number :
        { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        AppSettings settings;
        settings.classificationConfidenceThreshold = number;
        EXPECT_THROW(settings.toJson(), EncodingError);
    }
}

// The raw texts are what saved settings contain, and reading rejects texts it does not know.
// Renaming one here would make existing settings unreadable, whereas a description is separate
// from the stored value.
TEST(AppSettings, enumerationsKeepTheirStoredValues)
{
    using FolderStructure = AppSettings::FolderStructure;
    using NamingPattern = AppSettings::NamingPattern;
    EXPECT_EQ(toRaw(FolderStructure::categoryProjectDate), "category/project/date");
    EXPECT_EQ(toRaw(FolderStructure::projectCategoryDate), "project/category/date");
    EXPECT_EQ(toRaw(FolderStructure::dateCategory), "date/category");
    EXPECT_EQ(fromRaw<FolderStructure>(QStringLiteral("flat")), FolderStructure::flat);
    EXPECT_EQ(description(FolderStructure::categoryDate), QString::fromUtf8("Category → Date"));
    EXPECT_EQ(allCases<NamingPattern>().size(), 5u);
    EXPECT_EQ(description(NamingPattern::timestamp), "ISO timestamp (2024-01-15T10-30-45.png)");
    // The lookup is case-sensitive and reports an unknown text as nullopt instead of falling back
    // to a default; "smart" would be found.
    EXPECT_EQ(fromRaw<NamingPattern>(QStringLiteral("Smart")), std::nullopt);
    EXPECT_EQ(allCases<AppSettings::LogLevel>().size(), 4u);
    EXPECT_EQ(toRaw(AppSettings::LogLevel::warning), "warning");
}

// The document folders come first, then the synced ones, and of equal paths the first stays.
// Equality is judged after expansion: "~/Desktop" and the full path to it become the same text and
// count once, while a trailing slash or another letter case keeps two entries apart.
TEST(AppSettings, allDocumentFoldersExpandsAndKeepsEachFolderOnce)
{
    const QString home = QDir::homePath();
    const struct
    {
        const char *name;
        // When false the result is empty, even if synced folders are set.
        bool documentsEnabled;
        QStringList documentFolders;
        QStringList syncedFolders;
        QStringList expected;
    } cases[] = {
        { "the defaults", true, { "~/Downloads", "~/Desktop" }, {},
            { home + "/Downloads", home + "/Desktop" } },
        { "documents off", false, { "~/Downloads" }, { "/mnt/cloud" }, {} },
        { "synced folders follow", true, { "~/Downloads" }, { "/mnt/cloud" },
            { home + "/Downloads", "/mnt/cloud" } },
        { "a tilde path and its full twin count once", true, { "~/Desktop", "/data/inbox" },
            { home + "/Desktop" }, { home + "/Desktop", "/data/inbox" } },
        { "the home folder itself", true, { "~" }, { home }, { home } },
        { "nothing else is unified", true, { "~/Desktop/", "~/desktop" }, {},
            { home + "/Desktop/", home + "/desktop" } },
        { "a tilde inside a path stays", true, { "/data/~/x", "~other/x" }, {}, { "/data/~/x", "~other/x" } },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AppSettings settings;
        settings.documentsEnabled = testCase.documentsEnabled;
        settings.documentFolders = testCase.documentFolders;
        settings.syncedFolders = testCase.syncedFolders;
        EXPECT_EQ(settings.allDocumentFolders(), testCase.expected);
    }
}

// The screenshot tools of GNOME and KDE save into Screenshots in the pictures folder the
// desktop names, a localised one too.
TEST(AppSettings, watchesTheDesktopsOwnScreenshotFolderByDefault)
{
    EXPECT_EQ(AppSettings().watchedFolders,
              (QStringList{"~/Desktop", "~/Pictures/Screenshots", "~/Documents/Screenshots", "~/Pictures/Tallowin/Inbox"}));

    // On Linux, Qt looks up the user's folders in user-dirs.dirs below this location. The folder
    // may not exist yet, so it is created before the file is opened.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    QFile userDirs(config + "/user-dirs.dirs");
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // Closing flushes the text to disk; without it the next call could read an empty file.
    userDirs.close();

    // The list was already asked for above, so this also shows that it is worked out anew on each
    // call. Only the desktop's screenshot folder follows the configured name, with the home part
    // written as a tilde; the inbox stays under Pictures.
    EXPECT_EQ(AppSettings::defaultWatchedFolders(),
              (QStringList{"~/Desktop", "~/Bilder/Screenshots", "~/Documents/Screenshots", "~/Pictures/Tallowin/Inbox"}));
    // Other tests, such as the one for exact defaults, expect the Pictures folder, so the file
    // must not outlive this test. The last check confirms that the second entry falls back once it
    // is gone.
    QFile::remove(config + "/user-dirs.dirs");
    EXPECT_EQ(AppSettings::defaultWatchedFolders().at(1), "~/Pictures/Screenshots");
}
