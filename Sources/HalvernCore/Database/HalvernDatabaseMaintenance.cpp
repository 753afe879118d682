// Looking after the library as a whole (forgetting hand labels, erasing, compacting) and
// the questions about feature prints, hashes, projects, tags and figures.

#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/DatabaseMigrator.h"
#include "HalvernCore/Database/LibraryMigrations.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Services/Documents/CorrectionStore.h"
#include "HalvernCore/Support/FeaturePrintModel.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The quotes belong to the pattern, so a longer tag such as "user-corrected-old" does not match.
const QString handLabelPattern = QStringLiteral("%\"user-corrected\"%");

// Splits text into the characters a reader sees, so a letter followed by a combining accent is one
// element. Empty text gives an empty list.
QStringList graphemes(const QString &text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

// Dot product divided by the product of the lengths: (3, 4) and (4, 3) give 24 / (5 * 5) = 0.96.
// Vectors of different sizes, and empty ones, count as unrelated and give 0 rather than an error.
double cosineSimilarity(const QList<float> &left, const QList<float> &right)
{
    if (left.size() != right.size() || left.isEmpty())
        return 0;
    // Accumulated in 32-bit floats as the vectors are, then widened for the division.
    float dot = 0;
    float leftSquares = 0;
    float rightSquares = 0;
    for (qsizetype index = 0; index < left.size(); ++index) {
        dot += left[index] * right[index];
        leftSquares += left[index] * left[index];
        rightSquares += right[index] * right[index];
    }
    // An all-zero vector has magnitude 0, and the comparison below turns that into a similarity of
    // 0 instead of dividing by zero. A NaN magnitude fails the same comparison.
    const double magnitude = std::sqrt(double(leftSquares)) * std::sqrt(double(rightSquares));
    return magnitude > 0 ? double(dot) / magnitude : 0;
}

} // namespace

// Reads the bytes as 32-bit floats in the machine's own byte order. Twelve bytes give three
// numbers and ten give nullopt; no bytes at all give an empty list, which callers must tell apart
// from nullopt.
std::optional<QList<float>> toFloatArray(const QByteArray &bytes)
{
    if (bytes.size() % qsizetype(sizeof(float)) != 0)
        return std::nullopt;
    QList<float> numbers(bytes.size() / qsizetype(sizeof(float)));
    // Copied rather than cast, because the byte buffer need not be aligned for floats.
    if (!numbers.isEmpty())
        std::memcpy(numbers.data(), bytes.constData(), size_t(bytes.size()));
    return numbers;
}

// Counts the positions at which two hashes differ, so "a3f0" and "a3e1" are 2 apart. Hashes of
// different lengths get the largest qint64, which lies beyond any allowance findDuplicates() can
// compute.
qint64 hammingDistance(const QString &left, const QString &right)
{
    const QStringList leftCharacters = graphemes(left);
    const QStringList rightCharacters = graphemes(right);
    if (leftCharacters.size() != rightCharacters.size())
        return std::numeric_limits<qint64>::max();
    qint64 distance = 0;
    for (qsizetype index = 0; index < leftCharacters.size(); ++index) {
        if (leftCharacters[index] != rightCharacters[index])
            ++distance;
    }
    return distance;
}

// Uses powers of 1000 and one decimal, in the default locale: 1500000 bytes read as 1.5 MB in
// English.
QString DatabaseStats::formattedSize() const
{
    return QLocale().formattedDataSize(totalSizeBytes, 1, QLocale::DataSizeSIFormat);
}

// Covers retired rows too, as the query does not filter on isDeleted. The tag is removed from all
// records in one write, and updateRow() refreshes each full-text entry along with its row. An
// exception from that write leaves the stored corrections untouched.
void HalvernDatabase::forgetHandLabels(CorrectionStore &corrections)
{
    const QList<Screenshot> tagged = m_queue->read([](Database &database) {
        Statement statement = database.prepare(QStringLiteral("SELECT * FROM screenshots WHERE tags LIKE ?"));
        statement.bindText(1, handLabelPattern);
        return RecordCoding::fetchAll<Screenshot>(statement);
    });
    m_queue->write([&](Database &database) {
        // Taken by value because the list is const and each record is edited before it is stored.
        for (Screenshot record : tagged) {
            record.tags.removeAll(Screenshot::userCorrectedTag);
            updateRow(database, record);
        }
    });
    // Only once the library no longer carries the marks.
    corrections.forgetAll();
}

// Works in three steps, each relying on the one before: the tables are dropped, the migrations
// build the schema again, and the full-text table is created on top.
void HalvernDatabase::reset()
{
    m_queue->write([](Database &database) {
        database.execute(QStringLiteral("DROP TABLE IF EXISTS screenshots"));
        database.execute(QStringLiteral("DROP TABLE IF EXISTS screenshots_fts"));
        database.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(LibraryMigrations::oldFullTextTable));
        database.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(LibraryMigrations::rebuildStateTable));
        // The record of applied migrations goes with the tables it describes; if it stayed, the
        // migrator would take the steps as done and not build the tables again.
        database.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(DatabaseMigrator::tableName));
        DatabaseMigrator::createMigrationsTable(database);
    });
    LibraryMigrations::migrator().migrate(*m_queue);
    m_queue->write([](Database &database) { LibraryMigrations::createFullTextTable(database); });
    // Too broad to follow record by record: whoever keeps the figures counts again (an
    // announcement that only asks for a count needs no order with reads).
    QMutexLocker locker(&m_countsMutex);
    announce(std::nullopt);
}

void HalvernDatabase::vacuum()
{
    // SQLite refuses to compact inside a transaction. The copy it builds follows temp_store:
    // kept in memory, it would take as much memory as the library is large.
    m_queue->writeWithoutTransaction([](Database &database) {
        // SQLite deletes a connection's existing temporary tables when this setting changes, so
        // nothing held in one survives this call.
        database.execute(QStringLiteral("PRAGMA temp_store = FILE"));
        try {
            database.execute(QStringLiteral("VACUUM"));
        } catch (...) {
            // The setting belongs to the connection and outlasts this call, so it is put back on
            // the failing path as well as on the normal one.
            database.execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
            throw;
        }
        database.execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    });
}

// Compacts when the unused pages reach the given share of the database, and returns whether it
// did. With 1000 pages and a share of 0.2, 200 free pages are enough and 199 are not. A database
// without pages is left alone.
bool HalvernDatabase::vacuumIfSparse(double share)
{
    const auto [pages, free] = m_queue->read([](Database &database) {
        return std::pair(database.fetchInteger(QStringLiteral("PRAGMA page_count")).value_or(0),
                         database.fetchInteger(QStringLiteral("PRAGMA freelist_count")).value_or(0));
    });
    if (pages <= 0 || double(free) < share * double(pages))
        return false;
    vacuum();
    return true;
}

// Collects hand-labelled live records that can serve as examples. Only prints of the current model
// are taken, since vectors of different models cannot be compared. A row with an unreadable or
// unknown category, or a print of broken length, is skipped without failing the others.
QList<ConfirmedExample> HalvernDatabase::confirmedExamples() const
{
    return m_queue->read([](Database &database) {
        Statement statement
            = database.prepare(QStringLiteral("SELECT id, category, embedding FROM screenshots\n"
                                              "WHERE isDeleted = 0\n"
                                              "  AND embedding IS NOT NULL\n"
                                              "  AND embeddingModel = ?\n"
                                              "  AND tags LIKE ?"));
        statement.bindAll({ FeaturePrintModel::identifier, handLabelPattern });
        QList<ConfirmedExample> examples;
        while (statement.step()) {
            if (statement.isNull(1) || statement.isNull(2))
                continue;
            const auto category = fromRaw<Screenshot::Category>(statement.text(1));
            if (!category || *category == Screenshot::Category::unknown)
                continue;
            auto vector = toFloatArray(statement.blob(2));
            if (!vector)
                continue;
            const std::optional<qint64> id
                = statement.isNull(0) ? std::nullopt : std::optional(statement.integer(0));
            examples.append(ConfirmedExample(id, *category, std::move(*vector)));
        }
        return examples;
    });
}

// Compares the print with every live record of the current model, in memory and after the read has
// ended, so the cost grows with the library. A print whose byte length does not fit whole floats
// gives an empty result. One with another number of floats scores 0 throughout and so matches only
// when the threshold is 0 or lower.
QList<std::pair<Screenshot, double>> HalvernDatabase::screenshotsNearEmbedding(
    const QByteArray &featurePrint, qint64 limit, double threshold) const
{
    if (limit < 0)
        throw HalvernError(QStringLiteral("The number of similar records asked for must not be negative."));
    const QList<Screenshot> candidates = m_queue->read([](Database &database) {
        Statement statement
            = database.prepare(QStringLiteral("SELECT * FROM screenshots WHERE isDeleted = 0 AND embedding "
                                              "IS NOT NULL AND embeddingModel = ?"));
        statement.bindText(1, FeaturePrintModel::identifier);
        return RecordCoding::fetchAll<Screenshot>(statement);
    });
    const auto query = toFloatArray(featurePrint);
    if (!query)
        return {};

    QList<std::pair<Screenshot, double>> near;
    for (const Screenshot &candidate : candidates) {
        const auto vector = toFloatArray(candidate.embedding.value_or(QByteArray()));
        if (!vector)
            continue;
        const double similarity = cosineSimilarity(*query, *vector);
        if (similarity >= threshold)
            near.append({ candidate, similarity });
    }
    // Stable, so records of equal similarity keep the order in which they were fetched. Sorting
    // comes before the cut to the limit, so the best matches are the ones kept.
    std::stable_sort(near.begin(), near.end(),
        [](const auto &left, const auto &right) { return left.second > right.second; });
    if (near.size() > limit)
        near.resize(limit);
    return near;
}

// Lists at most one live record with the same cryptographic hash first, then those whose
// perceptual hash is close enough. The record itself is kept out by its uuid.
QList<Screenshot> HalvernDatabase::findDuplicates(const Screenshot &record, double threshold) const
{
    // Turns a similarity into a number of differing characters: 0.75 allows (1 - 0.75) * 64 = 16,
    // and 1 allows none.
    const double allowanceValue = (1 - threshold) * 64;
    // Beyond these bounds the allowance has no whole-number value.
    if (!std::isfinite(allowanceValue) || allowanceValue >= 9.2e18 || allowanceValue <= -9.2e18)
        throw HalvernError(QStringLiteral("The similarity threshold %1 is out of range.").arg(threshold));
    // Drops the fraction, so a threshold of 0.9 gives 6.4 and allows 6. The range check above must
    // come first, because converting a value that does not fit is undefined.
    const auto allowance = static_cast<qint64>(allowanceValue);

    return m_queue->read([&](Database &database) {
        QList<Screenshot> duplicates;
        Statement exact = database.prepare(QStringLiteral(
            "SELECT * FROM screenshots WHERE cryptographicHash = ? AND uuid != ? AND isDeleted = 0 LIMIT 1"));
        exact.bindText(1, record.cryptographicHash);
        StoredValues::bind(exact, 2, record.uuid);
        if (auto first = RecordCoding::fetchOne<Screenshot>(exact))
            duplicates.append(std::move(*first));

        // No index helps with a distance, so every live record that has a perceptual hash is
        // fetched and compared.
        if (record.perceptualHash) {
            Statement similar
                = database.prepare(QStringLiteral("SELECT * FROM screenshots WHERE perceptualHash IS NOT "
                                                  "NULL AND uuid != ? AND isDeleted = 0"));
            StoredValues::bind(similar, 1, record.uuid);
            for (const Screenshot &candidate : RecordCoding::fetchAll<Screenshot>(similar)) {
                if (hammingDistance(*record.perceptualHash, candidate.perceptualHash.value_or(QString()))
                    <= allowance)
                    duplicates.append(candidate);
            }
        }
        return duplicates;
    });
}

QStringList HalvernDatabase::allProjects() const
{
    return m_queue->read([](Database &database) {
        Statement statement = database.prepare(
            QStringLiteral("    SELECT DISTINCT project FROM screenshots\n"
                           "    WHERE project IS NOT NULL AND project != '' AND isDeleted = 0\n"
                           "    ORDER BY project"));
        QStringList projects;
        while (statement.step())
            projects.append(statement.text(0));
        return projects;
    });
}

// Gathers the tags of live records into a set, so each appears once, and sorts them after the
// read. The sort goes by character code, which puts "Zoo" before "apple".
QStringList HalvernDatabase::allTags() const
{
    const QSet<QString> tags = m_queue->read([](Database &database) {
        Statement statement = database.prepare(
            QStringLiteral("SELECT tags FROM screenshots WHERE tags != '[]' AND isDeleted = 0"));
        QSet<QString> found;
        while (statement.step()) {
            if (statement.isNull(0))
                continue;
            QStringList decoded;
            // A list that cannot be decoded costs only its own row's tags, not the whole answer.
            try {
                StoredValues::read(statement, 0, decoded, "tags");
            } catch (const DecodingError &) {
                continue;
            }
            for (const QString &tag : decoded)
                found.insert(tag);
        }
        return found;
    });
    QStringList sorted(tags.cbegin(), tags.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// All figures come from one read, so no write can fall between two of them.
DatabaseStats HalvernDatabase::stats() const
{
    return m_queue->read([](Database &database) {
        // The condition is joined into the SQL as it stands, so it must stay a fixed text from
        // this code and never carry outside input.
        const auto count = [&](const char *condition) {
            return database
                .fetchInteger(
                    QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE ") + QLatin1StringView(condition))
                .value_or(0);
        };
        DatabaseStats stats;
        stats.totalScreenshots = count("isDeleted = 0");
        stats.organizedCount = count("isOrganized = 1");
        stats.favoritesCount = count("isFavorite = 1");
        stats.archivedCount = count("isArchived = 1");
        stats.withOCRCount = count("ocrText IS NOT NULL");
        stats.withEmbeddingsCount = count("embedding IS NOT NULL");

        Statement byCategory = database.prepare(
            QStringLiteral("    SELECT category, COUNT(*) as count FROM screenshots\n"
                           "    WHERE isDeleted = 0 GROUP BY category ORDER BY count DESC"));
        while (byCategory.step()) {
            if (byCategory.isNull(0) || byCategory.isNull(1))
                continue;
            // A stored text that matches no category is left out, so the figures by category can
            // add up to less than the total.
            if (const auto category = fromRaw<Screenshot::Category>(byCategory.text(0)))
                stats.byCategory.insert(*category, byCategory.integer(1));
        }
        // SUM over no rows is NULL in SQL; COALESCE makes an empty library 0 bytes.
        stats.totalSizeBytes
            = database
                  .fetchInteger(QStringLiteral(
                      "SELECT COALESCE(SUM(fileSize), 0) FROM screenshots WHERE isDeleted = 0"))
                  .value_or(0);
        return stats;
    });
}

// Deletes rows outright instead of marking them with isDeleted, and touches no file on disk. Only
// organized, live records created before the cut-off go; 30 days puts it 2592000 seconds before
// the given time.
qint64 HalvernDatabase::deleteOldOriginals(qint64 days, const QDateTime &now)
{
    const QDateTime cutOff = now.addSecs(-days * 86400);
    const qint64 deleted = m_queue->write([&](Database &database) {
        // The cut-off is written in the stored date form so that it can be compared with createdAt
        // as text.
        database.execute(
            QStringLiteral(
                "DELETE FROM screenshots WHERE isOrganized = 1 AND createdAt < ? AND isDeleted = 0"),
            { StoredForms::dateText(cutOff) });
        // Read inside the same write, straight after the delete, because it reports on the latest
        // statement of this connection.
        return database.changes();
    });
    if (deleted > 0) {
        QMutexLocker locker(&m_countsMutex);
        announce(std::nullopt);
    }
    return deleted;
}
