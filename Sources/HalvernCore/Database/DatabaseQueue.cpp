#include "DatabaseQueue.h"

#include "DatabaseError.h"
#include "Support/Logging.h"

#include <sqlite3.h>

namespace {

int traceStatement(unsigned int, void *context, void *statement, void *)
{
    const auto *observer = static_cast<std::function<void(const QString &)> *>(context);
    if (*observer)
        (*observer)(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
    return 0;
}

} // namespace

DatabaseQueue::DatabaseQueue(const QString &path, const PrepareHook &prepare)
    : m_path(path)
{
    sqlite3 *connection = nullptr;
    // The queue's own lock serialises every use, so SQLite's per-connection mutex is not needed.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &connection, flags, nullptr);
    if (result != SQLITE_OK) {
        const QString message = connection ? QString::fromUtf8(sqlite3_errmsg(connection))
                                           : QString::fromUtf8(sqlite3_errstr(result));
        sqlite3_close_v2(connection);
        throw DatabaseError(result & 0xff, result, message);
    }
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, static_cast<int>(busyTimeout.count()));
    m_database.reset(new Database(connection));
    try {
        if (prepare)
            prepare(*m_database);
    } catch (...) {
        sqlite3_close_v2(connection);
        throw;
    }
}

DatabaseQueue::~DatabaseQueue()
{
    if (m_database)
        sqlite3_close_v2(m_database->handle());
}

void DatabaseQueue::setStatementObserver(std::function<void(const QString &)> observer)
{
    Access access(*this);
    m_observer = std::move(observer);
    if (m_observer)
        sqlite3_trace_v2(m_database->handle(), SQLITE_TRACE_STMT, traceStatement, &m_observer);
    else
        sqlite3_trace_v2(m_database->handle(), 0, nullptr, nullptr);
}

DatabaseQueue::Access::Access(const DatabaseQueue &queue)
    : m_queue(queue)
{
    if (queue.m_owner.load() == QThread::currentThreadId())
        throw DatabaseMisuse(QStringLiteral("A database access was started inside another access."));
    queue.m_mutex.lock();
    queue.m_owner.store(QThread::currentThreadId());
}

DatabaseQueue::Access::~Access()
{
    m_queue.m_owner.store(nullptr);
    m_queue.m_mutex.unlock();
}

DatabaseQueue::Transaction::Transaction(Database &database, bool readOnly)
    : m_database(database)
{
    // A write takes the write lock at once, so it never has to upgrade half-way.
    const char *begin = readOnly ? "BEGIN DEFERRED TRANSACTION" : "BEGIN IMMEDIATE TRANSACTION";
    char *error = nullptr;
    const int result = sqlite3_exec(database.handle(), begin, nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(database.handle()));
        sqlite3_free(error);
        throw DatabaseError(
            result & 0xff, sqlite3_extended_errcode(database.handle()), message, QString::fromLatin1(begin));
    }
}

DatabaseQueue::Transaction::~Transaction()
{
    if (!m_open)
        return;
    // A statement that failed may already have ended the transaction (a full disk, say).
    if (sqlite3_get_autocommit(m_database.handle()))
        return;
    if (sqlite3_exec(m_database.handle(), "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK)
        qCCritical(lcDatabase) << "Rolling back a transaction failed:" << sqlite3_errmsg(m_database.handle());
}

void DatabaseQueue::Transaction::commit()
{
    char *error = nullptr;
    const int result = sqlite3_exec(m_database.handle(), "COMMIT TRANSACTION", nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_database.handle()));
        sqlite3_free(error);
        throw DatabaseError(result & 0xff, sqlite3_extended_errcode(m_database.handle()), message,
            QStringLiteral("COMMIT TRANSACTION"));
    }
    m_open = false;
}
