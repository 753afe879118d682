#pragma once

// Shared by the library database tests: records that look like the app's, a library in a
// folder of the test's own, and a second connection to look at the file from outside.

#include "HalvernCore/Database/DatabaseQueue.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Models/Screenshot.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace LibraryTestSupport {

inline QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

// A screenshot record whose file is below folder (not created).
inline Screenshot makeRecord(const QString &filePath, const QDateTime &createdAt = at(2025, 3, 1))
{
    Screenshot record;
    record.filePath = filePath;
    record.fileName = QFileInfo(filePath).fileName();
    record.fileSize = 1024;
    record.createdAt = createdAt;
    record.modifiedAt = createdAt;
    record.mimeType = QStringLiteral("image/png");
    record.width = 1440;
    record.height = 900;
    record.cryptographicHash = QString(64, QLatin1Char('0'));
    return record;
}

// A document record: it carries a document kind in subcategory.
inline Screenshot makeDocument(const QString &filePath, const QDateTime &createdAt = at(2025, 3, 1))
{
    Screenshot record = makeRecord(filePath, createdAt);
    record.mimeType = QStringLiteral("application/pdf");
    record.category = Screenshot::Category::finance;
    record.subcategory = QStringLiteral("invoice");
    return record;
}

// A library in a temporary data folder of its own.
struct TestLibrary
{
    TestFolder folder;
    std::unique_ptr<HalvernDatabase> database = std::make_unique<HalvernDatabase>(folder.path());

    HalvernDatabase &operator*() { return *database; }
    HalvernDatabase *operator->() { return database.get(); }
    QString path() const { return database->path(); }
    // Writes a file below the test folder and returns its path.
    QString existingFile(const QString &name) const
    {
        return folder.write(QStringLiteral("files/") + name, "x");
    }
    QString missingFile(const QString &name) const { return folder.filePath(QStringLiteral("gone/") + name); }
    // Closes and opens the library again, as a new launch would.
    void reopen()
    {
        database.reset();
        database = std::make_unique<HalvernDatabase>(folder.path());
    }
};

// A plain connection to the file, for looking at it or changing it behind the library's back.
inline std::unique_ptr<DatabaseQueue> outsideConnection(const QString &path)
{
    return std::make_unique<DatabaseQueue>(path);
}

} // namespace LibraryTestSupport
