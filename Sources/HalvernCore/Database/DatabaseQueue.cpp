#include "HalvernCore/Database/DatabaseQueue.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Support/Logging.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <pthread.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

int traceStatement(unsigned int, void *context, void *statement, void *)
{
    const auto *observer = static_cast<std::function<void(const QString &)> *>(context);
    if (*observer)
        (*observer)(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
    return 0;
}

} // namespace

namespace {

// A soft limit: SQLite recycles pages (and frees what it can) to stay near it.
void limitSqliteMemory()
{
    static std::once_flag limited;
    std::call_once(limited, [] { sqlite3_soft_heap_limit64(DatabaseQueue::sqliteMemoryBudget); });
}

} // namespace

// Folds the write-ahead log into the file on a thread and a connection of its own, so a commit
// that fills the log hands the copy and its sync on instead of doing them while the next
// writes wait. SQLite lets such a fold run beside a writer: it copies only what was
// committed when it began. The thread starts at the first request and ends with the queue.
class DatabaseQueue::Checkpointer
{
public:
    Checkpointer(QString path, qint64 pageSize)
        : m_path(std::move(path))
        , m_folder(QFile::encodeName(QFileInfo(m_path).absolutePath()))
        , m_pageSize(pageSize)
    {
    }

    ~Checkpointer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        if (m_connection)
            sqlite3_close_v2(m_connection);
    }

    Checkpointer(const Checkpointer &) = delete;
    Checkpointer &operator=(const Checkpointer &) = delete;

    // SQLite calls this after each commit on the writing connection in place of its own
    // automatic fold.
    static int committed(void *context, sqlite3 *connection, const char *schema, int pages)
    {
        // An attached file's log is folded where it grows, as SQLite would.
        const bool mainFile = qstrcmp(schema, "main") == 0;
        // On a disk running out of room the log is folded by the writer while it is short,
        // so its copies of pages never take the room the records need.
        if (mainFile && static_cast<Checkpointer *>(context)->crowdsTheDisk(pages)) {
            sqlite3_wal_checkpoint_v2(connection, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            return SQLITE_OK;
        }
        if (pages >= logPagesFoldedByTheWriter || (!mainFile && pages >= logPagesToFold))
            sqlite3_wal_checkpoint_v2(connection, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        else if (pages >= logPagesToFold)
            static_cast<Checkpointer *>(context)->ask();
        return SQLITE_OK;
    }

    // Any thread; requests made while a fold runs are answered by one more fold.
    void ask()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_asked = true;
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { run(); });
                // Fifteen characters at most, as the system keeps them.
                pthread_setname_np(m_thread.native_handle(), "com.halvern.wal");
            }
        }
        m_wake.notify_one();
    }

private:
    // The log takes more than a quarter of the room left beside the file.
    bool crowdsTheDisk(int pages) const
    {
        if (pages < logPagesFoldedOnAFullDisk || m_pageSize <= 0)
            return false;
        struct statvfs status {};
        if (::statvfs(m_folder.constData(), &status) != 0)
            return false;
        const qint64 room = qint64(status.f_bavail) * qint64(status.f_frsize);
        return qint64(pages) * m_pageSize * 4 > room;
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_asked || m_stopping; });
            if (m_stopping)
                return;
            m_asked = false;
            lock.unlock();
            fold();
            lock.lock();
        }
    }

    void fold()
    {
        if (!m_connection) {
            sqlite3 *connection = nullptr;
            const int opened = sqlite3_open_v2(
                m_path.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (opened != SQLITE_OK) {
                // The writer's commits fold the log themselves once it outgrows its bound.
                qCWarning(lcDatabase).noquote() << "The write-ahead log of" << m_path
                                                << "is not folded beside the writer:" << sqlite3_errstr(opened);
                sqlite3_close_v2(connection);
                return;
            }
            // A connection knows of the log only once it has read the file.
            sqlite3_exec(connection, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            m_connection = connection;
        }
        // A passive fold never waits for readers or writers; what it leaves is folded next time.
        const int result = sqlite3_wal_checkpoint_v2(m_connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (result != SQLITE_OK && (result & 0xff) != SQLITE_BUSY)
            qCWarning(lcDatabase).noquote() << "Folding the write-ahead log of" << m_path
                                            << "failed:" << sqlite3_errmsg(m_connection);
    }

    const QString m_path;
    const QByteArray m_folder;
    const qint64 m_pageSize;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asked = false;
    bool m_stopping = false;
    sqlite3 *m_connection = nullptr; // the thread's own
    std::thread m_thread;
};

DatabaseQueue::DatabaseQueue(
    const QString &path, const PrepareHook &prepare, const PrepareHook &prepareReader)
    : m_path(path)
    , m_prepareReader(prepareReader)
    , m_database((limitSqliteMemory(), openConnection(path, false, prepare)))
{
    // Other connections cannot share a file in memory, and with a rollback journal a reader
    // and the writer would lock each other out rather than read beside each other.
    const bool inMemory = path.isEmpty() || path == QLatin1StringView(":memory:")
        || path.startsWith(QLatin1StringView("file:"));
    sqlite3_stmt *statement = nullptr;
    if (!inMemory
        && sqlite3_prepare_v2(m_database->handle(), "PRAGMA journal_mode", -1, &statement, nullptr)
            == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        const auto *mode = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        m_readersAllowed = mode && qstricmp(mode, "wal") == 0;
    }
    sqlite3_finalize(statement);
    if (m_readersAllowed) {
        qint64 pageSize = 0;
        if (sqlite3_prepare_v2(m_database->handle(), "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            pageSize = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        m_checkpointer = std::make_unique<Checkpointer>(path, pageSize);
        sqlite3_wal_hook(m_database->handle(), &Checkpointer::committed, m_checkpointer.get());
    }
}

DatabaseQueue::~DatabaseQueue()
{
    // Its connection goes before the writing one, which folds what is left as it closes.
    if (m_checkpointer) {
        sqlite3_wal_hook(m_database->handle(), nullptr, nullptr);
        m_checkpointer.reset();
    }
    // The readers go first: closing the last connection is what folds the log into the file.
    for (const std::unique_ptr<Database> &reader : m_idleReaders)
        sqlite3_close_v2(reader->handle());
    m_idleReaders.clear();
    if (m_database)
        sqlite3_close_v2(m_database->handle());
}

std::unique_ptr<Database> DatabaseQueue::openConnection(
    const QString &path, bool readOnly, const PrepareHook &prepare)
{
    sqlite3 *connection = nullptr;
    // Each connection is used by one access at a time, so SQLite's per-connection mutex is not needed.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        | SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &connection, flags, nullptr);
    if (result != SQLITE_OK) {
        const QString message = connection ? QString::fromUtf8(sqlite3_errmsg(connection))
                                           : QString::fromUtf8(sqlite3_errstr(result));
        sqlite3_close_v2(connection);
        throw DatabaseError(result & 0xff, result, message);
    }
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, static_cast<int>(busyTimeout.count()));
    std::unique_ptr<Database> database(new Database(connection));
    try {
        if (prepare)
            prepare(*database);
    } catch (...) {
        sqlite3_close_v2(connection);
        throw;
    }
    // The settings may include pragmas that could write; SQLite keeps a read-only
    // connection from doing so, and from here on no statement that could is even prepared.
    database->m_readOnly = readOnly;
    return database;
}

void DatabaseQueue::setStatementObserver(std::function<void(const QString &)> observer)
{
    Access access(*this);
    QMutexLocker locker(&m_readersMutex);
    // A reader at work may be calling the observer now.
    while (qsizetype(m_idleReaders.size()) < m_openReaders)
        m_readerReturned.wait(&m_readersMutex);
    m_observer = std::move(observer);
    traceConnection(*m_database);
    for (const std::unique_ptr<Database> &reader : m_idleReaders)
        traceConnection(*reader);
}

void DatabaseQueue::setDamageObserver(std::function<void(const DatabaseError &)> observer)
{
    m_damageObserver = std::move(observer);
}

bool DatabaseQueue::isDamage(const DatabaseError &error)
{
    return error.resultCode() == SQLITE_CORRUPT || error.resultCode() == SQLITE_NOTADB;
}

void DatabaseQueue::noteFailure(const DatabaseError &error) const
{
    if (!isDamage(error) || m_damageSeen.exchange(true))
        return;
    qCCritical(lcDatabase).noquote() << "SQLite finds the library" << m_path << "damaged:" << error.message();
    if (m_damageObserver)
        m_damageObserver(error);
}

void DatabaseQueue::traceConnection(Database &database) const
{
    if (m_observer)
        sqlite3_trace_v2(database.handle(), SQLITE_TRACE_STMT, traceStatement,
            const_cast<std::function<void(const QString &)> *>(&m_observer));
    else
        sqlite3_trace_v2(database.handle(), 0, nullptr, nullptr);
}

std::unique_ptr<Database> DatabaseQueue::takeReader() const
{
    QMutexLocker locker(&m_readersMutex);
    while (m_idleReaders.empty() && m_openReaders >= readingConnections)
        m_readerReturned.wait(&m_readersMutex);
    if (!m_idleReaders.empty()) {
        std::unique_ptr<Database> reader = std::move(m_idleReaders.back());
        m_idleReaders.pop_back();
        return reader;
    }
    if (m_readersFailed)
        return nullptr;
    ++m_openReaders;
    locker.unlock();
    try {
        std::unique_ptr<Database> reader = openConnection(m_path, true, m_prepareReader);
        locker.relock();
        traceConnection(*reader);
        return reader;
    } catch (const HalvernError &error) {
        qCWarning(lcDatabase).noquote() << "Reading beside the writer is off: a reading connection to"
                                        << m_path << "did not open:" << error.description();
        locker.relock();
        --m_openReaders;
        m_readersFailed = true;
        m_readerReturned.wakeAll();
        return nullptr;
    }
}

void DatabaseQueue::foldLogIfDiskFull(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError &failure) {
        if (failure.resultCode() != SQLITE_FULL || !m_readersAllowed)
            return;
    } catch (...) {
        return;
    }
    int logFrames = 0;
    int folded = 0;
    const int result = sqlite3_wal_checkpoint_v2(
        m_database->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &folded);
    if (result == SQLITE_OK)
        qCWarning(lcDatabase).noquote() << "The disk of" << m_path
                                        << "is full: its write-ahead log was folded into it and emptied";
    else
        qCWarning(lcDatabase).noquote() << "The disk of" << m_path << "is full, and its write-ahead log could not be emptied:"
                                        << sqlite3_errstr(result) << QStringLiteral("(%1 of %2 pages folded)").arg(folded).arg(logFrames);
}

void DatabaseQueue::returnReader(std::unique_ptr<Database> reader) const
{
    QMutexLocker locker(&m_readersMutex);
    m_idleReaders.push_back(std::move(reader));
    m_readerReturned.wakeOne();
}

namespace {

// The queues the current thread is inside an access of.
thread_local std::vector<const void *> queuesInAccess;

} // namespace

DatabaseQueue::Nesting::Nesting(const DatabaseQueue &queue)
    : m_queue(queue)
{
    if (std::find(queuesInAccess.cbegin(), queuesInAccess.cend(), &queue) != queuesInAccess.cend())
        throw DatabaseMisuse(QStringLiteral("A database access was started inside another access."));
    queuesInAccess.push_back(&queue);
}

DatabaseQueue::Nesting::~Nesting()
{
    queuesInAccess.erase(std::find(queuesInAccess.begin(), queuesInAccess.end(), &m_queue));
}

DatabaseQueue::Access::Access(const DatabaseQueue &queue)
    : m_nesting(queue)
    , m_queue(queue)
{
    queue.m_mutex.lock();
}

DatabaseQueue::Access::~Access()
{
    m_queue.m_mutex.unlock();
}

DatabaseQueue::ReadLease::ReadLease(const DatabaseQueue &queue)
    : m_nesting(queue)
    , m_queue(queue)
{
    if (queue.m_readersAllowed)
        m_reader = queue.takeReader();
    if (m_reader) {
        m_database = m_reader.get();
        return;
    }
    queue.m_mutex.lock();
    m_database = queue.m_database.get();
    m_database->m_readOnly = true;
}

DatabaseQueue::ReadLease::~ReadLease()
{
    if (m_reader) {
        m_queue.returnReader(std::move(m_reader));
        return;
    }
    m_database->m_readOnly = false;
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
