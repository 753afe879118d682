#pragma once

#include "Database.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// One serial connection to a SQLite file. Every access runs its work on the caller's
// thread while holding the queue's lock, so accesses from the main thread, background
// tasks and the watcher run one at a time. Accesses are not re-entrant: starting one
// from inside the work of another is refused with DatabaseMisuse instead of deadlocking.
class DatabaseQueue
{
public:
    // Runs on the newly opened connection before anything else; an error it throws ends
    // the opening.
    using PrepareHook = std::function<void(Database &)>;

    // How long a statement waits for another connection's lock (a second process, brenwick's
    // reads of a library without a write-ahead log) before it fails as busy.
    static constexpr std::chrono::milliseconds busyTimeout{ 5000 };

    // Opens (and creates, when absent) the file; throws DatabaseError.
    explicit DatabaseQueue(const QString &path, const PrepareHook &prepare = {});
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    QString path() const { return m_path; }

    // Runs work inside a read transaction; the work cannot change the file.
    template <typename Work> auto read(Work &&work) const;
    // Runs work inside a write transaction: committed when the work returns, rolled back
    // when it throws, and the error goes on to the caller.
    template <typename Work> auto write(Work &&work);
    // Runs work on the connection with no transaction around it (VACUUM refuses one).
    template <typename Work> auto writeWithoutTransaction(Work &&work);

    // Calls observer with the text of every statement as it starts to run (diagnostics
    // and tests); an empty function stops the trace.
    void setStatementObserver(std::function<void(const QString &sql)> observer);

private:
    // Holds the lock for one access and refuses nesting on the same thread.
    class Access
    {
    public:
        explicit Access(const DatabaseQueue &queue);
        ~Access();

    private:
        const DatabaseQueue &m_queue;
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

    QString m_path;
    mutable QMutex m_mutex;
    mutable std::atomic<Qt::HANDLE> m_owner{ nullptr };
    std::unique_ptr<Database> m_database;
    std::function<void(const QString &)> m_observer;
};

template <typename Work> auto DatabaseQueue::read(Work &&work) const
{
    Access access(*this);
    Database &database = *m_database;
    database.m_readOnly = true;
    struct Restore
    {
        Database &database;
        ~Restore() { database.m_readOnly = false; }
    } restore{ database };
    return inTransaction(database, true, std::forward<Work>(work));
}

template <typename Work> auto DatabaseQueue::write(Work &&work)
{
    Access access(*this);
    Database &database = *m_database;
    return inTransaction(database, false, std::forward<Work>(work));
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
    Access access(*this);
    return std::forward<Work>(work)(*m_database);
}
