#include "HalvernCore/Database/KnownFiles.h"

#include "HalvernCore/Database/Database.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/IdChunks.h"
#include "HalvernCore/Database/Statement.h"
#include "HalvernCore/Database/StoredValues.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QSet>

namespace KnownFiles {

namespace {

// Past this many paths one pass over the whole table costs less than a pass per chunk.
constexpr qsizetype wholeTableAbove = IdChunks::chunkSize;

const QString selection
    = QStringLiteral("SELECT filePath, id, uuid, fileSize, modifiedAt, cryptographicHash FROM screenshots "
                     "WHERE isDeleted = 0 AND filePath IS NOT NULL");

// Rows oldest first, so the newest row of a path is the one kept.
void collect(Statement &statement, const QSet<QString> &wanted, QHash<QString, Content> &contents)
{
    while (statement.step()) {
        const QString path = statement.text(0);
        if (!wanted.contains(path))
            continue;
        Content content;
        content.id = statement.integer(1);
        StoredValues::read(statement, 2, content.uuid, "uuid");
        content.size = statement.integer(3);
        if (statement.columnType(4) == Statement::ColumnType::text)
            content.modifiedAt = StoredForms::dateFromText(statement.text(4)).value_or(QDateTime());
        content.hash = statement.text(5);
        contents.insert(path, content);
    }
}

} // namespace

QHash<QString, Content> liveContents(const HalvernDatabase &library, const QStringList &paths)
{
    QHash<QString, Content> contents;
    if (paths.isEmpty())
        return contents;
    const QSet<QString> wanted(paths.cbegin(), paths.cend());
    library.read([&](Database &database) {
        if (paths.size() > wholeTableAbove) {
            Statement statement = database.prepare(selection + QStringLiteral(" ORDER BY id"));
            collect(statement, wanted, contents);
            return;
        }
        Statement statement = database.prepare(selection
            + QStringLiteral(" AND filePath IN (%1) ORDER BY id").arg(IdChunks::placeholders(paths.size())));
        for (qsizetype index = 0; index < paths.size(); ++index)
            statement.bindText(int(index) + 1, paths[index]);
        collect(statement, wanted, contents);
    });
    return contents;
}

void forget(HalvernDatabase &library, const Content &record)
{
    Screenshot row;
    row.id = record.id;
    row.uuid = record.uuid;
    // One write: the record and its facts go together, and the panel's counts follow it.
    library.removeWithFacts(row);
}

} // namespace KnownFiles
