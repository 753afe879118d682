// The questions asked of the whole library: the filtered, searched, sorted and paged
// listing, the count, the set of known paths and the menu-bar panel's figures.

#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/FullTextTerms.h"
#include "HalvernCore/Database/LibraryMigrations.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QCollator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int fullTextMatchLimit = 5000;

struct Conditions
{
    QStringList clauses;
    QVariantList arguments;

    void add(const QString &clause, const QVariantList &values = {})
    {
        clauses.append(clause);
        arguments.append(values);
    }
    QString whereClause() const
    {
        return clauses.isEmpty() ? QString()
                                 : QStringLiteral(" WHERE ") + clauses.join(QStringLiteral(" AND "));
    }
};

void addBasicConditions(Conditions &conditions, const std::optional<Screenshot::Category> &category,
    const std::optional<QString> &project)
{
    if (category)
        conditions.add(QStringLiteral("category = ?"), { toRaw(*category) });
    if (project)
        conditions.add(QStringLiteral("project = ?"), { *project });
}

void addFlagConditions(
    Conditions &conditions, const std::optional<bool> &isFavorite, const std::optional<bool> &isArchived)
{
    if (isFavorite)
        conditions.add(QStringLiteral("isFavorite = ?"), { *isFavorite ? 1 : 0 });
    if (isArchived)
        conditions.add(QStringLiteral("isArchived = ?"), { *isArchived ? 1 : 0 });
}

// The search's words as prefix phrases for the older index, which holds its texts as they
// were stored rather than in the search form.
QString olderIndexPattern(const QString &searchQuery)
{
    QStringList phrases;
    for (const QString &word : HalvernDatabase::olderIndexWords(searchQuery))
        phrases.append(QLatin1Char('"') + word + QStringLiteral("\"*"));
    return phrases.join(QLatin1Char(' '));
}

// The newest full-text matches, at most fullTextMatchLimit of them: each entry carries its
// record's rowid, and descending rowids are the newest records first. While an older
// library's index is being rebuilt, the records not yet in the new index are found through
// the old one, by their uuid text, up to the same limit.
QList<qint64> matchingIds(Database &database, const QString &searchQuery, bool rebuilding)
{
    QList<qint64> ids;
    const auto collect = [&](const QString &sql, const QString &pattern) {
        Statement statement = database.prepare(sql);
        statement.bindText(1, pattern);
        while (statement.step())
            ids.append(statement.integer(0));
    };
    // The index's own words stand for the prefixes in the current index only.
    if (const std::optional<QString> pattern
        = FullTextTerms::pattern(database, HalvernDatabase::ftsWords(searchQuery)))
        collect(QStringLiteral("SELECT rowid FROM screenshots_fts WHERE screenshots_fts MATCH ? ORDER BY rowid DESC "
                               "LIMIT %1")
                    .arg(fullTextMatchLimit),
            *pattern);
    if (const QString older = olderIndexPattern(searchQuery); rebuilding && !older.isEmpty())
        collect(QStringLiteral("SELECT o.id FROM %1 JOIN screenshots o ON o.uuid = tallowin_uuid_bytes(%1.uuid) "
                               "WHERE %1 MATCH ? AND NOT EXISTS (SELECT 1 FROM screenshots_fts n WHERE n.rowid = o.id) "
                               "ORDER BY %1.rowid DESC LIMIT %2")
                    .arg(LibraryMigrations::oldFullTextTable)
                    .arg(fullTextMatchLimit),
            older);
    return ids;
}

// The ids as a JSON list, for json_each: one bound value however many there are.
QString jsonList(const QList<qint64> &ids)
{
    QString text = QStringLiteral("[");
    text.reserve(ids.size() * 8 + 2);
    for (qsizetype index = 0; index < ids.size(); ++index) {
        if (index > 0)
            text += QLatin1Char(',');
        text += QString::number(ids[index]);
    }
    return text + QLatin1Char(']');
}

// Whether the page of a search is found faster by walking the sort key's index and keeping
// the matches (many matches: the first screen lies near the start) than by reading every
// match and sorting them (few matches). An index step costs well under a tenth of reading
// and sorting a match.
bool walksTheSortIndex(qint64 matches, qint64 records, qint64 pageEnd)
{
    if (matches == 0)
        return false;
    const double stepsToThePageEnd = std::min(double(records), double(pageEnd) * double(records) / double(matches));
    return stepsToThePageEnd < 10.0 * double(matches);
}

} // namespace

QList<Screenshot> HalvernDatabase::allScreenshots(const ListingQuery &query) const
{
    return m_queue->read([&](Database &database) -> QList<Screenshot> {
        Conditions conditions;
        addBasicConditions(conditions, query.category, query.project);
        if (query.collection) {
            if (*query.collection == Screenshot::needsReviewCollection)
                conditions.add(QStringLiteral("category = 'unknown'"));
            else
                conditions.add(QStringLiteral("EXISTS (SELECT 1 FROM json_each(screenshots.collections) "
                                              "WHERE json_each.value = ?)"),
                    { *query.collection });
        }
        if (query.tag)
            conditions.add(
                QStringLiteral(
                    "EXISTS (SELECT 1 FROM json_each(screenshots.tags) WHERE json_each.value = ?)"),
                { *query.tag });
        addFlagConditions(conditions, query.isFavorite, query.isArchived);
        // The unary plus keeps the planner off the isDeleted index: nearly every row is live,
        // and that index would make it sort whole rows instead of walking the createdAt index.
        conditions.add(QStringLiteral("+isDeleted = 0"));
        if (query.dateRange)
            conditions.add(QStringLiteral("createdAt >= ? AND createdAt <= ?"),
                { StoredForms::dateText(query.dateRange->lowerBound),
                    StoredForms::dateText(query.dateRange->upperBound) });
        const bool searching = query.searchQuery && ftsPattern(*query.searchQuery);
        const bool rebuilding = searching && database.tableExists(LibraryMigrations::oldFullTextTable);

        // The column name comes from the enumeration alone.
        const QString order = toRaw(query.sortBy)
            + (query.sortOrder == SortOrder::ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        const QString columns = recordColumns(QStringLiteral("screenshots"), query.detail);
        if (!searching) {
            Statement statement = database.prepare(QStringLiteral("SELECT %1 FROM screenshots%2 ORDER BY %3 LIMIT ? OFFSET ?")
                                                       .arg(columns, conditions.whereClause(), order));
            statement.bindAll(conditions.arguments + QVariantList{ query.limit, query.offset });
            // A window's listing asks for 20,000 rows and mostly gets them; a larger limit stands
            // for "all" and says nothing of how many there are.
            constexpr qint64 mostReserved = 20000;
            return RecordCoding::fetchAll<Screenshot>(statement, qsizetype(std::min(query.limit, mostReserved)));
        }
        // The full-text lookup runs once; the listing then filters and sorts the matches
        // on their ids and sort keys alone, and reads whole rows for the page only.
        const QList<qint64> ids = matchingIds(database, *query.searchQuery, rebuilding);
        if (ids.isEmpty())
            return {};
        bool walk = false;
        if (query.sortBy != SortField::fileName && query.sortBy != SortField::fileSize) {
            const qint64 records
                = database.fetchInteger(QStringLiteral("SELECT MAX(id) FROM screenshots")).value_or(0);
            walk = walksTheSortIndex(ids.size(), records, query.offset + query.limit);
        }
        // The unary plus keeps the planner from reading the matches by id: it walks the
        // sort key's index and keeps the records among the matches.
        conditions.add(QStringLiteral("%1 IN (SELECT value FROM json_each(?))")
                           .arg(walk ? QStringLiteral("+id") : QStringLiteral("id")),
            { jsonList(ids) });
        Statement page = database.prepare(QStringLiteral("SELECT id FROM screenshots%1 ORDER BY %2 LIMIT ? OFFSET ?")
                                              .arg(conditions.whereClause(), order));
        page.bindAll(conditions.arguments + QVariantList{ query.limit, query.offset });
        QList<qint64> pageIds;
        while (page.step())
            pageIds.append(page.integer(0));
        // The page's rows are read one by one in its order: read in one statement, they were
        // sorted again whole, feature prints and texts with them.
        Statement row = database.prepare(QStringLiteral("SELECT %1 FROM screenshots WHERE id = ?").arg(columns));
        QList<Screenshot> records;
        records.reserve(pageIds.size());
        std::optional<RecordCoding::RowDecoder<Screenshot>> decoder;
        for (const qint64 id : pageIds) {
            row.reset();
            row.bindInteger(1, id);
            if (!row.step())
                continue;
            if (!decoder)
                decoder.emplace(row);
            records.append(decoder->decode(row));
        }
        return records;
    });
}

qint64 HalvernDatabase::countScreenshots(std::optional<Screenshot::Category> category,
    std::optional<QString> project, std::optional<bool> isFavorite, std::optional<bool> isArchived) const
{
    return m_queue->read([&](Database &database) {
        Conditions conditions;
        conditions.add(QStringLiteral("isDeleted = 0"));
        addBasicConditions(conditions, category, project);
        addFlagConditions(conditions, isFavorite, isArchived);
        return database
            .fetchInteger(QStringLiteral("SELECT COUNT(*) FROM screenshots") + conditions.whereClause(),
                conditions.arguments)
            .value_or(0);
    });
}

QSet<QString> HalvernDatabase::knownFilePaths() const
{
    return m_queue->read([](Database &database) {
        Statement statement = database.prepare(QStringLiteral("SELECT filePath FROM screenshots"));
        QSet<QString> paths;
        while (statement.step()) {
            if (!statement.isNull(0))
                paths.insert(statement.text(0));
        }
        return paths;
    });
}

QHash<QString, QSet<QString>> HalvernDatabase::deletedOnlyFileHashes() const
{
    return m_queue->read([](Database &database) {
        Statement statement = database.prepare(QStringLiteral(
            "SELECT d.filePath, d.cryptographicHash FROM screenshots d WHERE d.isDeleted = 1 AND NOT EXISTS "
            "(SELECT 1 FROM screenshots l WHERE l.filePath = d.filePath AND l.isDeleted = 0)"));
        QHash<QString, QSet<QString>> hashes;
        while (statement.step()) {
            if (statement.isNull(0))
                continue;
            QSet<QString> &ofPath = hashes[statement.text(0)];
            if (!statement.isNull(1))
                ofPath.insert(statement.text(1));
        }
        return hashes;
    });
}

bool HalvernDatabase::looksLikeHostName(const QString &project)
{
    static const QRegularExpression hostLike(
        QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)+$"), QRegularExpression::CaseInsensitiveOption);
    return hostLike.match(project).hasMatch();
}

HalvernDatabase::LibraryCounts HalvernDatabase::libraryCounts() const
{
    return m_queue->read([](Database &database) {
        Statement statement = database.prepare(
            QStringLiteral("SELECT filePath, category, isFavorite, project FROM screenshots\n"
                           "WHERE isDeleted = 0 AND subcategory IS NULL ORDER BY createdAt DESC"));
        LibraryCounts counts;
        QSet<QString> seenPaths;
        QSet<QString> projects;
        while (statement.step()) {
            QString filePath;
            StoredValues::read(statement, 0, filePath, "filePath");
            if (seenPaths.contains(filePath))
                continue;
            // A path whose file is gone is not remembered: an older row of it is tried again.
            if (!QFileInfo::exists(filePath))
                continue;
            seenPaths.insert(filePath);

            bool isFavorite = false;
            StoredValues::read(statement, 2, isFavorite, "isFavorite");
            counts.total += 1;
            if (isFavorite)
                counts.favorites += 1;

            const auto category
                = statement.isNull(1) ? std::nullopt : fromRaw<Screenshot::Category>(statement.text(1));
            counts.byCategory[category.value_or(Screenshot::Category::unknown)] += 1;

            if (!statement.isNull(3)) {
                const QString project = statement.text(3);
                if (!project.isEmpty() && !looksLikeHostName(project))
                    projects.insert(project);
            }
        }
        counts.projects = QStringList(projects.cbegin(), projects.cend());
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::sort(counts.projects.begin(), counts.projects.end(),
            [&](const QString &left, const QString &right) { return collator.compare(left, right) < 0; });
        return counts;
    });
}
