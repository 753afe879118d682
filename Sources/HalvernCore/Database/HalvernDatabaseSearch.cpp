// The questions asked of the whole library: the filtered, searched, sorted and paged
// listing, the count, the set of known paths and the menu-bar panel's figures.

#include "HalvernDatabase.h"

#include "RecordCoding.h"
#include "Support/StoredForms.h"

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

// The newest full-text matches, at most fullTextMatchLimit of them: each entry carries its
// record's rowid, so the listing compares integers, and descending rowids are the newest
// records first.
void addSearchCondition(Conditions &conditions, const QString &pattern)
{
    conditions.add(QStringLiteral("id IN (SELECT rowid FROM screenshots_fts WHERE screenshots_fts MATCH ? "
                                  "ORDER BY rowid DESC LIMIT %1)")
                       .arg(fullTextMatchLimit),
        { pattern });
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
        bool searches = false;
        if (query.searchQuery) {
            if (const auto pattern = ftsPattern(*query.searchQuery)) {
                addSearchCondition(conditions, *pattern);
                searches = true;
            }
        }

        // The column name comes from the enumeration alone.
        const QString order = toRaw(query.sortBy)
            + (query.sortOrder == SortOrder::ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        // The matches of a search come in no useful order, so they are sorted: on their ids
        // and sort keys alone, with whole rows read for the page only. Sorting thousands of
        // whole rows costs far more than reading the page's rows a second time.
        const QString sql = searches
            ? QStringLiteral("SELECT * FROM screenshots WHERE id IN (SELECT id FROM screenshots%1 ORDER BY %2 "
                             "LIMIT ? OFFSET ?) ORDER BY %2")
            : QStringLiteral("SELECT * FROM screenshots%1 ORDER BY %2 LIMIT ? OFFSET ?");
        Statement statement = database.prepare(sql.arg(conditions.whereClause(), order));
        QVariantList arguments = conditions.arguments;
        arguments << query.limit << query.offset;
        statement.bindAll(arguments);
        return RecordCoding::fetchAll<Screenshot>(statement);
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
            "SELECT filePath, cryptographicHash FROM screenshots WHERE isDeleted = 1 AND filePath NOT IN "
            "(SELECT filePath FROM screenshots WHERE isDeleted = 0 AND filePath IS NOT NULL)"));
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
