#include "Database/KnownFiles.h"

#include "Database/Database.h"
#include "Database/HalvernDatabase.h"
#include "Database/Statement.h"
#include "Database/StoredValues.h"
#include "Support/StoredForms.h"

namespace KnownFiles {

QHash<QString, Content> liveContents(const HalvernDatabase &library)
{
    return library.read([](Database &database) {
        // Oldest first, so the newest row of a path is the one kept.
        Statement statement = database.prepare(QStringLiteral(
            "SELECT filePath, id, uuid, fileSize, modifiedAt, cryptographicHash FROM screenshots "
            "WHERE isDeleted = 0 AND filePath IS NOT NULL ORDER BY id"));
        QHash<QString, Content> contents;
        while (statement.step()) {
            Content content;
            content.id = statement.integer(1);
            StoredValues::read(statement, 2, content.uuid, "uuid");
            content.size = statement.integer(3);
            if (statement.columnType(4) == Statement::ColumnType::text)
                content.modifiedAt = StoredForms::dateFromText(statement.text(4)).value_or(QDateTime());
            content.hash = statement.text(5);
            contents.insert(statement.text(0), content);
        }
        return contents;
    });
}

void forget(HalvernDatabase &library, const Content &record)
{
    Screenshot row;
    row.id = record.id;
    row.uuid = record.uuid;
    library.remove(row);
    library.write([&](Database &database) {
        Statement statement = database.prepare(QStringLiteral("DELETE FROM file_facts WHERE uuid = ?"));
        StoredValues::bind(statement, 1, record.uuid);
        statement.run();
    });
}

}
