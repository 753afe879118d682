#include "HalvernCore/Database/DatabaseMigrator.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernCore/Support/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// The tables of the file, SQLite's own left out.
const char *const tablesQuery
    = "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name";

QStringList tablesOf(Database &database)
{
    Statement statement = database.prepare(QString::fromLatin1(tablesQuery));
    QStringList tables;
    while (statement.step())
        tables.append(statement.text(0));
    return tables;
}

QString listed(const QStringList &names)
{
    constexpr qsizetype shown = 5;
    QString text = names.first(std::min(names.size(), shown)).join(QStringLiteral(", "));
    if (names.size() > shown)
        text += QStringLiteral(" and %1 more").arg(names.size() - shown);
    return text;
}

} // namespace

void DatabaseMigrator::registerMigration(const QString &identifier, Migration migration)
{
    for (const Entry &entry : m_migrations) {
        if (entry.identifier == identifier)
            throw DatabaseMisuse(QStringLiteral("The migration %1 is registered twice.").arg(identifier));
    }
    m_migrations.append({ identifier, std::move(migration) });
}

QStringList DatabaseMigrator::identifiers() const
{
    QStringList names;
    for (const Entry &entry : m_migrations)
        names.append(entry.identifier);
    return names;
}

void DatabaseMigrator::createMigrationsTable(Database &database)
{
    database.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                    "identifier TEXT NOT NULL PRIMARY KEY, "
                                    "migrated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP)")
                         .arg(tableName));
}

QStringList DatabaseMigrator::appliedIdentifiers(Database &database)
{
    if (!database.tableExists(tableName))
        return {};
    Statement statement
        = database.prepare(QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid").arg(tableName));
    QStringList applied;
    while (statement.step())
        applied.append(statement.text(0));
    return applied;
}

void DatabaseMigrator::refuse(const QString &path, const QStringList &tables, const QStringList &applied) const
{
    // Without a record of migrations, a file that holds none of the library's own tables was
    // made by something else. One that holds some of them is taken for a library that lost
    // its record: the migrations only add what is missing.
    static const QStringList libraryTables{ QStringLiteral("screenshots"), QStringLiteral("screenshots_fts"),
        QStringLiteral("file_facts"), QStringLiteral("file_moves") };
    const bool holdsLibraryTables = std::any_of(
        tables.begin(), tables.end(), [](const QString &table) { return libraryTables.contains(table); });
    if (!tables.contains(tableName) && !tables.isEmpty() && !holdsLibraryTables)
        throw LibraryOpenError(QStringLiteral("The file %1 is not a Tallowin library: it holds another program's "
                                              "tables (%2). Tallowin leaves it as it is.")
                                   .arg(path, listed(tables)),
            LibraryOpenError::Reason::notALibrary);
    const QStringList known = identifiers();
    QStringList unknown;
    for (const QString &identifier : applied) {
        if (!known.contains(identifier))
            unknown.append(identifier);
    }
    if (!unknown.isEmpty())
        throw LibraryOpenError(QStringLiteral("The library %1 was written by a newer version of Tallowin: it has "
                                              "changes this version does not know (%2). This version leaves it as "
                                              "it is; open it with the newer version.")
                                   .arg(path, listed(unknown)),
            LibraryOpenError::Reason::newerVersion);
}

namespace {

// What the check reads of a file: its tables, and the migrations it records.
struct Contents
{
    QStringList tables;
    QStringList applied;
};

QByteArray fileUri(const QString &path, const char *parameters)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + '?' + parameters;
}

// Reads the file opened by uri; path names it in what is thrown. When asked, SQLite checks the
// file, with its log, for damage first.
Contents readContents(const QString &path, const QByteArray &uri, bool check)
{
    sqlite3 *opened = nullptr;
    const int status = sqlite3_open_v2(uri.constData(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> connection(opened, sqlite3_close);
    if (status != SQLITE_OK)
        throw DatabaseError(status, status, QString::fromUtf8(opened ? sqlite3_errmsg(opened) : sqlite3_errstr(status)));

    const auto column = [](sqlite3_stmt *statement) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    };
    const auto rows = [&](const QString &sql, QStringList &into) {
        sqlite3_stmt *prepared = nullptr;
        int code = sqlite3_prepare_v2(connection.get(), sql.toUtf8().constData(), -1, &prepared, nullptr);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(prepared, sqlite3_finalize);
        if (code == SQLITE_OK) {
            while ((code = sqlite3_step(prepared)) == SQLITE_ROW)
                into.append(column(prepared));
        }
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            throw LibraryOpenError(DatabaseMigrator::damagedDescription(path, QString::fromUtf8(sqlite3_errmsg(connection.get()))),
                LibraryOpenError::Reason::damaged);
        if (code != SQLITE_DONE)
            throw DatabaseError(code, sqlite3_extended_errcode(connection.get()), QString::fromUtf8(sqlite3_errmsg(connection.get())), sql);
    };
    if (check) {
        QStringList problems;
        rows(QStringLiteral("PRAGMA quick_check(1)"), problems);
        if (problems != QStringList{ QStringLiteral("ok") })
            throw LibraryOpenError(DatabaseMigrator::damagedDescription(path,
                                       QStringLiteral("it is shorter than it says, cut short (%1)").arg(problems.join(u' '))),
                LibraryOpenError::Reason::damaged);
    }
    Contents contents;
    rows(QString::fromLatin1(tablesQuery), contents.tables);
    if (contents.tables.contains(DatabaseMigrator::tableName))
        rows(QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid").arg(DatabaseMigrator::tableName), contents.applied);
    return contents;
}

// Whether a connection, of this process or another, has the shared memory of a library's log
// open: each holds a read lock on one byte of it (SQLite's unix locking). Shared memory that
// none holds was left by a connection that ended without closing, and may speak of log frames
// that never reached the log: read as it lies, SQLite retries for ten seconds before it gives up.
// The system's table of locks is read rather than the file asked: closing a descriptor of the
// file would drop every lock this process holds on it, its own connections' too.
bool sharedMemoryInUse(const QString &sharedMemory)
{
    constexpr qint64 inUseByte = 128;
    struct stat status = {};
    if (::stat(QFile::encodeName(sharedMemory).constData(), &status) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return true; // read as it lies, as before
    // "1: POSIX  ADVISORY  READ 4242 fe:00:10969200 128 128"; a waiting lock's line has "->".
    const QByteArray file = QByteArray::number(::major(status.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(::minor(status.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(quint64(status.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields.contains("->"))
            continue;
        const qsizetype at = fields.indexOf(file);
        if (at < 0 || at + 2 >= fields.size())
            continue;
        const qint64 start = fields[at + 1].toLongLong();
        const bool toTheEnd = fields[at + 2] == "EOF";
        if (start <= inUseByte && (toTheEnd || fields[at + 2].toLongLong() >= inUseByte))
            return true;
    }
    return false;
}

// Reads the file and its log through names of their own in a private folder, so that SQLite
// makes fresh shared memory there and leaves the file's own as it is. Links cost no room on a
// full disk and no time on a large library, but only a file no connection has open may be read
// through them: SQLite keeps its locks and shared memory by file, not by name. Otherwise, or
// where the file system has no links, the two are copied.
enum class Aside { linkedOrCopied, copied };

Contents readAside(const QString &path, bool check, Aside aside)
{
    const QString log = path + QStringLiteral("-wal");
    if (aside == Aside::linkedOrCopied) {
        // The folder is the owner's alone: the library holds the text of people's papers.
        const QTemporaryDir besideIt(QFileInfo(path).absolutePath() + QStringLiteral("/.tallowin-check-XXXXXX"));
        const QString linked = besideIt.filePath(QStringLiteral("library"));
        if (besideIt.isValid() && ::link(QFile::encodeName(path).constData(), QFile::encodeName(linked).constData()) == 0
            && ::link(QFile::encodeName(log).constData(), QFile::encodeName(linked + QStringLiteral("-wal")).constData()) == 0)
            return readContents(path, fileUri(linked, "mode=ro"), check);
    }
    const QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("library"));
    if (folder.isValid() && QFile::copy(path, copy) && QFile::copy(log, copy + QStringLiteral("-wal")))
        return readContents(path, fileUri(copy, "mode=ro"), check);
    qCWarning(lcDatabase, "Could not copy %s to read it; it is read in place", qUtf8Printable(path));
    return readContents(path, fileUri(path, "mode=ro"), check);
}

} // namespace

void DatabaseMigrator::refuseForeignOrNewer(const QString &path) const
{
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return;
    // A file shorter than its header says is not damaged when its log holds the rest, as a
    // kill or a full disk in the middle of writing the log back leaves it: SQLite is asked.
    const bool inDoubt = refuseDamaged(path);
    // Read so that nothing is made or changed beside a file that may be refused: a plain
    // read-only open of a file in write-ahead-log mode makes its -wal and -shm files, and
    // rewrites a -shm file that is there. Without a log, or with an empty one, the file holds
    // everything and is read as immutable, taking no lock. A log that holds pages (the record of
    // migrations may be among them) is read with its shared memory left as it is while another
    // connection uses it; otherwise the two files are read aside, with shared memory of their own.
    const QFileInfo log(path + QStringLiteral("-wal"));
    const bool hasLog = log.exists() && log.size() > 0;
    const QString sharedMemory = path + QStringLiteral("-shm");
    Contents contents;
    if (!hasLog) {
        contents = readContents(path, fileUri(path, "immutable=1"), inDoubt);
    } else if (QFileInfo::exists(sharedMemory) && sharedMemoryInUse(sharedMemory)) {
        try {
            contents = readContents(path, fileUri(path, "mode=ro&readonly_shm=1"), inDoubt);
        } catch (const DatabaseError &) {
            contents = readAside(path, inDoubt, Aside::copied);
        }
    } else {
        contents = readAside(path, inDoubt, Aside::linkedOrCopied);
    }
    refuse(path, contents.tables, contents.applied);
}

QString DatabaseMigrator::damagedDescription(const QString &path, const QString &what)
{
    return QStringLiteral("The library file %1 is damaged: %2. Tallowin leaves it as it is.").arg(path, what);
}

bool DatabaseMigrator::refuseDamaged(const QString &path)
{
    // The file's first 100 bytes are its header (the SQLite file format): a fixed text, the
    // page size and, when the counter beside it agrees, the number of pages the file holds.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // opening says why
    const QByteArray header = file.read(100);
    const qint64 size = file.size();
    const auto damaged = [&](const char *what) {
        throw LibraryOpenError(damagedDescription(path, QString::fromLatin1(what)), LibraryOpenError::Reason::damaged);
    };
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        damaged(header.count('\0') == header.size() ? "it holds only zeros" : "it does not begin as a library file does");
    const auto byte = [&](int at) { return quint32(quint8(header[at])); };
    const auto bigEndian = [&](int at) { return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3); };
    const quint32 storedPageSize = byte(16) << 8 | byte(17);
    const qint64 pageSize = storedPageSize == 1 ? 65536 : storedPageSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        damaged("its header is not a library file's");
    const quint32 pages = bigEndian(28);
    const bool pagesValid = pages > 0 && bigEndian(24) == bigEndian(92);
    return pagesValid && size < qint64(pages) * pageSize;
}

void DatabaseMigrator::migrate(DatabaseQueue &queue) const
{
    queue.read([&](Database &database) {
        const QStringList tables = tablesOf(database);
        refuse(queue.path(), tables, tables.contains(tableName) ? appliedIdentifiers(database) : QStringList());
    });
    queue.write([](Database &database) { createMigrationsTable(database); });
    const QStringList applied = queue.read([](Database &database) { return appliedIdentifiers(database); });
    for (const Entry &entry : m_migrations) {
        if (applied.contains(entry.identifier))
            continue;
        queue.write([&](Database &database) {
            entry.migration(database);
            database.execute(QStringLiteral("INSERT INTO %1 (identifier) VALUES (?)").arg(tableName),
                { entry.identifier });
        });
    }
}
