#include "HalvernCore/Database/HalvernDatabase.h"

#include "HalvernCore/Database/DatabaseError.h"
#include "HalvernCore/Database/FullTextTerms.h"
#include "HalvernCore/Database/LibraryMigrations.h"
#include "HalvernCore/Database/LibraryOpenError.h"
#include "HalvernCore/Platform/DataFolder.h"
#include "HalvernCore/Platform/NotificationCenter.h"
#include "HalvernCore/Services/Migration/LegacyMigration.h"
#include "HalvernCore/Support/Logging.h"

#include "HalvernCore/Support/FoldedText.h"
#include "HalvernCore/Support/SearchForm.h"
#include "HalvernCore/Support/StoredForms.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <exception>

namespace {

// Tells the changes of one open library from those of another on the same centre.
std::atomic<quint64> librariesOpened{ 0 };

// The library holds the text of people's IDs, payslips and bank statements: only its
// owner may read the folder and the files.
constexpr auto ownerOnlyFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// clang-format off
const char *const connectionSettings[] = {
    // A new library's rows, text and feature print together, fit on one page, so a listing
    // reads a page per row or fewer instead of following overflow pages; on an existing
    // library the page size stays as it was made.
    "PRAGMA page_size = 16384",
    "PRAGMA journal_mode = WAL",
    "PRAGMA foreign_keys = ON",
    "PRAGMA synchronous = NORMAL",
    "PRAGMA cache_size = -32768",   // 32 MiB of page cache
    "PRAGMA temp_store = MEMORY",
    "PRAGMA mmap_size = 0",         // mapped pages a write or a check reads would stay resident
};
// A reading connection maps no part of the file: each mapping would count the same pages
// again in the process's resident size. Its cache only holds what a read goes through.
const char *const readerSettings[] = {
    "PRAGMA cache_size = -8192",    // 8 MiB of page cache
    "PRAGMA temp_store = MEMORY",
};
// clang-format on

// Whether only the owner may use the file or folder already: then it needs no change, which a
// read-only file system would refuse.
bool isOwnerOnly(const QString &path, QFileDevice::Permissions ownerOnly)
{
    constexpr auto forThisUser = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    return (QFileInfo(path).permissions() & ~QFileDevice::Permissions(forThisUser)) == ownerOnly;
}

QString prepareFolder(const QString &applicationSupport)
{
    const QString folder = applicationSupport + QLatin1Char('/') + LegacyMigration::folderName;
    if (!DataFolder::makePath(folder))
        throw LibraryOpenError(QStringLiteral("Could not create the library folder %1.").arg(folder));
    if (!isOwnerOnly(folder, ownerOnlyFolder) && !QFile::setPermissions(folder, ownerOnlyFolder))
        throw LibraryOpenError(
            QStringLiteral("Could not restrict the library folder %1 to its owner.").arg(folder));
    return folder;
}

// Creates the file owner-only before SQLite does, which would use the umask's wider mode;
// SQLite gives the -wal and -shm files the mode of the database file.
void createOwnerOnlyFile(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw LibraryOpenError(QStringLiteral("Could not create the library file %1.").arg(path));
    ::close(descriptor);
}

void restrictLibraryFiles(const QString &path)
{
    for (const char *suffix : { "", "-wal", "-shm" }) {
        const QString file = path + QLatin1StringView(suffix);
        if (QFileInfo::exists(file) && !isOwnerOnly(file, ownerOnlyFile) && !QFile::setPermissions(file, ownerOnlyFile))
            qCWarning(lcDatabase) << "Could not restrict" << file << "to its owner";
    }
}

// tallowin_uuid_bytes(text): the stored 16 bytes of a uuid written as text, NULL for a text
// that is no uuid. An older full-text table names its records so.
void uuidBytesFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
    const QUuid uuid = text ? QUuid::fromString(QLatin1StringView(text)) : QUuid();
    if (uuid.isNull()) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray bytes = StoredForms::uuidBytes(uuid);
    sqlite3_result_blob(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// tallowin_uuid_text(blob): the full-text form of a stored uuid, upper-case with dashes.
void uuidTextFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    QUuid uuid;
    if (sqlite3_value_type(values[0]) == SQLITE_BLOB && sqlite3_value_bytes(values[0]) == 16)
        uuid = QUuid::fromRfc4122(QByteArrayView(
            static_cast<const char *>(sqlite3_value_blob(values[0])), sqlite3_value_bytes(values[0])));
    else if (const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0])))
        uuid = QUuid::fromString(QLatin1StringView(text));
    const QByteArray text = StoredForms::uuidText(uuid).toLatin1();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// tallowin_fold(text): the text in the folded form the library keeps and searches; NULL stays
// NULL. The rebuild of an older library's texts and index folds them with it.
void foldFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
    const int length = sqlite3_value_bytes(values[0]);
    const QByteArray folded = FoldedText::folded(QString::fromUtf8(text, length)).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// tallowin_search_form(text) and tallowin_searchable(text): a text as the full-text index
// holds it, the second with the words broken at line ends joined (SearchForm). The rebuild of
// an older library's index writes its entries with them.
template <QString (*form)(QStringView)> void searchFormFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
    const int length = sqlite3_value_bytes(values[0]);
    const QByteArray formed = form(QString::fromUtf8(text, length)).toUtf8();
    sqlite3_result_text(context, formed.constData(), int(formed.size()), SQLITE_TRANSIENT);
}

void addFunctions(Database &database)
{
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(database.handle(), "tallowin_fold", 1, flags, nullptr, foldFunction, nullptr, nullptr);
    sqlite3_create_function(database.handle(), "tallowin_search_form", 1, flags, nullptr,
        searchFormFunction<&SearchForm::folded>, nullptr, nullptr);
    sqlite3_create_function(database.handle(), "tallowin_searchable", 1, flags, nullptr,
        searchFormFunction<&SearchForm::indexed>, nullptr, nullptr);
    sqlite3_create_function(database.handle(), "tallowin_uuid_bytes", 1, flags, nullptr, uuidBytesFunction,
        nullptr, nullptr);
    sqlite3_create_function(database.handle(), "tallowin_uuid_text", 1, flags, nullptr, uuidTextFunction,
        nullptr, nullptr);
}

} // namespace

HalvernDatabase &HalvernDatabase::shared()
{
    struct Opening
    {
        std::unique_ptr<HalvernDatabase> database;
        std::exception_ptr failure;
    };
    // A function-local static runs the opening once, while other threads wait for it.
    static const Opening opening = [] {
        Opening result;
        try {
            result.database = std::make_unique<HalvernDatabase>(DataFolder::applicationSupport(), &NotificationCenter::shared());
        } catch (...) {
            result.failure = std::current_exception();
        }
        return result;
    }();
    if (opening.failure)
        std::rethrow_exception(opening.failure);
    return *opening.database;
}

HalvernDatabase::HalvernDatabase(const QString &applicationSupport, NotificationCenter *changeCenter)
    : m_libraryNumber(++librariesOpened)
    , m_changeCenter(changeCenter)
{
    LegacyMigration::moveDataFolder(applicationSupport);
    const QString folder = prepareFolder(applicationSupport);
    const QString path = folder + QLatin1Char('/') + LegacyMigration::libraryFileName;
    // Opening a pipe or a device would wait for data that never comes.
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
        throw LibraryOpenError(QStringLiteral("The library %1 is not a regular file.").arg(path));
    if (QFileInfo::exists(path)) {
        // A foreign or newer file is refused before anything touches it: its mode, its journal, its tables.
        LibraryMigrations::migrator().refuseForeignOrNewer(path);
        restrictLibraryFiles(path);
    } else {
        createOwnerOnlyFile(path);
    }

    const auto settings = [](const auto &statements) {
        return [&statements](Database &database) {
            for (const char *setting : statements)
                database.execute(QString::fromLatin1(setting));
            addFunctions(database);
            FullTextTerms::addTermView(database);
        };
    };
    try {
        m_queue = std::make_unique<DatabaseQueue>(path, settings(connectionSettings), settings(readerSettings));
        restrictLibraryFiles(path);
        LibraryMigrations::migrate(*m_queue, LibraryMigrations::migrator());
    } catch (const DatabaseError &error) {
        // Damage deeper in the file than its header shows.
        if (error.resultCode() == SQLITE_CORRUPT || error.resultCode() == SQLITE_NOTADB)
            throw LibraryOpenError(DatabaseMigrator::damagedDescription(path, error.message()),
                LibraryOpenError::Reason::damaged);
        throw;
    }

    // The library's version is the record of its migrations, which a newer version's own change
    // extends and the opening checks. The file's user version belongs to no migration: whatever
    // set it, it is left as it is, and said.
    const qint64 userVersion = m_queue->read([](Database &database) {
        return database.fetchInteger(QStringLiteral("PRAGMA user_version")).value_or(0);
    });
    if (userVersion != 0)
        qCInfo(lcDatabase, "The library %s carries user_version %lld, which Tallowin neither sets nor reads; "
                           "its version is the record of its migrations, and the value is left as it is",
            qUtf8Printable(path), qlonglong(userVersion));
    m_damageCenter = changeCenter;
    m_queue->setDamageObserver([this](const DatabaseError &error) {
        if (NotificationCenter *center = m_damageCenter)
            center->post(Notifications::libraryDamaged, DatabaseMigrator::damagedDescription(m_queue->path(), error.message()));
    });
    try {
        m_queue->write([](Database &database) { LibraryMigrations::createFullTextTable(database); });
    } catch (const HalvernError &error) {
        qCCritical(lcDatabase).noquote() << "Failed to create FTS table:" << error.description();
    }
}

HalvernDatabase::~HalvernDatabase() = default;

QString HalvernDatabase::path() const
{
    return m_queue->path();
}

void HalvernDatabase::setStatementObserver(std::function<void(const QString &)> observer)
{
    m_queue->setStatementObserver(std::move(observer));
}
