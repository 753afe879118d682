// Pointing a record at the place its file was moved to by the person.

#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Database/StoredValues.h"

bool HalvernDatabase::relocateFile(const QUuid &uuid, const QString &filePath)
{
    return m_queue->write([&](Database &database) {
        Statement select = database.prepare(QStringLiteral("SELECT * FROM screenshots WHERE uuid = ?"));
        StoredValues::bind(select, 1, uuid);
        std::optional<Screenshot> record = RecordCoding::fetchOne<Screenshot>(select);
        // A record trashed since the caller read it stays as the person left it.
        if (!record || record->isDeleted)
            return false;
        record->filePath = filePath;
        record->fileName = filePath.sliced(filePath.lastIndexOf(u'/') + 1);
        updateRow(database, *record);
        return true;
    });
}
