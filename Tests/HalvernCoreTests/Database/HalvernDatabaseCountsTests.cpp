/*
 * Checks that the summary of ready, filed and copied documents, which a library keeps up to date
 * from its own writes, agrees with a count made from scratch by a second library opened on the
 * same folder. A Changes object gathers the notices a NotificationCenter posts; tests add the
 * deltas in them to an earlier summary and compare the result with the fresh one. Sequence numbers
 * tie a summary to the changes it already includes, so a test can tell which deltas are still to
 * be added. The centre must be set before the writes whose notices a test wants.
 */
#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "LibraryTestSupport.h"
#include "HalvernCore/Platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QRandomGenerator>

#include <functional>
#include <thread>

using namespace LibraryTestSupport;
using Status = FileFacts::Status;
using Summary = HalvernDatabase::DocumentSummary;
using Change = HalvernDatabase::CountsChange;

// Beside the summary's own namespace, where the test's failure messages look for it.
static std::ostream &operator<<(std::ostream &stream, const Summary &summary)
{
    return stream << "{ready " << summary.ready << ", filed " << summary.filed << ", copies " << summary.copies << "}";
}

namespace {

// The library's change notices, taken as they are posted, on the posting thread.
class Changes
{
public:
    explicit Changes(NotificationCenter &center)
    {
        // The direct connection runs the lambda inside the post itself, so a notice is in the list
        // when the post returns. A queued one would wait for an event loop, which these tests do
        // not run.
        QObject::connect(
            &center, &NotificationCenter::posted, &m_context,
            [this](const QString &name, const QVariant &object) {
                if (name != Notifications::documentCountsChanged)
                    return;
                // The post may come from a writer thread while the test's own thread calls take,
                // so both hold this lock around the list.
                QMutexLocker locker(&m_lock);
                m_changes.append(object.value<Change>());
            },
            Qt::DirectConnection);
    }

    // Hands over what has gathered and leaves the list empty, so the next call returns just the
    // notices posted since this one.
    QList<Change> take()
    {
        QMutexLocker locker(&m_lock);
        return std::exchange(m_changes, {});
    }

private:
    // The receiver of the connection: when it is destroyed the connection goes with it, so the
    // centre may outlive this object.
    QObject m_context;
    QMutex m_lock;
    QList<Change> m_changes;
};

// Puts the record and its facts into one write, so a new document makes one numbered change rather
// than two. The hash has to be set before the write, since it decides whether the document counts
// as a copy.
Screenshot storedDocument(TestLibrary &library, const QString &name, Status status, const QString &hash)
{
    Screenshot item = makeDocument(library.existingFile(name));
    item.cryptographicHash = hash;
    FileFacts facts(item.uuid, FileKind::pdf, DocumentFacts{}, std::nullopt, item.filePath, status);
    // The four places are the record, the move, the facts and the move to mark undone; a null
    // pointer leaves that part out.
    library->writeDocument({ &item, nullptr, &facts, nullptr });
    return item;
}

// A move with no row id and no undone time: not stored yet, and standing once it is.
FileMove moveOf(const QUuid &uuid, const QString &batch)
{
    return FileMove{ std::nullopt, uuid, "/from/" + batch, "/to/" + batch, batch, at(2025, 2, 1), std::nullopt };
}

// The figures counted whole over the file, by a library that has kept none yet.
Summary countedAfresh(TestLibrary &library)
{
    // A second library object on the same folder has its own kept figures, still empty, so its
    // answer owes nothing to the notices or figures of the one under test.
    return HalvernDatabase(library.folder.path()).documentSummary();
}

// Reads the stored facts first, because a save writes every field and would otherwise undo earlier
// changes to the others. The item must already have facts.
void setStatus(TestLibrary &library, const Screenshot &item, Status status)
{
    FileFacts facts = *library->facts(item.uuid);
    facts.status = status;
    library->saveFacts(facts);
}

} // namespace

// Every kind of write, one after another: the figures the notices add up to are the figures a
// fresh count gives after each, a write that moves nothing posts nothing, and one too broad to
// follow asks for a count.
TEST(HalvernDatabaseCounts, theNoticesAddUpToAFreshCountAfterEveryWrite)
{
    TestLibrary library;
    NotificationCenter center;
    library->setChangeCenter(&center);
    Changes changes(center);
    const QString shared(64, 'a');
    const QString other(64, 'b');
    // The steps below share these by reference and run in order, so one step works on what the
    // earlier ones left; moving or dropping a step changes what the later ones should post.
    Screenshot first, second, third;
    FileMove filing;
    FileMove trashing;

    // What a step's last notice must be: no notice at all, one carrying a delta, or one without a
    // delta, which tells the listener to count again.
    enum class Posts { none, delta, count };
    const struct
    {
        const char *step;
        Posts posts;
        std::function<void()> write;
    } steps[] = {
        { "a proposed document arrives", Posts::delta, [&] { first = storedDocument(library, "a.pdf", Status::proposed, shared); } },
        { "a copy of it arrives", Posts::delta, [&] { second = storedDocument(library, "b.pdf", Status::review, shared); } },
        { "a third with another hash", Posts::delta, [&] { third = storedDocument(library, "c.pdf", Status::proposed, other); } },
        { "a screenshot with the shared hash", Posts::none,
          [&] {
              // The screenshot shares the hash of two documents, yet the copies stay at 1, since
              // screenshots are not counted.
              Screenshot shot = makeRecord(library.existingFile("shot.png"));
              shot.cryptographicHash = shared;
              library->insert(shot);
          } },
        { "the third gets the shared hash", Posts::delta,
          [&] {
              // Three live documents now share one hash, so the copies go from 1 to 2.
              third.cryptographicHash = shared;
              library->update(third);
          } },
        { "a tag changes nothing counted", Posts::none,
          [&] {
              third.tags.append(QStringLiteral("kept"));
              library->update(third);
          } },
        { "the first is filed in one write", Posts::delta,
          [&] {
              // One write takes the first document from ready to filed: the figures go from ready
              // 2, filed 0 to ready 1, filed 1, with the copies still 2.
              filing = moveOf(first.uuid, "batch-1");
              FileFacts facts = *library->facts(first.uuid);
              facts.status = Status::filed;
              first.filePath = library.existingFile("filed/a.pdf");
              library->writeDocument({ &first, &filing, &facts, nullptr });
          } },
        { "a second move of the filed one", Posts::none,
          [&] {
              // The document already has a standing filing move, and filed counts documents rather
              // than moves, so a second one changes nothing.
              FileMove rename = moveOf(first.uuid, "rename-v10-1");
              library->recordMove(rename);
          } },
        { "the filing is undone in one write", Posts::delta,
          [&] {
              // Only the filing is undone. The rename still stands, so the document stays counted
              // as filed while its status makes it ready again: ready 2, filed 1.
              FileFacts facts = *library->facts(first.uuid);
              facts.status = Status::proposed;
              library->writeDocument({ nullptr, nullptr, &facts, &filing });
          } },
        { "the rename is undone by itself", Posts::delta,
          [&] {
              // The list also holds the filing undone in the step before, which is passed over;
              // marking the rename takes filed from 1 to 0.
              for (const FileMove &move : library->movesOf(first.uuid)) {
                  if (!move.undoneAt)
                      library->markUndone(move);
              }
          } },
        { "the second is trashed", Posts::delta,
          [&] {
              // The deleted record leaves its hash group, so the copies drop from 2 to 1. A move
              // in a trash batch does not count as filing.
              trashing = moveOf(second.uuid, "trash-1");
              second.isDeleted = true;
              library->writeDocument({ &second, &trashing, nullptr, nullptr });
          } },
        { "a correction proposes the third", Posts::none, [&] { setStatus(library, third, Status::proposed); } },
        { "a correction leaves the third", Posts::delta, [&] { setStatus(library, third, Status::left); } },
        { "a re-read refused as the document changed", Posts::none,
          [&] {
              // The expected facts say review while the stored ones say proposed. The guarded
              // write must see the difference, store nothing and so post nothing.
              FactsRow expected{ *library->facts(first.uuid), first };
              expected.facts.status = Status::review;
              FileFacts facts = expected.facts;
              facts.status = Status::left;
              EXPECT_FALSE(library->writeDocumentIfUnchanged(expected, { nullptr, nullptr, &facts, nullptr }));
          } },
        { "a re-read that stores", Posts::delta,
          [&] {
              // Here the expectation is what the library holds, so the write goes through and the
              // first document stops being ready.
              FactsRow expected{ *library->facts(first.uuid), first };
              FileFacts facts = expected.facts;
              facts.status = Status::review;
              EXPECT_TRUE(library->writeDocumentIfUnchanged(expected, { nullptr, nullptr, &facts, nullptr }));
          } },
        { "the trashed one comes back", Posts::delta,
          [&] {
              // The record comes back to life and its trash move is marked undone in the same
              // write; the copies return to 2.
              second.isDeleted = false;
              library->writeDocument({ &second, nullptr, nullptr, &trashing });
          } },
        { "an update names another uuid for a row", Posts::delta,
          [&] {
              // The copy keeps the row id and differs only in its uuid, so the update reaches the
              // same row under a new name. Later steps need the new uuid, hence the assignment to
              // third.
              Screenshot renamed = third;
              renamed.uuid = QUuid::createUuid();
              library->update(renamed);
              third = renamed;
          } },
        { "a record is removed", Posts::delta, [&] { library->remove(second); } },
        { "a proposed record is removed with its facts", Posts::delta,
          [&] {
              // Two writes happen in this step: the first makes the document ready, so that its
              // removal then has a ready figure to take away.
              setStatus(library, first, Status::proposed);
              library->removeWithFacts(first);
              EXPECT_FALSE(library->facts(first.uuid));
          } },
        { "a write of the caller's own", Posts::count,
          [&] {
              // The library cannot tell from a caller's own SQL which documents it touched, so it
              // gives no delta.
              library->write([&](Database &database) {
                  database.execute(QStringLiteral("UPDATE file_facts SET status = 'proposed'"));
              });
          } },
        { "a tidy that retires a missing file", Posts::count,
          [&] {
              // The insert and the save may post deltas of their own before the tidy posts its
              // notice, which is why the check below looks at the last notice of a step.
              Screenshot gone = makeDocument(library.missingFile("gone.pdf"));
              gone.cryptographicHash = shared;
              library->insert(gone);
              FileFacts facts(gone.uuid, FileKind::pdf, DocumentFacts{}, std::nullopt, gone.filePath, Status::proposed);
              library->saveFacts(facts);
              library->tidyLibrary();
          } },
    };

    // Both starting points are taken before the first step: the summary the deltas are added to
    // and the number the first notice must follow.
    Summary followed = library->documentSummary();
    qint64 sequence = library->countedDocumentSummary().sequence;
    for (const auto &step : steps) {
        step.write();
        const QList<Change> posted = changes.take();
        for (const Change &change : posted) {
            // Numbers must run on without a gap or a repeat across the steps, since a listener
            // relies on them to know that it has missed nothing.
            EXPECT_EQ(change.sequence, ++sequence) << step.step;
            // Without a delta the sum is replaced by the library's present figures. The write is
            // over by now, so these include the whole step; a delta posted after such a notice in
            // the same step would be added twice.
            if (change.delta)
                followed += *change.delta;
            else
                followed = library->documentSummary();
        }
        const Summary fresh = countedAfresh(library);
        EXPECT_EQ(followed, fresh) << step.step;
        EXPECT_EQ(library->documentSummary(), fresh) << step.step;
        switch (step.posts) {
        case Posts::none:
            EXPECT_TRUE(posted.isEmpty()) << step.step;
            break;
        case Posts::delta:
            // An assertion rather than an expectation, because back() on an empty list is not
            // allowed.
            ASSERT_FALSE(posted.isEmpty()) << step.step;
            EXPECT_TRUE(posted.back().delta) << step.step;
            break;
        case Posts::count:
            ASSERT_FALSE(posted.isEmpty()) << step.step;
            EXPECT_FALSE(posted.back().delta) << step.step;
            break;
        }
        // The summary and its number have to belong together: after the step the number is that of
        // the last notice posted.
        EXPECT_EQ(library->countedDocumentSummary().summary, fresh) << step.step;
        EXPECT_EQ(library->countedDocumentSummary().sequence, sequence) << step.step;
    }
    // Guards against a run in which hardly anything was posted and the comparisons above proved
    // little.
    EXPECT_GT(sequence, 10);
}

// The copies are the live documents past the first of each content hash: screenshots and
// deleted records share a hash without being copies, an empty hash is no content, and a hash
// is the same only byte for byte. The groups lie at either end of the hashes' order and side
// by side, where a walk in that order starts, ends and changes group.
TEST(HalvernDatabaseCounts, copiesAreTheLiveDocumentsBeyondTheFirstOfEachContentHash)
{
    enum class Held { document, screenshot, deletedDocument };
    struct Record
    {
        char hash; // the hash is 64 of this letter; 0 is the empty hash
        Held held;
    };
    const struct
    {
        const char *name;
        QList<Record> records;
        // The expected figure is the sum over the hashes of live documents less one. For the
        // groups side by side, b has two documents and gives 1, c has two documents and a
        // screenshot and gives 1, and d has one live document and gives 0, so 2 in all.
        qint64 copies;
    } cases[] = {
        { "no hash shared", { { 'a', Held::document }, { 'b', Held::document } }, 0 },
        { "two documents", { { 'a', Held::document }, { 'a', Held::document } }, 1 },
        { "a document and a screenshot", { { 'a', Held::document }, { 'a', Held::screenshot } }, 0 },
        { "screenshots alone", { { 'a', Held::screenshot }, { 'a', Held::screenshot } }, 0 },
        { "three documents and two screenshots",
          { { 'a', Held::screenshot }, { 'a', Held::document }, { 'a', Held::document }, { 'a', Held::screenshot },
            { 'a', Held::document } },
          2 },
        { "a deleted document", { { 'a', Held::document }, { 'a', Held::deletedDocument } }, 0 },
        { "empty hashes", { { 0, Held::document }, { 0, Held::document }, { 0, Held::document } }, 0 },
        { "the first and the last hash in order, a single one between",
          { { '0', Held::document }, { 'z', Held::document }, { 'm', Held::document }, { '0', Held::document },
            { 'z', Held::document }, { 'z', Held::document } },
          3 },
        { "groups side by side",
          { { 'b', Held::document }, { 'c', Held::document }, { 'b', Held::document }, { 'c', Held::screenshot },
            { 'c', Held::document }, { 'd', Held::deletedDocument }, { 'd', Held::document } },
          2 },
        { "hashes that differ in letter case", { { 'a', Held::document }, { 'A', Held::document } }, 0 },
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new library for each case keeps the records of one case out of the groups of the next.
        TestLibrary library;
        int index = 0;
        for (const Record &record : testCase.records) {
            const QString hash = record.hash ? QString(64, QLatin1Char(record.hash)) : QString();
            // The running number keeps the file names apart, so records with equal hashes are
            // still different files.
            const QString name = QStringLiteral("record-%1").arg(index++);
            if (record.held == Held::screenshot) {
                Screenshot shot = makeRecord(library.existingFile(name + ".png"));
                shot.cryptographicHash = hash;
                library->insert(shot);
                continue;
            }
            // Review status and the absence of moves keep ready and filed at 0, so the check at
            // the end turns on the copies alone.
            Screenshot item = storedDocument(library, name + ".pdf", Status::review, hash);
            if (record.held == Held::deletedDocument) {
                // The document is stored live first and then deleted by an update, so it has to
                // leave a group it was once part of.
                item.isDeleted = true;
                library->update(item);
            }
        }

        EXPECT_EQ(library->documentSummary(), (Summary{ 0, 0, testCase.copies }));
    }
}

// Counts taken while another thread writes: each is exactly the figures before the changes
// numbered after it, whichever moment it began.
TEST(HalvernDatabaseCounts, aCountIsAsOfTheChangeItNames)
{
    TestLibrary library;
    NotificationCenter center;
    library->setChangeCenter(&center);
    Changes changes(center);
    const QString hashes[] = { QString(64, 'a'), QString(64, 'b'), QString(64, 'c') };
    QList<Screenshot> documents;
    // The remainder by 3 spreads the twelve documents evenly, four to a hash, so the copies start
    // at 9.
    for (int index = 0; index < 12; ++index)
        documents.append(storedDocument(library, QStringLiteral("doc-%1.pdf").arg(index), Status::review, hashes[index % 3]));
    // Drops the notices of the setup, so that what is taken later comes from the writer thread.
    changes.take();

    std::atomic<bool> writing{ true };
    std::thread writer([&] {
        // The fixed seed gives the writer the same choices on each run; how they interleave with
        // the counts still varies.
        QRandomGenerator random(86);
        for (int round = 0; round < 300; ++round) {
            // Read again each round, because an update writes the whole record and an earlier
            // round may have changed its hash or its deleted mark.
            Screenshot item = *library->screenshot(documents[random.bounded(qsizetype(12))].uuid);
            switch (random.bounded(4)) {
            case 0:
                setStatus(library, item, random.bounded(2) ? Status::proposed : Status::review);
                break;
            case 1: {
                // The round number gives the move a batch of its own, and its name has no trash
                // prefix, so it counts as a filing.
                FileMove move = moveOf(item.uuid, QStringLiteral("batch-%1").arg(round));
                library->recordMove(move);
                break;
            }
            case 2:
                // Undoes at most one standing move. A document without any is left alone, and the
                // round writes nothing.
                for (const FileMove &move : library->movesOf(item.uuid)) {
                    if (!move.undoneAt) {
                        library->markUndone(move);
                        break;
                    }
                }
                break;
            default:
                // Changes the deleted mark and the hash together, so one write can take a document
                // out of one group and put it into another.
                item.isDeleted = !item.isDeleted;
                item.cryptographicHash = hashes[random.bounded(3)];
                library->update(item);
                break;
            }
        }
        // Cleared after the last write, which ends the counting loop on the test's thread.
        writing = false;
    });
    QList<HalvernDatabase::CountedSummary> counts;
    while (writing)
        counts.append(library->countedDocumentSummary());
    // Joined before the notices are taken, so no more can arrive and the list is complete.
    writer.join();

    const QList<Change> posted = changes.take();
    ASSERT_FALSE(posted.isEmpty());
    // Checks that notices arrive in the order of their numbers with none missing; otherwise the
    // sums below would mean nothing.
    for (qsizetype index = 0; index < posted.size(); ++index)
        ASSERT_EQ(posted[index].sequence, posted.front().sequence + index);
    const Summary fresh = countedAfresh(library);
    EXPECT_EQ(library->documentSummary(), fresh);
    // The comparison needs several counts to say anything about counting during writes.
    ASSERT_GT(counts.size(), 2);
    for (const HalvernDatabase::CountedSummary &counted : counts) {
        Summary followed = counted.summary;
        for (const Change &change : posted) {
            // A count already includes the change it names, so a strict comparison is needed: one
            // made at change 40 takes the deltas from 41 on. The writer uses just the writes the
            // library can follow, so a delta is expected in every notice here.
            if (change.sequence > counted.sequence)
                followed += *change.delta;
        }
        EXPECT_EQ(followed, fresh) << "counted at change " << counted.sequence;
    }
}

// Counting a large library whole takes most of a second, so the figures are counted once and
// then kept from the followed writes: asked again, the library reads nothing, until a write it
// cannot follow makes it count again.
TEST(HalvernDatabaseCounts, theFiguresAreCountedOnceAndKeptUntilAWriteTooBroadToFollow)
{
    TestLibrary library;
    const Screenshot first = storedDocument(library, "a.pdf", Status::proposed, QString(64, 'a'));
    storedDocument(library, "b.pdf", Status::review, QString(64, 'a'));
    QStringList statements;
    // Set after the two documents are stored, so the list holds what the summary itself runs.
    // Ready is 1 for the proposed document, and copies 1 for the shared hash.
    library->setStatementObserver([&](const QString &sql) { statements << sql; });
    EXPECT_EQ(library->documentSummary(), (Summary{ 1, 0, 1 }));
    EXPECT_FALSE(statements.isEmpty());

    statements.clear();
    EXPECT_EQ(library->documentSummary(), (Summary{ 1, 0, 1 }));
    EXPECT_EQ(library->countedDocumentSummary().summary, (Summary{ 1, 0, 1 }));
    EXPECT_TRUE(statements.isEmpty()) << statements.join(u'\n').toStdString();

    // A followed write moves the kept figures without a count.
    library->setStatementObserver({});
    // The helper reads and writes the facts itself; with the observer off, its statements do not
    // pass for a count. Ready falls from 1 to 0.
    setStatus(library, first, Status::review);
    library->setStatementObserver([&](const QString &sql) { statements << sql; });
    statements.clear();
    EXPECT_EQ(library->documentSummary(), (Summary{ 0, 0, 1 }));
    EXPECT_TRUE(statements.isEmpty()) << statements.join(u'\n').toStdString();

    // The statement makes both documents ready. Clearing the list afterwards removes the update
    // itself, so what is seen next is the new count.
    library->write([](Database &database) { database.execute(QStringLiteral("UPDATE file_facts SET status = 'proposed'")); });
    statements.clear();
    EXPECT_EQ(library->documentSummary(), (Summary{ 2, 0, 1 }));
    EXPECT_FALSE(statements.isEmpty());
    // The observer refers to the local list, which is destroyed before the library, so it must be
    // taken off first.
    library->setStatementObserver({});
}

// Two open libraries run their own sequences and have identities of their own. The one without a
// centre posts nothing but still moves its number on, so a summary taken from it can be placed
// among its changes.
TEST(HalvernDatabaseCounts, eachOpenLibraryNumbersItsOwnChanges)
{
    TestLibrary one;
    TestLibrary two;
    NotificationCenter center;
    one->setChangeCenter(&center);
    two->setChangeCenter(nullptr);
    Changes changes(center);

    storedDocument(one, "a.pdf", Status::proposed, QString(64, 'a'));
    storedDocument(two, "b.pdf", Status::proposed, QString(64, 'a'));

    const QList<Change> posted = changes.take();
    ASSERT_EQ(posted.size(), 1) << "a library without a centre posts nothing";
    EXPECT_EQ(posted[0].library, one->countedDocumentSummary().library);
    EXPECT_NE(one->countedDocumentSummary().library, two->countedDocumentSummary().library);
    // The document in the other library has the same hash, but copies are counted within one
    // library, so the delta is one ready document and no copy.
    EXPECT_EQ(*posted[0].delta, (Summary{ 1, 0, 0 }));
    EXPECT_EQ(two->countedDocumentSummary().sequence, 1) << "numbered all the same";
}

// A write begun inside another access of the same library is refused as before, not left
// waiting for the figures' lock its own thread holds.
TEST(HalvernDatabaseCounts, aWriteInsideAnotherAccessIsRefused)
{
    TestLibrary library;
    const Screenshot item = storedDocument(library, "a.pdf", Status::proposed, QString(64, 'a'));
    FileFacts facts = *library->facts(item.uuid);
    facts.status = Status::review;

    // The inner save runs on the thread that is already inside the write. It must throw at once,
    // and the error passes out through the outer write.
    EXPECT_THROW(library->write([&](Database &) { library->saveFacts(facts); }), DatabaseMisuse);
    // Asking for the counted summary is refused in the same way, although it changes no document.
    EXPECT_THROW(library->write([&](Database &) { library->countedDocumentSummary(); }), DatabaseMisuse);
    EXPECT_EQ(library->facts(item.uuid)->status, Status::proposed);
    // The same save outside the write succeeds, which shows that the refusals left no lock held.
    // In review, unfiled and with no copy, the document then counts nowhere.
    library->saveFacts(facts);
    EXPECT_EQ(library->documentSummary(), Summary{});
}
