// A library damaged deep inside, where its header and schema still read: it opens, and the
// first access that SQLite finds damaged is told, once.

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Services/Documents/DocumentPipeline.h"
#include "LibraryTestSupport.h"
#include "QtPrinters.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace LibraryTestSupport;

namespace {

// A library of records whose index of content hashes has 400 bytes overwritten at the start
// of its page; the path of its file. kept is one of its records.
QString libraryWithADamagedIndex(const TestFolder &folder, QUuid &kept)
{
    QString path;
    {
        // The inner block closes the library before its file is read and overwritten from outside.
        HalvernDatabase library(folder.path());
        for (int index = 0; index < 20; ++index) {
            Screenshot record = makeDocument(folder.filePath(QStringLiteral("invoice-%1.pdf").arg(index)));
            library.insert(record);
            kept = record.uuid;
        }
        path = library.path();
    }
    sqlite3 *connection = nullptr;
    // A plain read-only connection finds the page where the index begins, without going through
    // the library.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(connection,
        "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
        "WHERE name = 'idx_screenshots_contentHashUuid'",
        -1, &statement, nullptr);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    const qint64 page = found ? sqlite3_column_int64(statement, 0) : 0;
    const qint64 pageSize = found ? sqlite3_column_int64(statement, 1) : 0;
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    EXPECT_TRUE(found);

    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    // SQLite numbers pages from 1, so with pages of 4096 bytes page 3 starts at byte 8192.
    // Overwriting the start of the page spoils its header.
    file.seek((page - 1) * pageSize);
    file.write(QByteArray(400, char(0xA5)));
    return path;
}

} // namespace

// Reads a record that does not need the index, then inserts three that do. The error must come out
// of each insert, while the notice is posted for the first alone.
TEST(HalvernDatabaseDamage, theFirstAccessThatFindsTheLibraryDamagedIsToldOnceAndTheErrorReachesTheCaller)
{
    const TestFolder folder;
    QUuid kept;
    const QString path = libraryWithADamagedIndex(folder, kept);
    NotificationCenter center;
    // Listening starts before the library opens, so a notice posted during opening would be
    // counted too.
    QSignalSpy posted(&center, &NotificationCenter::posted);
    HalvernDatabase library(folder.path(), &center);
    EXPECT_TRUE(library.screenshot(kept)) << "what does not need the damaged page still reads";

    std::vector<int> codes;
    // One attempt would not show that the notice is not repeated, so the insert is tried three
    // times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Screenshot record = makeDocument(folder.filePath(QStringLiteral("later-%1.pdf").arg(attempt)));
        try {
            library.insert(record);
        } catch (const DatabaseError &error) {
            // An insert has to add an entry to the damaged index, which is where SQLite reports
            // the corruption.
            codes.push_back(error.resultCode());
            EXPECT_TRUE(DocumentPipeline::isDiskFailure(std::current_exception()))
                << "an arrival that cannot be recorded waits to be tried again";
        }
    }

    // Three equal codes mean that all three inserts threw; one that succeeded would leave the list
    // shorter.
    EXPECT_EQ(codes, std::vector<int>(3, SQLITE_CORRUPT));
    QStringList notices;
    for (const QList<QVariant> &post : posted) {
        // The first argument of the signal is the notice's name and the second its text; notices
        // of other names are passed over.
        if (post.at(0).toString() == Notifications::libraryDamaged)
            notices << post.at(1).toString();
    }
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices.first().contains(path)) << notices.first().toStdString();
    EXPECT_TRUE(notices.first().contains("is damaged")) << notices.first().toStdString();
}
