#pragma once

// Library records: the value every part of the app holds for a file it has read, a
// screenshot or a document alike (the name is historical), with its label and nested
// values. Records are plain values, copied where they are passed; any thread may build
// and change its own copy.

#include "HalvernCore/Support/StoredEnum.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct Screenshot
{
    // The label of a record. Cases 0 to 12 label screenshots, 13 to 21 documents.
    enum class Category {
        unknown, // a screenshot without a label, or a document whose kind is not sure
        code,
        ui,
        bug,
        design,
        documentation,
        data,
        terminal,
        browser,
        meeting,
        reference,
        personal,
        other,
        finance,
        travel,
        identity,
        health,
        work,
        home,
        installer,
        archive,
        media,
    };

    // What a screenshot seems to be for; documents stay unknown.
    enum class Intent { unknown, reference, action, share, document, report, learn, archive, debug };

    // Export state; every record is built pending and nothing changes it yet.
    enum class SyncStatus { pending, synced, failed, conflict, ignored };

    struct CodeBlock
    {
        QString language;
        QString code;
        std::optional<qint64> lineStart;
        std::optional<qint64> lineEnd;
        double confidence = 0;

        template <typename Record, typename Visitor>
        static void visitFields(Record &block, Visitor &&visit)
        {
            visit("language", block.language);
            visit("code", block.code);
            visit("lineStart", block.lineStart);
            visit("lineEnd", block.lineEnd);
            visit("confidence", block.confidence);
        }

        bool operator==(const CodeBlock &) const = default;
        QJsonObject toJson() const;
        static CodeBlock fromJson(const QJsonObject &object); // throws DecodingError
    };

    struct PIIEntity
    {
        enum class PIIType { email, phone, ssn, creditCard, apiKey, token, password, address, name, ipAddress };

        // A span of the recognised text, counted in UTF-16 code units; in JSON the list of
        // its start and its length.
        struct Range
        {
            qint64 location = 0;
            qint64 length = 0;
            bool operator==(const Range &) const = default;
        };

        PIIType type = PIIType::email;
        QString value;
        Range range;
        double confidence = 0;
        bool isRedacted = false;

        template <typename Record, typename Visitor>
        static void visitFields(Record &entity, Visitor &&visit)
        {
            visit("type", entity.type);
            visit("value", entity.value);
            visit("range", entity.range);
            visit("confidence", entity.confidence);
            visit("isRedacted", entity.isRedacted);
        }

        bool operator==(const PIIEntity &) const = default;
        QJsonObject toJson() const;
        static PIIEntity fromJson(const QJsonObject &object); // throws DecodingError
    };

    struct RedactionRegion
    {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        QString reason;
        std::optional<PIIEntity::PIIType> piiType;

        template <typename Record, typename Visitor>
        static void visitFields(Record &region, Visitor &&visit)
        {
            visit("x", region.x);
            visit("y", region.y);
            visit("width", region.width);
            visit("height", region.height);
            visit("reason", region.reason);
            visit("piiType", region.piiType);
        }

        bool operator==(const RedactionRegion &) const = default;
        QJsonObject toJson() const;
        static RedactionRegion fromJson(const QJsonObject &object); // throws DecodingError
    };

    static inline const QString databaseTableName = QStringLiteral("screenshots");
    // Stands for the records labelled unknown; no record carries it in its collections.
    static inline const QString needsReviewCollection = QStringLiteral("needs-review");
    // A person decided this record's label, kind or name; automatic passes leave it alone.
    static inline const QString userCorrectedTag = QStringLiteral("user-corrected");
    // A document that arrived holding what the library already held at another path.
    static inline const QString duplicateTag = QStringLiteral("duplicate");
    // A document to be filed as it arrived whose filing a full or read-only disk held up: it
    // is filed once the disk has room, after a restart too.
    static inline const QString waitsForDiskTag = QStringLiteral("waits-for-disk");

    // Identity
    std::optional<qint64> id; // the row id, absent until the first insert
    QUuid uuid = QUuid::createUuid();

    // The file
    QString filePath;
    QString fileName;
    qint64 fileSize = 0;
    QDateTime createdAt;
    QDateTime modifiedAt;
    QString mimeType;
    qint64 width = 0;
    qint64 height = 0;

    // Hashes
    std::optional<QString> perceptualHash;
    QString cryptographicHash; // SHA-256, 64 lower-case hex digits

    // Where it came from
    std::optional<QString> sourceApp;
    std::optional<QString> sourceAppName;
    std::optional<QString> sourceWindowTitle;
    std::optional<QString> sourceURL;
    std::optional<QString> sourceBundleID;
    std::optional<qint32> sourcePID;
    std::optional<quint32> displayID;
    std::optional<qint64> spaceID;

    // Developer context
    std::optional<QString> codeFilePath;
    std::optional<QString> codeLineRange;
    std::optional<QString> codeLanguage;
    std::optional<QString> gitRepo;
    std::optional<QString> gitBranch;
    std::optional<QString> gitCommit;
    std::optional<QString> terminalCommand;
    std::optional<QString> terminalOutput;

    // Text and feature print
    std::optional<QString> ocrText;
    std::optional<QString> ocrLanguage;
    std::optional<QByteArray> embedding; // 32-bit floats one after another
    std::optional<QString> embeddingModel;

    // Label
    Category category = Category::unknown;
    std::optional<QString> subcategory; // a document kind's name; present only on documents
    double confidence = 0;
    Intent intent = Intent::unknown;

    // Found in the text
    QStringList detectedURLs;
    QStringList detectedErrors;
    QList<CodeBlock> detectedCodeBlocks;
    QList<PIIEntity> detectedPII;
    QStringList detectedTickets;

    // Grouping
    std::optional<QString> project;
    QStringList tags;
    QStringList collections;

    // Names and organisation
    std::optional<QString> customName;
    std::optional<QString> suggestedName;
    std::optional<QString> organizedPath;
    bool isOrganized = false;
    std::optional<QDateTime> organizedAt;

    // Redaction
    bool hasRedactions = false;
    QList<RedactionRegion> redactionRegions;
    std::optional<QString> redactedPath;

    // Export
    SyncStatus syncStatus = SyncStatus::pending;
    std::optional<QDateTime> lastSyncedAt;
    std::optional<QString> notionPageID;
    std::optional<QString> linearIssueID;
    std::optional<QString> githubIssueID;
    std::optional<QString> obsidianPath;

    // Use
    qint64 viewCount = 0;
    std::optional<QDateTime> lastViewedAt;
    bool isFavorite = false;
    bool isArchived = false;
    bool isDeleted = false; // withdrawn from the library; listings and counts skip it
    std::optional<QDateTime> deletedAt;
    std::optional<Category> suggestedCategory;

    // The one list of the 65 stored fields in declaration order, with their stored names.
    // Equality, hashing, JSON and the database row all go through it.
    template <typename Record, typename Visitor>
    static void visitFields(Record &record, Visitor &&visit);

    // customName when present (even empty), else suggestedName when present, else fileName.
    QString displayName() const;
    // width / height; 1.0 when height is 0 or less.
    double aspectRatio() const;
    bool isUserCorrected() const { return tags.contains(userCorrectedTag); }

    bool operator==(const Screenshot &) const = default;

    // Keyed form under the field names; an absent optional field is left out.
    QJsonObject toJson() const;
    // Every required field must be present; throws DecodingError otherwise.
    static Screenshot fromJson(const QJsonObject &object);
};

Q_DECLARE_METATYPE(Screenshot)

// The label's tag word on filed files: "Tallowin: " and the word of the label.
QString finderTag(Screenshot::Category category);
// The label's folder below a filing root: "IDs", "Installers", else the case name with a
// capital first letter ("Finance").
QString folderTitle(Screenshot::Category category);
// True for the thirteen screenshot labels, unknown and other included.
bool isScreenshotLabel(Screenshot::Category category);
// A system symbol name and a "#RRGGBB" colour; the interface draws labels its own way.
QString icon(Screenshot::Category category);
QString color(Screenshot::Category category);

size_t qHash(const Screenshot &record, size_t seed = 0) noexcept;
size_t qHash(const Screenshot::CodeBlock &block, size_t seed = 0) noexcept;
size_t qHash(const Screenshot::PIIEntity &entity, size_t seed = 0) noexcept;
size_t qHash(const Screenshot::PIIEntity::Range &range, size_t seed = 0) noexcept;
size_t qHash(const Screenshot::RedactionRegion &region, size_t seed = 0) noexcept;

template <>
struct StoredEnumNames<Screenshot::Category>
{
    static constexpr std::array names{"unknown", "code",     "ui",      "bug",      "design",   "documentation",
                                      "data",    "terminal", "browser", "meeting",  "reference", "personal",
                                      "other",   "finance",  "travel",  "identity", "health",   "work",
                                      "home",    "installer", "archive", "media"};
};

template <>
struct StoredEnumNames<Screenshot::Intent>
{
    static constexpr std::array names{"unknown", "reference", "action", "share", "document",
                                      "report",  "learn",     "archive", "debug"};
};

template <>
struct StoredEnumNames<Screenshot::SyncStatus>
{
    static constexpr std::array names{"pending", "synced", "failed", "conflict", "ignored"};
};

template <>
struct StoredEnumNames<Screenshot::PIIEntity::PIIType>
{
    static constexpr std::array names{"email",    "phone", "ssn",     "creditCard", "apiKey",
                                      "token",    "password", "address", "name",     "ipAddress"};
};

// clang-format off
template <typename Record, typename Visitor>
void Screenshot::visitFields(Record &record, Visitor &&visit)
{
    visit("id",                 record.id);
    visit("uuid",               record.uuid);
    visit("filePath",           record.filePath);
    visit("fileName",           record.fileName);
    visit("fileSize",           record.fileSize);
    visit("createdAt",          record.createdAt);
    visit("modifiedAt",         record.modifiedAt);
    visit("mimeType",           record.mimeType);
    visit("width",              record.width);
    visit("height",             record.height);
    visit("perceptualHash",     record.perceptualHash);
    visit("cryptographicHash",  record.cryptographicHash);
    visit("sourceApp",          record.sourceApp);
    visit("sourceAppName",      record.sourceAppName);
    visit("sourceWindowTitle",  record.sourceWindowTitle);
    visit("sourceURL",          record.sourceURL);
    visit("sourceBundleID",     record.sourceBundleID);
    visit("sourcePID",          record.sourcePID);
    visit("displayID",          record.displayID);
    visit("spaceID",            record.spaceID);
    visit("codeFilePath",       record.codeFilePath);
    visit("codeLineRange",      record.codeLineRange);
    visit("codeLanguage",       record.codeLanguage);
    visit("gitRepo",            record.gitRepo);
    visit("gitBranch",          record.gitBranch);
    visit("gitCommit",          record.gitCommit);
    visit("terminalCommand",    record.terminalCommand);
    visit("terminalOutput",     record.terminalOutput);
    visit("ocrText",            record.ocrText);
    visit("ocrLanguage",        record.ocrLanguage);
    visit("embedding",          record.embedding);
    visit("embeddingModel",     record.embeddingModel);
    visit("category",           record.category);
    visit("subcategory",        record.subcategory);
    visit("confidence",         record.confidence);
    visit("intent",             record.intent);
    visit("detectedURLs",       record.detectedURLs);
    visit("detectedErrors",     record.detectedErrors);
    visit("detectedCodeBlocks", record.detectedCodeBlocks);
    visit("detectedPII",        record.detectedPII);
    visit("detectedTickets",    record.detectedTickets);
    visit("project",            record.project);
    visit("tags",               record.tags);
    visit("collections",        record.collections);
    visit("customName",         record.customName);
    visit("suggestedName",      record.suggestedName);
    visit("organizedPath",      record.organizedPath);
    visit("isOrganized",        record.isOrganized);
    visit("organizedAt",        record.organizedAt);
    visit("hasRedactions",      record.hasRedactions);
    visit("redactionRegions",   record.redactionRegions);
    visit("redactedPath",       record.redactedPath);
    visit("syncStatus",         record.syncStatus);
    visit("lastSyncedAt",       record.lastSyncedAt);
    visit("notionPageID",       record.notionPageID);
    visit("linearIssueID",      record.linearIssueID);
    visit("githubIssueID",      record.githubIssueID);
    visit("obsidianPath",       record.obsidianPath);
    visit("viewCount",          record.viewCount);
    visit("lastViewedAt",       record.lastViewedAt);
    visit("isFavorite",         record.isFavorite);
    visit("isArchived",         record.isArchived);
    visit("isDeleted",          record.isDeleted);
    visit("deletedAt",          record.deletedAt);
    visit("suggestedCategory",  record.suggestedCategory);
}
// clang-format on
