#pragma once

// The stored facts and filing status of one document: one row of "file_facts", keyed by
// the uuid of the document's library record. The fields are the table's seventeen
// columns in their order; brenwick reads nine of them directly, so names and forms are fixed.

#include "HalvernCore/Documents/DocKind.h"
#include "HalvernCore/Documents/DocumentFacts.h"
#include "HalvernCore/Documents/FileKind.h"
#include "HalvernCore/Support/StoredEnum.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

struct FileFacts
{
    // How far filing has got.
    enum class Status {
        proposed, // a destination was found and the document waits to be filed
        filed, // moved to its destination
        review, // the kind was not recognised but the file has text
        left, // nothing to propose, or the person left it where it is
    };

    static inline const QString databaseTableName = QStringLiteral("file_facts");

    QUuid uuid;
    QString fileKind; // a FileKind's stored name
    QString docKind; // a DocKind's stored name; any other text reads as other
    double confidence = 0;
    std::optional<QString> sender;
    std::optional<double> amount; // the nearest double to the exact decimal amount
    std::optional<QString> currency;
    std::optional<QDateTime> docDate;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> subject;
    std::optional<QString> proposedPath;
    QString originalPath;
    Status status = Status::proposed;
    std::optional<QString> reminderID;
    QDateTime updatedAt;
    // Where the stored text came from, so that it is understood again as it was read: an
    // image's text is always recognised.
    DocumentUnderstanding::TextSource textSource = DocumentUnderstanding::TextSource::typed;

    FileFacts() = default;
    // The facts of a freshly read document: no reminder yet, updated now.
    FileFacts(const QUuid &uuid, FileKind fileKind, const DocumentFacts &facts,
        std::optional<QString> proposedPath, QString originalPath, Status status);

    // The kind named by docKind, or other for a text that names no kind.
    DocKind kind() const;
    // The uuid as upper-case text with dashes.
    QString id() const;

    template <typename Record, typename Visitor> static void visitFields(Record &record, Visitor &&visit);

    bool operator==(const FileFacts &) const = default;
};

template <> struct StoredEnumNames<FileFacts::Status>
{
    static constexpr std::array names{ "proposed", "filed", "review", "left" };
};

size_t qHash(const FileFacts &facts, size_t seed = 0) noexcept;

// clang-format off
template <typename Record, typename Visitor>
void FileFacts::visitFields(Record &record, Visitor &&visit)
{
    visit("uuid",         record.uuid);
    visit("fileKind",     record.fileKind);
    visit("docKind",      record.docKind);
    visit("confidence",   record.confidence);
    visit("sender",       record.sender);
    visit("amount",       record.amount);
    visit("currency",     record.currency);
    visit("docDate",      record.docDate);
    visit("dueDate",      record.dueDate);
    visit("expiresAt",    record.expiresAt);
    visit("subject",      record.subject);
    visit("proposedPath", record.proposedPath);
    visit("originalPath", record.originalPath);
    visit("status",       record.status);
    visit("reminderID",   record.reminderID);
    visit("updatedAt",    record.updatedAt);
    visit("textSource",   record.textSource);
}
// clang-format on
