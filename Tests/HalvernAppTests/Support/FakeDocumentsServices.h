/*
 * Lets a test decide what the documents window reads and what its actions return, and then see
 * what was asked. The library fake may be read from worker threads while the test changes it, so
 * its state sits behind one mutex, and held reads sleep on one wait condition until the test
 * releases them. The two action fakes write each call down before they throw a scripted error, so
 * failed attempts can be checked too. They also note whether work ran on the UI thread.
 */
#pragma once

// Scripted stand-ins for what the documents window uses of the core: a library whose reads
// can be held or fail, a pipeline that records every call, and the engine's relabel.

#include "HalvernApp/Documents/DocumentsServices.h"

#include "HalvernCore/Support/Errors.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QSet>
#include <QWaitCondition>

#include <atomic>

class FakeDocumentsLibrary : public DocumentsLibrary
{
public:
    QList<FactsRow> documents(qint64 limit) override
    {
        // Must come before the lock, since the wait takes the same mutex, which is not recursive.
        // Rows and the failure flag are looked at only after the release, so a test can still
        // change them while the read is held.
        waitIfHeld();
        const QMutexLocker lock(&m_mutex);
        ++m_documentReads;
        if (m_failing)
            throw HalvernError("The library cannot be read.");
        // Reached only by a read that succeeds; a failing one is counted but leaves the last limit
        // alone.
        m_lastLimit = limit;
        return m_rows.mid(0, limit);
    }
    std::optional<QString> latestBatch() override
    {
        const QMutexLocker lock(&m_mutex);
        if (m_failing)
            throw HalvernError("The library cannot be read.");
        return m_latestBatch;
    }
    qint64 standingFilingMoves(qint64) override
    {
        const QMutexLocker lock(&m_mutex);
        if (m_failing)
            throw HalvernError("The library cannot be read.");
        return 0;
    }
    // Lean, as the library gives them: the text comes from shotTexts() and wholeShot().
    QList<Screenshot> screenshots(qint64 limit) override
    {
        // Counted on entry, before the failure check, so a read that throws is counted as well.
        ++m_finishedLoads;
        const QMutexLocker lock(&m_mutex);
        if (m_failing)
            throw HalvernError("The library cannot be read.");
        QList<Screenshot> lean = m_screenshots.mid(0, limit);
        // Clears the text in the copy only; the stored screenshots keep theirs for the two text
        // reads.
        for (Screenshot &shot : lean)
            shot.ocrText.reset();
        return lean;
    }
    // The documents carry their text here; only the reads are counted.
    QHash<QString, QString> texts(qint64, std::optional<FileFacts::Status>, qsizetype) override
    {
        const QMutexLocker lock(&m_mutex);
        ++m_textReads;
        return {};
    }
    int textReads() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_textReads;
    }
    QHash<QString, QString> shotTexts(qint64 limit, qsizetype characters) override
    {
        const QMutexLocker lock(&m_mutex);
        ++m_shotTextReads;
        QHash<QString, QString> texts;
        for (const Screenshot &shot : m_screenshots.mid(0, limit)) {
            // Screenshots without text get no entry at all, so a missing key and an empty text
            // look the same to the caller.
            if (shot.ocrText && !shot.ocrText->isEmpty())
                texts.insert(StoredForms::uuidText(shot.uuid), shot.ocrText->left(characters));
        }
        return texts;
    }
    std::optional<Screenshot> wholeShot(const QUuid &uuid) override
    {
        const QMutexLocker lock(&m_mutex);
        for (const Screenshot &shot : std::as_const(m_screenshots)) {
            if (shot.uuid == uuid)
                return shot;
        }
        return std::nullopt;
    }
    int shotTextReads() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_shotTextReads;
    }
    InstalledApps::Map installedApps() override { return {}; }
    std::optional<QHash<FilesPlace, qint64>> firstCounts(const QDateTime &, qint64) override
    {
        QMutexLocker lock(&m_mutex);
        // Waiting gives up the mutex, so holdCounts() can take it. The loop is needed because
        // released reads wake the same condition.
        while (m_holdingCounts)
            m_condition.wait(&m_mutex);
        return m_firstCounts;
    }
    // While held, the opening counts wait (the first rows do not).
    void holdCounts(bool held)
    {
        const QMutexLocker lock(&m_mutex);
        m_holdingCounts = held;
        m_condition.wakeAll();
    }
    std::optional<QList<FactsRow>> firstRows(const FilesPlace &place, const QDateTime &, qint64,
                                             qint64 rows) override
    {
        const QMutexLocker lock(&m_mutex);
        // Noted before the lookup, so places without prepared rows show up in firstPlaces() too.
        m_firstPlaces.append(place);
        // A place that was never set gives no value, while one set to an empty list gives an empty
        // list; the caller can tell the two apart.
        if (!m_firstRows.contains(place))
            return std::nullopt;
        return m_firstRows.value(place).mid(0, rows);
    }

    // An opening window gets these counts and first rows before the whole load.
    void setFirstScreen(QHash<FilesPlace, qint64> counts, QHash<FilesPlace, QList<FactsRow>> rows)
    {
        const QMutexLocker lock(&m_mutex);
        m_firstCounts = std::move(counts);
        m_firstRows = std::move(rows);
    }
    QList<FilesPlace> firstPlaces() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_firstPlaces;
    }

    void setRows(QList<FactsRow> rows)
    {
        const QMutexLocker lock(&m_mutex);
        m_rows = std::move(rows);
    }
    void setScreenshots(QList<Screenshot> screenshots)
    {
        const QMutexLocker lock(&m_mutex);
        m_screenshots = std::move(screenshots);
    }
    void setLatestBatch(std::optional<QString> latestBatch)
    {
        const QMutexLocker lock(&m_mutex);
        m_latestBatch = std::move(latestBatch);
    }
    // Affects documents(), latestBatch(), standingFilingMoves() and screenshots(). The text reads
    // and the first screen go on answering.
    void setFailing(bool failing)
    {
        const QMutexLocker lock(&m_mutex);
        m_failing = failing;
    }
    int documentReads() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_documentReads;
    }
    qint64 lastLimit() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_lastLimit;
    }

    // From now on each read of the documents waits, numbered 1, 2, … in the order they
    // come, until its number is released.
    void holdReads()
    {
        const QMutexLocker lock(&m_mutex);
        m_holding = true;
    }
    // A number may be released before its read arrives, and in any order: releasing 2 before 1
    // lets the newer read finish first, which is how a late, outdated answer can be staged.
    void releaseRead(int number)
    {
        const QMutexLocker lock(&m_mutex);
        m_released.insert(number);
        m_condition.wakeAll();
    }
    // Lets a test wait until a read has really reached the hold before it goes on.
    int waitingReads() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_waiting;
    }
    // Loads whose every read is done.
    int finishedLoads() const { return m_finishedLoads; }

private:
    void waitIfHeld()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_holding)
            return;
        // The number is taken under the lock, so two reads cannot share one. If reads 1 and 2 wait
        // and 2 is released, both wake, but 1 finds its number missing and sleeps again.
        const int number = ++m_ticket;
        ++m_waiting;
        while (!m_released.contains(number))
            m_condition.wait(&m_mutex);
        --m_waiting;
    }

    mutable QMutex m_mutex;
    QList<FactsRow> m_rows;
    QList<Screenshot> m_screenshots;
    std::optional<QString> m_latestBatch;
    bool m_failing = false;
    int m_documentReads = 0;
    int m_shotTextReads = 0;
    int m_textReads = 0;
    qint64 m_lastLimit = 0;
    bool m_holding = false;
    bool m_holdingCounts = false;
    int m_ticket = 0;
    int m_waiting = 0;
    QSet<int> m_released;
    // Serves both the held reads and the held counts, so it is signalled with wakeAll(); waking
    // one thread could pick the wrong one.
    QWaitCondition m_condition;
    // Atomic because it is raised and read without the mutex.
    std::atomic_int m_finishedLoads = 0;
    std::optional<QHash<FilesPlace, qint64>> m_firstCounts;
    QHash<FilesPlace, QList<FactsRow>> m_firstRows;
    QList<FilesPlace> m_firstPlaces;
};

// Records what the window asks to have done and keeps a list of standing batches, which filing and
// trashing extend and undo shortens. The scripted counts and failure flags hold until the test
// changes them.
class FakeDocumentActions : public DocumentActions
{
public:
    struct FileCall
    {
        std::optional<QSet<QString>> uuids;
        std::optional<QString> batch;
        bool notify = false;
        bool onMainThread = true;
    };

    Moved fileProposed(const std::optional<QSet<QString>> &uuids, const std::optional<QString> &batch,
                       bool notify) override
    {
        const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        const QMutexLocker lock(&fileMutex);
        fileCalls.append(FileCall{uuids, batch, notify, onMain});
        if (failFiling)
            throw HalvernError("The disk is full.");
        const QString used = batch.value_or(newBatch("batch-"));
        // Unless scripted, the count is the number of ids given: three ids file 3 documents, and a
        // call without ids files 0. With a count of 0 the batch is not added, so there is nothing
        // to undo.
        const qint64 count = filedPerCall.value_or(uuids ? uuids->size() : 0);
        if (count > 0)
            batches.append(used);
        return {used, count};
    }
    Moved trash(const QSet<QString> &uuids) override
    {
        // Noted before the hold, whereas the call itself is recorded after it: while a trash is
        // held, trashCalls does not show it yet.
        noteThread();
        if (holdTrash)
            holdTrash->acquire();
        trashCalls.append(uuids);
        const QString batch = newBatch("trash-");
        const qint64 count = trashedPerCall.value_or(uuids.size());
        if (count > 0)
            batches.append(batch);
        return {batch, count};
    }
    qint64 undo(const std::optional<QString> &batch) override
    {
        undoOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (holdUndo)
            holdUndo->acquire();
        undoCalls.append(batch);
        // Thrown before the batch is removed, so after a failed undo the batch still stands and
        // can be undone again.
        if (failUndo)
            throw HalvernError("The library cannot be written.");
        // Without a batch the newest one is undone: with "a" and "b" standing, "b" goes and
        // undoCount is returned. With none standing, or with an unknown batch, the result is 0.
        const QString undone = batch.value_or(batches.isEmpty() ? QString() : batches.last());
        if (!batches.removeOne(undone))
            return 0;
        return undoCount;
    }
    void relabel(const QUuid &uuid, DocKind kind) override
    {
        noteThread();
        relabelCalls.append({StoredForms::uuidText(uuid), kind});
        if (failCorrections)
            throw HalvernError("The library cannot be written.");
    }
    void leave(const QUuid &uuid) override
    {
        noteThread();
        leaveCalls.append(StoredForms::uuidText(uuid));
        if (failCorrections)
            throw HalvernError("The library cannot be written.");
    }
    void rename(const QUuid &uuid, const QString &name) override
    {
        noteThread();
        renameCalls.append({StoredForms::uuidText(uuid), name});
        if (failCorrections)
            throw HalvernError("The library cannot be written.");
    }

    // File All calls from a worker: read fileCalls once filing is over.
    QMutex fileMutex;
    // Batches standing, oldest first (undo takes them away).
    QStringList batches;
    QList<FileCall> fileCalls;
    QList<QSet<QString>> trashCalls;
    QList<std::optional<QString>> undoCalls;
    bool undoOnMainThread = false; // where the last undo ran
    // When set, an undo (a trash) waits for a release here, so a test can look while it is under way.
    QSemaphore *holdUndo = nullptr;
    QSemaphore *holdTrash = nullptr;
    // Trashes and corrections made on the UI thread.
    std::atomic<int> mainThreadCalls = 0;
    // The UI thread is taken to be the one the application object lives in, so an application must
    // exist before any call is made.
    void noteThread()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++mainThreadCalls;
    }
    QList<std::pair<QString, DocKind>> relabelCalls;
    QStringList leaveCalls;
    QList<std::pair<QString, QString>> renameCalls;

    // When set, this replaces the number of ids as the result, so a test can have fewer documents
    // filed than were asked for, or none.
    std::optional<qint64> filedPerCall;
    std::optional<qint64> trashedPerCall;
    qint64 undoCount = 1;
    bool failFiling = false;
    bool failUndo = false;
    bool failCorrections = false;

private:
    // The random id keeps batches apart, and the prefix tells a trash from a filing.
    static QString newBatch(const char *prefix)
    {
        return QString::fromLatin1(prefix) + StoredForms::uuidText(QUuid::createUuid());
    }
};

class FakeShotLabels : public ShotLabels
{
public:
    // Returns a copy of the record in which only the category is changed; the caller's record
    // stays as it was.
    Screenshot relabel(const Screenshot &record, Screenshot::Category label) override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            calledOnMainThread = true;
        relabelCalls.append({record, label});
        if (failRelabel)
            throw HalvernError("The library cannot be written.");
        Screenshot stored = record;
        stored.category = label;
        return stored;
    }
    Screenshot undoRelabel(const Screenshot &before, const Screenshot &current) override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            calledOnMainThread = true;
        undoCalls.append({before, current});
        if (failUndo)
            throw HalvernError("The file could not be moved back.");
        // Hands back the earlier record unchanged; the current one is only recorded, so a test can
        // check which pair was passed.
        return before;
    }

    QList<std::pair<Screenshot, Screenshot::Category>> relabelCalls;
    QList<std::pair<Screenshot, Screenshot>> undoCalls;
    bool failRelabel = false;
    bool failUndo = false;
    // Stays true once a call has run on the UI thread, so a single check at the end covers all
    // earlier calls.
    std::atomic<bool> calledOnMainThread = false;
};
