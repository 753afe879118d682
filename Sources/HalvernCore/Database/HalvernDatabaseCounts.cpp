// The panel's document figures: counted whole in one statement, and followed write by write.
// A write that can move them reads the figures of the records it touches before and after
// its work, inside the same transaction, and the difference is posted once it is committed;
// the changes of one library are numbered so that a reader can add them up from a count.
// The library adds them up itself too: counting a million records whole takes most of a
// second, so it is done once, and again only after a change too broad to follow.

#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Database/StoredValues.h"

#include <QHash>

#include <algorithm>

namespace {

// Where the figures of a few records stand: how many of them are ready and filed, and how
// many are live documents of each content hash (the copies are worked out per hash).
struct Standing
{
    qint64 ready = 0;
    qint64 filed = 0;
    qint64 installers = 0;
    QHash<QString, qint64> members;
};

// The same conditions as the whole count below, one record at a time.
Standing standingOf(Database &database, const QList<QUuid> &uuids)
{
    Standing standing;
    Statement document = database.prepare(QStringLiteral(
        "SELECT f.status = 'proposed' AND s.isDeleted = 0, s.isDeleted = 0 AND s.cryptographicHash != '', "
        "s.cryptographicHash, f.status = 'proposed' AND s.isDeleted = 0 AND f.docKind = 'installer' FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid WHERE f.uuid = ?"));
    Statement moved = database.prepare(QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM file_moves WHERE uuid = ? AND undoneAt IS NULL AND batch NOT LIKE 'trash-%')"));
    for (const QUuid &uuid : uuids) {
        document.reset();
        StoredValues::bind(document, 1, uuid);
        if (document.step()) {
            standing.ready += document.integer(0);
            standing.installers += document.integer(3);
            if (document.integer(1) != 0)
                ++standing.members[document.text(2)];
        }
        moved.reset();
        StoredValues::bind(moved, 1, uuid);
        if (moved.step())
            standing.filed += moved.integer(0);
    }
    return standing;
}

// How many live documents hold one content hash, from the index of hash, live mark and uuid
// and the facts' own index: no record row is read.
const QString liveDocumentsOfHash = QStringLiteral(
    "SELECT COUNT(*) FROM screenshots s JOIN file_facts f ON f.uuid = s.uuid "
    "WHERE s.cryptographicHash = ? AND s.isDeleted = 0");

// A group of n live documents with one content hash holds n - 1 copies.
qint64 copiesIn(qint64 members)
{
    return std::max<qint64>(0, members - 1);
}

HalvernDatabase::DocumentSummary difference(Database &database, const Standing &before, const Standing &after)
{
    HalvernDatabase::DocumentSummary delta;
    delta.ready = after.ready - before.ready;
    delta.filed = after.filed - before.filed;
    delta.installers = after.installers - before.installers;
    QSet<QString> hashes;
    for (auto it = before.members.cbegin(); it != before.members.cend(); ++it)
        hashes.insert(it.key());
    for (auto it = after.members.cbegin(); it != after.members.cend(); ++it)
        hashes.insert(it.key());
    if (hashes.isEmpty())
        return delta;
    Statement group = database.prepare(liveDocumentsOfHash);
    for (const QString &hash : hashes) {
        group.reset();
        group.bindText(1, hash);
        const qint64 now = group.step() ? group.integer(0) : 0;
        // Only the touched records moved, so the group before is the group now with them
        // put back as they were.
        const qint64 then = now - after.members.value(hash) + before.members.value(hash);
        delta.copies += copiesIn(now) - copiesIn(then);
    }
    return delta;
}

// The copies among the live documents. The live records' content hashes come in the order of
// the index of hash, live mark and uuid, read alone (no row, no sort), so the records of one
// hash come one after another; only a hash held more than once is counted among the facts.
// Walking the index here costs well under grouping it in SQL, and whatever share of the
// library is documents, the facts are looked up for the few shared hashes only.
qint64 copiesAmongDocuments(Database &database)
{
    Statement records = database.prepare(QStringLiteral(
        "SELECT cryptographicHash FROM screenshots WHERE cryptographicHash > '' AND isDeleted = 0 "
        "ORDER BY cryptographicHash"));
    Statement group = database.prepare(liveDocumentsOfHash);
    qint64 copies = 0;
    QByteArray hash;
    Statement::ColumnType hashType = Statement::ColumnType::null;
    qint64 held = 0;
    const auto closeGroup = [&] {
        if (held < 2)
            return;
        group.reset();
        if (hashType == Statement::ColumnType::blob)
            group.bindBlob(1, hash);
        else
            group.bindText(1, QString::fromUtf8(hash));
        copies += copiesIn(group.step() ? group.integer(0) : 0);
    };
    while (records.step()) {
        const Statement::ColumnType type = records.columnType(0);
        QByteArray next = records.blob(0);
        // A text and a blob of the same bytes are different hashes, as SQL compares them.
        if (type == hashType && next == hash) {
            ++held;
            continue;
        }
        closeGroup();
        hash = std::move(next);
        hashType = type;
        held = 1;
    }
    closeGroup();
    return copies;
}

HalvernDatabase::DocumentSummary countSummary(Database &database)
{
    // The proposed documents by status, joined to their records' live mark, and the standing
    // moves from the move index: one statement over indexes alone. The copies follow in the
    // same read, so all three figures are of one moment of the library.
    Statement statement = database.prepare(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid "
        "WHERE f.status = 'proposed' AND s.isDeleted = 0), "
        "(SELECT COUNT(DISTINCT uuid) FROM file_moves WHERE undoneAt IS NULL AND batch NOT LIKE 'trash-%'), "
        "(SELECT COUNT(*) FROM file_facts f JOIN screenshots s ON s.uuid = f.uuid "
        "WHERE f.docKind = 'installer' AND f.status = 'proposed' AND s.isDeleted = 0)"));
    HalvernDatabase::DocumentSummary summary;
    if (statement.step()) {
        summary.ready = statement.isNull(0) ? 0 : statement.integer(0);
        summary.filed = statement.isNull(1) ? 0 : statement.integer(1);
        summary.installers = statement.isNull(2) ? 0 : statement.integer(2);
    }
    summary.copies = copiesAmongDocuments(database);
    return summary;
}

} // namespace

HalvernDatabase::DocumentSummary &HalvernDatabase::DocumentSummary::operator+=(const DocumentSummary &other)
{
    ready += other.ready;
    filed += other.filed;
    copies += other.copies;
    installers += other.installers;
    return *this;
}

HalvernDatabase::DocumentSummary HalvernDatabase::documentSummary() const
{
    return countedDocumentSummary().summary;
}

HalvernDatabase::CountedSummary HalvernDatabase::countedDocumentSummary() const
{
    // Taken before the read's connection, as writers take it before theirs; let go of once the
    // read's snapshot has begun, so writes go on during the count itself.
    QMutexLocker locker(&m_countsMutex);
    if (m_keptSummary && m_keptSummary->sequence == m_countsSequence)
        return *m_keptSummary;
    CountedSummary counted = m_queue->read([&](Database &database) {
        database.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM file_moves LIMIT 1)"));
        CountedSummary counted;
        counted.library = m_libraryNumber;
        counted.sequence = m_countsSequence;
        locker.unlock();
        counted.summary = countSummary(database);
        return counted;
    });
    locker.relock();
    // Changes committed during the count are not in it; a followed one since is added to a
    // kept summary only when the summary is of the change before it.
    if (counted.sequence == m_countsSequence)
        m_keptSummary = counted;
    return counted;
}

void HalvernDatabase::setChangeCenter(NotificationCenter *center)
{
    QMutexLocker locker(&m_countsMutex);
    m_changeCenter = center;
    m_damageCenter = center;
}

void HalvernDatabase::followedWrite(const std::function<QList<QUuid>(Database &)> &touched,
                                    const std::function<void(Database &)> &work)
{
    QMutexLocker locker(&m_countsMutex);
    const DocumentSummary delta = m_queue->write([&](Database &database) {
        QList<QUuid> uuids = touched(database);
        std::sort(uuids.begin(), uuids.end());
        uuids.erase(std::unique(uuids.begin(), uuids.end()), uuids.end());
        const Standing before = standingOf(database, uuids);
        work(database);
        return difference(database, before, standingOf(database, uuids));
    });
    if (delta != DocumentSummary{})
        announce(delta);
}

void HalvernDatabase::announce(const std::optional<DocumentSummary> &delta)
{
    CountsChange change;
    change.library = m_libraryNumber;
    change.sequence = ++m_countsSequence;
    change.delta = delta;
    if (m_keptSummary && delta && m_keptSummary->sequence == change.sequence - 1) {
        m_keptSummary->summary += *delta;
        m_keptSummary->sequence = change.sequence;
    } else {
        m_keptSummary.reset();
    }
    // Posted under the lock: the posts leave in the order of their numbers.
    if (m_changeCenter)
        m_changeCenter->post(Notifications::documentCountsChanged, QVariant::fromValue(change));
}
