// The library's health report and its clean-up: rows whose file is gone, rows repeating a
// path, host-like project names, and the rebuild of the full-text table.

#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Documents/DocumentText.h"
#include "HalvernCore/Database/IdChunks.h"
#include "HalvernCore/Database/LibraryMigrations.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QFileInfo>

namespace {

// Matches a record that carries the tag as one whole element of its JSON list.
const QString handLabelPattern = QStringLiteral("%\"user-corrected\"%");

// The file-exists test counts a folder, and a link to something, as existing.
bool existsOnDisk(const QString &path)
{
    return QFileInfo::exists(path);
}

// Column 0 must be the id and column 1 the path. The pairs keep the order of the query, and
// tidyPlan() relies on that order to decide which of several rows survives.
QList<std::pair<qint64, QString>> readPairs(Database &database, const QString &sql)
{
    Statement statement = database.prepare(sql);
    QList<std::pair<qint64, QString>> pairs;
    while (statement.step()) {
        qint64 id = 0;
        QString path;
        StoredValues::read(statement, 0, id, "id");
        StoredValues::read(statement, 1, path, "filePath");
        pairs.append({ id, path });
    }
    return pairs;
}

} // namespace

// Sorts rows into missing and duplicate in one pass, and the first row seen for a path is the one
// kept. With rows (7, a), (5, a), (3, b) and b gone from disk, 7 stays, 5 is a duplicate and 3 is
// missing.
HalvernDatabase::TidyPlan HalvernDatabase::tidyPlan(const QList<std::pair<qint64, QString>> &rows)
{
    TidyPlan plan;
    QSet<QString> seen;
    for (const auto &[id, path] : rows) {
        // Tested first, so a row lands in at most one list and a missing file never claims a
        // path's key.
        if (!existsOnDisk(path)) {
            plan.missing.append(id);
            continue;
        }
        const QString key = DocumentText::canonical(path);
        if (seen.contains(key))
            plan.duplicates.append(id);
        else
            seen.insert(key);
    }
    return plan;
}

// Only reads. The disk checks run after the queue's read has ended, so a slow disk does not hold
// it. The order of rows does not change the number of duplicates, only which rows would be named.
HalvernDatabase::LibraryHealth HalvernDatabase::libraryHealth() const
{
    const auto [pairs, handLabelled] = m_queue->read([](Database &database) {
        auto livePairs = readPairs(database,
            QStringLiteral(
                "SELECT id, filePath FROM screenshots WHERE isDeleted = 0 ORDER BY createdAt DESC"));
        const qint64 tagged
            = database
                  .fetchInteger(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE isDeleted = 0 "
                                               "AND tags LIKE ?"),
                      { handLabelPattern })
                  .value_or(0);
        return std::pair(std::move(livePairs), tagged);
    });
    const TidyPlan plan = tidyPlan(pairs);
    const LibraryCounts counts = libraryCounts();

    LibraryHealth health;
    health.total = counts.total;
    health.missingFiles = plan.missing.size();
    health.duplicateRows = plan.duplicates.size();
    health.handLabelled = handLabelled;
    health.needsReview = counts.byCategory.value(Screenshot::Category::unknown, 0);
    return health;
}

// Returns the number of rows retired; cleared project names are not counted in it.
qint64 HalvernDatabase::tidyLibrary()
{
    // Hand-labelled rows come first, then newer ones, so tidyPlan() keeps a labelled row even when
    // an unlabelled row for the same path is newer.
    const auto pairs = m_queue->read([](Database &database) {
        return readPairs(database,
            QStringLiteral("SELECT id, filePath FROM screenshots WHERE isDeleted = 0\n"
                           "ORDER BY (tags LIKE '%\"user-corrected\"%') DESC, createdAt DESC"));
    });

    // A write of its own, so the cleared names stay even if the retirement below fails. Retired
    // rows are included, as the query does not filter on isDeleted.
    m_queue->write([](Database &database) {
        Statement statement = database.prepare(QStringLiteral(
            "SELECT id, project FROM screenshots WHERE project IS NOT NULL AND project != ''"));
        QList<qint64> hostLike;
        while (statement.step()) {
            if (looksLikeHostName(statement.text(1)))
                hostLike.append(statement.integer(0));
        }
        IdChunks::forEachChunk(hostLike, [&](const QList<qint64> &chunk) {
            QVariantList arguments(chunk.cbegin(), chunk.cend());
            database.execute(QStringLiteral("UPDATE screenshots SET project = NULL WHERE id IN (%1)")
                                 .arg(IdChunks::placeholders(chunk.size())),
                arguments);
        });
    });

    const TidyPlan plan = tidyPlan(pairs);
    // The two lists share no id, so the size of the sum is the number of rows to retire.
    const QList<qint64> retired = plan.missing + plan.duplicates;
    // The rebuild is needed even with nothing to retire, because the project names cleared above
    // are part of the index. A failure here reaches the caller.
    if (retired.isEmpty()) {
        rebuildFTS();
        return 0;
    }

    // Held back until the index has been rebuilt, since the earlier write may already have changed
    // project names, then thrown again at the end.
    std::exception_ptr retirementFailure;
    try {
        m_queue->write([&](Database &database) {
            IdChunks::forEachChunk(retired, [&](const QList<qint64> &chunk) {
                // The date goes first because its placeholder precedes the id list: two ids give
                // three arguments, date, id, id.
                QVariantList arguments{ StoredForms::dateText(QDateTime::currentDateTimeUtc()) };
                for (qint64 id : chunk)
                    arguments.append(id);
                database.execute(
                    QStringLiteral("UPDATE screenshots SET isDeleted = 1, deletedAt = ? WHERE id IN (%1)")
                        .arg(IdChunks::placeholders(chunk.size())),
                    arguments);
            });
        });
    } catch (...) {
        retirementFailure = std::current_exception();
    }
    if (!retirementFailure) {
        QMutexLocker locker(&m_countsMutex);
        announce(std::nullopt);
    }
    // The index is rebuilt either way; a failed rebuild only leaves the old entries in place.
    try {
        rebuildFTS();
    } catch (const std::exception &) {
    }
    if (retirementFailure)
        std::rethrow_exception(retirementFailure);
    return retired.size();
}

// Empties and refills the index inside one write, from live rows only, so the entries of retired
// rows disappear here.
void HalvernDatabase::rebuildFTS()
{
    m_queue->write([](Database &database) {
        database.execute(QStringLiteral("DELETE FROM screenshots_fts"));
        Statement statement
            = database.prepare(QStringLiteral("SELECT * FROM screenshots WHERE isDeleted = 0"));
        // Built from the statement once it stands on its first row, then reused for the rest; with
        // no live rows it is never built.
        std::optional<RecordCoding::RowDecoder<Screenshot>> decoder;
        while (statement.step()) {
            if (!decoder)
                decoder.emplace(statement);
            const Screenshot record = decoder->decode(statement);
            updateFTS(database, record, *record.id);
        }
        // The new index is whole: an older one waiting for its rebuild is done with.
        database.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(LibraryMigrations::oldFullTextTable));
        database.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(LibraryMigrations::rebuildStateTable));
    });
}
