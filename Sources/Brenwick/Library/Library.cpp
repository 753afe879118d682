#include "Brenwick/Library/Library.h"

#include "Brenwick/Database/DatabaseError.h"
#include "Brenwick/Support/Diagnostics.h"
#include "Brenwick/Support/Paths.h"
#include "Brenwick/Support/ToolError.h"

#include <sys/stat.h>

#include <array>

namespace Brenwick {

namespace {

const std::string notFoundMessage = "Library not found. Open the app once so it can build its library.";

} // namespace

const std::string Library::busyMessage = "The library is busy; try again in a moment.";

namespace {

bool somethingExistsAt(const std::string &path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// After links are resolved.
bool isRegularFile(const std::string &path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// An immutable open ignores the log, so it is safe only when the log holds nothing.
bool writeAheadLogIsEmpty(const std::string &path)
{
    struct stat status;
    if (::stat((path + "-wal").c_str(), &status) != 0)
        return true;
    return status.st_size == 0;
}

std::shared_ptr<SqliteConnection> connectionWithLibraryTable(const std::string &uri)
{
    auto connection = std::make_shared<SqliteConnection>(uri, SqliteConnection::Access::ReadOnly);
    const bool hasLibraryTable = connection->read([&] { return connection->tableExists("screenshots"); });
    return hasLibraryTable ? connection : nullptr;
}

std::string dataHome(const Environment &environment)
{
    // The app's own rule: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    if (const auto value = environment("XDG_DATA_HOME"); value && !value->empty() && value->front() == '/')
        return Paths::standardized(*value);
    // Like the app, an unset or empty $HOME counts as the root folder here.
    const auto home = environment("HOME");
    return Paths::standardized((home && !home->empty() ? *home : std::string("/")) + "/.local/share");
}

} // namespace

Library::Library(std::string path)
    : m_path(std::move(path))
{
}

std::shared_ptr<SqliteConnection> Library::open()
{
    if (m_queue)
        return m_queue;
    if (!somethingExistsAt(m_path))
        throw ToolError(notFoundMessage);
    // Opening a pipe or a device would wait for a writer that never comes.
    if (!isRegularFile(m_path))
        throw openFailure("the path is not a regular file");

    try {
        auto connection = connectionWithLibraryTable(SqliteConnection::uriFor(m_path));
        if (!connection)
            throw ToolError(notFoundMessage);
        m_queue = connection;
        return m_queue;
    } catch (const DatabaseError &error) {
        if (SqliteConnection::isBusy(error))
            throw ToolError(busyMessage);
        // An immutable open reads without locks: sound only where no writer can be at work,
        // never after a writer's lock made the normal open wait in vain.
        if (SqliteConnection::cannotLock(error) && writeAheadLogIsEmpty(m_path))
            if (auto connection = openImmutable())
                return connection;
        throw openFailure(error.what());
    }
}

ToolError Library::openFailure(const std::string &description)
{
    diagnostic("open failed: " + description);
    return ToolError("Could not open the library: " + description);
}

std::shared_ptr<SqliteConnection> Library::openImmutable() const
{
    try {
        return connectionWithLibraryTable(SqliteConnection::uriFor(m_path, "immutable=1"));
    } catch (const DatabaseError &) {
        // The normal open's error is the one worth reporting.
        return nullptr;
    }
}

std::string Library::defaultPath(const Environment &environment)
{
    const std::string base = dataHome(environment);
    const std::string primary = base + "/Tallowin/Tallowin.sqlite";
    if (somethingExistsAt(primary))
        return primary;
    for (const char *legacy : { "/Dunmarrow/Dunmarrow.sqlite", "/Halvern/Halvern.sqlite" })
        if (somethingExistsAt(base + legacy))
            return base + legacy;
    return primary;
}

} // namespace Brenwick
