#include "HalvernCore/Database/WindowRows.h"

#include "HalvernCore/Database/HalvernDatabase.h"
#include "HalvernCore/Database/IdChunks.h"
#include "HalvernCore/Database/RecordCoding.h"
#include "HalvernCore/Support/StoredEnum.h"
#include "HalvernCore/Support/StoredForms.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace {

// The joined rows of the window's set. The records drive the join in came-in order through
// the window's own index, which holds all that the set, its cut and its counts read of them.
// A document is a record of a kind: the index tells the screenshots, which have none (most of
// the newest records in a busy library), so their facts are never looked for.
const QString joined = QStringLiteral(" FROM screenshots s INDEXED BY idx_screenshots_window"
                                      " CROSS JOIN file_facts f ON f.uuid = s.uuid WHERE s.isDeleted = 0"
                                      " AND s.subcategory IS NOT NULL AND s.subcategory != ''");

// The condition that keeps a row within the set, and its arguments.
QString within(const std::optional<WindowRows::Cutoff> &cutoff, QVariantList &arguments)
{
    if (!cutoff)
        return {};
    arguments << cutoff->createdAt << cutoff->createdAt << cutoff->id;
    return QStringLiteral(" AND (s.createdAt > ? OR (s.createdAt = ? AND s.id >= ?))");
}

const QString newestFirst = QStringLiteral(" ORDER BY s.createdAt DESC, s.id DESC");
const QString comingDate = QStringLiteral("COALESCE(f.dueDate, f.expiresAt)");

}

WindowRows::WindowRows(HalvernDatabase &library)
    : m_library(library)
{
}

QString WindowRows::compactRecordColumns(const QString &table)
{
    // A list row shows neither the text nor what was found in it.
    static const QHash<QString, QString> leftOut = {
        {QStringLiteral("ocrText"), QStringLiteral("NULL")},
        {QStringLiteral("terminalOutput"), QStringLiteral("NULL")},
        {QStringLiteral("detectedURLs"), QStringLiteral("'[]'")},
        {QStringLiteral("detectedErrors"), QStringLiteral("'[]'")},
        {QStringLiteral("detectedTickets"), QStringLiteral("'[]'")},
    };
    return HalvernDatabase::recordColumns(table, HalvernDatabase::Detail::listing, leftOut);
}

std::optional<WindowRows::Cutoff> WindowRows::cutoff(qint64 limit) const
{
    return m_library.read([&](Database &database) -> std::optional<Cutoff> {
        Statement statement = database.prepare(QStringLiteral("SELECT s.createdAt, s.id") + joined + newestFirst
                                               + QStringLiteral(" LIMIT 1 OFFSET ?"));
        statement.bindAll({std::max<qint64>(0, limit - 1)});
        if (!statement.step() || limit <= 0)
            return std::nullopt;
        Cutoff last{statement.text(0), statement.integer(1)};
        // The limit holds every document: no cut is needed.
        if (!statement.step()) {
            Statement next = database.prepare(QStringLiteral("SELECT 1") + joined
                                              + QStringLiteral(" AND (s.createdAt < ? OR (s.createdAt = ? AND s.id < ?)) LIMIT 1"));
            next.bindAll({last.createdAt, last.createdAt, last.id});
            if (!next.step())
                return std::nullopt;
        }
        return last;
    });
}

WindowRows::Counts WindowRows::counts(const std::optional<Cutoff> &cutoff, const QDateTime &todaysStart) const
{
    return m_library.read([&](Database &database) {
        QVariantList arguments{StoredForms::dateText(todaysStart)};
        const QString sql = QStringLiteral("SELECT f.status, s.category, COUNT(*), SUM(") + comingDate
            + QStringLiteral(" >= ?)") + joined + within(cutoff, arguments)
            + QStringLiteral(" GROUP BY f.status, s.category");
        Statement statement = database.prepare(sql);
        statement.bindAll(arguments);
        Counts counts;
        while (statement.step()) {
            const qint64 count = statement.integer(2);
            counts.all += count;
            counts.comingUp += statement.isNull(3) ? 0 : statement.integer(3);
            if (const std::optional<FileFacts::Status> status = fromRaw<FileFacts::Status>(statement.text(0)))
                counts.byStatus[*status] += count;
            if (const std::optional<Screenshot::Category> label = fromRaw<Screenshot::Category>(statement.text(1)))
                counts.byCategory[*label] += count;
        }
        return counts;
    });
}

std::pair<std::optional<WindowRows::Cutoff>, WindowRows::Counts>
WindowRows::cutoffAndCounts(qint64 limit, const QDateTime &todaysStart) const
{
    return m_library.read([&](Database &database) {
        // One more row than the set tells whether the set is cut at all.
        Statement statement = database.prepare(QStringLiteral("SELECT s.createdAt, s.id, f.status, s.category, ")
                                               + comingDate + QStringLiteral(" >= ?") + joined + newestFirst
                                               + QStringLiteral(" LIMIT ?"));
        statement.bindAll({StoredForms::dateText(todaysStart), std::max<qint64>(0, limit) + 1});
        std::pair<std::optional<Cutoff>, Counts> result;
        Counts &counts = result.second;
        std::optional<Cutoff> last;
        while (statement.step()) {
            if (counts.all == limit) {
                result.first = last;
                break;
            }
            ++counts.all;
            last = Cutoff{statement.text(0), statement.integer(1)};
            const QString status = statement.text(2);
            if (const std::optional<FileFacts::Status> known = fromRaw<FileFacts::Status>(status))
                ++counts.byStatus[*known];
            if (const std::optional<Screenshot::Category> label = fromRaw<Screenshot::Category>(statement.text(3)))
                ++counts.byCategory[*label];
            counts.comingUp += !statement.isNull(4) && statement.integer(4) != 0;
        }
        return result;
    });
}

QList<FactsRow> WindowRows::firstRows(const Page &page, qint64 limit) const
{
    return m_library.read([&](Database &database) {
        // The set's keys newest first, as the counts walk them; a list in that order stops at
        // its page, the others keep the keys of the set that belong to them. Only the rows
        // shown are read whole.
        Statement keys = database.prepare(QStringLiteral("SELECT s.id, f.status, s.category, f.updatedAt, ") + comingDate
                                          + joined + newestFirst + QStringLiteral(" LIMIT ?"));
        keys.bindAll({std::max<qint64>(0, limit)});
        const QString status = page.status ? toRaw(*page.status) : QString();
        const QString category = page.category ? toRaw(*page.category) : QString();
        const QString from = StoredForms::dateText(page.from);
        struct Key
        {
            QString order; // the stored date the list sorts by, when not the came-in order
            qint64 id = 0;
        };
        QList<Key> chosen;
        while (keys.step() && (page.order != Page::Order::newest || chosen.size() < page.rows)) {
            if ((page.status && keys.text(1) != status) || (page.category && keys.text(2) != category))
                continue;
            switch (page.order) {
            case Page::Order::newest:
                chosen.append({QString(), keys.integer(0)});
                break;
            case Page::Order::filedLately:
                chosen.append({keys.text(3), keys.integer(0)});
                break;
            case Page::Order::comingSoonest:
                if (!keys.isNull(4) && keys.text(4) >= from)
                    chosen.append({keys.text(4), keys.integer(0)});
                break;
            }
        }
        // Stored dates sort as their texts do; ties keep the came-in order of the walk.
        if (page.order == Page::Order::filedLately)
            std::stable_sort(chosen.begin(), chosen.end(), [](const Key &left, const Key &right) { return left.order > right.order; });
        else if (page.order == Page::Order::comingSoonest)
            std::stable_sort(chosen.begin(), chosen.end(), [](const Key &left, const Key &right) { return left.order < right.order; });
        chosen = chosen.mid(0, std::max<qint64>(0, page.rows));
        if (chosen.isEmpty())
            return QList<FactsRow>();
        QVariantList identifiers;
        for (const Key &key : chosen)
            identifiers.append(key.id);
        const QList<FactsRow> read = HalvernDatabase::factsRows(
            database,
            QStringLiteral("SELECT f.*, ") + compactRecordColumns(QStringLiteral("s"))
                + QStringLiteral(" FROM screenshots s CROSS JOIN file_facts f ON f.uuid = s.uuid WHERE s.id IN (")
                + IdChunks::placeholders(identifiers.size()) + u')',
            identifiers);
        QHash<qint64, qsizetype> byId;
        for (qsizetype index = 0; index < read.size(); ++index)
            byId.insert(read.at(index).item.id.value_or(0), index);
        QList<FactsRow> rows;
        rows.reserve(chosen.size());
        for (const Key &key : chosen) {
            if (const auto found = byId.constFind(key.id); found != byId.cend())
                rows.append(read.at(*found));
        }
        return rows;
    });
}

void WindowRows::documents(const std::optional<Cutoff> &cutoff, qsizetype pageRows,
                           const std::function<void(QList<FactsRow> page)> &received) const
{
    // Each page goes on from the last row of the one before through the index, by the date
    // as it is stored, so no row is read twice or left out whatever its text looks like.
    std::optional<Cutoff> after;
    for (;;) {
        std::optional<Cutoff> last;
        QList<FactsRow> page = m_library.read([&](Database &database) {
            QVariantList arguments;
            QString sql = QStringLiteral("SELECT f.*, ") + compactRecordColumns(QStringLiteral("s"))
                + QStringLiteral(", s.createdAt AS pageDate, s.id AS pageId") + joined + within(cutoff, arguments);
            if (after) {
                sql += QStringLiteral(" AND (s.createdAt < ? OR (s.createdAt = ? AND s.id < ?))");
                arguments << after->createdAt << after->createdAt << after->id;
            }
            sql += newestFirst + QStringLiteral(" LIMIT ?");
            arguments.append(qint64(pageRows));
            return HalvernDatabase::factsRows(database, sql, arguments, 2, [&last](const Statement &statement) {
                const int keyColumn = statement.columnCount() - 2;
                last = Cutoff{statement.text(keyColumn), statement.integer(keyColumn + 1)};
            });
        });
        if (page.isEmpty())
            return;
        const qsizetype size = page.size();
        after = last;
        received(std::move(page));
        if (size < pageRows)
            return;
    }
}

QList<FactsRow> WindowRows::documents(const std::optional<Cutoff> &cutoff) const
{
    QList<FactsRow> rows;
    documents(cutoff, 2000, [&rows](QList<FactsRow> page) { rows.append(std::move(page)); });
    return rows;
}

namespace {

// The window's screenshots: live records that are not documents, found through the index.
const QString shotsWhere = QStringLiteral(" FROM screenshots s INDEXED BY idx_screenshots_window WHERE s.isDeleted = 0"
                                          " AND (s.subcategory IS NULL OR s.subcategory = '')");

}

QList<Screenshot> WindowRows::screenshots(qint64 limit) const
{
    QList<Screenshot> records;
    // Room for a window's worth at once, rather than moving every record read at each growth.
    records.reserve(qsizetype(std::min<qint64>(limit, 20000)));
    eachScreenshot(limit, [&records](Screenshot record) { records.append(std::move(record)); });
    return records;
}

void WindowRows::eachScreenshot(qint64 limit, const std::function<void(Screenshot record)> &received) const
{
    m_library.read([&](Database &database) {
        // The index says which records are screenshots; only theirs are read.
        // The index walks came-in dates newest first but not the ids within one date: the
        // records of one date are put newest id first here, so the statement need not sort
        // every row it hands over. It stops with the first date past the limit.
        Statement statement = database.prepare(
            QStringLiteral("SELECT ")
            + HalvernDatabase::recordColumns(QStringLiteral("s"), HalvernDatabase::Detail::listing,
                                             {{QStringLiteral("ocrText"), QStringLiteral("NULL")}})
            + QStringLiteral(", s.createdAt AS listingDate") + shotsWhere + QStringLiteral(" ORDER BY s.createdAt DESC"));
        const qint64 wanted = limit < 0 ? std::numeric_limits<qint64>::max() : limit; // as SQL's LIMIT -1
        const int dateColumn = statement.columnCount() - 1;
        // Where each date's run of rows begins, as stepped; the records of a run are held
        // until the run is whole, then handed on in id order, so no more is held at once.
        std::deque<qint64> dateStarts;
        QByteArray date;
        qint64 stepped = 0;
        qint64 decoded = 0;
        qint64 handed = 0;
        QList<Screenshot> run;
        const auto handOnRun = [&] {
            std::sort(run.begin(), run.end(),
                      [](const Screenshot &left, const Screenshot &right) { return left.id.value_or(0) > right.id.value_or(0); });
            for (Screenshot &record : run) {
                if (handed == wanted)
                    break;
                ++handed;
                received(std::move(record));
            }
            run.clear();
        };
        RecordCoding::eachWhile<Screenshot>(
            statement,
            [&](const Statement &row) {
                const QByteArrayView rowDate = row.bytes(dateColumn);
                if (stepped == 0 || rowDate != QByteArrayView(date)) {
                    if (stepped >= wanted)
                        return false;
                    dateStarts.push_back(stepped);
                    date = rowDate.toByteArray();
                }
                ++stepped;
                return true;
            },
            [&](Screenshot &&record) {
                if (!dateStarts.empty() && dateStarts.front() == decoded) {
                    handOnRun();
                    dateStarts.pop_front();
                }
                ++decoded;
                run.append(std::move(record));
            });
        handOnRun();
    });
}

QHash<QString, QString> WindowRows::screenshotTexts(qint64 limit, qsizetype characters) const
{
    QHash<QString, QString> texts;
    eachScreenshotText(limit, characters, [&](const QString &identifier, const QString &text) { texts.insert(identifier, text); });
    return texts;
}

void WindowRows::eachScreenshotText(qint64 limit, qsizetype characters, const TextReceiver &received) const
{
    m_library.read([&](Database &database) {
        // The same records as screenshots(), in a subquery of their own, so the limit counts
        // the records without text too.
        Statement statement = database.prepare(
            QStringLiteral("SELECT uuid, text FROM (SELECT s.uuid AS uuid, substr(s.ocrText, 1, ?) AS text")
            + shotsWhere + newestFirst + QStringLiteral(" LIMIT ?) WHERE text IS NOT NULL AND text != ''"));
        statement.bindAll({qint64(characters), limit});
        while (statement.step()) {
            QUuid uuid;
            StoredValues::read(statement, 0, uuid, "uuid");
            received(StoredForms::uuidText(uuid), statement.text(1));
        }
    });
}

QHash<QString, QString> WindowRows::texts(const std::optional<Cutoff> &cutoff,
                                          std::optional<FileFacts::Status> status, qsizetype characters) const
{
    QHash<QString, QString> texts;
    eachText(cutoff, status, characters, [&](const QString &identifier, const QString &text) { texts.insert(identifier, text); });
    return texts;
}

void WindowRows::eachText(const std::optional<Cutoff> &cutoff, std::optional<FileFacts::Status> status,
                          qsizetype characters, const TextReceiver &received) const
{
    m_library.read([&](Database &database) {
        QVariantList arguments{qint64(characters)};
        QString sql = QStringLiteral("SELECT f.uuid, substr(s.ocrText, 1, ?)") + joined
            + QStringLiteral(" AND s.ocrText IS NOT NULL AND s.ocrText != ''") + within(cutoff, arguments);
        if (status) {
            sql += QStringLiteral(" AND f.status = ?");
            arguments.append(toRaw(*status));
        }
        Statement statement = database.prepare(sql);
        statement.bindAll(arguments);
        while (statement.step()) {
            QUuid uuid;
            StoredValues::read(statement, 0, uuid, "uuid");
            received(StoredForms::uuidText(uuid), statement.text(1));
        }
    });
}

std::optional<QSet<QString>> WindowRows::newestIdentifiers(FileFacts::Status status, qint64 limit) const
{
    return m_library.read([&](Database &database) -> std::optional<QSet<QString>> {
        const qint64 facts
            = database.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM file_facts WHERE status = ?"), {toRaw(status)})
                  .value_or(0);
        if (facts <= limit)
            return std::nullopt;
        Statement statement = database.prepare(QStringLiteral("SELECT f.uuid") + joined
                                               + QStringLiteral(" AND f.status = ? ORDER BY COALESCE(f.docDate, "
                                                                "s.createdAt) DESC LIMIT ?"));
        statement.bindAll({toRaw(status), limit});
        QSet<QString> identifiers;
        while (statement.step()) {
            QUuid uuid;
            StoredValues::read(statement, 0, uuid, "uuid");
            identifiers.insert(StoredForms::uuidText(uuid));
        }
        return identifiers;
    });
}

QList<FactsRow> WindowRows::whole(const QSet<QString> &identifiers, std::optional<FileFacts::Status> status) const
{
    QList<QUuid> uuids;
    for (const QString &identifier : identifiers) {
        if (const std::optional<QUuid> uuid = StoredForms::uuidFromText(identifier))
            uuids.append(*uuid);
    }
    if (uuids.isEmpty())
        return {};
    return m_library.read([&](Database &database) {
        QList<FactsRow> rows;
        IdChunks::forEachChunk(uuids, [&](const QList<QUuid> &chunk) {
            QVariantList arguments;
            for (const QUuid &uuid : chunk)
                arguments.append(StoredForms::uuidBytes(uuid));
            QString sql = QStringLiteral("SELECT f.*, s.* FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid"
                                         " WHERE +s.isDeleted = 0 AND f.uuid IN (")
                + IdChunks::placeholders(chunk.size()) + u')';
            if (status) {
                sql += QStringLiteral(" AND f.status = ?");
                arguments.append(toRaw(*status));
            }
            rows.append(HalvernDatabase::factsRows(database, sql, arguments));
        });
        std::stable_sort(rows.begin(), rows.end(), [](const FactsRow &left, const FactsRow &right) {
            if (left.item.createdAt != right.item.createdAt)
                return left.item.createdAt > right.item.createdAt;
            return left.item.id.value_or(0) > right.item.id.value_or(0);
        });
        return rows;
    });
}
