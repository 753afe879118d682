#pragma once

// One journalled move or rename of a document: a row of "file_moves". All moves of one
// action share a batch ("auto-", "batch-", "trash-" or "rename-v" and more); undo marks
// a batch's moves undone and never deletes them.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

struct FileMove
{
    static inline const QString databaseTableName = QStringLiteral("file_moves");

    std::optional<qint64> id; // the row id, absent until the move is stored
    QUuid uuid; // the document's library record
    QString fromPath;
    QString toPath; // for a move to the Trash, its place there (or fromPath)
    QString batch;
    QDateTime at;
    std::optional<QDateTime> undoneAt;

    template <typename Record, typename Visitor> static void visitFields(Record &record, Visitor &&visit);

    bool operator==(const FileMove &) const = default;
};

size_t qHash(const FileMove &move, size_t seed = 0) noexcept;

// clang-format off
template <typename Record, typename Visitor>
void FileMove::visitFields(Record &record, Visitor &&visit)
{
    visit("id",       record.id);
    visit("uuid",     record.uuid);
    visit("fromPath", record.fromPath);
    visit("toPath",   record.toPath);
    visit("batch",    record.batch);
    visit("at",       record.at);
    visit("undoneAt", record.undoneAt);
}
// clang-format on
