// Bringing an older library's full-text index into the current form, a batch at a time,
// while the app runs: each batch folds the next records' texts by id, indexes them from their
// rows and records how far it got in the same write, so a kill loses nothing and the next run
// goes on.

#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/LibraryMigrations.h"

namespace {

std::optional<HalvernDatabase::FullTextProgress> readProgress(Database &database)
{
    if (!database.tableExists(LibraryMigrations::rebuildStateTable))
        return std::nullopt;
    Statement statement = database.prepare(
        QStringLiteral("SELECT doneCount, totalCount FROM %1").arg(LibraryMigrations::rebuildStateTable));
    if (!statement.step())
        return std::nullopt;
    return HalvernDatabase::FullTextProgress{ statement.integer(0), statement.integer(1) };
}

void endRebuild(Database &database)
{
    database.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(LibraryMigrations::oldFullTextTable));
    database.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(LibraryMigrations::rebuildStateTable));
}

} // namespace

std::optional<HalvernDatabase::FullTextProgress> HalvernDatabase::fullTextRebuild() const
{
    return m_queue->read([](Database &database) { return readProgress(database); });
}

std::optional<HalvernDatabase::FullTextProgress> HalvernDatabase::rebuildFullTextStep(qint64 batchSize)
{
    const bool finished = m_queue->write([&](Database &database) {
        if (!database.tableExists(LibraryMigrations::rebuildStateTable)) {
            endRebuild(database);
            return true;
        }
        qint64 doneThrough = 0;
        qint64 lastId = 0;
        {
            Statement state = database.prepare(
                QStringLiteral("SELECT doneThroughId, lastId FROM %1").arg(LibraryMigrations::rebuildStateTable));
            if (state.step()) {
                doneThrough = state.integer(0);
                lastId = state.integer(1);
            }
        }
        // The id of the batch's last record, or the last one the rebuild covers.
        const qint64 upTo = std::min(lastId,
            database
                .fetchInteger(QStringLiteral("SELECT id FROM screenshots WHERE id > ? ORDER BY id LIMIT 1 OFFSET ?"),
                    { doneThrough, std::max<qint64>(0, batchSize - 1) })
                .value_or(lastId));
        // The batch's texts in the folded form first, as a record written now keeps them; a
        // record's row and its entry change in the same write.
        database.execute(QStringLiteral("UPDATE screenshots SET ocrText = tallowin_fold(ocrText) "
                                        "WHERE id > ? AND id <= ? AND ocrText IS NOT NULL "
                                        "AND ocrText <> tallowin_fold(ocrText)"),
            { doneThrough, upTo });
        if (database.tableExists(QStringLiteral("file_facts")))
            database.execute(QStringLiteral("UPDATE file_facts SET sender = tallowin_fold(sender), "
                                            "subject = tallowin_fold(subject) "
                                            "WHERE uuid IN (SELECT uuid FROM screenshots WHERE id > ? AND id <= ?) "
                                            "AND (sender <> tallowin_fold(sender) OR subject <> tallowin_fold(subject))"),
                { doneThrough, upTo });
        // Each record of the batch is indexed from its row, in the search form; an entry made
        // since the rebuild began, or by an earlier rebuild in an older form, is made again.
        database.execute(QStringLiteral("DELETE FROM screenshots_fts WHERE rowid > ? AND rowid <= ?"),
            { doneThrough, upTo });
        database.execute(QStringLiteral(
                             "INSERT INTO screenshots_fts (rowid, uuid, fileName, ocrText, sourceWindowTitle, "
                             "sourceURL, tags, collections, project, detectedErrors, detectedTickets) "
                             "SELECT s.id, tallowin_uuid_text(s.uuid), tallowin_search_form(s.fileName), "
                             "tallowin_searchable(COALESCE(s.ocrText, '')), "
                             "tallowin_search_form(COALESCE(s.sourceWindowTitle, '')), "
                             "tallowin_search_form(COALESCE(s.sourceURL, '')), "
                             "tallowin_search_form(COALESCE(s.tags, '[]')), "
                             "tallowin_search_form(COALESCE(s.collections, '[]')), "
                             "tallowin_search_form(COALESCE(s.project, '')), "
                             "tallowin_search_form(COALESCE(s.detectedErrors, '[]')), "
                             "tallowin_search_form(COALESCE(s.detectedTickets, '[]')) FROM screenshots s "
                             "WHERE s.id > ? AND s.id <= ? ORDER BY s.id"),
            { doneThrough, upTo });
        const qint64 batch = database
                                 .fetchInteger(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE id > ? AND id <= ?"),
                                     { doneThrough, upTo })
                                 .value_or(0);
        if (upTo >= lastId) {
            endRebuild(database);
            return true;
        }
        database.execute(QStringLiteral("UPDATE %1 SET doneThroughId = ?, doneCount = MIN(totalCount, doneCount + ?)")
                             .arg(LibraryMigrations::rebuildStateTable),
            { upTo, batch });
        return false;
    });
    if (finished)
        return std::nullopt;
    return fullTextRebuild();
}

void HalvernDatabase::refreshStatistics()
{
    m_queue->write([](Database &database) { LibraryMigrations::gatherStatistics(database); });
}

bool HalvernDatabase::refreshStatisticsIfStale()
{
    const bool stale = m_queue->read([](Database &database) {
        const qint64 records = database.fetchInteger(QStringLiteral("SELECT MAX(id) FROM screenshots")).value_or(0);
        if (records < 1000)
            return false; // small enough for any plan
        if (!database.tableExists(QStringLiteral("sqlite_stat1")))
            return true;
        Statement statement = database.prepare(
            QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = 'screenshots' AND idx = 'idx_screenshots_uuidLive'"));
        if (!statement.step() || statement.isNull(0))
            return true;
        const qint64 counted = statement.text(0).section(QLatin1Char(' '), 0, 0).toLongLong();
        return counted * 2 < records || counted > records * 2;
    });
    if (stale)
        refreshStatistics();
    return stale;
}
