// The library at the scale of a person's years of files: 100,000 records, screenshots and
// documents mixed, each with a few hundred words of recognised text. Prints the insert
// rate as the pipelines insert (one write per record), the decoding cost of a 20,000-row
// listing and the time of a one-word and a three-word search, each next to the bare
// SQLite figure for the same work from the same run.
//
// Usage: library_bench [record count]   (default 100000)

#include "Database/HalvernDatabase.h"
#include "Database/Statement.h"
#include "Support/StoredForms.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QStringList vocabulary()
{
    QStringList words;
    QFile file(QStringLiteral("/usr/share/dict/words"));
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QString word = QString::fromUtf8(file.readLine()).trimmed();
            if (word.size() >= 3 && !word.contains(QLatin1Char('\'')))
                words << word;
        }
    }
    if (words.size() < 1000) {
        QRandomGenerator generator(7);
        for (int index = 0; index < 20000; ++index) {
            QString word;
            for (int letter = 0; letter < 4 + index % 6; ++letter)
                word += QChar(u'a' + generator.bounded(26));
            words << word;
        }
    }
    return words;
}

// Word ranks drawn as in real text: a few words are very common, most are rare.
qsizetype zipfIndex(QRandomGenerator &random, qsizetype vocabularySize)
{
    const double uniform = random.generateDouble();
    const double rank = std::pow(double(vocabularySize), uniform) - 1;
    return std::clamp<qsizetype>(qsizetype(rank), 0, vocabularySize - 1);
}

Screenshot makeRecord(int index, const QStringList &words, QRandomGenerator &random)
{
    Screenshot record;
    const bool isDocument = index % 10 < 3;
    const QDateTime created
        = QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(index) * 1800);
    record.fileName = isDocument
        ? QStringLiteral("Invoice %1.pdf").arg(index)
        : QStringLiteral("Screenshot %1 at %2.png")
              .arg(created.date().toString(Qt::ISODate), created.time().toString(Qt::ISODate));
    record.filePath
        = QStringLiteral("/home/ada/%1/%2").arg(isDocument ? "Documents" : "Desktop", record.fileName);
    record.fileSize = 20000 + random.bounded(3000000);
    record.createdAt = created;
    record.modifiedAt = created;
    record.mimeType = isDocument ? QStringLiteral("application/pdf") : QStringLiteral("image/png");
    record.width = isDocument ? 0 : 2880;
    record.height = isDocument ? 0 : 1800;
    record.cryptographicHash = QString::number(random.generate64(), 16).repeated(4).left(64);
    if (!isDocument)
        record.perceptualHash = QString::number(random.generate64(), 16);
    QStringList text;
    const int wordCount = 200 + random.bounded(300);
    for (int word = 0; word < wordCount; ++word)
        text << words[zipfIndex(random, words.size())];
    record.ocrText = text.join(QLatin1Char(' '));
    record.ocrLanguage = QStringLiteral("en");
    record.category = isDocument ? Screenshot::Category::finance : Screenshot::Category(random.bounded(13));
    if (isDocument)
        record.subcategory = QStringLiteral("invoice");
    record.confidence = 0.8;
    record.sourceAppName = QStringLiteral("Firefox");
    record.sourceWindowTitle
        = QStringLiteral("%1 — Mozilla Firefox").arg(words[random.bounded(qsizetype(words.size()))]);
    if (index % 4 == 0)
        record.detectedURLs = { QStringLiteral("https://example.com/a/%1").arg(index) };
    if (index % 7 == 0)
        record.tags = { QStringLiteral("user-corrected") };
    if (index % 5 == 0)
        record.project = QStringLiteral("Project %1").arg(index % 40);
    if (!isDocument)
        record.embedding = QByteArray(768 * 4, '\x01');
    return record;
}

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The median of several runs of work.
double median(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(milliseconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Steps a statement to its end and touches every column's bytes, as any reader must.
qint64 bareStep(
    sqlite3 *connection, const QByteArray &sql, const std::vector<QByteArray> &texts, qint64 limit = -1)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(connection, sql.constData(), -1, &statement, nullptr);
    int index = 1;
    for (const QByteArray &text : texts)
        sqlite3_bind_text(statement, index++, text.constData(), -1, SQLITE_TRANSIENT);
    if (limit >= 0)
        sqlite3_bind_int64(statement, index, limit);
    qint64 bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            sqlite3_column_blob(statement, column);
            bytes += sqlite3_column_bytes(statement, column);
        }
    }
    sqlite3_finalize(statement);
    return bytes;
}

void printFigure(const char *name, double value, const char *unit, double baseline, const char *baselineName)
{
    std::printf("%-44s %10.2f %-9s baseline (%s) %10.2f %-9s ratio %.2f\n", name, value, unit, baselineName,
        baseline, unit, baseline > 0 ? value / baseline : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int recordCount = argc > 1 ? std::max(1000, QString::fromLocal8Bit(argv[1]).toInt()) : 100000;
    QTemporaryDir folder;
    // LIBRARY_BENCH_KEEP=1 keeps the library for a look at its query plans afterwards.
    folder.setAutoRemove(qEnvironmentVariableIntValue("LIBRARY_BENCH_KEEP") == 0);
    HalvernDatabase library(folder.path());
    if (!folder.autoRemove())
        std::printf("library kept at %s\n", qPrintable(library.path()));
    const QStringList words = vocabulary();
    QRandomGenerator random(42);

    // Inserts: the first part through the library, one write per record; the rest of the
    // same kind of rows through bare SQLite, also one transaction per row.
    std::vector<Screenshot> records;
    records.reserve(size_t(recordCount));
    for (int index = 0; index < recordCount; ++index)
        records.push_back(makeRecord(index, words, random));
    const int libraryInserts = recordCount * 9 / 10;
    const double insertTime = milliseconds([&] {
        for (int index = 0; index < libraryInserts; ++index)
            library.insert(records[size_t(index)]);
    });

    sqlite3 *connection = nullptr;
    sqlite3_open_v2(library.path().toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(connection,
        "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32768; PRAGMA mmap_size = 268435456", nullptr,
        nullptr, nullptr);
    const double bareInsertTime = milliseconds([&] {
        sqlite3_stmt *row = nullptr;
        sqlite3_stmt *entry = nullptr;
        sqlite3_prepare_v2(connection,
            "INSERT INTO screenshots (uuid, filePath, fileName, fileSize, createdAt, modifiedAt, "
            "mimeType, width, height, cryptographicHash, ocrText, category, confidence, intent, "
            "detectedErrors, detectedURLs, detectedCodeBlocks, detectedPII, detectedTickets, tags, "
            "collections, redactionRegions, embedding) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, 'unknown', '[]', '[]', '[]', '[]', '[]', '[]', '[]', '[]', ?)",
            -1, &row, nullptr);
        sqlite3_prepare_v2(connection,
            "INSERT INTO screenshots_fts (uuid, fileName, ocrText, sourceWindowTitle, sourceURL, "
            "tags, collections, project, detectedErrors, detectedTickets) VALUES (?, ?, ?, ?, '', "
            "'[]', '[]', '', '[]', '[]')",
            -1, &entry, nullptr);
        for (int index = libraryInserts; index < recordCount; ++index) {
            const Screenshot &record = records[size_t(index)];
            const QByteArray uuid = StoredForms::uuidBytes(record.uuid);
            const QByteArray texts[] = { record.filePath.toUtf8(), record.fileName.toUtf8(),
                StoredForms::dateText(record.createdAt).toUtf8(), record.mimeType.toUtf8(),
                record.cryptographicHash.toUtf8(), record.ocrText->toUtf8(),
                toRaw(record.category).toUtf8() };
            sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_bind_blob(row, 1, uuid.constData(), int(uuid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 2, texts[0].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 3, texts[1].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(row, 4, record.fileSize);
            sqlite3_bind_text(row, 5, texts[2].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 6, texts[2].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 7, texts[3].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(row, 8, record.width);
            sqlite3_bind_int64(row, 9, record.height);
            sqlite3_bind_text(row, 10, texts[4].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 11, texts[5].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 12, texts[6].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(row, 13, record.confidence);
            if (record.embedding)
                sqlite3_bind_blob(
                    row, 14, record.embedding->constData(), int(record.embedding->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(row, 14);
            sqlite3_step(row);
            sqlite3_reset(row);
            const QByteArray uuidText = StoredForms::uuidText(record.uuid).toUtf8();
            const QByteArray title = record.sourceWindowTitle->toUtf8();
            sqlite3_bind_text(entry, 1, uuidText.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, 2, texts[1].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, 3, texts[5].constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, 4, title.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(entry);
            sqlite3_reset(entry);
            sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(row);
        sqlite3_finalize(entry);
    });
    const double libraryRate = libraryInserts / (insertTime / 1000);
    const double bareRate = (recordCount - libraryInserts) / (bareInsertTime / 1000);
    std::printf("records in the library: %d (%d through the library, %d bare)\n", recordCount, libraryInserts,
        recordCount - libraryInserts);
    std::printf("%-44s %10.0f %-9s baseline (%s) %10.0f %-9s ratio %.2f\n", "insert, one write per record",
        libraryRate, "rows/s", "bare SQLite insert + entry", bareRate, "rows/s", libraryRate / bareRate);

    // A 20,000-row listing, newest first, decoded into records against bare stepping.
    const QByteArray listingSql
        = "SELECT * FROM screenshots WHERE +isDeleted = 0 ORDER BY createdAt DESC LIMIT ? OFFSET 0";
    qsizetype listed = 0;
    const double listing = median(5, [&] { listed = library.allScreenshots({ .limit = 20000 }).size(); });
    const double bareListing = median(5, [&] { bareStep(connection, listingSql, {}, 20000); });
    std::printf("rows listed: %lld\n", qlonglong(listed));
    printFigure("allScreenshots, 20,000 rows by createdAt", listing, "ms", bareListing, "bare stepping");

    // Searches: the whole listing call against the bare full-text MATCH stepping.
    struct Search
    {
        const char *name;
        QString query;
    };
    const Search searches[] = {
        // Searches as people type them: a rarer word such as a name (a hundred-odd matches),
        // and three words, the first only a prefix. The last line is a very common word
        // whose 5,000 matches are all decoded: its cost is the listing's, not the index's.
        { "search, one word", words[20000] },
        { "search, three words",
            words[30].left(4) + QLatin1Char(' ') + words[60] + QLatin1Char(' ') + words[3000] },
        { "search, a very common word", words[300] },
    };
    for (const Search &search : searches) {
        const QString pattern = *HalvernDatabase::ftsPattern(search.query);
        qsizetype found = 0;
        const double time = median(21,
            [&] { found = library.allScreenshots({ .searchQuery = search.query, .limit = 20000 }).size(); });
        const double bare = median(21, [&] {
            bareStep(connection, "SELECT uuid FROM screenshots_fts WHERE screenshots_fts MATCH ? LIMIT 5000",
                { pattern.toUtf8() });
        });
        std::printf("%s \"%s\": %lld records\n", search.name, qPrintable(search.query), qlonglong(found));
        printFigure(search.name, time, "ms median", bare, "bare MATCH");
    }
    sqlite3_close(connection);
    return 0;
}
