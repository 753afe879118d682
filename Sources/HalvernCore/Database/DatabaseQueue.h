#pragma once

#include "HalvernCore/Database/Database.h"
#include "HalvernCore/Database/DatabaseError.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The connections to one SQLite file. Writes run one at a time on the one writing
// connection, on the caller's thread, while holding the queue's lock. On a file in
// write-ahead-log mode each read takes a read-only connection of its own from a small
// pool, so a long read on a background thread never holds up a write or a read on the
// main thread; any other file (in memory, or with a rollback journal) reads on the
// writing connection under the same lock. Accesses are not re-entrant: starting one from
// inside the work of another on the same thread is refused with DatabaseMisuse instead of
// deadlocking.
class DatabaseQueue
{
public:
    // Runs on a newly opened connection before anything else; an error it throws ends the
    // opening.
    using PrepareHook = std::function<void(Database &)>;

    // How long a statement waits for another connection's lock (a second process, brenwick's
    // reads of a library without a write-ahead log) before it fails as busy.
    static constexpr std::chrono::milliseconds busyTimeout{ 5000 };
    // Reads beyond this many at once wait for a reading connection to come free.
    static constexpr int readingConnections = 4;
    // What SQLite may keep in memory for the whole process, its page caches above all: each
    // connection's cache would fill to its own size (the writer's and four readers' add up
    // to several times this), yet pages read again come quickly from the file mapped or
    // from the system's cache. Past it SQLite reuses its cached pages rather than adding
    // more; a statement never fails for it.
    static constexpr qint64 sqliteMemoryBudget = 16 * 1024 * 1024;
    // On a file with a write-ahead log, a commit that leaves the log this many pages long
    // (SQLite's own default) asks for it to be folded into the file on a thread and
    // connection of their own, so the commit does not wait for the copy and its sync. Should
    // the log grow to the second figure all the same, the commit folds it itself, which
    // keeps the log's size bounded.
    static constexpr int logPagesToFold = 1000;
    static constexpr int logPagesFoldedByTheWriter = 8000;
    // Where the room left beside the file is under four times the log's size, a commit that
    // leaves the log at least this long folds it itself at once.
    static constexpr int logPagesFoldedOnAFullDisk = 8;

    // Opens (and creates, when absent) the file; throws DatabaseError. prepare runs on the
    // writing connection, prepareReader on each reading one as it opens.
    explicit DatabaseQueue(
        const QString &path, const PrepareHook &prepare = {}, const PrepareHook &prepareReader = {});
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    QString path() const { return m_path; }
    // Whether reads run on connections of their own rather than on the writing one.
    bool readsBesideWrites() const { return m_readersAllowed; }

    // Runs work inside a read transaction; the work cannot change the file.
    template <typename Work> auto read(Work &&work) const;
    // Runs work inside a write transaction: committed when the work returns, rolled back
    // when it throws, and the error goes on to the caller.
    template <typename Work> auto write(Work &&work);
    // Runs work on the connection with no transaction around it (VACUUM refuses one).
    template <typename Work> auto writeWithoutTransaction(Work &&work);

    // Calls observer with the text of every statement as it starts to run, on every
    // connection (diagnostics and tests); an empty function stops the trace.
    void setStatementObserver(std::function<void(const QString &sql)> observer);
    // Calls observer, once for the life of the queue, with the first error of an access that
    // SQLite reported as damage of the file (it is malformed, or no database), on the thread of
    // that access and after its connection is let go. Set it before the accesses begin.
    void setDamageObserver(std::function<void(const DatabaseError &error)> observer);

    // Whether SQLite's error says the file is damaged.
    static bool isDamage(const DatabaseError &error);

private:
    class Checkpointer;

    // Marks the thread as inside an access of this queue and refuses nesting.
    class Nesting
    {
    public:
        explicit Nesting(const DatabaseQueue &queue);
        ~Nesting();
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        const DatabaseQueue &m_queue;
    };

    // Holds the writing connection's lock for one access.
    class Access
    {
    public:
        explicit Access(const DatabaseQueue &queue);
        ~Access();
        Access(const Access &) = delete;
        Access &operator=(const Access &) = delete;

    private:
        Nesting m_nesting;
        const DatabaseQueue &m_queue;
    };

    // A connection for one read: a reading connection of the pool, or the writing one under
    // its lock when the file has no pool (or a reading connection could not be opened).
    class ReadLease
    {
    public:
        explicit ReadLease(const DatabaseQueue &queue);
        ~ReadLease();
        ReadLease(const ReadLease &) = delete;
        ReadLease &operator=(const ReadLease &) = delete;
        Database &database() const { return *m_database; }

    private:
        Nesting m_nesting;
        const DatabaseQueue &m_queue;
        std::unique_ptr<Database> m_reader;
        Database *m_database = nullptr;
    };

    // Rolls the transaction back unless it was committed.
    class Transaction
    {
    public:
        Transaction(Database &database, bool readOnly);
        ~Transaction();
        void commit();

    private:
        Database &m_database;
        bool m_open = true;
    };

    // Runs work in a transaction, commits when it returns and hands back its result.
    template <typename Work> static auto inTransaction(Database &database, bool readOnly, Work &&work);

    static std::unique_ptr<Database> openConnection(
        const QString &path, bool readOnly, const PrepareHook &prepare);
    // After a write the full disk refused, under the write's lock: the log is folded into
    // the file and emptied, so the room it held is free again, instead of the log growing
    // back into whatever room the person makes.
    void foldLogIfDiskFull(std::exception_ptr error);
    std::unique_ptr<Database> takeReader() const;
    void returnReader(std::unique_ptr<Database> reader) const;
    void traceConnection(Database &database) const;

    QString m_path;
    PrepareHook m_prepareReader;
    mutable QMutex m_mutex;
    std::unique_ptr<Database> m_database;
    std::function<void(const QString &)> m_observer;

    bool m_readersAllowed = false;
    mutable QMutex m_readersMutex;
    mutable QWaitCondition m_readerReturned;
    mutable std::vector<std::unique_ptr<Database>> m_idleReaders;
    mutable int m_openReaders = 0;
    mutable bool m_readersFailed = false;
    std::unique_ptr<Checkpointer> m_checkpointer;
    std::function<void(const DatabaseError &)> m_damageObserver;
    mutable std::atomic<bool> m_damageSeen = false;

    // Hands a damage error to the observer the first time one comes.
    void noteFailure(const DatabaseError &error) const;
};

template <typename Work> auto DatabaseQueue::read(Work &&work) const
{
    try {
        ReadLease lease(*this);
        return inTransaction(lease.database(), true, std::forward<Work>(work));
    } catch (const DatabaseError &error) {
        noteFailure(error);
        throw;
    }
}

template <typename Work> auto DatabaseQueue::write(Work &&work)
{
    try {
        Access access(*this);
        Database &database = *m_database;
        try {
            return inTransaction(database, false, std::forward<Work>(work));
        } catch (...) {
            // Folded while this write still holds the connection.
            foldLogIfDiskFull(std::current_exception());
            throw;
        }
    } catch (const DatabaseError &error) {
        noteFailure(error);
        throw;
    }
}

template <typename Work> auto DatabaseQueue::inTransaction(Database &database, bool readOnly, Work &&work)
{
    Transaction transaction(database, readOnly);
    if constexpr (std::is_void_v<std::invoke_result_t<Work, Database &>>) {
        std::forward<Work>(work)(database);
        transaction.commit();
    } else {
        auto result = std::forward<Work>(work)(database);
        transaction.commit();
        return result;
    }
}

template <typename Work> auto DatabaseQueue::writeWithoutTransaction(Work &&work)
{
    try {
        Access access(*this);
        return std::forward<Work>(work)(*m_database);
    } catch (const DatabaseError &error) {
        noteFailure(error);
        throw;
    }
}
